#pragma once
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

namespace quillmark {

// The settings header's vector animation (Lottie JSON from the application's resources): made
// empty, loads an animation by name, loops, and plays with a completion. Like the platform's
// player it stops when the application goes to the background and then reports the end of
// playing, not finished. A missing animation leaves an empty view that plays nothing.
//
// A stand-in until the application's animation player is shared by every screen.
class HeaderAnimationView : public kit::View {
 public:
  HeaderAnimationView();
  ~HeaderAnimationView() override;
  static kit::Ref<HeaderAnimationView> create() { return std::make_shared<HeaderAnimationView>(); }

  // False when there is no such animation.
  bool setAnimationNamed(const std::string& name);
  bool hasAnimation() const { return animation_ != nullptr; }
  bool loopsForever() const { return loop_; }
  void setLoopsForever(bool loop) { loop_ = loop; }
  // Plays from the start; `completion` runs once, when playing ends (finished) or is stopped.
  void play(std::function<void(bool finished)> completion = nullptr);
  void stop();
  bool isAnimationPlaying() const { return playing_; }
  // The frame shown now.
  double currentFrame() const;

  void draw(kit::GraphicsContext& ctx, const kit::Rect& dirty) override;
  void didMoveToWindow() override;

 private:
  struct Animation;
  void tick();
  void finish(bool finished);
  void updateTimer();

  std::shared_ptr<Animation> animation_;
  bool loop_ = false;
  bool playing_ = false;
  double startedAt_ = 0;
  std::function<void(bool)> completion_;
  kit::Ref<kit::Timer> timer_;
  kit::ObserverID backgroundObserver_ = 0;
  // The last frame drawn, kept while the frame number and size stay the same.
  kit::Ref<kit::Image> frameImage_;
  long frameDrawn_ = -1;
};

}  // namespace quillmark
