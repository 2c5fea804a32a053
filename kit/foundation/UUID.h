#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kit {

// A random (version 4) UUID. Its text form is the platform's: 36 characters, five groups of
// 8-4-4-4-12 upper-case hexadecimal digits joined by "-".
class UUID {
 public:
  UUID();  // a fresh random value
  static std::optional<UUID> fromString(const std::string& text);  // either case accepted

  std::string UUIDString() const;
  const std::array<uint8_t, 16>& bytes() const { return bytes_; }
  friend bool operator==(const UUID&, const UUID&) = default;

 private:
  std::array<uint8_t, 16> bytes_{};
};

}  // namespace kit
