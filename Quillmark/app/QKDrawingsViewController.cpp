#include "Quillmark/app/QKDrawingsViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/StoryboardSegue.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace quillmark {

namespace {

constexpr double kTileGap = 16;
constexpr double kMaxTileHeight = 220;

// The segue sender as a position; anything that is not a whole number counts as 0.
uint64_t senderPosition(const std::any& sender) {
  if (auto v = std::any_cast<uint64_t>(&sender)) return *v;
  if (auto v = std::any_cast<int64_t>(&sender)) return *v > 0 ? uint64_t(*v) : 0;
  if (auto v = std::any_cast<int>(&sender)) return *v > 0 ? uint64_t(*v) : 0;
  if (auto v = std::any_cast<unsigned>(&sender)) return *v;
  return 0;
}

}  // namespace

std::string QKDrawingsViewController::drawingsDirectory() {
  return kit::pathByAppendingComponent(kit::Paths::documents(), "drawings");
}

std::string QKDrawingsViewController::editorSegueIdentifier() {
  return kit::UserDefaults::standard().boolForKey("NAVIGATE_TO_DRAW") ? "ShowDrawingInNavSegue"
                                                                       : "ShowDrawingModalSegue";
}

void QKDrawingsViewController::viewDidLoad() {
  auto v = view();
  v->setBackgroundColor(kit::Color::fromRGB24(0x1E1F26));

  titleLabel_ = kit::Label::create();
  titleLabel_->setText("Quillmark");
  titleLabel_->setFont(kit::Font::boldSystemFont(34));
  titleLabel_->setTextColor(kit::Color::whiteColor());
  titleLabel_->setTextAlignment(kit::TextAlignment::Center);
  v->addSubview(titleLabel_);

  newProjectButton_ = kit::Button::create(kit::ButtonType::Custom);
  newProjectButton_->setTitle("New Project");
  newProjectButton_->setTitleColor(kit::Color::whiteColor());
  newProjectButton_->setTitleColor(kit::Color::white(1, 0.6), kit::ControlStateHighlighted);
  newProjectButton_->titleLabel()->setFont(kit::Font::boldSystemFont(20));
  newProjectButton_->setBackgroundColor(kit::Color::fromRGB24(0xE8505B));
  newProjectButton_->layer().setCornerRadius(12);
  kit::Weak<QKDrawingsViewController> weak = std::static_pointer_cast<QKDrawingsViewController>(shared_from_this());
  newProjectButton_->addTarget(
      this,
      [weak](kit::Control&) {
        if (auto self = weak.lock()) self->newProject();
      },
      kit::ControlEventTouchUpInside);
  v->addSubview(newProjectButton_);

  settingsButton_ = kit::Button::create(kit::ButtonType::Custom);
  settingsButton_->setImage(kit::imageNamed("gallerySettings"));
  settingsButton_->addTarget(
      this,
      [weak](kit::Control&) {
        if (auto self = weak.lock()) self->performSegueWithIdentifier("ShowSettingsSegue", std::any(uint64_t(0)));
      },
      kit::ControlEventTouchUpInside);
  v->addSubview(settingsButton_);

  tilesView_ = kit::ScrollView::create();
  tilesView_->setBackgroundColor(std::nullopt);
  tilesView_->setShowsHorizontalScrollIndicator(false);
  tilesView_->setShowsVerticalScrollIndicator(false);
  tilesView_->setAlwaysBounceHorizontal(true);
  v->addSubview(tilesView_);
}

void QKDrawingsViewController::viewDidLayoutSubviews() {
  const kit::Rect b = view()->bounds();
  titleLabel_->setFrame(kit::Rect(20, b.height() * 0.3, b.width() - 40, 44));
  const double w = 220, h = 56;
  newProjectButton_->setFrame(kit::Rect((b.width() - w) / 2, b.height() * 0.5, w, h));
  const double top = view()->safeAreaInsets().top;
  settingsButton_->setFrame(kit::Rect(b.width() - 12 - 44, top + 12, 44, 44));
  layoutTiles();
}

void QKDrawingsViewController::layoutTiles() {
  if (!tilesView_) return;
  const kit::Rect b = view()->bounds();
  const double top = newProjectButton_->frame().maxY() + 24;
  const double height = std::clamp(b.height() - top - kTileGap, 0.0, kMaxTileHeight);
  tilesView_->setFrame(kit::Rect(0, top, b.width(), height));
  const double tileW = height * double(kNewProjectWidth) / double(kNewProjectHeight);
  double x = kTileGap;
  for (auto& tile : tiles_) {
    tile->setFrame(kit::Rect(x, 0, tileW, height));
    x += tileW + kTileGap;
  }
  tilesView_->setContentSize({std::max(x, b.width()), height});
}

void QKDrawingsViewController::viewDidAppear(bool) { populateDrawings(); }

