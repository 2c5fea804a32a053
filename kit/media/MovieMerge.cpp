/*
 * Builds an MP4 from the video packets of one file, copied without decoding, and the sound of
 * another, encoded again as AAC. mergeInto() holds at most one waiting packet per track and writes
 * the earlier one, so the tracks are interleaved in time without loading either whole. The sound
 * is pulled through AudioTranscoder: each request for a packet drives reading, decoding,
 * resampling and encoding just far enough to yield one. The output goes to a temporary sibling
 * file, which merge() publishes on success and unlinks on failure.
 */
#include "kit/media/MovieMerge.h"

#include <unistd.h>

#include <algorithm>

#include "kit/foundation/RunLoop.h"
#include "kit/media/AvLibraries.h"
#include "kit/media/MovieWriterSupport.h"

namespace kit {

namespace {

std::string describe(const std::string& what, int err) { return what + ": " + av::errorString(err); }

// avformat_open_input() frees the context itself when it fails, so the owning pointer takes it
// only after success.
Result<av::InputPtr> openInput(const std::string& path) {
  AVFormatContext* raw = nullptr;
  int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (r < 0) return Result<av::InputPtr>::failure(describe("Cannot read " + path, r));
  av::InputPtr in(raw);
  r = avformat_find_stream_info(in.get(), nullptr);
  if (r < 0) return Result<av::InputPtr>::failure(describe("Cannot read " + path, r));
  return in;
}

// Decodes a sound stream, converts it for the AAC encoder and hands out encoded packets one
// at a time, so the merge can interleave them with the video's.
class AudioTranscoder {
 public:
  // Returns an empty string on success. It adds the sound track to `out`, so it has to run before
  // the movie header is written. With a `bitRate` of 0 the rate follows the sound: 48000 Hz stereo
  // gets 64000 a channel, 128000 in all, while 8000 Hz mono gets 8000 * 9 / 2 = 36000.
  std::string open(av::InputPtr input, int stream, AVFormatContext* out, int64_t bitRate) {
    in_ = std::move(input);
    stream_ = stream;
    const AVCodecParameters* par = in_->streams[stream]->codecpar;
    const AVCodec* dec = avcodec_find_decoder(par->codec_id);
    if (!dec) return "No decoder for the sound";
    dec_.reset(avcodec_alloc_context3(dec));
    if (!dec_) return "Out of memory";
    int r = avcodec_parameters_to_context(dec_.get(), par);
    if (r >= 0) r = avcodec_open2(dec_.get(), dec, nullptr);
    if (r < 0) return describe("Cannot decode the sound", r);

    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!enc) return "No AAC encoder is available";
    enc_.reset(avcodec_alloc_context3(enc));
    if (!enc_) return "Out of memory";
    AVChannelLayout inLayout{};
    // Some sources give a channel count without a layout, or neither; the resampler needs a real
    // layout, so the default one for the count is used, with mono as the least.
    if (dec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || dec_->ch_layout.nb_channels <= 0)
      av_channel_layout_default(&inLayout, std::max(dec_->ch_layout.nb_channels, 1));
    else
      av_channel_layout_copy(&inLayout, &dec_->ch_layout);
    // Mono stays mono; anything above two channels is mixed down to stereo by the resampler.
    const int channels = std::min(inLayout.nb_channels, 2);
    av_channel_layout_default(&enc_->ch_layout, channels);
    int rate = 44100;
    // Keeps the source's sample rate when the encoder lists it; otherwise the sound is resampled
    // to 44100.
    for (const int* s = enc->supported_samplerates; s && *s; ++s)
      if (*s == dec_->sample_rate) rate = *s;
    enc_->sample_rate = rate;
    enc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // The encoder refuses more than about 6 bits a sample; low rates get a lower bit rate.
    enc_->bit_rate = bitRate > 0 ? bitRate : std::min<int64_t>(64000, rate * 9 / 2) * channels;
    // One tick is one sample, which lets sendSamples() use a running sample count as the time
    // stamp.
    enc_->time_base = AVRational{1, rate};
    // Containers with this flag, MP4 among them, keep the codec's setup data in the header instead
    // of in the packets. It has to be set before the encoder is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(enc_.get(), enc, nullptr);
    if (r < 0) {
      av_channel_layout_uninit(&inLayout);
      return describe("Cannot open the AAC encoder", r);
    }
    SwrContext* swr = nullptr;
    r = swr_alloc_set_opts2(&swr, &enc_->ch_layout, enc_->sample_fmt, rate, &inLayout, dec_->sample_fmt,
                            dec_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    swr_.reset(swr);
    if (r >= 0) r = swr_init(swr_.get());
    if (r < 0) return describe("Cannot convert the sound", r);
    // Decoded frames rarely match the encoder's fixed frame size, so samples are regrouped here.
    // The FIFO grows when more is written than it was allocated for.
    fifo_.reset(av_audio_fifo_alloc(enc_->sample_fmt, channels, std::max(enc_->frame_size, 1024)));
    decoded_.reset(av_frame_alloc());
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!fifo_ || !decoded_ || !frame_ || !packet_) return "Out of memory";
    stream_out_ = avformat_new_stream(out, nullptr);
    if (!stream_out_) return "Out of memory";
    // Done after avcodec_open2(), because opening the encoder is what produces the setup data
    // copied here.
    r = avcodec_parameters_from_context(stream_out_->codecpar, enc_.get());
    if (r < 0) return describe("Cannot set up the sound track", r);
    stream_out_->time_base = enc_->time_base;
    return {};
  }

