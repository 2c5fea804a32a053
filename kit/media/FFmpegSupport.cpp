/*
 * Turns FFmpeg's error codes and timestamps into plain values and lowers its log level once per
 * process.
 */
#include "kit/media/FFmpegSupport.h"

#include <cmath>
#include <mutex>

namespace kit::ff {

std::string errorString(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
  return buf;
}

void quietLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

double seconds(int64_t ts, AVRational base) {
  // A zero denominator also gives NaN, as av_q2d would divide by it.
  if (ts == AV_NOPTS_VALUE || base.den == 0) return NAN;
  return double(ts) * av_q2d(base);
}

}  // namespace kit::ff
