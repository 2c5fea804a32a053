/*
 * Sorts the current screen into a phone or tablet class by comparing its size in points with
 * tables of known side lengths. The two classify functions walk their tables and stop at the first
 * match; the name functions turn the result into text, and the class methods are thin wrappers
 * over both. Nothing is cached, so every call reads the device afresh.
 */
#include "Quillmark/canvas/CurrentDeviceCheck.h"

#include "kit/foundation/Device.h"

namespace quillmark {

namespace {

// Each comparison reads the screen again; exact comparisons, no tolerance.
bool screenHasLength(double length) {
  // Testing both sides makes the answer independent of rotation: 375 x 812 and 812 x 375 both
  // match 812.
  if (kit::Device::current().points.width == length) return true;
  return kit::Device::current().points.height == length;
}

struct PhoneLength {
  double length;
  PhoneScreenClass cls;
};

// Tried in this order; the first length that matches either side decides.
constexpr PhoneLength kPhoneLengths[] = {
    {568, PhoneScreenClass::iPhone5},    {667, PhoneScreenClass::iPhone6},
    {736, PhoneScreenClass::iPhone6Plus}, {812, PhoneScreenClass::iPhoneX},
    {896, PhoneScreenClass::iPhoneXMax}, {844, PhoneScreenClass::iPhoneXMax},
    {852, PhoneScreenClass::iPhoneXMax}, {926, PhoneScreenClass::iPhoneXMax},
    {932, PhoneScreenClass::iPhoneXMax},
};

struct PadLength {
  double length;
  PadScreenClass cls;
};

// Only the listed lengths are decided here; any other, such as 1024, is left to the idiom test in
// classifyPadScreen.
constexpr PadLength kPadLengths[] = {
    {1366, PadScreenClass::iPadProDevice},
    {1194, PadScreenClass::iPadProDevice11},
    {1112, PadScreenClass::iPadProDevice105},
};

const char* phoneName(PhoneScreenClass c) {
  switch (c) {
    case PhoneScreenClass::iPhoneXMax: return "iPhoneXMax";
    case PhoneScreenClass::iPhoneX: return "iPhoneX";
    case PhoneScreenClass::iPhone5: return "iPhone5";
    case PhoneScreenClass::iPhone6Plus: return "iPhone6Plus";
    case PhoneScreenClass::iPhone6: return "iPhone6";
    case PhoneScreenClass::Unknown: break;
  }
  return "Unknown";
}

const char* padName(PadScreenClass c) {
  switch (c) {
    case PadScreenClass::iPadProDevice: return "iPadProDevice";
    case PadScreenClass::iPadProDevice11: return "iPadProDevice11";
    case PadScreenClass::iPadProDevice105: return "iPadProDevice105";
    case PadScreenClass::iPadSmallDevice: return "iPadSmallDevice";
    case PadScreenClass::notIpad: break;
  }
  return "notIpad";
}

}  // namespace

// The idiom plays no part: an 834 x 1194 screen is Unknown simply because neither side is in the
// phone table.
PhoneScreenClass classifyPhoneScreen() {
  for (const auto& l : kPhoneLengths)
    if (screenHasLength(l.length)) return l.cls;
  return PhoneScreenClass::Unknown;
}

PadScreenClass classifyPadScreen() {
  for (const auto& l : kPadLengths)
    if (screenHasLength(l.length)) return l.cls;
  // Reached only when no length matched, so a listed length wins whatever the idiom. Every idiom
  // but Phone counts as a small tablet.
  return kit::Device::current().idiom == kit::UserInterfaceIdiom::Phone ? PadScreenClass::notIpad
                                                                        : PadScreenClass::iPadSmallDevice;
}

std::string CurrentDeviceCheck::getDeviceName() { return phoneName(classifyPhoneScreen()); }

std::string CurrentDeviceCheck::getIPadDeviceName() { return padName(classifyPadScreen()); }

bool CurrentDeviceCheck::isIphoneX() { return classifyPhoneScreen() == PhoneScreenClass::iPhoneX; }

// Five table lengths share this class, so a 390 x 844 screen answers true as well as one 896 long.
bool CurrentDeviceCheck::isIphoneXMax() { return classifyPhoneScreen() == PhoneScreenClass::iPhoneXMax; }

}  // namespace quillmark
