/*
 * Hands a line to the installed sink, or to stderr without one; the mutex stays held during the
 * call, so a sink must not log.
 */
#include "kit/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace kit {
namespace {
std::mutex gMutex;
LogSink gSink;
}  // namespace

void log(const std::string& line) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gSink) {
    gSink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(gMutex);
  LogSink old = std::move(gSink);
  gSink = std::move(sink);
  return old;
}

}  // namespace kit
