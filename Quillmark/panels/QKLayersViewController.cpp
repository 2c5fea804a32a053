/*
 * Runs the layer strip between a list it reads live and a delegate that makes the changes. A
 * reload asks for the section count and the cells, passing over parked layers, and tags each
 * layer's cell with its index in the list. Taps and the eye button send that index to the
 * delegate, while a drag sends section positions. The selection ring is drawn only while a cell is
 * built, so a change of selected_ shows after the next reload. The owner has to set the frame
 * values before the first layout pass, which slides the panel in once.
 */
#include "Quillmark/panels/QKLayersViewController.h"

#include <algorithm>
#include <cmath>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/panels/QKImageLoader.h"
#include "Quillmark/panels/QKPanelSupport.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageRendering.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LongPressGestureRecognizer.h"
#include "kit/ui/Screen.h"

namespace quillmark {

namespace {

const kit::Color kRingColor = kit::Color::fromRGB24(0xE9433B);

}  // namespace

QKLayersViewController::QKLayersViewController()
    : appDelegate_(kit::Application::shared().delegate()),
      borderTop_(kit::View::create()),
      borderBottom_(kit::View::create()) {}

QKLayersViewController::~QKLayersViewController() = default;

// ---- scene and life cycle ----

void QKLayersViewController::loadView() {
  const kit::Rect screen = kit::Screen::main().bounds();
  auto root = kit::View::create(kit::Rect(0, screen.height(), screen.width(), 100));
  root->setBackgroundColor(kit::Color::fromRGB24(0x212121));
  auto layout = kit::CollectionViewFlowLayout::create();
  layout->setScrollDirection(kit::CollectionViewScrollDirection::Horizontal);
  layout->setMinimumLineSpacing(kThumbnailGap);
  layout->setMinimumInteritemSpacing(kThumbnailGap);
  collectionView_ = kit::CollectionView::create(kit::Rect(0, 0, screen.width(), 100), layout);
  collectionView_->setBackgroundColor(std::nullopt);
  collectionView_->setOpaque(false);
  collectionView_->setShowsHorizontalScrollIndicator(false);
  collectionView_->setAlwaysBounceHorizontal(true);
  collectionView_->registerCellClass<kit::CollectionViewCell>(kCellIdentifier);
  root->addSubview(collectionView_);
  setView(root);
  // shared_from_this() throws unless a shared_ptr already owns the strip, so loadView cannot run
  // from the constructor. Both links are weak because the strip itself owns the collection view.
  auto self = std::static_pointer_cast<QKLayersViewController>(shared_from_this());
  collectionView_->setDataSource(kit::Weak<kit::CollectionViewDataSource>(self));
  collectionView_->setDelegate(kit::Weak<kit::CollectionViewDelegate>(self));
}

void QKLayersViewController::viewDidLoad() {
  kit::Weak<kit::ViewController> weak = self();
  // The strip keeps the recognizer and the recognizer keeps this closure, so a strong capture
  // would be a cycle.
  longPressGesture_ = std::make_shared<kit::LongPressGestureRecognizer>([weak](kit::GestureRecognizer& g) {
    if (auto strip = std::static_pointer_cast<QKLayersViewController>(weak.lock())) strip->handleLongGesture(g);
  });
  longPressGesture_->setDelegate(kit::Weak<kit::GestureRecognizerDelegate>(
      std::static_pointer_cast<QKLayersViewController>(shared_from_this())));
  collectionView_->addGestureRecognizer(longPressGesture_);
  view()->addSubview(borderBottom_);
  view()->addSubview(borderTop_);
  auto& layer = collectionView_->layer();
  layer.setShadowOffset({1, 2});
  layer.setShadowColor(kit::Color::darkGray());
  layer.setShadowRadius(3);
  layer.setShadowOpacity(0.45);
}

void QKLayersViewController::viewDidLayoutSubviews() {
  if (isClosingView_) return;
  const double b = keyWindowBottomInset();
  const double w = widthValue_, h = double(heightValue_);
  // Half the bottom inset stays free: with heightValue_ 100 and an inset of 34 the row is 83 high
  // and thumbnailSide() gives 63. This is redone on later passes, unlike the slide below.
  collectionView_->setFrame(kit::Rect(0, 0, w, h - b / 2));
  // Slides in once, from just below the screen; later passes leave the panel where it is.
  if (slidIn_) return;
  slidIn_ = true;
  auto root = view();
  root->setFrame(kit::Rect(double(xValue_), kit::Screen::main().bounds().height(), w, h));
  // A first inset until a reload centres the row (it may have done so already).
  if (!rowCentred_) {
    const int64_t k = collectionView_->numberOfSections() > 0 ? 1 : 0;
    const double n = double(layers_->size());
    // With a width of 400, h of 100 and 3 layers the inset is (400 - 100) * 0.5 / 3 = 50. An empty
    // list skips the division, and the next line turns a negative result into 0.
    double left = n > 0 ? (collectionView_->bounds().width() - double(k) * h) * 0.5 / n : 0;
    if (!(left > 0)) left = 0;
    kit::EdgeInsets inset = collectionView_->contentInset();
    inset.left = left;
    collectionView_->setContentInset(inset);
  }
  const kit::Rect home(double(xValue_), double(yValue_), w, h);
  kit::View::animate(0.4, [root, home] { root->setFrame(home); });
}

// ---- sections and layers ----

kit::Ref<QKDrawingLayer> QKLayersViewController::layerForSection(int64_t section, int64_t* listIndex) {
  // Counts layers that are not parked until it reaches the section. For the list A, parked B, C,
  // section 1 gives C with list index 2 and sets deletedLayerCount_ to 1. Past the last section
  // the result is null, and *listIndex and deletedLayerCount_ keep their old values.
  int64_t shown = 0, parked = 0;
  for (size_t i = 0; i < layers_->size(); ++i) {
    const auto& layer = (*layers_)[i];
    auto v = layer ? layer->imageView() : nullptr;
    if (isParkedView(v.get())) {
      ++parked;
      continue;
    }
    if (shown++ == section) {
      deletedLayerCount_ = parked;
      if (listIndex) *listIndex = int64_t(i);
      return layer;
    }
  }
  return nullptr;
}

double QKLayersViewController::thumbnailSide() const {
  return std::max(0.0, double(heightValue_) - 20 - keyWindowBottomInset() / 2);
}

int64_t QKLayersViewController::numberOfSectionsInCollectionView(kit::CollectionView&) {
  int64_t n = 0;
  for (auto& layer : *layers_) {
    auto v = layer ? layer->imageView() : nullptr;
    if (layer && !isParkedView(v.get())) ++n;
  }
  return n;
}

kit::Ref<kit::CollectionViewCell> QKLayersViewController::collectionViewCellForItemAtIndexPath(
    kit::CollectionView& cv, const kit::IndexPath& ip) {
  kit::log("layerNumber " + std::to_string(ip.section));
  auto cell = cv.dequeueReusableCellWithReuseIdentifierForIndexPath(kCellIdentifier, ip);
  cell->layer().setCornerRadius(5);
  cell->layer().setBorderWidth(0);
  // A dequeued cell can still carry the views of another layer. The loop runs over a copy because
  // removeFromSuperview changes the cell's own list.
  for (auto& sub : std::vector<kit::Ref<kit::View>>(cell->subviews())) sub->removeFromSuperview();

  int64_t i = 0;
  auto layer = layerForSection(ip.section, &i);
  if (!layer) return cell;
  const bool pad = isPadIdiom();
  const double w = thumbnailSide(), h = thumbnailSide();

  // The thumbnail, read in the background; an empty picture until then, or for good when the
  // file is missing or unreadable.
  auto thumbnail = kit::ImageView::create(pad ? kit::Rect(10, 10, w - 20, h - 20) : kit::Rect(5, 5, w - 10, h - 10));
  thumbnail->setContentMode(kit::ContentMode::ScaleAspectFit);
  // The thumbnail has to be the first subview, as thumbnailImageForSection takes the front one for
  // the picture.
  cell->addSubview(thumbnail);
  const std::string path = layerThumbnailPath(layer->layerID());
  if (!path.empty()) {
    const int pixels = int(std::ceil(std::max(w, h) * kit::Screen::main().scale()));
    kit::Weak<kit::ImageView> weakThumb = thumbnail;
    // With a weak reference, a picture that arrives after its image view is gone is dropped and
    // does not keep the view alive.
    QKImageLoader::shared().loadImageAtPath(path, pixels, [weakThumb](kit::Ref<kit::Image> image) {
      if (auto t = weakThumb.lock()) t->setImage(image);
    });
  }
  cell->setBackgroundColor(cellBackgroundColor());
  // The tag is the index in the whole list, not the section: for A, parked B, C the cell of C is
  // section 1 with tag 2. reportSelectedLayer reads it back for the delegate.
  cell->setTag(int(i));

  auto layerView = layer->imageView();
  const bool hidden = layerView && layerView->isHidden();
  if (auto eye = kit::imageNamed(hidden ? "eyeHidden" : "eyeVisable", "png")) {
    // The eye is drawn light; on the white cell it takes a dark tint.
    auto icon = kit::ImageView::withImage(kit::imageWithRenderingMode(eye, kit::ImageRenderingMode::AlwaysTemplate));
    icon->setTintColor(kit::Color::fromRGB24(0x424242));
    icon->setContentMode(kit::ContentMode::ScaleAspectFit);
    icon->setFrame(pad ? kit::Rect(w - 30, h - 25, 20, 20) : kit::Rect(w - 20, h - 17, 15, 15));
    cell->addSubview(icon);
  }
  // This button has no image and lies over the icon to take the touch, so it is added even when
  // the eye picture cannot be loaded. It acts on touch down.
  auto button = kit::Button::create(kit::ButtonType::Custom, kit::Rect(w - 25, h - 25, 20, 20));
  button->setTag(int(i));
  kit::Weak<kit::ViewController> weak = self();
  button->addTarget(
      this,
      [weak](kit::Control& c) {
        if (auto strip = std::static_pointer_cast<QKLayersViewController>(weak.lock()))
          strip->eyeIconActionWithSender(static_cast<kit::Button&>(c));
      },
      kit::ControlEventTouchDown);
  cell->addSubview(button);

  if (selected_ && *selected_ == ip) {
    cell->layer().setBorderWidth(2);
    cell->layer().setBorderColor(kRingColor);
  } else {
    cell->layer().setBorderColor(kit::Color::clear());
    cell->layer().setBorderWidth(0);
  }
  return cell;
}

kit::Ref<kit::Image> QKLayersViewController::thumbnailImageForSection(int64_t section) const {
  auto cell = collectionView_ ? collectionView_->cellForItemAtIndexPath({section, 0}) : nullptr;
  if (!cell || cell->subviews().empty()) return nullptr;
  auto thumb = std::dynamic_pointer_cast<kit::ImageView>(cell->subviews().front());
  return thumb ? thumb->image() : nullptr;
}

std::optional<kit::Size> QKLayersViewController::collectionViewLayoutSizeForItemAtIndexPath(
    kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) {
  const double side = thumbnailSide();
  return kit::Size{side, side};
}

std::optional<kit::EdgeInsets> QKLayersViewController::collectionViewLayoutInsetForSectionAtIndex(
    kit::CollectionView& cv, kit::CollectionViewLayout&, int64_t) {
  // Thumbnails sit in the middle of the strip's height, kThumbnailGap apart.
  const double top = std::max(0.0, (cv.bounds().height() - thumbnailSide()) / 2);
  // Half the gap goes on either side of a section, so neighbours end up 5 + 5 = 10 apart. A row 83
  // high with a side of 63 gets a top inset of 10.
  return kit::EdgeInsets{top, kThumbnailGap / 2, 0, kThumbnailGap / 2};
}

// ---- reloading and selection ----

void QKLayersViewController::reloadLayers() {
  deletedLayerCount_ = 0;
  if (!collectionView_) return;
  for (auto& sub : std::vector<kit::Ref<kit::View>>(collectionView_->subviews())) sub->removeFromSuperview();
  collectionView_->reloadData();
  kit::Weak<kit::ViewController> weak = self();
  // The centring depends on the content size after the reload, so it waits for a later turn of the
  // main queue. The strip may be gone by then, hence the weak reference and the check.
  kit::MainQueue::after(0.001, [weak] {
    auto strip = std::static_pointer_cast<QKLayersViewController>(weak.lock());
    if (!strip || !strip->collectionView_) return;
    auto cv = strip->collectionView_;
    kit::EdgeInsets inset = cv->contentInset();
    // Must be worked out with the old inset, before it is replaced: a strip at its start has an
    // offset of -inset.left.
    const bool atStart = cv->contentOffset().x <= -inset.left;
    // A row 219 wide in a strip of 400 gets (400 - 219) / 2 = 90.5; a row wider than the strip
    // gets the minimum of 10.
    inset.left = std::max(10.0, (cv->bounds().width() - cv->contentSize().width) / 2);
    cv->setContentInset(inset);
    strip->rowCentred_ = true;
    // A strip resting at its start keeps its start, margin included, in view.
    if (atStart) cv->setContentOffset({-inset.left, cv->contentOffset().y});
  });
}

void QKLayersViewController::reloadStrip() {
  if (!collectionView_) return;
  for (auto& sub : std::vector<kit::Ref<kit::View>>(collectionView_->subviews())) sub->removeFromSuperview();
  reloadLayers();
}

void QKLayersViewController::reportSelectedLayer() {
  if (!selected_ || !collectionView_) return;
  // The list index comes from the cell's tag, so nothing is reported when the selected section has
  // no cell at hand.
  auto cell = collectionView_->cellForItemAtIndexPath(*selected_);
  if (!cell || !delegate_) return;
  kit::log("active tagg " + std::to_string(cell->tag()));
  delegate_->setActiveLayerWithIndex(cell->tag());
}

void QKLayersViewController::collectionViewDidSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& p) {
  kit::log(std::to_string(p.section));
  if (selected_ && *selected_ == p) {
    reportSelectedLayer();
    auto cell = cv.cellForItemAtIndexPath(p);
    if (delegate_ && cell) {
      // For a row resting at its start with a left inset of 90.5, the offset of -90.5 counts as 0,
      // so a thumbnail centred at 36.5 in the content is reported at 127.
      const double x = cell->center().x + cv.contentInset().left - std::max(0.0, cv.contentOffset().x);
      delegate_->activateLayerAtPoint(x);
    }
  } else {
    selected_ = p;
    reportSelectedLayer();
  }
  // Comes last, since the reload takes away the cells whose tag and centre were read above. It
  // also draws the ring at its new place.
  reloadStrip();
}

