#pragma once
#include <mutex>
#include <string>

namespace kit {

// The application's audio session: how its sound behaves next to other programs' sound.
// On the desktop every category mixes with what else plays (the output is always a shared
// stream of the sound server, never an exclusive device); the category names the stream's
// role for the server's policies (ducking, routing).
class AudioSession {
 public:
  enum class Category { SoloAmbient, Ambient, Playback };
  enum class Mode { Default };
  enum CategoryOptions : unsigned { CategoryOptionNone = 0 };

  static AudioSession& sharedInstance();

  // Always succeeds here; the error text stays empty. Applies to outputs opened afterwards.
  bool setCategory(Category category, Mode mode = Mode::Default, unsigned options = CategoryOptionNone,
                   std::string* error = nullptr);
  bool setActive(bool active, unsigned options = 0, std::string* error = nullptr);

  Category category() const;
  Mode mode() const;
  bool isActive() const;
  // The role a sound stream of this category announces to the sound server.
  static const char* streamRole(Category category);

  // Back to the defaults (tests).
  void reset();

 private:
  AudioSession() = default;
  mutable std::mutex mutex_;
  Category category_ = Category::SoloAmbient;
  Mode mode_ = Mode::Default;
  bool active_ = false;
};

}  // namespace kit
