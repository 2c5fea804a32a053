/*
 * Answers small questions the panels share, such as whether a layer view is parked, how large the
 * bottom inset is and where a layer's thumbnail lies, and builds their common title bar.
 */
#include "Quillmark/panels/QKPanelSupport.h"

#include "Quillmark/canvas/HexColor.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace quillmark {

bool isParkedView(const kit::View* view) {
  // Null counts as not parked, so a layer without an image view keeps its place in the strip.
  // Otherwise both coordinates must match exactly.
  if (!view) return false;
  const kit::Point c = view->center();
  return c.x == kParkedCoordinate && c.y == kParkedCoordinate;
}

bool isPadIdiom() { return kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Pad; }

double keyWindowBottomInset() {
  if (auto w = kit::Application::shared().keyWindow()) return w->windowSafeAreaInsets().bottom;
  return kit::Screen::main().safeAreaInsets().bottom;
}

kit::Color colorFromHexString(const std::string& hex, double alpha) {
  // The mask keeps the low 24 bits, so 0xFF13BEEC becomes 0x13BEEC and the opacity comes from
  // alpha alone.
  return kit::Color::fromRGB24(hexColorValue(hex) & 0xFFFFFF, alpha);
}

PanelTitleBar makePanelTitleBar(double width, const std::string& title, std::function<void()> onClose) {
  PanelTitleBar t;
  t.bar = kit::NavigationBar::create(kit::Rect(0, 0, width, kit::NavigationBar::kHeight));
  t.bar->setBarTintColor(kit::Color::fromRGB24(0x111111));
  t.bar->setTitle(title);
  t.bar->setAutoresizingMask(kit::FlexibleWidth);
  t.close = kit::Button::create(kit::ButtonType::System, kit::Rect(width - 44, 0, 44, kit::NavigationBar::kHeight));
  t.close->setImage(kit::imageNamed("menuClose", "png"));
  t.close->setTintColor(kit::Color::whiteColor());
  t.close->setAutoresizingMask(kit::FlexibleLeftMargin);
  // Calling an empty std::function throws, so without an onClose the button does nothing.
  t.close->addTarget([onClose = std::move(onClose)](kit::Control&) { if (onClose) onClose(); },
                     kit::ControlEventTouchUpInside);
  return t;
}

std::string layerThumbnailDirectory() {
  return kit::pathByAppendingComponent(kit::pathByAppendingComponent(kit::Paths::documents(), "drawings"),
                                       "layerPreview");
}

std::string layerThumbnailPath(const std::string& layerID) {
  // The ID becomes a file name, so one that is empty, is a dot entry or holds a separator or a NUL
  // gives an empty path, for which the strip loads no picture. An ID of 12 gives 12.jpg in the
  // thumbnail folder, a/b gives the empty path.
  const bool plain = !layerID.empty() && layerID != "." && layerID != ".." &&
                     layerID.find('/') == std::string::npos && layerID.find('\\') == std::string::npos &&
                     layerID.find('\0') == std::string::npos;
  if (!plain) return {};
  return kit::pathByAppendingComponent(layerThumbnailDirectory(), layerID + ".jpg");
}

}  // namespace quillmark
