/*
 * Builds a panel at the bottom of the screen around a colour control, slides it in and passes the
 * control's changes on to a delegate. loadView makes the views, viewDidLoad connects them and
 * schedules the starting colour, and the first layout pass places the panel and plays the
 * animation. The stored "AnimateView" flag links these steps: it is cleared on loading, set once
 * the slide-in has started, and set again while the panel closes.
 */
#include "Quillmark/panels/TavikSampleColorPickerViewController.h"

#include <algorithm>

#include "Quillmark/canvas/HexColor.h"
#include "Quillmark/panels/QKPanelSupport.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"

namespace quillmark {

namespace {

// Kept under one key in the standard defaults, so all instances share the flag and it outlives
// each of them.
void setAnimateView(bool v) {
  auto& defaults = kit::UserDefaults::standard();
  defaults.setBool("AnimateView", v);
  defaults.synchronize();
}

}  // namespace

void TavikSampleColorPickerViewController::loadView() {
  const kit::Rect screen = kit::Screen::main().bounds();
  const double W = screen.width(), H = isPadIdiom() ? 310 : 250;
  // On a screen 812 high the panel starts at 562, or at 502 on a pad. The first animated layout
  // pass replaces this frame with the opener's values.
  auto root = kit::View::create(kit::Rect(0, screen.height() - H, W, H));
  root->setBackgroundColor(kit::Color::fromRGB24(0x212121));
  // The controller keeps the close button, so the button's action must not hold the controller
  // strongly.
  kit::Weak<kit::ViewController> weak = self();
  auto titleBar = makePanelTitleBar(W, "Color", [weak] {
    if (auto vc = std::static_pointer_cast<TavikSampleColorPickerViewController>(weak.lock())) vc->closeMenu();
  });
  navigationBar_ = titleBar.bar;
  closeButton_ = titleBar.close;
  root->addSubview(navigationBar_);
  root->addSubview(closeButton_);
  colorPickerView_ = TavikColorPickerView::create(
      kit::Rect(0, kit::NavigationBar::kHeight, W, H - kit::NavigationBar::kHeight));
  colorPickerView_->setBackgroundColor(kit::Color::fromRGB24(0x212121));
  colorPickerView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  root->addSubview(colorPickerView_);
  setView(root);
}

void TavikSampleColorPickerViewController::viewDidLoad() {
  navigationBar_->setTitleTextColor(getUIColorObjectFromHexStringAlpha("ffffff", 1));
  navigationBar_->titleLabel()->setFont(kit::Font::systemFont(15));
  // Has to be cleared before the first layout pass, or the panel would be neither placed nor slid
  // in.
  setAnimateView(false);
  auto me = std::static_pointer_cast<TavikSampleColorPickerViewController>(shared_from_this());
  // Setting the control's colour sends no event, so the delegate doesn't get the starting colour
  // back as a choice.
  kit::performAfterDelay<TavikSampleColorPickerViewController>(
      me, 0.1, [](TavikSampleColorPickerViewController& vc) { vc.updatePickerVariables(); });
  kit::Weak<kit::ViewController> weak = me;
  colorPickerView_->addTarget(
      this,
      [weak](kit::Control&) {
        if (auto vc = std::static_pointer_cast<TavikSampleColorPickerViewController>(weak.lock())) vc->colorDidChange();
      },
      kit::ControlEventValueChanged);
  // Read only here, so the opener must set it before the view loads.
  if (isIconMenu_)
    kit::performAfterDelay<TavikSampleColorPickerViewController>(me, 0.1,
                                                                 [](TavikSampleColorPickerViewController& vc) { vc.delay(); });
}

void TavikSampleColorPickerViewController::viewDidLayoutSubviews() {
  if (kit::UserDefaults::standard().boolForKey("AnimateView")) return;
  auto root = view();
  // Taken from the opener; values left unset are 0 and give an empty frame. They are unsigned, so
  // a negative position can't be expressed.
  root->setFrame(kit::Rect(double(xValue_), double(yValue_), double(widthValue_), double(heightValue_)));
  colorPickerView_->setCenter({root->frame().width() / 2, colorPickerView_->center().y});
  auto map = colorPickerView_->colorMapView();
  const kit::Rect m = map->frame();
  // A map 300 high becomes 100, and one of 200 or less gets height 0.
  map->setFrame(kit::Rect(m.x(), m.y(), m.width(), std::max(0.0, m.height() - 200)));
  const kit::Rect f = root->frame();
  // Starts just below the screen's bottom edge, from where the animation brings it to its place.
  root->setFrame(kit::Rect(double(xValue_), kit::Screen::main().bounds().height(), f.width(), f.height()));
  const kit::Rect home(double(xValue_), double(yValue_), f.width(), f.height());
  // The block captures the view and the target frame, not the controller.
  kit::View::animate(double(0.24f), [root, home] { root->setFrame(home); });
  // Later layout passes now return at the top instead of starting the slide again.
  setAnimateView(true);
}

void TavikSampleColorPickerViewController::updatePickerVariables() { colorPickerView_->setColor(color_); }

void TavikSampleColorPickerViewController::delay() {
  auto slider = colorPickerView_->brightnessSlider();
  slider->setEnabled(false);
  slider->setAlpha(0.3);
  auto map = colorPickerView_->colorMapView();
  map->setEnabled(false);
  // The cover is the map's sibling and so shares its coordinates. Added last, it lies above the
  // map, but its frame is copied once and doesn't follow later changes of the map.
  auto cover = kit::ImageView::create(map->frame());
  cover->setBackgroundColor(kit::Color::darkGray());
  cover->setAlpha(0.65);
  colorPickerView_->addSubview(cover);
}

void TavikSampleColorPickerViewController::colorDidChange() {
  // Stored even when the delegate is gone, so color() gives the last reported choice.
  color_ = colorPickerView_->color();
  if (auto d = delegate()) {
    if (changeToolColor_) d->setToolColor(colorPickerView_->color());
    else d->setSelectedPrimaryColor(colorPickerView_->color());
  }
  setAnimateView(false);
}

void TavikSampleColorPickerViewController::closeMenu() {
  // Set before the delegate is told, so a layout pass during closing doesn't play the slide-in.
  setAnimateView(true);
  if (auto d = delegate()) d->closeToolSettings();
  // Clears the flag for the next panel. The block captures nothing, so it may run after this
  // controller is gone.
  kit::MainQueue::after(0.4, [] { setAnimateView(false); });
}

kit::Color TavikSampleColorPickerViewController::getUIColorObjectFromHexStringAlpha(const std::string& hex,
                                                                                 double alpha) const {
  return colorFromHexString(hex, alpha);
}

uint32_t TavikSampleColorPickerViewController::intFromHexString(const std::string& hex) { return hexColorValue(hex); }

}  // namespace quillmark
