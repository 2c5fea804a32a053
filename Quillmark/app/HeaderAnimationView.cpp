#include "Quillmark/app/HeaderAnimationView.h"

#include <rlottie_capi.h>

#include <algorithm>
#include <cmath>

#include "kit/foundation/Bundle.h"
#include "kit/ui/Application.h"

namespace quillmark {

struct HeaderAnimationView::Animation {
  Lottie_Animation* handle = nullptr;
  size_t frames = 0;
  double frameRate = 30;
  ~Animation() {
    if (handle) lottie_animation_destroy(handle);
  }
};

HeaderAnimationView::HeaderAnimationView() {
  setBackgroundColor(std::nullopt);
  setOpaque(false);
  setUserInteractionEnabled(false);
}

HeaderAnimationView::~HeaderAnimationView() {
  if (timer_) timer_->invalidate();
  if (backgroundObserver_) kit::NotificationCenter::defaultCenter().removeObserver(backgroundObserver_);
}

bool HeaderAnimationView::setAnimationNamed(const std::string& name) {
  animation_.reset();
  frameImage_.reset();
  frameDrawn_ = -1;
  setNeedsDisplay();
  auto path = kit::Bundle::main().pathForResource(name, "json");
  if (!path) return false;
  Lottie_Animation* handle = lottie_animation_from_file(path->c_str());
  if (!handle) return false;
  auto a = std::make_shared<Animation>();
  a->handle = handle;
  a->frames = lottie_animation_get_totalframe(handle);
  const double rate = lottie_animation_get_framerate(handle);
  a->frameRate = rate > 0 && std::isfinite(rate) ? rate : 30;
  if (a->frames == 0) return false;
  animation_ = a;
  return true;
}

void HeaderAnimationView::play(std::function<void(bool)> completion) {
  if (playing_) finish(false);
  completion_ = std::move(completion);
  if (!animation_) return;  // nothing to play: the completion never runs, as with an empty player
  playing_ = true;
  startedAt_ = kit::RunLoop::main().now();
  if (!backgroundObserver_) {
    kit::Weak<kit::View> weak = self();
    backgroundObserver_ = kit::NotificationCenter::defaultCenter().addObserverForName(
        kit::ApplicationDidEnterBackgroundNotification, nullptr, [weak](const kit::Notification&) {
          if (auto v = std::static_pointer_cast<HeaderAnimationView>(weak.lock())) v->stop();
        });
  }
  updateTimer();
  setNeedsDisplay();
}

void HeaderAnimationView::stop() {
  if (playing_) finish(false);
}

void HeaderAnimationView::finish(bool finished) {
  playing_ = false;
  updateTimer();
  auto done = std::move(completion_);
  completion_ = nullptr;
  if (done) done(finished);
}

double HeaderAnimationView::currentFrame() const {
  if (!animation_) return 0;
  const double last = double(animation_->frames - 1);
  if (!playing_) return 0;
  const double f = (kit::RunLoop::main().now() - startedAt_) * animation_->frameRate;
  return loop_ ? std::fmod(f, double(animation_->frames)) : std::min(f, last);
}

void HeaderAnimationView::tick() {
  if (!playing_ || !animation_) return;
  const double elapsed = (kit::RunLoop::main().now() - startedAt_) * animation_->frameRate;
  if (!loop_ && elapsed >= double(animation_->frames - 1)) {
    setNeedsDisplay();
    kit::Ref<kit::View> keep = self();
    finish(true);
    return;
  }
  if (long(currentFrame()) != frameDrawn_) setNeedsDisplay();
}

// Frames are only made while the view is on screen.
void HeaderAnimationView::updateTimer() {
  const bool wanted = playing_ && window();
  if (wanted && !timer_) {
    kit::Weak<kit::View> weak = self();
    timer_ = kit::Timer::scheduled(1.0 / std::clamp(animation_->frameRate, 1.0, 60.0), true, [weak](kit::Timer&) {
      if (auto v = std::static_pointer_cast<HeaderAnimationView>(weak.lock())) v->tick();
    });
  } else if (!wanted && timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

void HeaderAnimationView::didMoveToWindow() { updateTimer(); }

void HeaderAnimationView::draw(kit::GraphicsContext& ctx, const kit::Rect&) {
  const kit::Rect b = bounds();
  if (!animation_ || b.isEmpty()) {
    markNoContent();
    return;
  }
  const int w = int(std::ceil(b.width() * ctx.scale())), h = int(std::ceil(b.height() * ctx.scale()));
  if (w <= 0 || h <= 0) return;
  const long frame = long(currentFrame());
  if (!frameImage_ || frameDrawn_ != frame || frameImage_->pixelWidth() != w || frameImage_->pixelHeight() != h) {
    kit::PixelBuffer pixels(w, h);
    // rlottie draws premultiplied ARGB32, the same layout as the image's pixels.
    lottie_animation_render(animation_->handle, size_t(frame), pixels.row(0), size_t(w), size_t(h),
                            size_t(pixels.stride));
    frameImage_ = kit::Image::fromPixels(std::move(pixels), ctx.scale());
    frameDrawn_ = frame;
  }
  ctx.drawImage(*frameImage_, b);
}

}  // namespace quillmark
