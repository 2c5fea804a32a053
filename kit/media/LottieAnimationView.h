#pragma once
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/ui/View.h"

namespace kit {

class Image;
class Timer;

// A vector animation in the Lottie JSON format, loaded once and drawn frame by frame.
class LottieAnimation {
 public:
  // Loads "<name>.json" from the main bundle's resources (a subdirectory of them when given);
  // nothing when it is missing or not an animation. `cached` keeps the parsed file for later
  // loads of the same name.
  static Ref<LottieAnimation> named(const std::string& name, const std::string& subdirectory = "",
                                    bool cached = true);
  static Ref<LottieAnimation> fromFile(const std::string& path, bool cached = true);

  ~LottieAnimation();
  double frameRate() const;
  size_t totalFrames() const;
  // Seconds at speed 1.
  double duration() const;
  Size size() const;
  // One frame drawn to fill `pixelSize` (aspect kept, centred), premultiplied.
  Ref<Image> renderFrame(size_t frame, int pixelWidth, int pixelHeight, double scale) const;

  struct Impl;
  explicit LottieAnimation(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

enum class LottieLoopMode { PlayOnce, Loop };

// Plays a LottieAnimation in its bounds on the main run loop's clock: once or in a loop, at a
// speed factor. `play`'s completion runs once, when playing ends (finished = true) or is
// stopped (finished = false). Without an animation, play ends at once as not finished.
class LottieAnimationView : public View {
 public:
  LottieAnimationView();
  explicit LottieAnimationView(const Rect& frame);
  static Ref<LottieAnimationView> create(const Rect& frame = {}) { return std::make_shared<LottieAnimationView>(frame); }
  ~LottieAnimationView() override;

  const Ref<LottieAnimation>& animation() const { return animation_; }
  void setAnimation(Ref<LottieAnimation> animation);
  LottieLoopMode loopMode() const { return loopMode_; }
  void setLoopMode(LottieLoopMode mode) { loopMode_ = mode; }
  double animationSpeed() const { return speed_; }
  void setAnimationSpeed(double speed) { speed_ = speed > 0 ? speed : 1; }

  void play(std::function<void(bool finished)> completion = nullptr);
  // Back to the first frame; the completion of a running play gets finished = false.
  void stop();
  bool isAnimationPlaying() const { return playing_; }
  size_t currentFrame() const { return frame_; }

  void draw(GraphicsContext& ctx, const Rect& dirty) override;

 private:
  void tick();
  void end(bool finished);
  Ref<LottieAnimation> animation_;
  LottieLoopMode loopMode_ = LottieLoopMode::PlayOnce;
  double speed_ = 1;
  bool playing_ = false;
  double startedAt_ = 0;
  size_t frame_ = 0;
  Ref<Timer> timer_;
  std::function<void(bool)> completion_;
};

}  // namespace kit
