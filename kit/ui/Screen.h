#pragma once
#include "kit/foundation/Device.h"
#include "kit/foundation/Geometry.h"

namespace kit {

// The screen of the current device profile: size in points, scale, idiom, safe area.
class Screen {
 public:
  static Screen& main();
  Rect bounds() const;
  double scale() const;
  double nativeScale() const { return scale(); }
  UserInterfaceIdiom idiom() const;
  EdgeInsets safeAreaInsets() const;
  const DeviceProfile& profile() const;
};

}  // namespace kit
