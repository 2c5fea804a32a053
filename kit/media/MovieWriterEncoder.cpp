/*
 * Encodes queued frames to H.264 and writes them into an MP4 on one background thread. append()
 * checks and queues frames; run() takes them one at a time and passes them to encode(), which
 * opens the codec and writes the header on the first one. Finishing works through the queue before
 * complete() flushes the encoder and publishes the file, while cancelling empties the queue; both
 * end in discardFile(). The mutex guards the status, queue and counters; the codec state has no
 * lock, because only the thread uses it once it has started.
 */
#include "kit/media/MovieWriterEncoder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "kit/foundation/FileManager.h"
#include "kit/media/AvLibraries.h"
#include "kit/media/MovieWriterSupport.h"

namespace kit {

namespace {

// The encoder's 4:2:0 colour planes need even sizes; round down, never below 2.
int evenSize(int v) { return v < 2 ? 2 : v & ~1; }

// libx264 is preferred by name, and encode() sets a preset only for it; otherwise FFmpeg's default
// H.264 encoder is used, or null when there is none.
const AVCodec* h264Encoder() {
  if (const AVCodec* c = avcodec_find_encoder_by_name("libx264")) return c;
  return avcodec_find_encoder(AV_CODEC_ID_H264);
}

}  // namespace

struct MovieWriterEncoder::Codec {
  av::OutputPtr out;
  av::CodecContextPtr ctx;
  AVStream* stream = nullptr;
  av::SwsPtr sws;
  // The source size that `sws` was built for; a frame of another size makes encode() build a new
  // one.
  int swsWidth = 0, swsHeight = 0;
  av::FramePtr frame;
  av::PacketPtr packet;
  int64_t sessionPts = 0;
  // The starting value is below every real time stamp, so the first frame passes the order check.
  int64_t lastPts = INT64_MIN;
  int64_t frameTicks = 1;  // one frame's time in the codec's time base
  // Set once the file has its final name, so that discardFile() no longer unlinks the temporary
  // one.
  bool published = false;

  // Writes every packet the encoder has ready.
  std::string drain() {
    // EAGAIN means the encoder wants more frames and AVERROR_EOF that a flush is complete; both
    // are normal ends and return an empty string.
    for (;;) {
      int r = avcodec_receive_packet(ctx.get(), packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return "Encoding failed: " + av::errorString(r);
      // The muxer ends the movie's timeline at the last frame's time plus its duration; without
      // one the last frame falls outside and players skip it.
      if (packet->duration <= 0) packet->duration = frameTicks;
      av_packet_rescale_ts(packet.get(), ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      r = av_interleaved_write_frame(out.get(), packet.get());
      if (r < 0) return "Writing the movie failed: " + av::errorString(r);
    }
  }
};

// The movie's size is fixed here, with 641x481 becoming 640x480. Frames of other sizes are scaled
// to it without keeping their proportions.
MovieWriterEncoder::MovieWriterEncoder(std::string finalPath, const VideoOutputSettings& settings)
    : finalPath_(std::move(finalPath)),
      settings_(settings),
      width_(evenSize(settings.width)),
      height_(evenSize(settings.height)),
      codec_(std::make_unique<Codec>()) {}

MovieWriterEncoder::~MovieWriterEncoder() {
  // The thread holds this object while it runs, so it has ended unless this is that thread.
  if (thread_.joinable()) {
    // The thread's own reference can be the last one to go, which runs this destructor on that
    // thread; a thread cannot join itself, so it is detached.
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
}

// Creates the file on the caller's thread so that failures are returned at once. The codec is not
// opened yet, because its time base comes from the first frame.
Result<std::monostate> MovieWriterEncoder::start() {
  av::quietLogs();
  auto fail = [&](std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = MovieWriterStatus::Failed;
    error_ = message;
    return Result<std::monostate>::failure(std::move(message));
  };
  if (settings_.codec != VideoCodec::H264 || !h264Encoder()) return fail("No H.264 encoder is available");
  av::removeLeftoverTemporaries(finalPath_);
  tempPath_ = FileManager::defaultManager().temporarySiblingPath(finalPath_);
  AVFormatContext* oc = nullptr;
  int r = avformat_alloc_output_context2(&oc, nullptr, "mp4", tempPath_.c_str());
  if (r < 0 || !oc) return fail("Cannot make an MPEG-4 file: " + av::errorString(r));
  codec_->out.reset(oc);
  r = avio_open(&oc->pb, tempPath_.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return fail("Cannot create " + tempPath_ + ": " + av::errorString(r));
  {
    // Set before the thread exists: run() encodes only while the status is Writing, and finish()
    // and cancel() look at running_ to tell whether there is a thread to wake.
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = MovieWriterStatus::Writing;
    running_ = true;
  }
  // The captured reference keeps this object alive until run() returns, even if the writer is
  // released first.
  thread_ = std::thread([self = shared_from_this()] { self->run(); });
  return std::monostate{};
}

void MovieWriterEncoder::setSessionStart(MediaTime time) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!time.isValid()) return;
  // encode() reads this once, at the first frame, so a later call does not shift the movie's
  // timeline.
  sessionStart_ = time;
  sessionStarted_ = true;
}

// The caller must hold the mutex. The byte limit is tested before the new frame is added, so one
// frame may take the queue past it.
bool MovieWriterEncoder::hasRoomLocked() const {
  return status_ == MovieWriterStatus::Writing && !finishRequested_ && !cancelled_ &&
         queue_.size() < kMaxQueuedFrames && queuedBytes_ < kMaxQueuedBytes;
}

bool MovieWriterEncoder::hasRoom() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasRoomLocked();
}

// Refusals count as dropped frames, including those made before the session has started or after a
// finish, cancel or failure.
bool MovieWriterEncoder::append(std::shared_ptr<const PixelBuffer> pixels, MediaTime time) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hasRoomLocked() || !sessionStarted_ || !time.isValid() || !pixels || pixels->width <= 0 ||
      pixels->height <= 0) {
    ++dropped_;
    return false;
  }
  // Has to come before the next line, which moves `pixels` away.
  queuedBytes_ += pixels->bytes.size();
  queue_.push_back({std::move(pixels), time});
  wake_.notify_one();
  return true;
}

