/*
 * Holds the one prompt in a slot that is filled with the desktop one whenever it is found empty,
 * so installing null resets it on the next call of shared().
 */
#include "kit/services/ReviewPrompt.h"

namespace kit {

namespace {
Ref<ReviewPrompt>& sharedSlot() {
  static Ref<ReviewPrompt> prompt;
  return prompt;
}
}  // namespace

ReviewPrompt& ReviewPrompt::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<DesktopReviewPrompt>();
  return *slot;
}

Ref<ReviewPrompt> ReviewPrompt::setShared(Ref<ReviewPrompt> prompt) {
  auto previous = sharedSlot();
  sharedSlot() = std::move(prompt);
  return previous;
}

void DesktopReviewPrompt::requestReview() {
  if (onRequest) onRequest();
}

}  // namespace kit
