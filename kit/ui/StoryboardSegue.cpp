/*
 * Carries out a segue by pushing or presenting its destination, and does nothing when either end
 * is null.
 */
#include "kit/ui/StoryboardSegue.h"

#include "kit/ui/NavigationController.h"

namespace kit {

void StoryboardSegue::perform() {
  if (!source_ || !destination_) return;
  if (kind_ == SegueKind::Push) {
    // A source that is itself a navigation controller takes the push on its own stack.
    auto nav = std::dynamic_pointer_cast<NavigationController>(source_);
    if (!nav) nav = source_->navigationController();
    if (nav) {
      nav->pushViewController(destination_, animated_);
      return;
    }
  }
  source_->presentViewController(destination_, animated_);
}

}  // namespace kit
