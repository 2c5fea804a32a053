#pragma once
#include <cmath>
#include <cstdint>

namespace kit {

// A media time as a rational number of seconds (value / timescale), so that frame times of a
// 24 or 30 fps clip are exact. An invalid time (timescale 0) stands for "not known".
struct MediaTime {
  int64_t value = 0;
  int32_t timescale = 0;

  static constexpr MediaTime zero() { return {0, 1}; }
  static constexpr MediaTime invalid() { return {0, 0}; }
  static constexpr MediaTime make(int64_t value, int32_t timescale) { return {value, timescale}; }
  // Seconds rounded to the given timescale (600 divides the usual frame rates).
  static MediaTime withSeconds(double seconds, int32_t timescale = 600) {
    if (!std::isfinite(seconds) || timescale <= 0) return invalid();
    return {int64_t(std::llround(seconds * timescale)), timescale};
  }

  bool isValid() const { return timescale > 0; }
  double seconds() const { return isValid() ? double(value) / timescale : NAN; }
};

}  // namespace kit