  AVStream* outputStream() const { return stream_out_; }
  AVRational timeBase() const { return enc_->time_base; }

  // 0 with an encoded packet in `pkt`, AVERROR_EOF when the sound has ended, else an error.
  int next(AVPacket* pkt) {
    // Each round asks the encoder first and, if it has nothing, takes one step toward its next
    // packet. With 1024-sample encoder frames and a decoder yielding 1152, the first decoded frame
    // gives one encoder frame and leaves 128 samples in the FIFO for the next.
    for (;;) {
      int r = avcodec_receive_packet(enc_.get(), pkt);
      if (r != AVERROR(EAGAIN)) return r;
      const int frameSize = enc_->frame_size > 0 ? enc_->frame_size : 1024;
      if (av_audio_fifo_size(fifo_.get()) >= frameSize) {
        if ((r = sendSamples(frameSize)) < 0) return r;
        continue;
      }
      if (decoderDone_) {
        // The remainder goes out as one short last frame. The round after that finds the FIFO
        // empty and sends null, which flushes the encoder; from then on it answers with packets or
        // AVERROR_EOF rather than EAGAIN, so null is not sent twice.
        if (int left = av_audio_fifo_size(fifo_.get()); left > 0) {
          if ((r = sendSamples(left)) < 0) return r;
        } else if ((r = avcodec_send_frame(enc_.get(), nullptr)) < 0) {
          return r;
        }
        continue;
      }
      r = avcodec_receive_frame(dec_.get(), decoded_.get());
      if (r == 0) {
        r = convert(decoded_->extended_data, decoded_->nb_samples);
        av_frame_unref(decoded_.get());
        if (r < 0) return r;
      } else if (r == AVERROR_EOF) {
        if ((r = convert(nullptr, 0)) < 0) return r;  // what the resampler still holds
        // Set only after the resampler's tail is in the FIFO; otherwise the encoder could be
        // flushed before those samples reach it.
        decoderDone_ = true;
      } else if (r == AVERROR(EAGAIN)) {
        if ((r = feedDecoder()) < 0) return r;
      } else {
        return r;
      }
    }
  }

 private:
  int feedDecoder() {
    for (;;) {
      int r = av_read_frame(in_.get(), packet_.get());
      // A null packet starts draining: the decoder gives back the frames it still holds and then
      // reports AVERROR_EOF to next().
      if (r == AVERROR_EOF) return avcodec_send_packet(dec_.get(), nullptr);
      if (r < 0) return r;
      if (packet_->stream_index != stream_) {
        av_packet_unref(packet_.get());
        continue;
      }
      r = avcodec_send_packet(dec_.get(), packet_.get());
      av_packet_unref(packet_.get());
      return r == AVERROR_INVALIDDATA ? 0 : r;  // a damaged block is skipped, not fatal
    }
  }

  // Resamples into the FIFO; null data with 0 samples flushes the resampler.
  int convert(uint8_t** data, int samples) {
    // This is an upper bound that includes samples buffered inside the resampler; swr_convert()
    // returns the real count, and only that many are stored.
    const int room = swr_get_out_samples(swr_.get(), samples);
    if (room <= 0) return 0;
    uint8_t** out = nullptr;
    int r = av_samples_alloc_array_and_samples(&out, nullptr, enc_->ch_layout.nb_channels, room, enc_->sample_fmt, 0);
    if (r < 0) return r;
    int got = swr_convert(swr_.get(), out, room, const_cast<const uint8_t**>(data), samples);
    if (got > 0) got = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(out), got);
    // The planes share one allocation that starts at out[0], and the pointer array is a second
    // one, so both are freed, the samples first.
    av_freep(&out[0]);
    av_freep(&out);
    return got < 0 ? got : 0;
  }

