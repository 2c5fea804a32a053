/*
 * Makes the small MP4 clips the media tests play, and reads back which picture a decoded image
 * shows. `writeClip` sets up the encoders, writes the header, encodes the pictures and then the
 * optional tone, and ends with the trailer; each encoder's packets reach the muxer through
 * `Writer::drain`. `paintBars` and `frameIndex` are two halves of one code, eight bars for eight
 * bits, so a change to one needs the same change in the other. `ScratchDir` supplies the temporary
 * folder for such files.
 */
#include "ClipMaker.h"

#include "kit/media/MovieWriterSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include <unistd.h>

namespace cliptest {

namespace {

// Owns the FFmpeg objects, so each early return in `writeClip` releases what was made so far. The
// two streams are not freed here because they belong to `fmt`, and the file is closed before `fmt`
// goes, since `fmt` holds its handle.
struct Writer {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  ~Writer() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (fmt && fmt->pb) avio_closep(&fmt->pb);
    avformat_free_context(fmt);
  }
  // Takes packets until the encoder has none ready. EAGAIN (it wants more input) and EOF (it is
  // flushed) are the two normal ends; another error makes this return false.
  bool drain(AVCodecContext* enc, AVStream* st) {
    int r;
    while ((r = avcodec_receive_packet(enc, pkt)) >= 0) {
      // The muxer may choose its own stream time base when the header is written, so times are
      // converted for each packet. From 1/24 to 1/12288, for example, time 3 becomes 1536.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
  }
};

// Black and white are 16 and 235, the ends of video-range luma, and both chroma planes stay at the
// neutral 128. Index 5 has bits 0 and 2 set, so at width 96 columns 0-11 and 24-35 are white.
// Eight bits fit, so picture 256 looks like picture 0.
void paintBars(AVFrame* f, int index) {
  int bar = std::max(1, f->width / 8);
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) {
      // Columns left over by the division join the last bar: at width 100 a bar is 12 wide, and
      // column 96 would otherwise fall in a ninth.
      int bit = std::min(7, x / bar);
      f->data[0][y * f->linesize[0] + x] = (index >> bit) & 1 ? 235 : 16;
    }
  for (int y = 0; y < f->height / 2; ++y)
    for (int x = 0; x < f->width / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = 128;
      f->data[2][y * f->linesize[2] + x] = 128;
    }
}

}  // namespace

