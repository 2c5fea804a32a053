#pragma once
#include <string>

namespace quillmark {

// Layout classes of phones, by screen length in points. The numbering is fixed by callers,
// not by the order in which the lengths are tried.
enum class PhoneScreenClass { iPhoneXMax = 0, iPhoneX = 1, iPhone5 = 2, iPhone6Plus = 3, iPhone6 = 4, Unknown = 5 };

// Layout classes of tablets.
enum class PadScreenClass {
  iPadProDevice = 0,
  iPadProDevice11 = 1,
  iPadProDevice105 = 2,
  iPadSmallDevice = 3,
  notIpad = 4
};

// Names the device class from the current screen size (kit::Device::current()). Callers ask
// again each time instead of keeping the answer: the screen may change (rotation, profile).
class CurrentDeviceCheck {
 public:
  // "iPhone5", "iPhone6", "iPhone6Plus", "iPhoneX", "iPhoneXMax" or "Unknown".
  static std::string getDeviceName();
  // "iPadProDevice", "iPadProDevice11", "iPadProDevice105", else "iPadSmallDevice" or
  // "notIpad" by the interface idiom.
  static std::string getIPadDeviceName();
  static bool isIphoneX();
  static bool isIphoneXMax();
};

// The same tests as the class methods, as enumerations.
PhoneScreenClass classifyPhoneScreen();
PadScreenClass classifyPadScreen();

}  // namespace quillmark