  // The caller makes sure that `count` samples are in the FIFO; a short read is treated as an
  // internal error.
  int sendSamples(int count) {
    AVFrame* f = frame_.get();
    // The encoder may still hold the previous buffer, so this reference is dropped and a new
    // buffer is allocated for each frame.
    av_frame_unref(f);
    f->nb_samples = count;
    f->format = enc_->sample_fmt;
    f->sample_rate = enc_->sample_rate;
    int r = av_channel_layout_copy(&f->ch_layout, &enc_->ch_layout);
    if (r >= 0) r = av_frame_get_buffer(f, 0);
    if (r < 0) return r;
    if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(f->data), count) < count) return AVERROR_BUG;
    // Time stamps count samples from 0, so full frames of 1024 get 0, 1024, 2048 and so on.
    f->pts = nextPts_;
    nextPts_ += count;
    return avcodec_send_frame(enc_.get(), f);
  }

  av::InputPtr in_;
  int stream_ = -1;
  av::CodecContextPtr dec_, enc_;
  av::SwrPtr swr_;
  av::FifoPtr fifo_;
  av::FramePtr decoded_, frame_;
  av::PacketPtr packet_;
  // Owned by the output context, which has to outlive its use here.
  AVStream* stream_out_ = nullptr;
  bool decoderDone_ = false;
  int64_t nextPts_ = 0;
};

// Reads the packets of one stream of a movie, in file order.
int nextPacketOf(AVFormatContext* in, int stream, AVPacket* pkt) {
  for (;;) {
    int r = av_read_frame(in, pkt);
    if (r < 0) return r;
    if (pkt->stream_index == stream) return 0;
    // The packet is reused for the next read, so the data of another stream's packet has to be
    // released first.
    av_packet_unref(pkt);
  }
}

// Decode time comes first because packets are stored in decode order; with reordered frames the
// presentation times jump back and forth. A packet with neither time sorts as 0.
int64_t orderingTime(const AVPacket* p) { return p->dts != AV_NOPTS_VALUE ? p->dts : (p->pts != AV_NOPTS_VALUE ? p->pts : 0); }

