/*
 * Answers questions about a video file by opening a decoder once and keeping the header facts it
 * reports. The constructor only turns the URL into a path; the getters that need the header go
 * through load() first, and a non-empty error_ marks the file unplayable.
 */
#include "kit/media/VideoAsset.h"

namespace kit {

VideoAsset::VideoAsset(std::string url) : url_(std::move(url)), path_(pathFromURL(url_)) {}

std::string VideoAsset::pathFromURL(const std::string& url) {
  static const std::string scheme = "file://";
  if (url.compare(0, scheme.size(), scheme) != 0) return url;
  std::string rest = url.substr(scheme.size());
  // "file://localhost/x" and "file:///x" name the same file.
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < rest.size(); ++i) {
    // Only a complete escape is decoded: "a%20b" becomes "a b", while the percent sign in "100%"
    // or "%zz" stays as it is.
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      char c = char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      if (c == '\0') return {};  // a path cannot hold a NUL
      out += c;
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return out;
}

void VideoAsset::load() const {
  // call_once lets several threads ask at once: one opens the file, the others wait for its
  // result. A failure is remembered too, so the file is not tried again.
  std::call_once(loaded_, [this] {
    auto decoder = VideoDecoder::open(path_);
    if (!decoder) {
      error_ = decoder.error();
      return;
    }
    info_ = (*decoder)->info();
  });
}

bool VideoAsset::isPlayable() const {
  load();
  return error_.empty();
}

const std::string& VideoAsset::error() const {
  load();
  return error_;
}

MediaTime VideoAsset::duration() const {
  load();
  return error_.empty() ? MediaTime::withSeconds(info_.duration) : MediaTime::invalid();
}

Size VideoAsset::naturalSize() const {
  load();
  return info_.naturalSize;
}

Size VideoAsset::presentationSize() const {
  load();
  return info_.presentationSize;
}

const VideoInfo& VideoAsset::info() const {
  load();
  return info_;
}

}  // namespace kit