std::string writeClip(const std::string& path, const ClipSpec& spec) {
  kit::av::quietLogs();
  Writer w;
  if (avformat_alloc_output_context2(&w.fmt, nullptr, "mp4", path.c_str()) < 0 || !w.fmt) return "no mp4 muxer";
  const AVCodec* vcodec = avcodec_find_encoder_by_name("libx264");
  if (!vcodec) vcodec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!vcodec) return "no H.264 encoder";
  w.vst = avformat_new_stream(w.fmt, nullptr);
  w.venc = avcodec_alloc_context3(vcodec);
  w.frame = av_frame_alloc();
  w.pkt = av_packet_alloc();
  if (!w.vst || !w.venc || !w.frame || !w.pkt) return "out of memory";
  w.venc->width = spec.width;
  w.venc->height = spec.height;
  w.venc->pix_fmt = AV_PIX_FMT_YUV420P;
  w.venc->time_base = AVRational{1, spec.fps};
  w.venc->framerate = AVRational{spec.fps, 1};
  w.venc->gop_size = spec.keyInterval;
  w.venc->max_b_frames = 2;  // reordered pictures, as phone videos have
  w.venc->thread_count = 1;
  // Has to be set before the encoder is opened: MP4 keeps the codec's parameter sets in its
  // header, and this flag makes the encoder supply them as extradata for the copy below.
  if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  // Options the chosen encoder does not know stay in the dictionary and are no error, so the
  // fallback encoder opens with these too.
  av_dict_set(&opts, "preset", "ultrafast", 0);
  av_dict_set(&opts, "qp", "8", 0);
  int r = avcodec_open2(w.venc, vcodec, &opts);
  av_dict_free(&opts);
  if (r < 0) return "video encoder refused the settings";
  avcodec_parameters_from_context(w.vst->codecpar, w.venc);
  w.vst->time_base = w.venc->time_base;
  if (spec.clockwiseRotation) {
    auto* m = reinterpret_cast<int32_t*>(av_stream_new_side_data(w.vst, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (!m) return "out of memory";
    // A player turns pictures clockwise by minus the matrix's angle; the library's setter
    // has used either sign over its versions, so check with the getter.
    av_display_rotation_set(m, -spec.clockwiseRotation);
    long got = std::lround(av_display_rotation_get(m));
    // Zero means the angle read back is minus the wanted turn. For 90, a reading of -90 gives 0
    // and is kept, while +90 gives 180 and the other sign is set. Adding 360 keeps the remainder
    // from being negative.
    if (((got + spec.clockwiseRotation) % 360 + 360) % 360 != 0) av_display_rotation_set(m, spec.clockwiseRotation);
  }
  if (spec.audio) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!acodec) return "no AAC encoder";
    w.ast = avformat_new_stream(w.fmt, nullptr);
    w.aenc = avcodec_alloc_context3(acodec);
    if (!w.ast || !w.aenc) return "out of memory";
    w.aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w.aenc->sample_rate = 48000;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&w.aenc->ch_layout, &stereo);
    w.aenc->bit_rate = 128000;
    w.aenc->time_base = AVRational{1, 48000};
    if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.aenc, acodec, nullptr) < 0) return "audio encoder refused the settings";
    avcodec_parameters_from_context(w.ast->codecpar, w.aenc);
    w.ast->time_base = w.aenc->time_base;
  }
  if (avio_open(&w.fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write " + path;
  AVDictionary* muxOpts = nullptr;
  if (spec.faststart) av_dict_set(&muxOpts, "movflags", "+faststart", 0);
  r = avformat_write_header(w.fmt, &muxOpts);
  av_dict_free(&muxOpts);
  if (r < 0) return "cannot write the header";

  w.frame->format = AV_PIX_FMT_YUV420P;
  w.frame->width = spec.width;
  w.frame->height = spec.height;
  if (av_frame_get_buffer(w.frame, 0) < 0) return "out of memory";
  for (int i = 0; i < spec.frames; ++i) {
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a fresh one in that case, so painting does not alter a picture waiting to be encoded.
    if (av_frame_make_writable(w.frame) < 0) return "out of memory";
    paintBars(w.frame, i);
    w.frame->pts = i;
    if (avcodec_send_frame(w.venc, w.frame) < 0 || !w.drain(w.venc, w.vst)) return "video encode failed";
  }
  // A null frame marks the end. With B-frames the encoder holds pictures back, and without this
  // flush the last ones would be missing.
  avcodec_send_frame(w.venc, nullptr);
  if (!w.drain(w.venc, w.vst)) return "video encode failed";

  if (spec.audio) {
    AVFrame* a = av_frame_alloc();
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> guard(a, [](AVFrame* f) { av_frame_free(&f); });
    int per = w.aenc->frame_size > 0 ? w.aenc->frame_size : 1024;
    int64_t total = int64_t(48000) * spec.frames / spec.fps;
    // Blocks are always full, so the sound may run slightly past the pictures: 48 pictures at 24 a
    // second need 96000 samples, and blocks of 1024 give 94 * 1024 = 96256.
    for (int64_t done = 0; done < total; done += per) {
      av_frame_unref(a);
      a->format = AV_SAMPLE_FMT_FLTP;
      a->sample_rate = 48000;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      av_channel_layout_copy(&a->ch_layout, &stereo);
      a->nb_samples = per;
      if (av_frame_get_buffer(a, 0) < 0) return "out of memory";
      for (int c = 0; c < 2; ++c) {
        float* s = reinterpret_cast<float*>(a->data[c]);
        // The phase comes from the position in the whole tone, not in the block, so there is no
        // click where blocks meet.
        for (int k = 0; k < per; ++k) s[k] = 0.5f * std::sin(2 * M_PI * 440.0 * double(done + k) / 48000.0);
      }
      a->pts = done;
      if (avcodec_send_frame(w.aenc, a) < 0 || !w.drain(w.aenc, w.ast)) return "audio encode failed";
    }
    avcodec_send_frame(w.aenc, nullptr);
    if (!w.drain(w.aenc, w.ast)) return "audio encode failed";
  }
  if (av_write_trailer(w.fmt) < 0) return "cannot finish " + path;
  return "";
}

int frameIndex(const kit::Image& image) {
  int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0) return -1;
  // Bars run across the wider side of the original picture; a turned picture has them stacked.
  bool stacked = h > w;
  int index = 0;
  for (int bit = 0; bit < 8; ++bit) {
    int along = stacked ? h : w;
    // Samples the middle of each bar, away from edges blurred by compression: at width 96 bit 0 is
    // read at 6 and bit 1 at 18.
    int pos = int((bit + 0.5) * along / 8);
    kit::RGBA8 c = stacked ? image.colorAt(w / 2, pos) : image.colorAt(pos, h / 2);
    int luma = (c.r + c.g + c.b) / 3;
    if (luma > 170) index |= 1 << bit;
    else if (luma > 85) return -1;  // neither black nor white: not one of our pictures
  }
  return index;
}

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qm-media-XXXXXX").string();
  // `mkdtemp` replaces the X's in place, hence the writable buffer. If it fails, `path_` stays
  // empty and the destructor removes nothing.
  if (char* made = ::mkdtemp(tmpl.data())) path_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The overload with an error code is used so that a failed removal does not throw out of the
  // destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace cliptest