bool MovieWriterEncoder::finish(std::function<void()> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finishRequested_ || cancelled_) return false;
    finishRequested_ = true;
    // With a live thread the callback is handed over and runs there after the file is done;
    // otherwise it runs below on the caller's thread, outside the lock, so that it can call
    // status().
    if (running_) {
      done_ = std::move(done);
      wake_.notify_one();
      return true;
    }
    // A start that failed keeps its own, more precise error.
    if (status_ == MovieWriterStatus::Writing || status_ == MovieWriterStatus::Unknown) {
      status_ = MovieWriterStatus::Failed;
      error_ = "Writing never started";
    }
  }
  if (done) done();
  return true;
}

// Only raises a flag, which the thread sees between frames. A cancel that arrives while complete()
// is running does not change the outcome.
void MovieWriterEncoder::cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return;
  cancelled_ = true;
  wake_.notify_one();
}

MovieWriterStatus MovieWriterEncoder::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}
std::string MovieWriterEncoder::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}
uint64_t MovieWriterEncoder::droppedFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}
uint64_t MovieWriterEncoder::writtenFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}
double MovieWriterEncoder::encodingSeconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return encodingSeconds_;
}

void MovieWriterEncoder::waitUntilIdle() const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The queue is already empty while the last frame is being encoded, so busy_ has to be tested as
  // well.
  idle_.wait(lock, [&] { return !running_ || (queue_.empty() && !busy_); });
}

