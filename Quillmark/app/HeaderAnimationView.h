#pragma once
#include <memory>

#include "kit/foundation/NotificationCenter.h"
#include "kit/media/LottieAnimationView.h"

namespace quillmark {

// The settings header's vector animation player. Like the platform's player it stops when the
// application goes to the background and then reports the end of playing, not finished; the
// header's view then goes, and the application delegate starts a new one on return.
class HeaderAnimationView : public kit::LottieAnimationView {
 public:
  HeaderAnimationView();
  ~HeaderAnimationView() override;
  static kit::Ref<HeaderAnimationView> create() { return std::make_shared<HeaderAnimationView>(); }

 private:
  kit::ObserverID backgroundObserver_ = 0;
};

}  // namespace quillmark
