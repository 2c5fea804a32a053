#pragma once
#include "kit/foundation/Ref.h"
#include "kit/ui/Layer.h"

namespace kit {

class VideoPlayer;

// How the picture fills the layer: stretched, fitted inside (bars), or filling it with the
// overflow cut off.
enum class VideoGravity { Resize, ResizeAspect, ResizeAspectFill };

// A layer that shows its player's current picture. It is redrawn only when the player has a
// new picture (or the layer itself changes), so a 24 fps video costs 24 frames a second.
class VideoPlayerLayer : public Layer {
 public:
  static Ref<VideoPlayerLayer> playerLayerWithPlayer(const Ref<VideoPlayer>& player);
  VideoPlayerLayer() = default;
  ~VideoPlayerLayer() override;

  Ref<VideoPlayer> player() const { return player_; }
  void setPlayer(const Ref<VideoPlayer>& player);
  VideoGravity videoGravity() const { return gravity_; }
  void setVideoGravity(VideoGravity g);
  // Kept for callers that set it: the layer is always drawn at its current size.
  bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
  void setNeedsDisplayOnBoundsChange(bool n) { needsDisplayOnBoundsChange_ = n; }
  // True once a picture is there to show.
  bool isReadyForDisplay() const;
  // Where the picture is drawn, in the layer's bounds (may reach outside them with aspect
  // fill; the layer clips).
  Rect videoRect() const;

  void drawContent(GraphicsContext& ctx) override;
  // An opaque picture that reaches every edge of the layer.
  bool coversBoundsOpaquely() const override;

  // The player has a new picture.
  void playerFrameChanged() { changed(); }

 private:
  bool drawScaled(const Ref<Image>& image, GraphicsContext& ctx);
  Ref<VideoPlayer> player_;
  // The current picture at its size on the output, and which picture it was made from.
  Ref<Image> scaled_;
  Weak<Image> scaledFrom_;
  uint64_t scaledVersion_ = 0;
  VideoGravity gravity_ = VideoGravity::ResizeAspect;
  bool needsDisplayOnBoundsChange_ = false;
};

}  // namespace kit
