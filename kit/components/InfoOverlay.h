#pragma once
#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

namespace kit {

class ActivityIndicatorView;
class Label;

// The display modes of the info overlay (their platform values).
enum class InfoOverlayMode { Indeterminate = 0, Determinate = 1, DeterminateHorizontalBar = 2, AnnularDeterminate = 3,
                             CustomView = 4, Text = 5 };

// An overlay laid over one view: a dark rounded card in its middle with a spinner (the
// indeterminate modes) and a text label. Unlike the status overlay it belongs to the view it
// covers and does not dismiss itself; `hide` takes it away (out of its superview when
// removeFromSuperViewOnHide is set).
class InfoOverlay : public View {
 public:
  static constexpr double kFadeDuration = 0.2;

  explicit InfoOverlay(const Rect& frame);
  // An overlay as large as `view`, added to it (the way to make one).
  static Ref<InfoOverlay> initWithView(const Ref<View>& view);

  InfoOverlayMode mode() const { return mode_; }
  void setMode(InfoOverlayMode mode);
  Ref<Label> label() const { return label_; }
  bool removeFromSuperViewOnHide() const { return removeOnHide_; }
  void setRemoveFromSuperViewOnHide(bool r) { removeOnHide_ = r; }

  void showAnimated(bool animated);
  void hideAnimated(bool animated);
  void hideAnimatedAfterDelay(bool animated, double delay);

  void layoutSubviews() override;

 private:
  void build();
  InfoOverlayMode mode_ = InfoOverlayMode::Indeterminate;
  bool removeOnHide_ = false;
  TaskID hideTask_ = 0;
  Ref<View> card_;
  Ref<ActivityIndicatorView> spinner_;
  Ref<Label> label_;
};

}  // namespace kit
