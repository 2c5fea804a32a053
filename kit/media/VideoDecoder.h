#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"
#include "kit/graphics/Image.h"

namespace kit {

// What a video file holds, as far as playing and thumbnails need it.
struct VideoInfo {
  double duration = 0;     // seconds; the container's, else the video track's
  Size naturalSize;        // the track's picture size (pixel aspect applied), before rotation
  Size presentationSize;   // as shown: rotated by `rotation`
  int rotation = 0;        // clockwise quarter turns in degrees: 0, 90, 180 or 270
  double frameRate = 0;    // frames per second (a guess for variable-rate files)
  bool hasAudio = false;   // an audio track exists (whether or not it is decoded)
  std::string videoCodec;  // the decoder's short name ("h264")
};

// A picture as the decoder made it, before its conversion to pixels (its planes, a fraction
// of the pixels' size), from which VideoDecoder::imageOf makes its image again without decoding.
class DecodedPicture;

// One decoded picture, upright, as premultiplied ARGB32 pixels ready to draw.
struct VideoFrame {
  double time = 0;      // presentation time in seconds from the start of the file
  double duration = 0;  // how long it shows
  Ref<Image> image;
  // The picture as decoded, when the decoder hands those out (VideoDecoder::setKeepDecoded).
  std::shared_ptr<const DecodedPicture> decoded;
};

// Decoded sound as interleaved 32-bit float samples in the decoder's output format.
struct AudioChunk {
  double time = 0;  // time of the first sample
  std::vector<float> samples;
};

// Reads a local video file with FFmpeg and decodes its pictures (and, when asked, its sound)
// in presentation order. Used from one thread at a time; the player runs it on its decode
// thread, thumbnails on the caller's thread. Only local files in the MP4/QuickTime and
// Matroska/WebM containers are opened: other demuxers can follow references inside a file to
// other files or the network.
class VideoDecoder {
 public:
  struct Options {
    bool decodeAudio = false;
    int audioSampleRate = 48000;  // output format of the sound
    int audioChannels = 2;
    // Pictures larger than this (after rotation) are scaled down to fit, keeping their aspect.
    // Zero: full size.
    Size maxSize;
    // Turn pictures upright as the file asks (phones record portrait video turned sideways).
    bool applyRotation = true;
  };

  // Opens the file and its video decoder; fails with a message saying what is wrong (missing
  // file, not a video, no decoder, picture too large).
  static Result<std::unique_ptr<VideoDecoder>> open(const std::string& path, const Options& options);
  static Result<std::unique_ptr<VideoDecoder>> open(const std::string& path) { return open(path, Options()); }
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  const VideoInfo& info() const;
  // True when sound is being decoded (asked for, present and decodable).
  bool decodesAudio() const;

  enum class Event { Video, Audio, End, Error };
  // Decodes until the next picture (Video, into `frame`) or piece of sound (Audio, into
  // `audio`). End after the last one; Error when the file is damaged beyond use, with
  // error() saying why. Damaged pieces in an otherwise readable file are skipped.
  Event next(VideoFrame& frame, AudioChunk& audio);
  const std::string& error() const;

  // Moves to `seconds`: decoding restarts at the key frame before it, and next() skips what
  // ends before it, so the first picture returned is the one showing at that time.
  bool seek(double seconds);

  // The picture showing at `seconds` (the last one when past the end); decodes from the key
  // frame before it.
  Result<VideoFrame> frameAt(double seconds);

  // Whether the pictures next() returns come with their decoded form (VideoFrame::decoded).
  void setKeepDecoded(bool keep);
  // A picture this decoder decoded made into its image again, the same pixels as next() gave.
  Ref<Image> imageOf(const DecodedPicture& picture);
  // The memory a decoded picture holds.
  static size_t bytesOf(const DecodedPicture& picture);

 private:
  VideoDecoder();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
