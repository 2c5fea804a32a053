#pragma once
#include <cmath>
#include <cstdint>

namespace kit {

// A point on a media timeline: value / timescale seconds, so that frame times of a 24 or
// 30 fps clip are exact. A timescale of 0 marks an invalid time ("not known").
struct MediaTime {
  int64_t value = 0;
  int32_t timescale = 0;

  static MediaTime make(int64_t value, int32_t timescale) { return {value, timescale}; }
  static MediaTime zero() { return {0, 1}; }
  static MediaTime invalid() { return {0, 0}; }
  // Seconds rounded to the given timescale (600 divides the usual frame rates).
  static MediaTime withSeconds(double seconds, int32_t timescale = 600) {
    if (!std::isfinite(seconds) || timescale <= 0) return invalid();
    return {int64_t(std::llround(seconds * timescale)), timescale};
  }
  bool isValid() const { return timescale > 0; }
  double seconds() const { return isValid() ? double(value) / timescale : 0; }
};

}  // namespace kit
