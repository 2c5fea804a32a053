/*
 * Decodes local video files with FFmpeg into scaled, optionally rotated images and, on request,
 * resampled float sound. open() chooses the tracks and fixes the output options for the decoder's
 * life. next() first takes finished frames from the decoders and reads another packet only when
 * they have none to give. seek() resets that pipeline and sets the time before which takeVideo()
 * and takeAudio() drop output; frameAt() is a seek followed by next() until a picture comes. All
 * of them share one Impl with a single scratch frame and a cached scaler, so calls must not
 * overlap.
 */
#include "kit/media/VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include "kit/graphics/ParallelBands.h"
#include "kit/media/AvLibraries.h"
#include "kit/media/MovieWriterSupport.h"

namespace kit {

namespace {

// Limit for each side of a picture, coming in or going out. It also keeps the int row sizes small:
// 16384 pixels of 4 bytes are 65536 bytes.
constexpr int kMaxDimension = 16384;

// Seconds of a timestamp in a time base; NaN when there is none.
double toSeconds(int64_t ts, AVRational base) {
  // NaN travels through later arithmetic, so callers can test the final result with isfinite
  // instead of checking for a missing timestamp first.
  if (ts == AV_NOPTS_VALUE || base.den == 0) return NAN;
  return double(ts) * av_q2d(base);
}
// Undecodable packets in a row before a file counts as damaged beyond use.
constexpr int kMaxBadPacketsInARow = 500;

// Clockwise quarter turns (degrees) that the stream's display matrix asks for.
int streamRotation(const AVStream* st) {
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // The display matrix is nine 32-bit integers; a shorter block would be read past its end.
  if (!data || size < 9 * sizeof(int32_t)) return 0;
  double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
  if (!std::isfinite(ccw)) return 0;
  // FFmpeg reports the angle counterclockwise, hence the minus sign. The double modulo brings
  // negative turns into 0 to 3: an angle of 90 gives -1, then 3, so 270 clockwise; an angle of -90
  // gives 90. Odd angles go to the nearest quarter turn.
  long quarter = std::lround(-ccw / 90.0);
  return int(((quarter % 4) + 4) % 4) * 90;
}

// A buffer for `w` x `h` pixels with rows padded to 64 bytes and a spare tail, so that vector
// code writing whole blocks never runs past the end. The pixels are left for the caller, which
// writes every one (clearing a picture's worth of memory per frame first costs as much as the
// conversion); the padding is cleared.
PixelBuffer paddedBuffer(int w, int h) {
  PixelBuffer px;
  px.width = w;
  px.height = h;
  // Rounds the row up to a multiple of 64 bytes: 100 pixels need 400 bytes and get 448, of which
  // the last 48 are padding.
  px.stride = (w * 4 + 63) & ~63;
  px.bytes.resize(size_t(px.stride) * size_t(h) + 64);
  const size_t used = size_t(w) * 4;
  for (int y = 0; y < h; ++y) std::memset(px.bytes.data() + size_t(y) * size_t(px.stride) + used, 0, size_t(px.stride) - used);
  std::memset(px.bytes.data() + size_t(px.stride) * size_t(h), 0, 64);
  return px;
}

// Copies each source pixel to its turned place in a new buffer; quarter turns swap width and
// height. For a 4 x 2 source turned by 90, the top left pixel (0, 0) lands at (1, 0), the top
// right of the 2 x 4 result. Degrees must be 90, 180 or 270, since anything else is handled as
// 270.
PixelBuffer rotated(const PixelBuffer& src, int degrees) {
  bool quarter = degrees == 90 || degrees == 270;
  int w = quarter ? src.height : src.width, h = quarter ? src.width : src.height;
  PixelBuffer out = paddedBuffer(w, h);
  for (int y = 0; y < src.height; ++y) {
    const uint32_t* s = src.row(y);
    for (int x = 0; x < src.width; ++x) {
      int dx, dy;
      switch (degrees) {
        case 90: dx = src.height - 1 - y, dy = x; break;
        case 180: dx = src.width - 1 - x, dy = src.height - 1 - y; break;
        default: dx = y, dy = src.width - 1 - x; break;  // 270
      }
      out.row(dy)[dx] = s[x];
    }
  }
  return out;
}

// These older pixel formats imply full-range samples by themselves, even when the frame's colour
// range field does not say so.
bool fullRangeFormat(int format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

}  // namespace

// Owns a reference to the decoder's picture buffers, which are released with the last shared
// pointer to it. The frame is null when its allocation failed, so users check it.
class DecodedPicture {
 public:
  av::FramePtr frame = av::FramePtr(av_frame_alloc());
};

struct VideoDecoder::Impl {
  Options opt;
  VideoInfo info;
  std::string error;
  av::InputPtr fmt;
  // Both stream pointers point into fmt, which owns them. ast may be set even though the sound
  // could not be opened, so check audioActive() before using it.
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  av::CodecContextPtr vdec, adec;
  av::SwsPtr sws;
  int swsKey[5] = {0, 0, 0, 0, 0};  // source width, height, format, colour space, range
  // Output size before rotation that the cached scaler was built for; together with swsKey it
  // decides whether the scaler can be reused.
  int swsOut[2] = {0, 0};
  av::SwrPtr swr;
  av::FramePtr frame = av::FramePtr(av_frame_alloc());
  av::PacketPtr packet = av::PacketPtr(av_packet_alloc());
  double zero = 0;                 // the video track's first timestamp, in seconds
  // Nominal length of a picture, used for the reported duration, for pictures without a timestamp
  // and for deciding what ends before a seek target.
  double frameDuration = 1.0 / 30;
  // Minus infinity means nothing is skipped, which holds until the first seek.
  double skipBefore = -std::numeric_limits<double>::infinity();
  // NaN until a picture has been decoded since opening or the last seek.
  double lastVideoTime = NAN;
  bool readEnded = false, flushSent = false, videoDone = false, audioDone = false;
  // Counts video packets refused in a row; an accepted one sets it back to zero.
  int badPackets = 0;
  int64_t received = 0;  // pictures decoded (returned or skipped) since then
  std::string readError;
  // frameAt keeps the last picture it skipped: past the end it is the answer.
  bool keepSkipped = false;
  bool keepDecoded = false;
  av::FramePtr lastSkipped = av::FramePtr(av_frame_alloc());
  double lastSkippedTime = 0;

