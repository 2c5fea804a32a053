/*
 * Reads pictures from a V4L2 camera, or from a movie file in its place, through FFmpeg and keeps
 * the newest one. Opening works on the caller's thread: it registers the capture formats once,
 * finds the video stream and its decoder, then starts a reading thread. That thread passes packets
 * to the decoder, turns each frame into an opaque BGRA image and publishes it. The newest image,
 * its number, the end flag and the error text are shared under one mutex; an atomic flag asks the
 * thread to leave. Once the thread runs, it alone uses the input, codec and scaler, so they need
 * no lock.
 */
#include "kit/media/MediaPickerCamera.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "kit/media/AvLibraries.h"
#include "kit/media/MovieWriterSupport.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// The capture devices' input formats, from the library loaded now: the program does not link
// it, as it would load it (and the libraries it needs) at every start.
void registerCaptureDevices() {
  // The major version comes from the headers compiled against, so the library loaded has the same
  // binary interface.
  const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!library) return;  // no capture devices: only files open
  using Register = void (*)();
  // The library is left loaded, because the formats it registers are code and data inside it.
  if (auto registerAll = reinterpret_cast<Register>(::dlsym(library, "avdevice_register_all"))) registerAll();
}

// Guards gDevices, which may be replaced while another thread lists the devices.
std::mutex gDevicesMutex;
// When set, this list is returned in place of a look at /dev. An empty list also counts as set and
// means no cameras.
std::optional<std::vector<MediaPickerCameraDevice>> gDevices;

// What a camera node says about itself; nothing when it cannot capture video.
std::optional<MediaPickerCameraDevice> probe(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  v4l2_capability cap{};
  int r = ::ioctl(fd, VIDIOC_QUERYCAP, &cap);
  ::close(fd);
  if (r != 0) return std::nullopt;
  // One device may have several nodes. `capabilities` then covers the whole device and
  // `device_caps` this node alone, so a webcam's metadata node is not taken for a second camera.
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE))) return std::nullopt;
  MediaPickerCameraDevice d;
  d.url = path;
  // The name sits in a fixed array, so its size bounds the search for the terminator.
  d.name = std::string(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
  return d;
}

}  // namespace

struct MediaPickerCamera::Impl {
  av::InputPtr input;
  av::CodecContextPtr codec;
  av::SwsPtr sws;
  int stream = -1;
  std::thread thread;
  // Atomic because the reading thread and FFmpeg's callback look at it without taking the mutex.
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  Ref<Image> latest;
  // Counts published pictures. 0 means none yet, so a caller can tell a new picture by comparing
  // numbers.
  uint64_t number = 0;
  bool ended = false;
  std::string error;

  // FFmpeg polls this while it blocks; 1 makes the call give up, so stop() need not wait for a
  // device that delivers nothing.
  static int interrupted(void* opaque) { return static_cast<Impl*>(opaque)->stopping.load() ? 1 : 0; }

  // An empty `why` marks a normal end.
  void finish(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    error = why;
  }

  void publish(const AVFrame& frame) {
    const int w = frame.width, h = frame.height;
    // Multiplied in 64 bits, as the product of two large ints could overflow. The size is checked
    // for each frame because it can change in mid-stream.
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) return;
    // FFmpeg returns the same context while size and format stay the same, and otherwise frees it
    // and makes another. release() gives up ownership first, so that the old context is not freed
    // twice.
    sws.reset(sws_getCachedContext(sws.release(), w, h, AVPixelFormat(frame.format), w, h, AV_PIX_FMT_BGRA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws) return;
    PixelBuffer px(w, h);
    uint8_t* dst[4] = {px.bytes.data(), nullptr, nullptr, nullptr};
    int stride[4] = {px.stride, 0, 0, 0};
    sws_scale(sws.get(), frame.data, frame.linesize, 0, h, dst, stride);
    // Camera pictures are opaque; the converter leaves alpha as it finds it.
    for (int y = 0; y < h; ++y)
      for (uint32_t* p = px.row(y), *e = p + w; p < e; ++p) *p |= 0xFF000000u;
    auto image = Image::fromPixels(std::move(px));
    // The lock is taken only after the conversion, so readers wait for no pixel work.
    std::lock_guard<std::mutex> lock(mutex);
    latest = std::move(image);
    ++number;
  }

  // Hands `packet` (null: the end) to the decoder and publishes what comes out.
  void decode(const AVPacket* packet, AVFrame* frame) {
    if (avcodec_send_packet(codec.get(), packet) < 0) return;
    // One packet may yield no picture or several, so frames are taken until the decoder has no
    // more to give.
    while (avcodec_receive_frame(codec.get(), frame) >= 0) {
      publish(*frame);
      av_frame_unref(frame);
    }
  }

