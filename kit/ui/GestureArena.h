#pragma once
// kit/ui internals: the recognisers taking part in the current touches, and the rules
// between them.
#include <functional>
#include <vector>

#include "kit/ui/GestureRecognizer.h"

namespace kit {

struct GestureArena {
  static void join(GestureRecognizer& g);
  static void leave(GestureRecognizer& g);
  static bool contains(const GestureRecognizer& g);
  static std::vector<Ref<GestureRecognizer>> participants();
  // Re-evaluates recognisers waiting for others, then tells the windows.
  static void settle();
  // Resets finished recognisers whose touches are all gone.
  static void sweep();
  // The windows hook in here to deliver touches they hold back.
  static void setSettledHook(std::function<void()> hook);
  static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b);
  // Drops every participant (tests).
  static void clear();
};

}  // namespace kit
