#include "Quillmark/app/HeaderAnimationView.h"

#include "kit/ui/Application.h"

namespace quillmark {

HeaderAnimationView::HeaderAnimationView() {
  setUserInteractionEnabled(false);
  // Removed again when the view goes, so the observer never outlives it.
  backgroundObserver_ = kit::NotificationCenter::defaultCenter().addObserverForName(
      kit::ApplicationDidEnterBackgroundNotification, nullptr, [this](const kit::Notification&) {
        if (isAnimationPlaying()) stop();
      });
}

HeaderAnimationView::~HeaderAnimationView() {
  kit::NotificationCenter::defaultCenter().removeObserver(backgroundObserver_);
}

}  // namespace quillmark