void MovieWriterEncoder::run() {
  std::function<void()> done;
  for (;;) {
    Frame frame;
    bool writing = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Cancelling comes before queued frames, and queued frames come before finishing, so a
      // finish request still encodes everything accepted earlier.
      wake_.wait(lock, [&] { return cancelled_ || !queue_.empty() || finishRequested_; });
      if (cancelled_) {
        queue_.clear();
        queuedBytes_ = 0;
        if (status_ == MovieWriterStatus::Writing) status_ = MovieWriterStatus::Cancelled;
        break;
      }
      if (queue_.empty()) {
        writing = status_ == MovieWriterStatus::Writing;
        // Unlocked because complete() takes the mutex itself through writtenFrames(), and
        // std::mutex cannot be locked twice by one thread.
        lock.unlock();
        std::string err = writing ? complete() : std::string();
        lock.lock();
        if (status_ == MovieWriterStatus::Writing) {
          status_ = err.empty() ? MovieWriterStatus::Completed : MovieWriterStatus::Failed;
          error_ = err;
        }
        done = std::move(done_);
        done_ = nullptr;
        break;
      }
      frame = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= frame.pixels->bytes.size();
      busy_ = true;
      // After a failure the remaining frames are still taken out and released, but not encoded, so
      // waitUntilIdle() and finish() can proceed.
      writing = status_ == MovieWriterStatus::Writing;
    }
    auto t0 = std::chrono::steady_clock::now();
    std::string err = writing ? encode(frame) : std::string();
    double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    frame.pixels.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
    encodingSeconds_ += spent;
    // Keeps the first error; later frames no longer reach the encoder.
    if (!err.empty() && status_ == MovieWriterStatus::Writing) {
      status_ = MovieWriterStatus::Failed;
      error_ = err;
    }
    idle_.notify_all();
  }
  // Done before running_ is cleared, so waiters and the callback find the temporary file already
  // dealt with.
  discardFile();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    busy_ = false;
    idle_.notify_all();
  }
  // Runs without the lock, so the callback can query the encoder or release its owner.
  if (done) done();
}

// Returns an error text, or an empty string both for an encoded frame and for one dropped because
// of its time.
std::string MovieWriterEncoder::encode(const Frame& f) {
  Codec& c = *codec_;
  const PixelBuffer& px = *f.pixels;
  if (!c.ctx) {
    const AVCodec* enc = h264Encoder();
    c.stream = avformat_new_stream(c.out.get(), nullptr);
    c.ctx.reset(avcodec_alloc_context3(enc));
    if (!c.stream || !c.ctx) return "Out of memory";
    AVCodecContext* ctx = c.ctx.get();
    // The first frame's timescale becomes the movie's (24 for frames counted at 24 per second).
    const int ts = f.time.timescale;
    // A timescale of 24 is read as 24 frames a second: base 1/24, a key frame at least every 48
    // frames, one tick a frame. 600 gives base 1/600 and 600 / 30 = 20 ticks a frame; 44100 is
    // over 1000, so the base is 1/90000 with 3000 ticks.
    const bool frameRateLike = ts >= 1 && ts <= 240;
    ctx->time_base = ts >= 1 && ts <= 1000 ? AVRational{1, ts} : AVRational{1, 90000};
    if (frameRateLike) ctx->framerate = AVRational{ts, 1};
    ctx->gop_size = frameRateLike ? 2 * ts : 48;
    c.frameTicks = frameRateLike ? 1 : std::max<int64_t>(1, ctx->time_base.den / 30);
    ctx->width = width_;
    ctx->height = height_;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // The encoder counts in kilobits and refuses less than that; tiny movies get a floor.
    if (settings_.averageBitRate > 0) ctx->bit_rate = std::max<int64_t>(settings_.averageBitRate, 16000);
    ctx->thread_count = 0;  // as many as the cores this process may use
    // These tags tell players how to turn the planes back into RGB and have to agree with the
    // conversion set up for the scaler below.
    ctx->color_range = AVCOL_RANGE_MPEG;
    ctx->colorspace = AVCOL_SPC_BT709;
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
    if (c.out->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (std::strcmp(enc->name, "libx264") == 0) av_dict_set(&opts, "preset", "superfast", 0);
    int r = avcodec_open2(ctx, enc, &opts);
    av_dict_free(&opts);
    if (r < 0) return "Cannot open the H.264 encoder: " + av::errorString(r);
    r = avcodec_parameters_from_context(c.stream->codecpar, ctx);
    if (r < 0) return "Cannot set up the video track: " + av::errorString(r);
    // Only a request: writing the header may change it, so drain() rescales from the codec's base
    // to the stream's.
    c.stream->time_base = ctx->time_base;
    r = avformat_write_header(c.out.get(), nullptr);
    if (r < 0) return "Cannot write the movie header: " + av::errorString(r);
    c.frame.reset(av_frame_alloc());
    c.packet.reset(av_packet_alloc());
    if (!c.frame || !c.packet) return "Out of memory";
    c.frame->format = ctx->pix_fmt;
    c.frame->width = width_;
    c.frame->height = height_;
    r = av_frame_get_buffer(c.frame.get(), 0);
    if (r < 0) return "Out of memory: " + av::errorString(r);
    MediaTime session;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      session = sessionStart_;
    }
    c.sessionPts = av_rescale_q(session.value, AVRational{1, session.timescale}, ctx->time_base);
  }
  AVCodecContext* ctx = c.ctx.get();
  // With the session at 48/24 s, a frame at 50/24 s gets time 2. Rounding can make times meet: in
  // a 1/24 base, 25/600 s and 30/600 s both become 1, and the second frame is dropped below.
  const int64_t pts = av_rescale_q(f.time.value, AVRational{1, f.time.timescale}, ctx->time_base) - c.sessionPts;
  if (pts < 0 || pts <= c.lastPts) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++dropped_;  // before the session, or not after the previous frame
    return {};
  }
  if (!c.sws || c.swsWidth != px.width || c.swsHeight != px.height) {
    c.sws.reset(sws_getContext(px.width, px.height, AV_PIX_FMT_0RGB32, width_, height_, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!c.sws) return "Cannot convert frames of " + std::to_string(px.width) + "x" + std::to_string(px.height);
    // Takes full-range RGB in and gives limited-range BT.709 out. 1 << 16 is 1.0 in fixed point,
    // leaving contrast and saturation as they are.
    sws_setColorspaceDetails(c.sws.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709),
                             0, 0, 1 << 16, 1 << 16);
    c.swsWidth = px.width;
    c.swsHeight = px.height;
  }
  // The encoder may still hold the buffer of an earlier frame; this gives the frame a buffer of
  // its own before it is overwritten.
  int r = av_frame_make_writable(c.frame.get());
  if (r < 0) return "Out of memory: " + av::errorString(r);
  const uint8_t* src[4] = {px.bytes.data(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {px.stride, 0, 0, 0};
  sws_scale(c.sws.get(), src, srcStride, 0, px.height, c.frame->data, c.frame->linesize);
  c.frame->pts = pts;
  r = avcodec_send_frame(ctx, c.frame.get());
  if (r < 0) return "Encoding failed: " + av::errorString(r);
  // Moves on only once the encoder has accepted the frame.
  c.lastPts = pts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++written_;
  }
  return c.drain();
}

