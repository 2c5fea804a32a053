#pragma once
#include <string>
#include <vector>

#include "kit/foundation/Geometry.h"

namespace kit {

enum class UserInterfaceIdiom { Phone, Pad };

// The device the application believes it runs on: screen size in points, scale, idiom and
// safe-area insets. The window sizes itself from it; layouts ask for it through the screen.
struct DeviceProfile {
  std::string name;        // e.g. "iPhone6Plus", "iPadProDevice11"
  Size points;             // portrait screen size in points
  double scale = 1;        // pixels per point
  UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
  EdgeInsets safeArea;
};

struct Device {
  // Every profile the program offers with --device NAME.
  static const std::vector<DeviceProfile>& profiles();
  static const DeviceProfile* profileNamed(const std::string& name);
  // The current profile (default: the phone of class "iPhone6Plus").
  static const DeviceProfile& current();
  // The profile that current() starts with.
  static const DeviceProfile& defaultProfile();
  static void setCurrent(const DeviceProfile& profile);
};

}  // namespace kit
