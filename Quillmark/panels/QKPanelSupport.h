#pragma once
// Small answers that several panels need: the device's idiom, the key window's bottom inset,
// colours from hexadecimal text, the parking rule for deleted views, and where layer
// thumbnails live.
#include <functional>
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"

namespace kit {
class Button;
class NavigationBar;
class View;
}  // namespace kit

namespace quillmark {

// The centre a deleted (parked) view is moved to.
constexpr double kParkedCoordinate = 4400;
// A view counts as deleted when both coordinates of its centre are the parking point.
bool isParkedView(const kit::View* view);

// True on a tablet (the pad interface idiom).
bool isPadIdiom();
// The key window's bottom safe-area inset (the screen's when there is no key window).
double keyWindowBottomInset();

// "#RRGGBB" or "RRGGBB" (read as hexColorValue reads it) at the given alpha.
kit::Color colorFromHexString(const std::string& hex, double alpha);

// A panel's dark title bar with a close control at its right end.
struct PanelTitleBar {
  kit::Ref<kit::NavigationBar> bar;
  kit::Ref<kit::Button> close;
};
PanelTitleBar makePanelTitleBar(double width, const std::string& title, std::function<void()> onClose);

// Documents/"drawings"/"layerPreview", and the thumbnail of a layer in it; empty for an
// identifier that is not a plain file name.
std::string layerThumbnailDirectory();
std::string layerThumbnailPath(const std::string& layerID);

}  // namespace quillmark