  bool audioActive() const { return adec && swr; }

  // The error sticks: next() and frameAt() keep failing once it is set, and seek() does not clear
  // it.
  Event fail(std::string why) {
    error = std::move(why);
    return Event::Error;
  }

  // Output size before rotation for a picture of w x h.
  void outputSize(int w, int h, int& ow, int& oh) const {
    double dw = w;
    // The container's pixel aspect wins over the codec's. With neither, pixels count as square.
    AVRational sar = vst->sample_aspect_ratio.num > 0 ? vst->sample_aspect_ratio : vdec->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0) dw = w * av_q2d(sar);
    double dh = h;
    bool quarter = info.rotation == 90 || info.rotation == 270;
    // The limits apply to the picture as shown, but the result is the size before turning. A 1440
    // x 1080 picture with 4:3 pixels is 1920 x 1080; turned by 90 it shows as 1080 x 1920, so a
    // 640 x 640 limit scales by 1/3. The result is 640 x 360, which rotated() makes 360 x 640.
    double shownW = quarter ? dh : dw, shownH = quarter ? dw : dh;
    double scale = 1;
    if (opt.maxSize.width > 0 && shownW > opt.maxSize.width) scale = std::min(scale, opt.maxSize.width / shownW);
    if (opt.maxSize.height > 0 && shownH > opt.maxSize.height) scale = std::min(scale, opt.maxSize.height / shownH);
    ow = std::clamp(int(std::lround(dw * scale)), 1, kMaxDimension);
    oh = std::clamp(int(std::lround(dh * scale)), 1, kMaxDimension);
  }

