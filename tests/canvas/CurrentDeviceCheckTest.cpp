/*
 * Checks how the current device's screen size and idiom become a phone class, a pad class and the
 * matching names. The classifier takes no arguments and reads the profile set on kit::Device, so
 * each test sets a profile first and queries afterwards. That profile is shared by the whole
 * process, which is why the fixture saves it and puts it back. Names and enumerators are checked
 * side by side because both forms must agree, and a phone must come out as notIpad just as a pad
 * comes out as Unknown.
 */
#include "Quillmark/canvas/CurrentDeviceCheck.h"

#include <gtest/gtest.h>

#include "kit/foundation/Device.h"

namespace quillmark {
namespace {

using kit::UserInterfaceIdiom;

class CurrentDeviceCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = kit::Device::current(); }
  void TearDown() override { kit::Device::setCurrent(saved_); }

  // Gives every case the same profile name, so a correct answer can come only from the size and
  // the idiom.
  static void setScreen(double w, double h, UserInterfaceIdiom idiom) {
    kit::DeviceProfile p;
    p.name = "test";
    p.points = {w, h};
    p.idiom = idiom;
    kit::Device::setCurrent(p);
  }

  kit::DeviceProfile saved_;
};

// One screen and the answers expected for it, with each class given both as a name and as an
// enumerator.
struct ScreenCase {
  double w, h;
  UserInterfaceIdiom idiom;
  const char* phone;
  const char* pad;
  PhoneScreenClass phoneClass;
  PadScreenClass padClass;
};

TEST_F(CurrentDeviceCheckTest, ClassifiesScreenSizes) {
  using P = PhoneScreenClass;
  using T = PadScreenClass;
  const auto phone = UserInterfaceIdiom::Phone;
  const auto pad = UserInterfaceIdiom::Pad;
  // One side with exactly a listed length is enough, whichever way the device is turned. When both
  // sides match, the length tried first decides: 568 x 667 is iPhone5 because 568 comes before
  // 667, and 812 x 667 is iPhone6 because 667 comes before 812.
  const ScreenCase cases[] = {
      {320, 568, phone, "iPhone5", "notIpad", P::iPhone5, T::notIpad},
      {375, 667, phone, "iPhone6", "notIpad", P::iPhone6, T::notIpad},
      {667, 375, phone, "iPhone6", "notIpad", P::iPhone6, T::notIpad},  // turned: width matches
      {414, 736, phone, "iPhone6Plus", "notIpad", P::iPhone6Plus, T::notIpad},
      {375, 812, phone, "iPhoneX", "notIpad", P::iPhoneX, T::notIpad},
      {414, 896, phone, "iPhoneXMax", "notIpad", P::iPhoneXMax, T::notIpad},
      {390, 844, phone, "iPhoneXMax", "notIpad", P::iPhoneXMax, T::notIpad},
      {393, 852, phone, "iPhoneXMax", "notIpad", P::iPhoneXMax, T::notIpad},
      {428, 926, phone, "iPhoneXMax", "notIpad", P::iPhoneXMax, T::notIpad},
      {430, 932, phone, "iPhoneXMax", "notIpad", P::iPhoneXMax, T::notIpad},
      {320, 480, phone, "Unknown", "notIpad", P::Unknown, T::notIpad},
      {375, 667.5, phone, "Unknown", "notIpad", P::Unknown, T::notIpad},  // no tolerance
      {568, 667, phone, "iPhone5", "notIpad", P::iPhone5, T::notIpad},    // earlier length wins
      {812, 667, phone, "iPhone6", "notIpad", P::iPhone6, T::notIpad},    // over the width's later one
      {1024, 1366, pad, "Unknown", "iPadProDevice", P::Unknown, T::iPadProDevice},
      {1366, 1024, pad, "Unknown", "iPadProDevice", P::Unknown, T::iPadProDevice},
      {834, 1194, pad, "Unknown", "iPadProDevice11", P::Unknown, T::iPadProDevice11},
      {834, 1112, pad, "Unknown", "iPadProDevice105", P::Unknown, T::iPadProDevice105},
      {768, 1024, pad, "Unknown", "iPadSmallDevice", P::Unknown, T::iPadSmallDevice},
      {1112, 1366, pad, "Unknown", "iPadProDevice", P::Unknown, T::iPadProDevice},  // 1366 tried first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    setScreen(c.w, c.h, c.idiom);
    EXPECT_EQ(CurrentDeviceCheck::getDeviceName(), c.phone);
    EXPECT_EQ(CurrentDeviceCheck::getIPadDeviceName(), c.pad);
    EXPECT_EQ(classifyPhoneScreen(), c.phoneClass);
    EXPECT_EQ(classifyPadScreen(), c.padClass);
    // The two shortcuts exclude each other: an iPhoneXMax screen must not also answer as iPhoneX.
    EXPECT_EQ(CurrentDeviceCheck::isIphoneX(), c.phoneClass == P::iPhoneX);
    EXPECT_EQ(CurrentDeviceCheck::isIphoneXMax(), c.phoneClass == P::iPhoneXMax);
  }
}

