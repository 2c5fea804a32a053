#pragma once
#include <functional>
#include <string>

namespace kit {

// The console: plain lines, no levels. Tests may capture the lines.
void log(const std::string& line);
// Replaces the sink (nullptr restores stderr). Returns the previous one.
using LogSink = std::function<void(const std::string&)>;
LogSink setLogSink(LogSink sink);

}  // namespace kit
