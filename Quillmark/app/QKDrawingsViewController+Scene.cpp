// The gallery's scene, built in code as the storyboard lays it out: the carousel with its
// settings button and icon, the transparent add button over the tile, the tile page's buttons
// for templates and imports, the templates panel with its title, close control, group strip and
// template grid, the picker snapshot view and the image well of the sharing helpers. The load
// sequence then moves and sizes these views.
#include <algorithm>
#include <cmath>
#include <functional>

#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/foundation/Device.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageRendering.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Screen.h"

namespace quillmark {

namespace {

const kit::Color kPanel = kit::Color::fromRGB24(0x15161B);
const kit::Color kAccent = kit::Color::fromRGB24(0x0C72BE);

kit::Ref<kit::Button> pillButton(const std::string& title) {
  auto b = kit::Button::create(kit::ButtonType::Custom);
  b->setTitle(title);
  b->setTitleColor(kit::Color::whiteColor());
  b->setTitleColor(kit::Color::white(1, 0.6), kit::ControlStateHighlighted);
  b->titleLabel()->setFont(kit::Font::boldSystemFont(14));
  b->setBackgroundColor(kit::Color::white(1, 0.16));
  b->layer().setBorderWidth(1);
  b->layer().setBorderColor(kit::Color::white(1, 0.45));
  return b;
}

// The wheel that no view under the pointer took; the gallery passes it to the carousel.
class GalleryRootView : public kit::View {
 public:
  using kit::View::View;
  std::function<bool(kit::Point)> onWheel;
  bool scrollByWheel(kit::Point delta) override { return onWheel && onWheel(delta); }
};

}  // namespace

void QKDrawingsViewController::loadView() {
  const kit::Rect bounds = kit::Screen::main().bounds();
  auto root = std::make_shared<GalleryRootView>(bounds);
  // What lies on the pages beside the carousel (the tile's add button and its buttons) turns
  // them by the wheel as the carousel does, while the templates panel does not cover them.
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  root->onWheel = [weak](kit::Point delta) {
    auto self = weak.lock();
    return self && self->carousel_ && (!self->darkView_ || self->darkView_->isHidden()) &&
           self->carousel_->scrollByWheel(delta);
  };
  root->setBackgroundColor(kit::Color::fromRGB24(0x1E1F26));
  setView(root);
  buildCarouselScene(bounds);
  buildNewProjectOptions(bounds);
  buildTemplatesPanel(bounds);

  screenshotView_ = kit::ImageView::create(kit::Rect({0, 0}, bounds.size));
  screenshotView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  screenshotView_->setHidden(true);
  screenshotView_->setUserInteractionEnabled(false);
  exportTempImage_ = kit::ImageView::create(kit::Rect(0, 0, 1, 1));
  exportTempImage_->setHidden(true);
  root->addSubview(exportTempImage_);
  customPreviewImageView_ = kit::ImageView::create(kit::Rect(0, 0, 0, 0));
  customPreviewImageView_->setHidden(true);
  root->addSubview(customPreviewImageView_);
}

void QKDrawingsViewController::buildCarouselScene(const kit::Rect& bounds) {
  carousel_ = Rondello::initWithCoder(kit::Rect({0, 0}, bounds.size));
  carousel_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  carousel_->setBackgroundColor(kit::Color::fromRGB24(0x1E1F26));

  // Settings in the top corner, in front of every page.
  const kit::Rect button(bounds.width() - 12 - 44, 22, 44, 44);
  auto icon = kit::ImageView::create(button.inset({8, 8, 8, 8}));
  icon->setImage(kit::imageWithRenderingMode(kit::imageNamed("gallerySettings"), kit::ImageRenderingMode::AlwaysTemplate));
  icon->setTintColor(kit::Color::whiteColor());
  icon->setContentMode(kit::ContentMode::ScaleAspectFit);
  icon->setUserInteractionEnabled(false);
  auto settings = kit::Button::create(kit::ButtonType::Custom, button);
  settings->setBackgroundColor(std::nullopt);
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  settings->addTarget(
      this,
      [weak](kit::Control&) {
        if (auto self = weak.lock()) self->performSegueWithIdentifier(Storyboards::kShowSettingsSegue, std::any(uint64_t(0)));
      },
      kit::ControlEventTouchUpInside);
  carousel_->addSubview(icon);
  carousel_->addSubview(settings);
  carousel_->setSettingsIcon(icon);
  carousel_->setSettingsButton(settings);
  view()->addSubview(carousel_);

  addButton_ = kit::Button::create(kit::ButtonType::Custom);
  addButton_->setBackgroundColor(std::nullopt);
}

void QKDrawingsViewController::buildNewProjectOptions(const kit::Rect& bounds) {
  // Under the tile's card and its start button (and the first launches' swipe hint):
  // templates, and new projects from one photo or several.
  const bool pad = kit::Device::current().idiom == kit::UserInterfaceIdiom::Pad;
  const double gap = pad ? 16 : 10, h = pad ? 44 : 36;
  const double w = std::min(pad ? 150.0 : 104.0, std::floor((bounds.width() - 24 - 2 * gap) / 3));
  const double total = 3 * w + 2 * gap;
  const double top = std::round(bounds.height() / 1.35 + (pad ? 34 : 26));
  newProjectOptions_ = kit::View::create(kit::Rect((bounds.width() - total) / 2, top, total, h));
  newProjectOptions_->setBackgroundColor(std::nullopt);
  templatesButton_ = pillButton("Templates");
  photoButton_ = pillButton("Photo");
  collageButton_ = pillButton("Collage");
  double x = 0;
  for (const auto& b : {templatesButton_, photoButton_, collageButton_}) {
    b->setFrame(kit::Rect(x, 0, w, h));
    b->layer().setCornerRadius(h / 2);
    newProjectOptions_->addSubview(b);
    x += w + gap;
  }
  templatesButton_->setBackgroundColor(kAccent);
  templatesButton_->layer().setBorderWidth(0);
  view()->addSubview(newProjectOptions_);
  // Over the background video, which changes the whole screen 24 times a second: the buttons
  // are kept as one picture rather than filled, outlined and lettered again for every one.
  kit::Renderer::keepRuns(newProjectOptions_, std::vector<kit::Ref<kit::View>>{});
}

void QKDrawingsViewController::buildTemplatesPanel(const kit::Rect& bounds) {
  const bool pad = kit::Device::current().idiom == kit::UserInterfaceIdiom::Pad;
  darkView_ = kit::View::create(kit::Rect({0, 0}, bounds.size));
  darkView_->setBackgroundColor(kPanel);
  darkView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  // Opened from the tile page's Templates button.
  darkView_->setHidden(true);
  darkView_->setAlpha(0);

  const double stripHeight = 110;
  auto gridLayout = kit::CollectionViewFlowLayout::create();
  gridLayout->setScrollDirection(kit::CollectionViewScrollDirection::Vertical);
  gridLayout->setMinimumInteritemSpacing(10);
  templateCollectionView_ =
      kit::CollectionView::create(kit::Rect(0, 0, bounds.width(), bounds.height() - stripHeight), gridLayout);
  templateCollectionView_->setBackgroundColor(std::nullopt);
  templateCollectionView_->setShowsVerticalScrollIndicator(false);
  // The grid runs under the window's top edge: it keeps clear of the top inset itself.
  templateCollectionView_->setContentInsetAdjustmentBehavior(kit::ScrollView::ContentInsetAdjustment::Always);
  darkView_->addSubview(templateCollectionView_);

  auto stripLayout = kit::CollectionViewFlowLayout::create();
  stripLayout->setScrollDirection(kit::CollectionViewScrollDirection::Horizontal);
  stripLayout->setItemSize({120, 90});
  stripLayout->setMinimumInteritemSpacing(10);
  collectionView_ =
      kit::CollectionView::create(kit::Rect(0, bounds.height() - stripHeight, bounds.width(), stripHeight), stripLayout);
  collectionView_->setBackgroundColor(kit::Color::fromRGB24(0x0E0F13));
  collectionView_->setShowsHorizontalScrollIndicator(false);
  darkView_->addSubview(collectionView_);

  previewViewLabel_ = kit::Label::create(kit::Rect(0, 30, pad ? 340 : 250, 36));
  previewViewLabel_->setFont(kit::Font::boldSystemFont(17));
  previewViewLabel_->setTextColor(kit::Color::whiteColor());
  previewViewLabel_->setTextAlignment(kit::TextAlignment::Center);
  previewViewLabel_->setBackgroundColor(kAccent);
  darkView_->addSubview(previewViewLabel_);

  auto close = kit::Button::create(kit::ButtonType::Custom, kit::Rect(bounds.width() - 46, 30, 36, 36));
  close->setImage(kit::imageWithRenderingMode(kit::imageNamed("menuClose"), kit::ImageRenderingMode::AlwaysTemplate));
  close->setTintColor(kit::Color::whiteColor());
  close->setBackgroundColor(kit::Color::white(1, 0.12));
  close->layer().setCornerRadius(18);
  darkViewClose_ = close;
  darkView_->addSubview(close);
  view()->addSubview(darkView_);
}

}  // namespace quillmark