void QKDrawingsViewController::populateDrawings() {
  drawings_.clear();
  for (const auto& id : QKProjectStore(drawingsDirectory()).projectIdentifiers())
    drawings_.push_back(kit::pathByAppendingComponent(drawingsDirectory(), id));
  if (!tilesView_) return;

  for (auto& tile : tiles_) tile->removeFromSuperview();
  tiles_.clear();
  // Thumbnails are drawn once at the tile's size: a full poster per tile per frame is too slow.
  layoutTiles();
  const kit::Size tileSize = tilesView_->frame().size;
  const double scale = std::max(1.0, kit::Screen::main().scale());
  kit::Weak<QKDrawingsViewController> weak = std::static_pointer_cast<QKDrawingsViewController>(shared_from_this());
  for (size_t i = 0; i < drawings_.size(); ++i) {
    auto tile = kit::ImageView::create();
    tile->setBackgroundColor(kit::Color::fromRGB24(0x202020));
    tile->setContentMode(kit::ContentMode::ScaleAspectFit);
    tile->layer().setCornerRadius(5);
    tile->setClipsToBounds(true);
    // Decoded no larger than the tile shows it.
    kit::ImageDecodeOptions tilePixels;
    tilePixels.maxPixelWidth = std::max(1, int(std::ceil(tileSize.height * scale)));
    tilePixels.maxPixelHeight = tilePixels.maxPixelWidth;
    auto flat = kit::Image::contentsOfFile(
        kit::pathByAppendingComponent(drawings_[i], QKProjectStore::kFlatFileName), 1.0, tilePixels);
    if (flat && *flat && tileSize.height > 0) {
      const kit::Size full = (*flat)->size();
      const double fit = std::min(tileSize.height * double(kNewProjectWidth) / double(kNewProjectHeight) / full.width,
                                  tileSize.height / full.height);
      tile->setImage((*flat)->resized({full.width * fit, full.height * fit}, scale));
    }
    tile->setUserInteractionEnabled(true);
    const size_t position = i + 1;
    tile->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([weak, position](kit::GestureRecognizer&) {
      if (auto self = weak.lock()) self->openProjectAtIndex(position);
    }));
    tilesView_->addSubview(tile);
    tiles_.push_back(tile);
  }
  layoutTiles();
}

void QKDrawingsViewController::newProject() {
  projectWidthValue_ = kNewProjectWidth;
  projectHeightValue_ = kNewProjectHeight;
  projectModeName_ = "BlankProject";
  templateNumber_ = 0;
  performSegueWithIdentifier(editorSegueIdentifier(), std::any(uint64_t(0)));
}

bool QKDrawingsViewController::openProjectAtIndex(size_t n) {
  if (n == 0 || n > drawings_.size()) return false;
  // Only the size is needed: the header says it.
  auto flat = kit::Image::infoOfFile(kit::pathByAppendingComponent(drawings_[n - 1], QKProjectStore::kFlatFileName));
  if (flat) {
    projectWidthValue_ = uint64_t(flat->width);
    projectHeightValue_ = uint64_t(flat->height);
  } else {
    // No readable size: the editor would get 0 x 0; the size of a new poster is the likely one.
    kit::log("No flattened image, opened at the new-project size: " + drawings_[n - 1]);
    projectWidthValue_ = kNewProjectWidth;
    projectHeightValue_ = kNewProjectHeight;
  }
  projectModeName_ = "BlankProject";
  templateNumber_ = 0;
  performSegueWithIdentifier(editorSegueIdentifier(), std::any(uint64_t(n)));
  return true;
}

void QKDrawingsViewController::prepareForSegue(kit::StoryboardSegue& segue, const std::any& sender) {
  if (segue.identifier() != "ShowDrawingModalSegue" && segue.identifier() != "ShowDrawingInNavSegue") return;
  auto editor = kit::cast<QKDrawingViewController>(segue.destinationViewController());
  if (!editor) return;
  editor->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
  const uint64_t n = senderPosition(sender);
  if (n > 0 && n <= drawings_.size()) {
    editor->setDrawingID(kit::lastPathComponent(drawings_[n - 1]));
  } else if (n > 0) {
    kit::log("No project at position " + std::to_string(n) + ", a new one is opened");
  }
  editor->setDelegate(std::static_pointer_cast<QKDrawingViewControllerDelegate>(
      std::static_pointer_cast<QKDrawingsViewController>(shared_from_this())));
}

void QKDrawingsViewController::dismissDrawing() {
  kit::Ref<kit::ViewController> outer = self();
  while (auto p = outer->parentViewController()) outer = p;
  if (outer->presentedViewController()) {
    dismissViewControllerAnimated(false);
  } else if (auto nav = navigationController(); nav && nav->topViewController() != self()) {
    nav->popViewControllerAnimated(false);
  }
}

void QKDrawingsViewController::returnFromEditor() {
  dismissDrawing();
  populateDrawings();
}

void QKDrawingsViewController::viewControllerDidSaveDrawing(QKDrawingViewController&) {
  returnFromEditor();
  kit::MainQueue::after(0.5, [] { kit::StatusOverlay::showSuccessWithStatus("Project saved"); });
}

void QKDrawingsViewController::viewControllerDidCancelDrawing(QKDrawingViewController&) { returnFromEditor(); }

void QKDrawingsViewController::viewControllerDidDeleteDrawing(QKDrawingViewController&) { returnFromEditor(); }

void QKDrawingsViewController::displayReviewControllerX() {
  kit::MainQueue::after(2.0, [] {
    kit::ReviewPrompt::shared().requestReview();
    auto& defaults = kit::UserDefaults::standard();
    defaults.setInteger("rateValueCounter", 0);
    defaults.synchronize();
  });
}

void QKDrawingsViewController::setupBGAnimation() {}

}  // namespace quillmark