// The order matters: the null frame makes the encoder release its delayed packets, those are
// written, and only then can the trailer index them.
std::string MovieWriterEncoder::complete() {
  Codec& c = *codec_;
  // Without a first frame no header was written, so there is nothing a trailer could complete.
  if (!c.ctx || writtenFrames() == 0) return "No frames were recorded";
  int r = avcodec_send_frame(c.ctx.get(), nullptr);
  if (r < 0) return "Encoding failed: " + av::errorString(r);
  if (auto err = c.drain(); !err.empty()) return err;
  r = av_write_trailer(c.out.get());
  if (r < 0) return "Cannot complete the movie: " + av::errorString(r);
  // Closing reports errors from the last buffered writes before the file gets its final name, and
  // clears `pb` so that discardFile() does not close it again.
  r = avio_closep(&c.out->pb);
  if (r < 0) return "Cannot write the movie: " + av::errorString(r);
  if (auto err = av::publishFile(tempPath_, finalPath_); !err.empty()) return err;
  c.published = true;
  return {};
}

// Runs at each end of the thread, successful or not. After a publish only the codec's memory is
// left to free; otherwise the file is closed and unlinked too.
void MovieWriterEncoder::discardFile() {
  Codec& c = *codec_;
  if (c.out && c.out->pb) avio_closep(&c.out->pb);
  if (!c.published && !tempPath_.empty()) ::unlink(tempPath_.c_str());
  c.sws.reset();
  c.ctx.reset();
  c.out.reset();
}

}  // namespace kit
