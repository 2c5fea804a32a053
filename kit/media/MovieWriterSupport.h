#pragma once
// FFmpeg helpers shared by the movie writer and the merge: error texts, quiet logging and
// owners that free the library's objects. Included by kit/media sources only.
#include "kit/media/AvLibraries.h"

#include <memory>
#include <string>

namespace kit::av {

inline std::string errorString(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// The libraries print every stream's details by default; warnings and errors are enough.
void quietLogs();

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct InputFormatClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
// An output context; its file is closed first when it was opened.
struct OutputFormatFree {
  void operator()(AVFormatContext* f) const {
    if (f->pb && !(f->oformat->flags & AVFMT_NOFILE)) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFree>;
using InputPtr = std::unique_ptr<AVFormatContext, InputFormatClose>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFormatFree>;

// Flushes a finished file to disk, renames it over `finalPath` and flushes the folder, so a
// crash leaves either the previous file or the complete new one. Returns an error text, empty
// on success.
std::string publishFile(const std::string& tempPath, const std::string& finalPath);

// Removes temporary files of `finalPath` (made by FileManager::temporarySiblingPath) that a
// process which no longer runs left behind, such as a recording cut off by a crash.
void removeLeftoverTemporaries(const std::string& finalPath);

}  // namespace kit::av