  // Scales and converts a frame to BGRA, then turns it. The frame is only read, so the caller may
  // still keep or move it afterwards. Null means the picture cannot be used.
  Ref<Image> convert(const AVFrame* f) {
    if (!f->data[0]) return nullptr;
    // Checked for each frame because a stream can change its picture size after the header was
    // accepted.
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxDimension || f->height > kMaxDimension) return nullptr;
    int ow, oh;
    outputSize(f->width, f->height, ow, oh);
    int space = f->colorspace == AVCOL_SPC_BT709                                          ? SWS_CS_ITU709
                : (f->colorspace == AVCOL_SPC_BT2020_NCL || f->colorspace == AVCOL_SPC_BT2020_CL) ? SWS_CS_BT2020
                                                                                          : SWS_CS_DEFAULT;
    int range = (f->color_range == AVCOL_RANGE_JPEG || fullRangeFormat(f->format)) ? 1 : 0;
    int key[5] = {f->width, f->height, f->format, space, range};
    // Building a scaler is costly, so it is kept while the source layout, colours and output size
    // stay the same, and rebuilt when one of them changes in mid-stream.
    if (!sws || !std::equal(key, key + 5, swsKey) || swsOut[0] != ow || swsOut[1] != oh) {
      sws.reset(sws_getContext(f->width, f->height, AVPixelFormat(f->format), ow, oh, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                               nullptr, nullptr, nullptr));
      if (!sws) return nullptr;
      // The source uses its own matrix and range, the output full range. Brightness 0 with
      // contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point, leaves the colours
      // unadjusted.
      sws_setColorspaceDetails(sws.get(), sws_getCoefficients(space), range, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                               1 << 16, 1 << 16);
      std::copy(key, key + 5, swsKey);
      swsOut[0] = ow;
      swsOut[1] = oh;
    }
    PixelBuffer px = paddedBuffer(ow, oh);
    uint8_t* dst[4] = {px.bytes.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {px.stride, 0, 0, 0};
    if (sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride) <= 0) return nullptr;
    // Turning comes after scaling, so a picture that was scaled down has fewer pixels to move.
    if (info.rotation != 0) px = rotated(px, info.rotation);
    // Every pixel is opaque (the conversion writes full alpha): drawn, it is copied, not blended.
    auto image = Image::fromPixels(std::move(px), 1.0);
    if (image) image->markOpaque();
    return image;
  }

  // A decoded picture: false when it is skipped (before the seek target, or unconvertible).
  bool takeVideo(VideoFrame& out) {
    // Counted before the skip test, so that a skipped picture also proves that the video can be
    // decoded.
    ++received;
    double t = toSeconds(frame->best_effort_timestamp, vst->time_base) - zero;
    // A picture without a timestamp follows the previous one: after 2.00 at 25 frames per second
    // it gets 2.04. The first one gets 0.
    if (!std::isfinite(t)) t = std::isfinite(lastVideoTime) ? lastVideoTime + frameDuration : 0;
    lastVideoTime = t;
    // Compares the picture's end, not its start, so the one still showing at the target is
    // returned. At 25 frames per second and a target of 1.0, the picture at 0.96 is skipped and
    // the one at 1.00 kept; the small tolerance absorbs rounding.
    bool before = t + frameDuration <= skipBefore + 1e-6;
    if (before) {
      if (keepSkipped && lastSkipped) {
        // The destination must be emptied before a move, or the buffers it held would leak.
        av_frame_unref(lastSkipped.get());
        av_frame_move_ref(lastSkipped.get(), frame.get());
        lastSkippedTime = t;
      } else {
        av_frame_unref(frame.get());
      }
      return false;
    }
    // Conversion has to come before the move below, which leaves the scratch frame empty.
    Ref<Image> image = convert(frame.get());
    out.decoded.reset();
    if (image && keepDecoded) {
      auto kept = std::make_shared<DecodedPicture>();
      if (kept->frame) {
        av_frame_move_ref(kept->frame.get(), frame.get());
        out.decoded = std::move(kept);
      }
    }
    av_frame_unref(frame.get());
    if (!image) return false;
    out.time = t;
    out.duration = frameDuration;
    out.image = std::move(image);
    return true;
  }

  bool takeAudio(AudioChunk& out) {
    // The video track's start is subtracted here too, which keeps sound and pictures on one clock.
    double t = toSeconds(frame->best_effort_timestamp, ast->time_base) - zero;
    int channels = opt.audioChannels;
    // An upper bound that includes samples still held in the resampler; the vector is cut to the
    // real count after the conversion.
    int capacity = swr_get_out_samples(swr.get(), frame->nb_samples);
    if (capacity <= 0) {
      av_frame_unref(frame.get());
      return false;
    }
    out.samples.resize(size_t(capacity) * size_t(channels));
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.samples.data());
    int n = swr_convert(swr.get(), &dst, capacity, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
    av_frame_unref(frame.get());
    if (n <= 0) return false;
    out.samples.resize(size_t(n) * size_t(channels));
    out.time = std::isfinite(t) ? t : 0;
    // Trims a chunk that straddles the seek target. With 1024 samples per channel at 0.984375 s, a
    // target of 1.0 and 48000 Hz, 750 are dropped, 274 remain and the time becomes 1.0. A chunk
    // wholly before the target is dropped.
    if (out.time < skipBefore) {
      double cut = (skipBefore - out.time) * opt.audioSampleRate;
      size_t drop = size_t(std::min<double>(n, std::ceil(cut)));
      if (drop >= size_t(n)) return false;
      out.samples.erase(out.samples.begin(), out.samples.begin() + long(drop * channels));
      out.time += double(drop) / opt.audioSampleRate;
    }
    return true;
  }
};

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() = default;

