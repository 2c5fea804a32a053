#include "Quillmark/app/FSFileStatistics.h"

#include <charconv>

#include "kit/foundation/FileManager.h"

namespace quillmark {

void subFileCountAndSubFileSizeForDirectory(int64_t* count, int64_t* size, const std::string& directory) {
  int64_t files = 0, bytes = 0;
  kit::FileManager::defaultManager().enumerateItemsBelowPath(
      directory, [&](const std::string&, const std::optional<kit::FileAttributes>& attributes) {
        if (attributes) {
          bytes += int64_t(attributes->size);
          if (!attributes->isDirectory) ++files;
        } else {
          ++files;  // an item whose attributes cannot be read is still an item, of size 0
        }
        return true;
      });
  if (count) *count = files;
  if (size) *size = bytes;
}

namespace {

// One decimal, independent of the process's locale.
std::string oneDecimal(double value, const char* unit) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return std::string(buffer, r.ptr) + " " + unit;
}

}  // namespace

std::string stringWithFileSize(int64_t bytes) {
  if (bytes <= 1022) return std::to_string(bytes) + " bytes";
  // Single precision, as the sizes have always been worked out.
  const float k = float(bytes) / 1024.0f;
  if (k < 1023) return oneDecimal(k, "KB");
  const float m = k / 1024.0f;
  if (m < 1023) return oneDecimal(m, "MB");
  return oneDecimal(m / 1024.0f, "GB");
}

}  // namespace quillmark
