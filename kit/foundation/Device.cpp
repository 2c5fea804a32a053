#include "kit/foundation/Device.h"

namespace kit {

namespace {

// One profile per layout class the application knows. Sizes are portrait points; insets
// are the portrait safe area (status bar only on the older shapes, notch and home
// indicator on the tall phones and the tablets with rounded corners).
std::vector<DeviceProfile> makeProfiles() {
  using I = UserInterfaceIdiom;
  return {
      {"iPhone5", {320, 568}, 2, I::Phone, {20, 0, 0, 0}},
      {"iPhone6", {375, 667}, 2, I::Phone, {20, 0, 0, 0}},
      {"iPhone6Plus", {414, 736}, 3, I::Phone, {20, 0, 0, 0}},
      {"iPhoneX", {375, 812}, 3, I::Phone, {44, 0, 34, 0}},
      {"iPhoneXMax", {414, 896}, 3, I::Phone, {44, 0, 34, 0}},
      {"iPadProDevice", {1024, 1366}, 2, I::Pad, {24, 0, 20, 0}},
      {"iPadProDevice11", {834, 1194}, 2, I::Pad, {24, 0, 20, 0}},
      {"iPadProDevice105", {834, 1112}, 2, I::Pad, {20, 0, 0, 0}},
      {"iPadSmallDevice", {768, 1024}, 2, I::Pad, {20, 0, 0, 0}},
  };
}

DeviceProfile& currentProfile() {
  static DeviceProfile current = Device::defaultProfile();
  return current;
}

}  // namespace

const std::vector<DeviceProfile>& Device::profiles() {
  static const std::vector<DeviceProfile> all = makeProfiles();
  return all;
}

const DeviceProfile* Device::profileNamed(const std::string& name) {
  for (const auto& p : profiles())
    if (p.name == name) return &p;
  return nullptr;
}

const DeviceProfile& Device::defaultProfile() { return *profileNamed("iPhone6Plus"); }

const DeviceProfile& Device::current() { return currentProfile(); }

void Device::setCurrent(const DeviceProfile& profile) { currentProfile() = profile; }

}  // namespace kit
