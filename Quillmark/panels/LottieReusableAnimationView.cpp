#include "Quillmark/panels/LottieReusableAnimationView.h"

#include "Quillmark/panels/QKBackgroundVideo.h"

namespace quillmark {

LottieReusableAnimationView::LottieReusableAnimationView(const kit::Rect& frame) : kit::View(frame) {}

void LottieReusableAnimationView::createOneTimeAnimation() { startAnimation(kit::LottieLoopMode::PlayOnce); }

void LottieReusableAnimationView::createAnimation() { startAnimation(kit::LottieLoopMode::Loop); }

void LottieReusableAnimationView::removeAnimation() { cellAnimationView_->stop(); }

void LottieReusableAnimationView::startAnimation(kit::LottieLoopMode mode) {
  auto player = cellAnimationView_;
  player->setFrame(kit::Rect(0, 0, frame().width(), frame().height()));
  player->setLoopMode(mode);
  // A name that is missing or not in the resources gives no animation: the host then ends
  // at once, as after a stop.
  player->setAnimation(animationName_ ? kit::LottieAnimation::named(*animationName_, "", false) : nullptr);
  player->setAnimationSpeed(animationSpeed_);
  // A host started again must show again after its last fade-out.
  player->setAlpha(1);
  addSubview(player);
  auto host = std::static_pointer_cast<LottieReusableAnimationView>(self());
  // Finished or stopped, the ending is the same. The callback holds the host until it is gone.
  player->play([host, player](bool) {
    kit::View::animate(kFadeOutDuration, [player] { player->setAlpha(0); }, [host, player](bool) {
      player->removeFromSuperview();
      host->removeFromSuperview();
    });
  });
}

void LottieReusableAnimationView::createVideoBG() {
  cellAnimationView_->setFrame(kit::Rect(0, 0, frame().width(), frame().height()));
  // With sound (mixed with other sound, never taking the device), looping, display kept awake.
  QKBackgroundVideo::shared()->play(self(), "video", "mp4", false, 0, true, true, true);
}

}  // namespace quillmark