const VideoInfo& VideoDecoder::info() const { return impl_->info; }
bool VideoDecoder::decodesAudio() const { return impl_->audioActive(); }
const std::string& VideoDecoder::error() const { return impl_->error; }

Result<std::unique_ptr<VideoDecoder>> VideoDecoder::open(const std::string& path, const Options& options) {
  using R = Result<std::unique_ptr<VideoDecoder>>;
  av::quietLogs();
  if (path.empty()) return R::failure("no video file given");
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return R::failure("cannot open " + path + ": no such file");
  if (!std::filesystem::is_regular_file(status)) return R::failure("cannot open " + path + ": not a file");

  std::unique_ptr<VideoDecoder> d(new VideoDecoder());
  Impl& m = *d->impl_;
  m.opt = options;
  // Clamped in the decoder's own copy, which the resampler setup and takeAudio() both read, so
  // their sizes agree.
  m.opt.audioSampleRate = std::clamp(m.opt.audioSampleRate, 8000, 192000);
  m.opt.audioChannels = std::clamp(m.opt.audioChannels, 1, 8);
  if (!m.frame || !m.packet) return R::failure("out of memory");

  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return R::failure("out of memory");
  raw->format_whitelist = av_strdup("mov,mp4,matroska,webm");
  raw->protocol_whitelist = av_strdup("file");
  // "file:" keeps a colon in the name from being read as another protocol.
  int r = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr);
  // avformat_open_input frees the context itself when it fails, so fmt takes ownership only after
  // success.
  if (r < 0) return R::failure("not a playable video: " + path + " (" + av::errorString(r) + ")");
  m.fmt.reset(raw);
  r = avformat_find_stream_info(raw, nullptr);
  if (r < 0) return R::failure("cannot read the tracks of " + path + " (" + av::errorString(r) + ")");

  const AVCodec* vcodec = nullptr;
  int vi = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
  if (vi == AVERROR_DECODER_NOT_FOUND) return R::failure("no decoder for the video track of " + path);
  if (vi < 0 || !vcodec) return R::failure("no video track in " + path);
  m.vst = raw->streams[vi];
  const AVCodecParameters* par = m.vst->codecpar;
  if (par->width <= 0 || par->height <= 0) return R::failure("the video track of " + path + " has no picture size");
  if (par->width > kMaxDimension || par->height > kMaxDimension ||
      int64_t(par->width) * par->height > Image::kMaxPixels)
    return R::failure("the video in " + path + " is too large (" + std::to_string(par->width) + "x" +
                      std::to_string(par->height) + ")");
  m.vdec.reset(avcodec_alloc_context3(vcodec));
  if (!m.vdec || avcodec_parameters_to_context(m.vdec.get(), par) < 0) return R::failure("out of memory");
  // Small pictures decode fastest on one thread; large ones share the work.
  const int cores = hardwareThreads();  // the CPUs this process may use
  // The thread count must be set before avcodec_open2. 1280 x 720 still gets one thread; 1920 x
  // 1080 gets up to four.
  m.vdec->thread_count = int64_t(par->width) * par->height > 1280 * 720 ? std::min(4, cores) : 1;
  m.vdec->pkt_timebase = m.vst->time_base;
  r = avcodec_open2(m.vdec.get(), vcodec, nullptr);
  if (r < 0) return R::failure("cannot decode the video in " + path + " (" + av::errorString(r) + ")");

  VideoInfo& info = m.info;
  info.videoCodec = vcodec->name ? vcodec->name : "";
  info.rotation = options.applyRotation ? streamRotation(m.vst) : 0;
  double w = par->width, h = par->height;
  AVRational sar = m.vst->sample_aspect_ratio.num > 0 ? m.vst->sample_aspect_ratio : par->sample_aspect_ratio;
  if (sar.num > 0 && sar.den > 0) w *= av_q2d(sar);
  info.naturalSize = Size{std::round(w), h};
  bool quarter = info.rotation == 90 || info.rotation == 270;
  info.presentationSize = quarter ? Size{h, std::round(w)} : info.naturalSize;
  double fps = av_q2d(av_guess_frame_rate(raw, m.vst, nullptr));
  // A rate that is not finite, not positive or above 1000 is reported as 0, and 1/30 s then stands
  // in as the picture length.
  info.frameRate = std::isfinite(fps) && fps > 0 && fps <= 1000 ? fps : 0;
  m.frameDuration = info.frameRate > 0 ? 1.0 / info.frameRate : 1.0 / 30;
  double start = toSeconds(m.vst->start_time, m.vst->time_base);
  // Subtracted from timestamps so that a track starting at, say, 0.5 s reports its first picture
  // at 0.
  m.zero = std::isfinite(start) ? start : 0;
  // The container counts in units of AV_TIME_BASE, so 12500000 is 12.5 s. If neither container nor
  // track gives a positive length, the duration stays 0.
  double duration = raw->duration != AV_NOPTS_VALUE ? double(raw->duration) / AV_TIME_BASE : NAN;
  if (!std::isfinite(duration) || duration <= 0) duration = toSeconds(m.vst->duration, m.vst->time_base);
  info.duration = std::isfinite(duration) && duration > 0 ? duration : 0;

  const AVCodec* acodec = nullptr;
  // Passing the video track makes FFmpeg prefer sound that belongs to the same programme.
  int ai = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, vi, &acodec, 0);
  info.hasAudio = ai >= 0;
  if (ai >= 0 && acodec && options.decodeAudio) {
    // Sound that cannot be decoded leaves a silent video, not a failure.
    m.ast = raw->streams[ai];
    av::CodecContextPtr adec(avcodec_alloc_context3(acodec));
    if (adec && avcodec_parameters_to_context(adec.get(), m.ast->codecpar) >= 0) {
      adec->pkt_timebase = m.ast->time_base;
      if (avcodec_open2(adec.get(), acodec, nullptr) >= 0 && adec->sample_rate > 0 &&
          adec->ch_layout.nb_channels > 0) {
        AVChannelLayout out;
        av_channel_layout_default(&out, m.opt.audioChannels);
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, m.opt.audioSampleRate, &adec->ch_layout,
                                adec->sample_fmt, adec->sample_rate, 0, nullptr) >= 0 &&
            swr && swr_init(swr) >= 0) {
          // The resampler and the audio decoder are stored together and only when both work,
          // because audioActive() needs both.
          m.swr.reset(swr);
          m.adec = std::move(adec);
        } else {
          swr_free(&swr);
        }
        av_channel_layout_uninit(&out);
      }
    }
  }
  // Packets of other tracks are dropped by the demuxer.
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (int(i) != vi && !(m.audioActive() && int(i) == ai)) raw->streams[i]->discard = AVDISCARD_ALL;
  return R(std::move(d));
}

