#pragma once
#include <optional>
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/media/LottieAnimationView.h"
#include "kit/ui/View.h"

namespace quillmark {

// A small host that plays one named animation of the resources, once or in a loop, then fades
// out and takes itself off the screen; or shows the looping background video behind its own
// content. Whoever adds it need not remove it.
class LottieReusableAnimationView : public kit::View {
 public:
  static constexpr const char* kDefaultAnimationName = "ChevronArrowBlue";
  static constexpr double kFadeOutDuration = 0.2;

  explicit LottieReusableAnimationView(const kit::Rect& frame);
  static kit::Ref<LottieReusableAnimationView> initWithFrame(const kit::Rect& frame) {
    return std::make_shared<LottieReusableAnimationView>(frame);
  }
  // As a storyboard makes it: the same defaults, no frame yet.
  static kit::Ref<LottieReusableAnimationView> initWithCoder() { return initWithFrame(kit::Rect{}); }

  const std::optional<std::string>& animationName() const { return animationName_; }
  void setAnimationName(std::optional<std::string> name) { animationName_ = std::move(name); }
  double animationSpeed() const { return animationSpeed_; }
  void setAnimationSpeed(double speed) { animationSpeed_ = speed; }
  const kit::Ref<kit::LottieAnimationView>& cellAnimationView() const { return cellAnimationView_; }

  // Plays the animation once, then fades out and goes.
  void createOneTimeAnimation();
  // Plays it in a loop; it fades out and goes once the loop is stopped.
  void createAnimation();
  // Stops the player, which ends the animation and so takes the host away.
  void removeAnimation();
  // The background-video mode.
  void createVideoBG();

 private:
  void startAnimation(kit::LottieLoopMode mode);
  std::optional<std::string> animationName_ = std::string(kDefaultAnimationName);
  double animationSpeed_ = 1.0;
  kit::Ref<kit::LottieAnimationView> cellAnimationView_ = kit::LottieAnimationView::create();
};

}  // namespace quillmark
