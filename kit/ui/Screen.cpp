/*
 * Answers questions about the screen from the current device profile, asked for afresh on each
 * call, so the shared instance stores nothing itself.
 */
#include "kit/ui/Screen.h"

namespace kit {

Screen& Screen::main() {
  static Screen s;
  return s;
}
const DeviceProfile& Screen::profile() const { return Device::current(); }
Rect Screen::bounds() const { return Rect({0, 0}, profile().points); }
double Screen::scale() const { return profile().scale; }
UserInterfaceIdiom Screen::idiom() const { return profile().idiom; }
EdgeInsets Screen::safeAreaInsets() const { return profile().safeArea; }

}  // namespace kit