// Each turn of the loop takes a frame, finishes, starts draining or feeds one packet. The output
// that does not match the returned event may hold leftovers. After End, further calls give End
// again until a seek.
VideoDecoder::Event VideoDecoder::next(VideoFrame& out, AudioChunk& audio) {
  Impl& m = *impl_;
  if (!m.error.empty()) return Event::Error;
  for (;;) {
    if (!m.videoDone) {
      int r = avcodec_receive_frame(m.vdec.get(), m.frame.get());
      if (r == 0) {
        if (m.takeVideo(out)) return Event::Video;
        continue;
      }
      // Once the flush is sent no more input can come, so any failure to receive ends the track;
      // otherwise the loop could spin forever.
      if (r == AVERROR_EOF || (r < 0 && m.flushSent)) m.videoDone = true;
    }
    if (m.audioActive() && !m.audioDone) {
      int r = avcodec_receive_frame(m.adec.get(), m.frame.get());
      if (r == 0) {
        if (m.takeAudio(audio)) return Event::Audio;
        continue;
      }
      if (r == AVERROR_EOF || (r < 0 && m.flushSent)) m.audioDone = true;
    }
    if (m.videoDone && (!m.audioActive() || m.audioDone)) {
      // An unreadable file is an error only if it gave no picture at all; after at least one, the
      // damage just ends the video early.
      if (m.received == 0 && (m.badPackets > 0 || !m.readError.empty()))
        return m.fail("no picture could be decoded" + (m.readError.empty() ? std::string() : " (" + m.readError + ")"));
      return Event::End;
    }
    if (m.readEnded) {
      if (m.flushSent) continue;  // the decoders are draining
      // A null packet tells a decoder to hand out the pictures it still holds back for reordering.
      avcodec_send_packet(m.vdec.get(), nullptr);
      if (m.audioActive()) avcodec_send_packet(m.adec.get(), nullptr);
      m.flushSent = true;
      continue;
    }
    int r = av_read_frame(m.fmt.get(), m.packet.get());
    if (r < 0) {
      // A damaged or cut-off file ends where it stops being readable.
      m.readEnded = true;
      if (r != AVERROR_EOF) m.readError = av::errorString(r);
      continue;
    }
    int index = m.packet->stream_index;
    int sent = 0;
    if (index == m.vst->index) {
      sent = avcodec_send_packet(m.vdec.get(), m.packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        // Gives up only while no picture has been decoded since opening or the last seek; later
        // damage is skipped however long it lasts.
        if (++m.badPackets >= kMaxBadPacketsInARow && m.received == 0) {
          av_packet_unref(m.packet.get());
          return m.fail("the video data is damaged (" + av::errorString(sent) + ")");
        }
      } else {
        m.badPackets = 0;
      }
    } else if (m.audioActive() && index == m.ast->index) {
      avcodec_send_packet(m.adec.get(), m.packet.get());  // damaged sound is skipped
    }
    // The packet is reused for the next read, so its data must be released on each turn.
    av_packet_unref(m.packet.get());
  }
}