  void run() {
    av::PacketPtr packet(av_packet_alloc());
    av::FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return finish("out of memory");
    while (!stopping) {
      int r = av_read_frame(input.get(), packet.get());
      // Nothing has arrived yet. The short sleep keeps the loop from spinning and still lets it
      // notice `stopping` soon.
      if (r == AVERROR(EAGAIN)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if (r < 0) {
        if (!stopping) decode(nullptr, frame.get());  // the pictures the decoder still holds
        return finish(r == AVERROR_EOF || stopping ? "" : av::errorString(r));
      }
      // A movie's sound packets are skipped, but each packet read holds a reference that must be
      // released.
      if (packet->stream_index == stream) decode(packet.get(), frame.get());
      av_packet_unref(packet.get());
    }
  }
};

MediaPickerCamera::MediaPickerCamera() : impl_(std::make_unique<Impl>()) {}

// The thread uses Impl, and destroying a std::thread that is still joinable ends the program, so
// it is joined first.
MediaPickerCamera::~MediaPickerCamera() { stop(); }

std::vector<MediaPickerCameraDevice> MediaPickerCamera::devices() {
  {
    std::lock_guard<std::mutex> lock(gDevicesMutex);
    if (gDevices) return *gDevices;
  }
  std::vector<MediaPickerCameraDevice> found;
  std::error_code ec;
  for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Takes "video0" and "video12", but not "video" alone or "video0x".
    if (name.rfind("video", 0) != 0 || name.size() == 5 ||
        !std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (auto d = probe(it->path().string())) found.push_back(*d);
  }
  // The directory gives no fixed order. Paths compare as text, so "/dev/video10" comes before
  // "/dev/video2".
  std::sort(found.begin(), found.end(),
            [](const MediaPickerCameraDevice& a, const MediaPickerCameraDevice& b) { return a.url < b.url; });
  return found;
}

void MediaPickerCamera::setDevicesForTesting(std::optional<std::vector<MediaPickerCameraDevice>> devices) {
  std::lock_guard<std::mutex> lock(gDevicesMutex);
  gDevices = std::move(devices);
}

Result<std::shared_ptr<MediaPickerCamera>> MediaPickerCamera::open(const MediaPickerCameraDevice& device) {
  using R = Result<std::shared_ptr<MediaPickerCamera>>;
  static std::once_flag registered;
  std::call_once(registered, [] {
    av::quietLogs();
    registerCaptureDevices();
  });
  const AVInputFormat* format = nullptr;
  if (!device.format.empty()) {
    format = av_find_input_format(device.format.c_str());
    if (!format) return R::failure("no input for " + device.format);
  }
  // make_shared cannot reach the private constructor. From here on each early return destroys the
  // camera and what it has opened so far.
  std::shared_ptr<MediaPickerCamera> camera(new MediaPickerCamera());
  Impl& impl = *camera->impl_;
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return R::failure("out of memory");
  // Set before the open, so that it covers that call too. Impl is on the heap and its address does
  // not change.
  ctx->interrupt_callback = {&Impl::interrupted, &impl};
  AVDictionary* options = nullptr;
  // A camera, or a local movie standing in for one; nothing that reads other files or the network.
  av_dict_set(&options, "format_whitelist", "video4linux2,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm", 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int r = avformat_open_input(&ctx, device.url.c_str(), format, &options);
  av_dict_free(&options);
  if (r < 0) return R::failure("cannot open " + device.url + ": " + av::errorString(r));
  // Ownership passes only now: avformat_open_input frees the context itself when it fails.
  impl.input.reset(ctx);
  if ((r = avformat_find_stream_info(ctx, nullptr)) < 0)
    return R::failure("cannot read " + device.url + ": " + av::errorString(r));
  const AVCodec* decoder = nullptr;
  impl.stream = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (impl.stream < 0 || !decoder) return R::failure(device.url + " gives no pictures");
  const AVCodecParameters* par = ctx->streams[impl.stream]->codecpar;
  if (par->width <= 0 || par->height <= 0 || int64_t(par->width) * par->height > kMaxPixels)
    return R::failure(device.url + " gives pictures of an unusable size");
  impl.codec.reset(avcodec_alloc_context3(decoder));
  if (!impl.codec || avcodec_parameters_to_context(impl.codec.get(), par) < 0 ||
      avcodec_open2(impl.codec.get(), decoder, nullptr) < 0)
    return R::failure("cannot decode the pictures of " + device.url);
  // Started last, when nothing can fail any more. The reference to Impl stays valid because the
  // destructor joins the thread before Impl goes.
  impl.thread = std::thread([&impl] { impl.run(); });
  return camera;
}

// The picture and its number are read under one lock, so they belong together.
Ref<Image> MediaPickerCamera::latestFrame(uint64_t* number) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (number) *number = impl_->number;
  return impl_->latest;
}

bool MediaPickerCamera::hasEnded() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->ended;
}

std::string MediaPickerCamera::error() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->error;
}

// The flag goes up before the join, or the thread would read on. A second call finds nothing to
// join.
void MediaPickerCamera::stop() {
  impl_->stopping = true;
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace kit