// Failures return with the temporary file left in place; merge() removes it. The order is fixed:
// all tracks are added, then the file is opened, then the header, packets and trailer are written.
FileStatus mergeInto(const std::string& videoPath, const std::string& audioPath, const std::string& tempPath,
                     const MovieMerge::Options& options) {
  auto fail = [](std::string message) { return FileStatus::failure(std::move(message)); };
  auto video = openInput(videoPath);
  if (!video) return fail(video.error());
  AVFormatContext* vin = video->get();
  const int vi = av_find_best_stream(vin, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi < 0) return fail("No video in " + videoPath);

  AVFormatContext* raw = nullptr;
  int r = avformat_alloc_output_context2(&raw, nullptr, "mp4", tempPath.c_str());
  if (r < 0 || !raw) return fail(describe("Cannot make an MPEG-4 file", r));
  av::OutputPtr out(raw);
  AVStream* vs = vin->streams[vi];
  AVStream* vout = avformat_new_stream(out.get(), nullptr);
  if (!vout) return fail("Out of memory");
  r = avcodec_parameters_copy(vout->codecpar, vs->codecpar);
  if (r < 0) return fail(describe("Cannot copy the video track", r));
  // The source container's tag may not be valid in MP4; 0 lets the muxer pick one for the codec.
  vout->codecpar->codec_tag = 0;
  vout->time_base = vs->time_base;

  std::unique_ptr<AudioTranscoder> audio;
  // A missing sound file gives a silent movie, but a file that exists and cannot be read or has no
  // sound stream fails the merge.
  if (!audioPath.empty() && FileManager::defaultManager().fileExistsAtPath(audioPath)) {
    auto sound = openInput(audioPath);
    if (!sound) return fail(sound.error());
    const int ai = av_find_best_stream(sound->get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ai < 0) return fail("No sound in " + audioPath);
    audio = std::make_unique<AudioTranscoder>();
    if (auto err = audio->open(std::move(*sound), ai, out.get(), options.audioBitRate); !err.empty())
      return fail(err);
  }

  r = avio_open(&out->pb, tempPath.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return fail(describe("Cannot create " + tempPath, r));
  AVDictionary* muxOptions = nullptr;
  if (options.optimizeForNetworkUse) av_dict_set(&muxOptions, "movflags", "+faststart", 0);
  // The muxer may replace the tracks' time bases here, which is why packets are rescaled to them
  // before they are written.
  r = avformat_write_header(out.get(), &muxOptions);
  av_dict_free(&muxOptions);
  if (r < 0) return fail(describe("Cannot write the movie header", r));

  av::PacketPtr vpkt(av_packet_alloc()), apkt(av_packet_alloc());
  if (!vpkt || !apkt) return fail("Out of memory");
  bool haveVideo = false, haveAudio = false, videoDone = false, audioDone = !audio;
  const AVRational vin_tb = vs->time_base;
  for (;;) {
    if (!haveVideo && !videoDone) {
      r = nextPacketOf(vin, vi, vpkt.get());
      if (r == AVERROR_EOF)
        videoDone = true;
      else if (r < 0)
        return fail(describe("Cannot read " + videoPath, r));
      else
        haveVideo = true;
    }
    if (!haveAudio && !audioDone) {
      r = audio->next(apkt.get());
      if (r == AVERROR_EOF)
        audioDone = true;
      else if (r < 0)
        return fail(describe("Cannot encode the sound", r));
      else
        haveAudio = true;
    }
    if (!haveVideo && !haveAudio) break;
    // Compares times across different time bases, and a tie goes to the video. Video time 1 in
    // 1/24 s is about 41.7 ms and sound time 1024 in 1/44100 s is about 23.2 ms, so the sound is
    // written first.
    const bool videoFirst =
        haveVideo && (!haveAudio || av_compare_ts(orderingTime(vpkt.get()), vin_tb, orderingTime(apkt.get()),
                                                  audio->timeBase()) <= 0);
    if (videoFirst) {
      av_packet_rescale_ts(vpkt.get(), vin_tb, vout->time_base);
      vpkt->stream_index = vout->index;
      // The byte position belonged to the source file and means nothing in the new one.
      vpkt->pos = -1;
      // This call takes over the packet's data and leaves the packet blank, so the same one can be
      // filled again in the next round.
      r = av_interleaved_write_frame(out.get(), vpkt.get());
      haveVideo = false;
    } else {
      av_packet_rescale_ts(apkt.get(), audio->timeBase(), audio->outputStream()->time_base);
      apkt->stream_index = audio->outputStream()->index;
      r = av_interleaved_write_frame(out.get(), apkt.get());
      haveAudio = false;
    }
    if (r < 0) return fail(describe("Writing the movie failed", r));
  }
  r = av_write_trailer(out.get());
  if (r < 0) return fail(describe("Cannot complete the movie", r));
  // Closed here rather than left to the owner's clean-up, so that an error in writing the last
  // buffered bytes fails the merge before anything is published.
  r = avio_closep(&out->pb);
  if (r < 0) return fail(describe("Cannot write the movie", r));
  return std::monostate{};
}

}  // namespace

FileStatus MovieMerge::merge(const std::string& videoPath, const std::string& audioPath,
                             const std::string& outputPath, const Options& options) {
  av::quietLogs();
  if (videoPath.empty()) return FileStatus::failure("No video to merge");
  av::removeLeftoverTemporaries(outputPath);
  const std::string temp = FileManager::defaultManager().temporarySiblingPath(outputPath);
  FileStatus status = mergeInto(videoPath, audioPath, temp, options);
  if (status) {
    if (auto err = av::publishFile(temp, outputPath); !err.empty()) status = FileStatus::failure(err);
  }
  // Covers a failed merge and a failed publish alike. The result is ignored because the file may
  // not have been created yet.
  if (!status) ::unlink(temp.c_str());
  return status;
}

void MovieMerge::mergeAsynchronously(const std::string& videoPath, const std::string& audioPath,
                                     const std::string& outputPath, const Options& options,
                                     std::function<void(FileStatus)> completion) {
  // Captures by value, since the caller's strings, options and callback may be gone by the time
  // the block runs.
  DispatchQueue::global().async([=] {
    FileStatus status = merge(videoPath, audioPath, outputPath, options);
    if (completion) completion(std::move(status));
  });
}

}  // namespace kit