bool VideoDecoder::seek(double seconds) {
  Impl& m = *impl_;
  if (!std::isfinite(seconds)) return false;
  seconds = std::max(0.0, seconds);
  double base = av_q2d(m.vst->time_base);
  if (base <= 0) return false;
  // Adds back the start that reported times leave out, then converts to track units: 1.5 s with a
  // start of 0 and a time base of 1/90000 is 135000.
  int64_t ts = int64_t(std::floor((seconds + m.zero) / base));
  int r = av_seek_frame(m.fmt.get(), m.vst->index, ts, AVSEEK_FLAG_BACKWARD);
  // Files without a usable key frame entry get a second try that accepts a frame of any kind.
  if (r < 0) r = av_seek_frame(m.fmt.get(), m.vst->index, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  if (r < 0) return false;
  avcodec_flush_buffers(m.vdec.get());
  if (m.audioActive()) {
    avcodec_flush_buffers(m.adec.get());
    // Closing and reinitialising drops samples buffered from the old position, which would
    // otherwise be heard at the new one.
    swr_close(m.swr.get());
    swr_init(m.swr.get());
  }
  m.readEnded = m.flushSent = m.videoDone = m.audioDone = false;
  m.readError.clear();
  m.badPackets = 0;
  m.received = 0;
  m.lastVideoTime = NAN;
  m.skipBefore = seconds;
  return true;
}

void VideoDecoder::setKeepDecoded(bool keep) { impl_->keepDecoded = keep; }

// Uses the same options, rotation and cached scaler as next(), so it falls under the same
// one-thread rule.
Ref<Image> VideoDecoder::imageOf(const DecodedPicture& picture) {
  return picture.frame ? impl_->convert(picture.frame.get()) : nullptr;
}

// Sums whole buffers, so alignment and padding count as well as the visible picture.
size_t VideoDecoder::bytesOf(const DecodedPicture& picture) {
  size_t bytes = 0;
  if (picture.frame)
    for (const AVBufferRef* b : picture.frame->buf)
      if (b) bytes += b->size;
  return bytes;
}

Result<VideoFrame> VideoDecoder::frameAt(double seconds) {
  using R = Result<VideoFrame>;
  Impl& m = *impl_;
  if (!m.error.empty()) return R::failure(m.error);
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  if (!seek(seconds)) return R::failure("cannot seek in the video");
  // Drops a picture left from an earlier call, which could otherwise be returned as the last one
  // of this search.
  if (m.lastSkipped) av_frame_unref(m.lastSkipped.get());
  m.keepSkipped = true;
  VideoFrame frame;
  AudioChunk ignored;
  Event e;
  // Sound is decoded and thrown away here, so a later next() continues after the returned picture.
  while ((e = next(frame, ignored)) == Event::Audio) {
  }
  m.keepSkipped = false;
  if (e == Event::Video) return R(std::move(frame));
  if (e == Event::Error) return R::failure(m.error);
  // Past the end: the last picture there is.
  if (m.lastSkipped && m.lastSkipped->data[0]) {
    Ref<Image> image = m.convert(m.lastSkipped.get());
    av_frame_unref(m.lastSkipped.get());
    if (image) return R(VideoFrame{m.lastSkippedTime, m.frameDuration, std::move(image), nullptr});
  }
  return R::failure("the video has no pictures");
}

}  // namespace kit