// The numbers follow no order of size, so inserting or sorting enumerators would shift them and
// fail here.
TEST_F(CurrentDeviceCheckTest, EnumerationNumbersAreFixed) {
  EXPECT_EQ(int(PhoneScreenClass::iPhoneXMax), 0);
  EXPECT_EQ(int(PhoneScreenClass::iPhoneX), 1);
  EXPECT_EQ(int(PhoneScreenClass::iPhone5), 2);
  EXPECT_EQ(int(PhoneScreenClass::iPhone6Plus), 3);
  EXPECT_EQ(int(PhoneScreenClass::iPhone6), 4);
  EXPECT_EQ(int(PhoneScreenClass::Unknown), 5);
  EXPECT_EQ(int(PadScreenClass::iPadProDevice), 0);
  EXPECT_EQ(int(PadScreenClass::iPadProDevice11), 1);
  EXPECT_EQ(int(PadScreenClass::iPadProDevice105), 2);
  EXPECT_EQ(int(PadScreenClass::iPadSmallDevice), 3);
  EXPECT_EQ(int(PadScreenClass::notIpad), 4);
}

// Each offered device profile is classified as the class it is named after.
TEST_F(CurrentDeviceCheckTest, EveryProfileIsItsOwnClass) {
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(kit::Device::profiles().empty());
  for (const auto& p : kit::Device::profiles()) {
    SCOPED_TRACE(p.name);
    kit::Device::setCurrent(p);
    if (p.idiom == UserInterfaceIdiom::Phone) {
      EXPECT_EQ(CurrentDeviceCheck::getDeviceName(), p.name);
      EXPECT_EQ(CurrentDeviceCheck::getIPadDeviceName(), "notIpad");
    } else {
      EXPECT_EQ(CurrentDeviceCheck::getIPadDeviceName(), p.name);
      EXPECT_EQ(CurrentDeviceCheck::getDeviceName(), "Unknown");
    }
    EXPECT_GE(p.scale, 2);
  }
  // The loop above shows that the offered profiles are classified correctly, but not that every
  // class has one; this looks up all nine by name.
  for (const char* name : {"iPhone5", "iPhone6", "iPhone6Plus", "iPhoneX", "iPhoneXMax", "iPadProDevice",
                           "iPadProDevice11", "iPadProDevice105", "iPadSmallDevice"})
    EXPECT_NE(kit::Device::profileNamed(name), nullptr) << name;
  // notIpad is an answer of the classifier and not a device, so looking it up yields null.
  EXPECT_EQ(kit::Device::profileNamed("notIpad"), nullptr);
}

TEST_F(CurrentDeviceCheckTest, DefaultIsTheLargeClassicPhone) {
  const auto& d = kit::Device::defaultProfile();
  EXPECT_EQ(d.name, "iPhone6Plus");
  EXPECT_EQ(d.points, (kit::Size{414, 736}));
  EXPECT_EQ(d.scale, 3);
  // Goes beyond the profile's own name: its 414 x 736 screen must also be classified as
  // iPhone6Plus.
  kit::Device::setCurrent(d);
  EXPECT_EQ(CurrentDeviceCheck::getDeviceName(), "iPhone6Plus");
}

}  // namespace
}  // namespace quillmark
