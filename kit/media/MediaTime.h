#pragma once
#include <cstdint>

namespace kit {

// A point on a media timeline: value / timescale seconds. A timescale of 0 marks an invalid time.
struct MediaTime {
  int64_t value = 0;
  int32_t timescale = 0;

  static MediaTime make(int64_t value, int32_t timescale) { return {value, timescale}; }
  static MediaTime zero() { return {0, 1}; }
  bool isValid() const { return timescale > 0; }
  double seconds() const { return isValid() ? double(value) / timescale : 0; }
};

}  // namespace kit
