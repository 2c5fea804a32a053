#pragma once
#include <functional>

#include "kit/foundation/Ref.h"

namespace kit {

// The platform's "rate this app" prompt. The platform decides whether a request shows
// anything; so does ours. The application asks through `shared()`; tests install a recording
// stand-in with `setShared`.
class ReviewPrompt {
 public:
  virtual ~ReviewPrompt() = default;

  static ReviewPrompt& shared();
  // Replaces the shared prompt (nullptr restores the desktop one). Returns the previous one.
  static Ref<ReviewPrompt> setShared(Ref<ReviewPrompt> prompt);

  virtual void requestReview() = 0;
};

// The desktop has no store to rate in: a request is accepted and shows nothing, which the
// platform also does once its own quota is used up. A handler may be set to show something.
class DesktopReviewPrompt : public ReviewPrompt {
 public:
  void requestReview() override;
  std::function<void()> onRequest;
};

// A stand-in for tests: counts the requests.
class RecordingReviewPrompt : public ReviewPrompt {
 public:
  void requestReview() override { ++requests; }
  int requests = 0;
};

}  // namespace kit