void QKLayersViewController::eyeIconActionWithSender(kit::Button& sender) {
  if (delegate_) delegate_->changeVisabilityAtIndex(sender.tag());
}

// ---- dragging to reorder ----

void QKLayersViewController::handleLongGesture(kit::GestureRecognizer& g) {
  if (!collectionView_) return;
  const kit::Point p = g.locationInView(collectionView_);
  switch (g.state()) {
    case kit::GestureRecognizerState::Began:
      if (auto ip = collectionView_->indexPathForItemAtPoint(p))
        collectionView_->beginInteractiveMovementForItemAtIndexPath(*ip);
      break;
    case kit::GestureRecognizerState::Changed:
      collectionView_->updateInteractiveMovementTargetPosition(p);
      break;
    case kit::GestureRecognizerState::Ended:
      // Released over a thumbnail, the move is completed; released in a gap or outside the row, it
      // is cancelled.
      if (collectionView_->indexPathForItemAtPoint(p)) collectionView_->endInteractiveMovement();
      else collectionView_->cancelInteractiveMovement();
      break;
    default:
      collectionView_->cancelInteractiveMovement();
      break;
  }
}

void QKLayersViewController::collectionViewMoveItemAtIndexPathToIndexPath(kit::CollectionView&,
                                                                        const kit::IndexPath& from,
                                                                        const kit::IndexPath& to) {
  // These positions skip parked layers: for A, parked B, C, dragging C to the front reports 1 to
  // 0, not 2 to 0. selected_ is set before the delegate call, so a reload made within that call
  // already draws the ring at the new place.
  const int64_t s = from.section, d = to.section;
  if (s == d) return;
  // The ring moves to where the thumbnail was dropped, except onto the front: there the
  // selection stays until the delegate's refresh puts the ring on the active layer.
  if (d > 0 && selected_) selected_ = kit::IndexPath{d, 0};
  if (delegate_) delegate_->reorderLayersFromTo(s, d);
}

// ---- the add and transform actions ----

void QKLayersViewController::addLayerAction() {
  // The delegate adds first, so the reload works from the changed list, with the ring on the front
  // section. Index 0 is passed directly and not read from a cell's tag, so no cell has to exist
  // yet.
  if (delegate_) delegate_->addNewLayerAndUpdate();
  selected_ = kit::IndexPath{0, 0};
  if (collectionView_) collectionView_->reloadData();
  if (delegate_) delegate_->setActiveLayerWithIndex(0);
}

void QKLayersViewController::transformLayerAction() {
  if (delegate_) delegate_->quickTransformActionCall();
}

}  // namespace quillmark
