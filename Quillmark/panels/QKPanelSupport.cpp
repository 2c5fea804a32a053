#include "Quillmark/panels/QKPanelSupport.h"

#include "Quillmark/canvas/HexColor.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace quillmark {

bool isParkedView(const kit::View* view) {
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
  return kit::Color::fromRGB24(hexColorValue(hex) & 0xFFFFFF, alpha);
}

std::string layerThumbnailDirectory() {
  return kit::pathByAppendingComponent(kit::pathByAppendingComponent(kit::Paths::documents(), "drawings"),
                                       "layerPreview");
}

std::string layerThumbnailPath(const std::string& layerID) {
  const bool plain = !layerID.empty() && layerID != "." && layerID != ".." &&
                     layerID.find('/') == std::string::npos && layerID.find('\\') == std::string::npos &&
                     layerID.find('\0') == std::string::npos;
  if (!plain) return {};
  return kit::pathByAppendingComponent(layerThumbnailDirectory(), layerID + ".jpg");
}

}  // namespace quillmark
