/*
 * Mixes the listed sources into one float stream, which a device pulls from its own thread through
 * render(). Adding a source lists it first and then opens a device if there is none; removing the
 * last one closes the device again. mutex_ is taken first and covers the device, while mixMutex_
 * is taken inside it and covers the mixing. render() takes only mixMutex_, so a device can be
 * stopped with mutex_ held while its callback finishes.
 */
#include "kit/media/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "kit/foundation/Log.h"
#include "kit/media/AudioSession.h"

namespace kit {

namespace {

class SDLAudioDevice : public AudioDevice {
 public:
  // The callback uses render_ and channels_, so the device has to be closed before the members go.
  ~SDLAudioDevice() override { stop(); }

  bool start(int sampleRate, int channels, Render render, std::string& error) override {
    render_ = std::move(render);
    channels_ = channels;
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Quillmark");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Quillmark video");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE,
                AudioSession::streamRole(AudioSession::sharedInstance().category()));
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    // SDL counts subsystem starts, so stop() may quit only after a start that succeeded.
    initialised_ = true;
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(channels);
    // At the 48000 Hz that addSource() passes, 1024 frames are about 21 ms of sound per callback.
    want.samples = 1024;
    want.callback = &SDLAudioDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have;
    // The default device through the sound server: a shared stream, never the card itself.
    // No format changes allowed: SDL converts to what the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      error = SDL_GetError();
      stop();
      return false;
    }
    // SDL opens devices paused; the callbacks begin here, after render_ and channels_ are set.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void stop() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
    device_ = 0;
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised_ = false;
  }

 private:
  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SDLAudioDevice*>(user);
    // SDL gives the length in bytes: 8192 bytes of stereo floats are 8192 / (4 * 2) = 1024 frames.
    size_t frames = size_t(len) / (sizeof(float) * size_t(self->channels_));
    self->render_(reinterpret_cast<float*>(stream), frames);
  }
  Render render_;
  int channels_ = 2;
  SDL_AudioDeviceID device_ = 0;
  bool initialised_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> AudioOutput::makeSDLDevice() { return std::make_unique<SDLAudioDevice>(); }

AudioOutput& AudioOutput::shared() {
  static AudioOutput* output = new AudioOutput();  // never destroyed: the audio thread may outlive statics
  return *output;
}

bool AudioOutput::addSource(const std::shared_ptr<AudioSource>& source) {
  if (!source) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  {
    // The list changes only with both mutexes held, so holding either one is enough to read it. A
    // source added twice is listed once and so is not mixed twice.
    std::lock_guard<std::mutex> mix(mixMutex_);
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
  }
  if (!device_ && !deviceTried_) {
    // Tried once per set of sources: a machine without sound does not retry on every video.
    deviceTried_ = true;
    auto device = factory_ ? factory_() : makeSDLDevice();
    std::string error;
    // mixMutex_ is free again by now, because the device's thread may call render() before start()
    // returns. If starting fails, the source stays listed and the device is dropped.
    if (device && device->start(kSampleRate, kChannels, [this](float* out, size_t n) { render(out, n); }, error)) {
      device_ = std::move(device);
      deviceError_.clear();
    } else {
      deviceError_ = error.empty() ? "no sound device" : error;
      log("No sound: " + deviceError_);
    }
  }
  return device_ != nullptr;
}

void AudioOutput::removeSource(const AudioSource* source) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::shared_ptr<AudioSource> dropped;  // released outside the mixing lock
  {
    // Taking mixMutex_ waits for a mix in progress, so the source is not being called once it is
    // off the list.
    std::lock_guard<std::mutex> mix(mixMutex_);
    auto it = std::find_if(sources_.begin(), sources_.end(), [&](const auto& s) { return s.get() == source; });
    if (it == sources_.end()) return;
    dropped = *it;
    sources_.erase(it);
  }
  if (sources_.empty()) closeDeviceLocked(lock);
}

// The caller holds mutex_, which the lock parameter stands for, but must not hold mixMutex_:
// stop() waits for a callback that may itself be waiting for that mutex. Clearing deviceTried_
// lets the next added source try a device again.
void AudioOutput::closeDeviceLocked(std::unique_lock<std::mutex>&) {
  if (device_) device_->stop();
  device_.reset();
  deviceTried_ = false;
}

size_t AudioOutput::sourceCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sources_.size();
}

bool AudioOutput::isPlaying() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_ != nullptr;
}

std::string AudioOutput::deviceError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceError_;
}

void AudioOutput::setDeviceFactory(DeviceFactory factory) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Sources stay listed, but they go unheard until the next addSource() opens a device from the
  // new factory.
  closeDeviceLocked(lock);
  factory_ = std::move(factory);
  deviceError_.clear();
}

void AudioOutput::render(float* out, size_t frames) {
  // Sources add to what is in the buffer, so it has to start as silence.
  std::fill(out, out + frames * kChannels, 0.0f);
  std::lock_guard<std::mutex> mix(mixMutex_);
  for (auto& s : sources_) s->mixInto(out, frames, kChannels, kSampleRate);
  // Sums can leave the valid range: two sources at 0.7 give 1.4, which is cut to 1.0.
  for (size_t i = 0; i < frames * kChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace kit
