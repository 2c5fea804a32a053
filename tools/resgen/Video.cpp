/*
 * Paints a looping backdrop with cairo, turns each picture into YUV planes and encodes the result
 * as H.264 inside an MP4 file. One picture and one AVFrame serve the whole clip: each pass
 * repaints, converts, sends the frame and writes whatever packets the encoder has ready. The order
 * matters: the encoder opens before its parameters go to the stream, the header precedes the
 * packets, and the encoder is flushed before the trailer. Errors travel as text, with an empty
 * string for success.
 */
#include "Video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

#include "Canvas.h"

namespace resgen {

namespace {

// Slow drifting colour fields and floating sparks; every motion is periodic in the clip's
// length so that the last frame runs into the first.
void paintFrame(cairo_t* cr, int w, int h, double phase) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w * 0.4, h);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.07, 0.09, 0.2);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.16, 0.06, 0.22);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  const Rgb blobs[] = {hex(0x3A86FF), hex(0xFF006E), hex(0x8338EC), hex(0xFB5607), hex(0x00BBF9)};
  for (int i = 0; i < 5; ++i) {
    double a = phase + i * 1.2566;
    double x = w * (0.5 + 0.35 * std::cos(a + i)), y = h * (0.5 + 0.32 * std::sin(a * 1.0 + i * 2));
    double r = w * (0.55 + 0.1 * std::sin(phase * 2 + i));
    cairo_pattern_t* rg = cairo_pattern_create_radial(x, y, 0, x, y, r);
    cairo_pattern_add_color_stop_rgba(rg, 0, blobs[i].r, blobs[i].g, blobs[i].b, 0.55);
    cairo_pattern_add_color_stop_rgba(rg, 1, blobs[i].r, blobs[i].g, blobs[i].b, 0);
    cairo_set_source(cr, rg);
    cairo_paint(cr);
    cairo_pattern_destroy(rg);
  }
  // Reseeding alike for each frame gives a spark the same start, size and speed every time, so
  // only the phase moves it.
  Rng rng(99);
  for (int i = 0; i < 40; ++i) {
    double x0 = rng.range(0, w), y0 = rng.range(0, h), rad = rng.range(1, 3.5);
    int turns = 1 + rng.below(2);
    // A whole number of turns makes the full climb a multiple of h, which fmod drops. Adding 2 * h
    // keeps the argument from going negative for up to two turns: with h 1000, y0 100, one turn
    // and half the phase, 100 - 500 + 2000 leaves 600.
    double y = std::fmod(y0 - h * phase * turns / (2 * M_PI) + 2 * h, double(h));
    double x = x0 + 10 * std::sin(phase * turns + i);
    setColor(cr, {1, 1, 1}, 0.25 + 0.25 * std::sin(phase * turns + i * 0.7) * 0.5 + 0.12);
    cairo_arc(cr, x, y, rad, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// BT.601 limited-range conversion, written out so that the bytes never depend on SIMD paths.
void toYUV420(cairo_surface_t* s, AVFrame* f) {
  cairo_surface_flush(s);
  int w = f->width, h = f->height, stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      int r = (row[x] >> 16) & 0xff, g = (row[x] >> 8) & 0xff, b = row[x] & 0xff;
      // White gives 56228 / 256 + 16 = 235 and black gives 16, the ends of the luma range.
      f->data[0][y * f->linesize[0] + x] = uint8_t((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
    }
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(2 * y + dy) * stride);
        for (int dx = 0; dx < 2; ++dx) {
          uint32_t p = row[2 * x + dx];
          r += (p >> 16) & 0xff;
          g += (p >> 8) & 0xff;
          b += p & 0xff;
        }
      }
      r /= 4, g /= 4, b /= 4;
      // Each set of weights sums to zero, so a grey lands on 128 in both planes. Pure red gives
      // -37 + 128 = 91 here and 112 + 128 = 240 below.
      f->data[1][y * f->linesize[1] + x] = uint8_t((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
      f->data[2][y * f->linesize[2] + x] = uint8_t((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
    }
  }
}

// EAGAIN (the encoder wants more input) and EOF (it has been flushed) are normal ends and return
// 0; other errors go back to the caller.
int drain(AVCodecContext* enc, AVFormatContext* fmt, AVStream* st) {
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return AVERROR(ENOMEM);
  int ret;
  while ((ret = avcodec_receive_packet(enc, pkt)) >= 0) {
    // The muxer may choose its own time base when it writes the header, so timestamps counted in
    // frames must be converted.
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if ((ret = av_interleaved_write_frame(fmt, pkt)) < 0) break;
  }
  av_packet_free(&pkt);
  return (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) ? 0 : ret;
}

}  // namespace

// The poster is set only once the first frame is painted, so the caller must start it at null, and
// then owns the surface.
std::string writeBackgroundVideo(const std::string& path, int width, int height, int fps,
                                 double seconds, cairo_surface_t** poster) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) return "no H.264 encoder";
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "mp4", path.c_str()) < 0 || !fmt)
    return "no mp4 muxer";
  fmt->flags |= AVFMT_FLAG_BITEXACT;
  AVStream* st = avformat_new_stream(fmt, nullptr);
  AVCodecContext* enc = st ? avcodec_alloc_context3(codec) : nullptr;
  if (!enc) {
    avformat_free_context(fmt);
    return "out of memory for the encoder";
  }
  enc->width = width;
  enc->height = height;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->time_base = AVRational{1, fps};
  enc->framerate = AVRational{fps, 1};
  enc->gop_size = int(fps * seconds);
  enc->max_b_frames = 0;
  enc->thread_count = 1;
  enc->flags |= AV_CODEC_FLAG_BITEXACT;
  // This has to be set before avcodec_open2, since MP4 stores the codec headers once, outside the
  // packets.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(enc->priv_data, "preset", "veryfast", 0);
  av_opt_set(enc->priv_data, "tune", "animation", 0);
  av_opt_set(enc->priv_data, "crf", "26", 0);
  av_opt_set(enc->priv_data, "profile", "main", 0);
  std::string error;
  if (avcodec_open2(enc, codec, nullptr) < 0) {
    error = "encoder refused the settings";
  } else {
    avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = enc->time_base;
    if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
      error = "cannot write " + path;
    } else if (avformat_write_header(fmt, nullptr) < 0) {
      error = "cannot write the mp4 header";
    } else {
      Picture pic(width, height);
      AVFrame* frame = av_frame_alloc();
      if (frame) {
        frame->format = enc->pix_fmt;
        frame->width = width;
        frame->height = height;
      }
      if (!frame || av_frame_get_buffer(frame, 0) < 0 || !hasPixels(pic.surface))
        error = "out of memory for the video frames";
      int frames = int(std::lround(fps * seconds));
      for (int i = 0; i < frames && error.empty(); ++i) {
        // The last frame stops one step short of a full turn: with 72 frames, i = 71 gives 71/72,
        // and frame 0 follows without a repeat.
        paintFrame(pic.cr, width, height, 2 * M_PI * i / frames);
        if (i == 0 && poster) *poster = thumbnail(pic.surface, std::max(width, height));
        // The encoder may still hold the buffer of the frame just sent; if so, this gives the
        // frame a new one to paint into.
        if (av_frame_make_writable(frame) < 0) {
          error = "out of memory for the video frames";
          break;
        }
        toYUV420(pic.surface, frame);
        frame->pts = i;
        if (avcodec_send_frame(enc, frame) < 0 || drain(enc, fmt, st) < 0) error = "encode failed";
      }
      // A null frame marks the end of input, so that the drain below can fetch what the encoder
      // held back.
      avcodec_send_frame(enc, nullptr);
      if (error.empty() && drain(enc, fmt, st) < 0) error = "encode failed";
      if (av_write_trailer(fmt) < 0 && error.empty()) error = "cannot finish " + path;
      av_frame_free(&frame);
    }
    if (fmt->pb) avio_closep(&fmt->pb);
  }
  avcodec_free_context(&enc);
  avformat_free_context(fmt);
  return error;
}

}  // namespace resgen
