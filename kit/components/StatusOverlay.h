#pragma once
#include <string>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

namespace kit {

class ActivityIndicatorView;
class Label;
class ShapeLayer;

// Light: a white card with dark content; Dark: a dark card with light content.
enum class StatusOverlayStyle { Light = 0, Dark = 1 };

// What the overlay shows: a spinner while work runs, or a tick or a cross with a status text.
enum class StatusOverlayKind { Progress, Success, Error };

// The loading overlay: one shared card over the key window, centred on the screen plus an
// offset, with a spinner or a success or error mark and a status text. Progress stays until
// dismissed; success and error dismiss themselves after a time that grows with the text.
// While shown it takes every touch of the window (the screen below waits).
class StatusOverlay : public View {
 public:
  static constexpr double kMinimumDisplayTime = 1.5;
  static constexpr double kMaximumDisplayTime = 5.0;
  static constexpr double kFadeDuration = 0.15;

  StatusOverlay();
  // The one overlay of the application.
  static Ref<StatusOverlay> shared();

  // Settings for every later showing.
  static void setDefaultStyle(StatusOverlayStyle style);
  static StatusOverlayStyle defaultStyle();
  static void setOffsetFromCenter(Point offset);
  static Point offsetFromCenter();
  // Success and error stay up at least this long (0 by default: the text decides alone).
  static void setMinimumDismissTimeInterval(double seconds);
  static double minimumDismissTimeInterval();

  // False when there is no window to show in.
  static bool show();
  static bool showWithStatus(const std::string& status);
  static bool showSuccessWithStatus(const std::string& status);
  static bool showErrorWithStatus(const std::string& status);
  static void dismiss();
  static void dismissWithDelay(double seconds);
  static bool isVisible();

  // How long a success or error with this text stays up.
  static double displayDurationForString(const std::string& status);

  StatusOverlayKind kind() const { return kind_; }
  const std::string& status() const { return status_; }
  StatusOverlayStyle style() const { return style_; }
  bool isShowing() const { return showing_; }
  // The card in the middle (for tests and screenshots).
  Ref<View> card() const { return card_; }

  void layoutSubviews() override;

 private:
  bool present(StatusOverlayKind kind, const std::string& status);
  void hideNow();
  void build();
  StatusOverlayKind kind_ = StatusOverlayKind::Progress;
  StatusOverlayStyle style_ = StatusOverlayStyle::Light;
  std::string status_;
  bool showing_ = false;
  TaskID dismissTask_ = 0;
  Ref<View> card_;
  Ref<ActivityIndicatorView> spinner_;
  Ref<View> mark_;
  Ref<Label> label_;
};

}  // namespace kit
