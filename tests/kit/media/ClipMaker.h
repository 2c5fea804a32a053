#pragma once
#include <string>

#include "kit/graphics/Image.h"

namespace cliptest {

// A small H.264 MP4 made for the media tests: picture i shows the bits of i as eight vertical
// bars (white = 1, bit 0 on the left), so a decoded picture tells which one it is. Optional
// sound: a 440 Hz tone at half scale, AAC stereo 48 kHz. Optional rotation metadata.
struct ClipSpec {
  int width = 96, height = 64;
  int fps = 24;
  int frames = 48;
  int keyInterval = 12;      // a key frame every this many pictures
  bool audio = false;
  int clockwiseRotation = 0;  // 0, 90, 180, 270: how a player must turn the pictures
  bool faststart = false;     // index before the data, so a cut-off file still opens
};

// Writes the clip; an empty string on success, else why not.
std::string writeClip(const std::string& path, const ClipSpec& spec);

// The index a picture of writeClip shows (read from its bars, upright), or -1.
int frameIndex(const kit::Image& image);

// A temporary folder, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace cliptest
