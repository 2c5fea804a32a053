/*
 * Keeps one process-wide record of sound category, mode and active flag, which setters write and
 * getters read under one mutex. Setting a value only stores it: no device or stream is touched
 * here. streamRole needs no lock, since it works from its argument alone.
 */
#include "kit/media/AudioSession.h"

namespace kit {

AudioSession& AudioSession::sharedInstance() {
  static AudioSession session;
  return session;
}

// The unnamed options are ignored. Clearing the text keeps a message from an earlier call from
// looking like this one's.
bool AudioSession::setCategory(Category category, Mode mode, unsigned, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  category_ = category;
  mode_ = mode;
  if (error) error->clear();
  return true;
}

bool AudioSession::setActive(bool active, unsigned, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = active;
  if (error) error->clear();
  return true;
}

AudioSession::Category AudioSession::category() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return category_;
}

AudioSession::Mode AudioSession::mode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}

bool AudioSession::isActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

const char* AudioSession::streamRole(Category category) {
  // Ambient sound is background sound: a stream the server may duck for a call.
  switch (category) {
    case Category::Ambient: return "video";
    case Category::SoloAmbient:
    case Category::Playback: return "music";
  }
  return "music";
}

void AudioSession::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  category_ = Category::SoloAmbient;
  mode_ = Mode::Default;
  active_ = false;
}

}  // namespace kit
