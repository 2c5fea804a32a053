/*
 * Loads Lottie files through rlottie and plays them as a series of rendered images. play starts a
 * repeating timer whose ticks work out the frame from the time passed, not from a count of ticks,
 * so late ticks skip frames and do not slow the motion. A changed frame asks for a redraw, and
 * draw renders it at the view's pixel size. Playing stops through end, which clears timer, pending
 * calls and completion together.
 */
#include "kit/media/LottieAnimationView.h"

#include <rlottie.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace kit {

struct LottieAnimation::Impl {
  std::unique_ptr<rlottie::Animation> player;
  // rlottie's renderer is not meant for two callers on one animation at once.
  mutable std::mutex mutex;
};

LottieAnimation::LottieAnimation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LottieAnimation::~LottieAnimation() = default;

Ref<LottieAnimation> LottieAnimation::fromFile(const std::string& path, bool cached) {
  if (path.empty()) return nullptr;
  auto player = rlottie::Animation::loadFromFile(path, cached);
  // Later code relies on this: duration divides by the frame rate, and totalFrames() - 1 would
  // wrap around at zero. The negated test also turns away NaN.
  if (!player || player->totalFrame() == 0 || !(player->frameRate() > 0)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->player = std::move(player);
  return std::make_shared<LottieAnimation>(std::move(impl));
}

Ref<LottieAnimation> LottieAnimation::named(const std::string& name, const std::string& subdirectory, bool cached) {
  if (name.empty()) return nullptr;
  const std::string resource = subdirectory.empty() ? name : subdirectory + "/" + name;
  auto path = Bundle::main().pathForResource(resource, "json");
  return path ? fromFile(*path, cached) : nullptr;
}

double LottieAnimation::frameRate() const { return impl_->player->frameRate(); }
size_t LottieAnimation::totalFrames() const { return impl_->player->totalFrame(); }
double LottieAnimation::duration() const { return double(totalFrames()) / frameRate(); }

Size LottieAnimation::size() const {
  size_t w = 0, h = 0;
  impl_->player->size(w, h);
  return {double(w), double(h)};
}

Ref<Image> LottieAnimation::renderFrame(size_t frame, int pixelWidth, int pixelHeight, double scale) const {
  // The product is taken in 64 bits: 50000 by 50000 is 2.5 billion, more than a 32-bit int holds.
  if (pixelWidth <= 0 || pixelHeight <= 0 || int64_t(pixelWidth) * pixelHeight > Image::kMaxPixels) return nullptr;
  PixelBuffer px(pixelWidth, pixelHeight);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(px.bytes.data()), size_t(pixelWidth), size_t(pixelHeight),
                             size_t(px.stride));
    impl_->player->renderSync(std::min(frame, totalFrames() - 1), surface, true);
  }
  return Image::fromPixels(std::move(px), scale);
}

// ---- the view

LottieAnimationView::LottieAnimationView() : LottieAnimationView(Rect{}) {}

LottieAnimationView::LottieAnimationView(const Rect& frame) : View(frame) {
  setBackgroundColor(std::nullopt);
  setOpaque(false);
}

LottieAnimationView::~LottieAnimationView() {
  if (timer_) timer_->invalidate();
  RunLoop::main().cancelAll(this);
}

void LottieAnimationView::setAnimation(Ref<LottieAnimation> animation) {
  animation_ = std::move(animation);
  frame_ = 0;
  setNeedsDisplay();
}

void LottieAnimationView::play(std::function<void(bool)> completion) {
  // The running play gets its false before its completion is replaced.
  if (playing_) end(false);
  completion_ = std::move(completion);
  frame_ = 0;
  setNeedsDisplay();
  if (!animation_) {
    // Nothing to play: it ends at once, after the caller's own turn.
    Weak<View> weak = self();
    RunLoop::main().post([weak] {
      if (auto v = std::static_pointer_cast<LottieAnimationView>(weak.lock())) v->end(false);
    }, this);
    return;
  }
  playing_ = true;
  startedAt_ = RunLoop::main().now();
  Weak<View> weak = self();
  // At most 120 ticks a second: 60 frames a second at speed 1 gives 1/60 s, while at speed 4 the
  // 1/240 s is raised to 1/120 s.
  const double interval = std::max(1.0 / 120, 1.0 / (animation_->frameRate() * speed_));
  timer_ = Timer::scheduled(interval, true, [weak](Timer&) {
    if (auto v = std::static_pointer_cast<LottieAnimationView>(weak.lock())) v->tick();
  });
  if (loopMode_ == LottieLoopMode::PlayOnce) {
    // The end needs its own delayed call, because tick only holds the last frame and never ends
    // the play.
    RunLoop::main().after(animation_->duration() / speed_, [weak] {
      if (auto v = std::static_pointer_cast<LottieAnimationView>(weak.lock())) {
        v->frame_ = v->animation_ ? v->animation_->totalFrames() - 1 : 0;
        v->setNeedsDisplay();
        v->end(true);
      }
    }, this);
  }
}

void LottieAnimationView::stop() {
  // A completion without playing_ means play was called with no animation and its posted end has
  // not run yet.
  const bool wasPlaying = playing_ || completion_;
  frame_ = 0;
  setNeedsDisplay();
  if (wasPlaying) end(false);
}

void LottieAnimationView::tick() {
  if (!playing_ || !animation_) return;
  const double t = (RunLoop::main().now() - startedAt_) * speed_;
  const double d = animation_->duration();
  // A loop wraps: with 2 s at 30 frames a second, t = 5 gives 1 s and frame 30. Playing once stays
  // at 2 s, where floor gives 60, one past the end, and the min below makes it 59.
  const double local = loopMode_ == LottieLoopMode::Loop ? std::fmod(t, d) : std::min(t, d);
  const size_t total = animation_->totalFrames();
  const size_t f = std::min(total - 1, size_t(std::floor(local * animation_->frameRate())));
  if (f != frame_) {
    frame_ = f;
    setNeedsDisplay();
  }
}

void LottieAnimationView::end(bool finished) {
  playing_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
  RunLoop::main().cancelAll(this);
  // Moved out first, so the completion may call play again: the state is already reset and the new
  // completion is not overwritten.
  auto completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(finished);
}

void LottieAnimationView::draw(GraphicsContext& ctx, const Rect&) {
  if (!animation_) return;
  const Rect b = bounds();
  const double scale = ctx.scale() > 0 ? ctx.scale() : 1;
  // Rounded up so that the image covers the area: 100.3 points at scale 1.5 is 150.45, so 151
  // pixels. Empty bounds give 0, for which renderFrame returns null and nothing is drawn.
  const int w = int(std::ceil(b.width() * scale)), h = int(std::ceil(b.height() * scale));
  if (auto image = animation_->renderFrame(frame_, w, h, scale)) ctx.drawImage(*image, b);
}

}  // namespace kit
