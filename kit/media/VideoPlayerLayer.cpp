#include "kit/media/VideoPlayerLayer.h"

#include <algorithm>

#include "kit/media/VideoPlayer.h"

namespace kit {

Ref<VideoPlayerLayer> VideoPlayerLayer::playerLayerWithPlayer(const Ref<VideoPlayer>& player) {
  auto layer = std::make_shared<VideoPlayerLayer>();
  layer->setPlayer(player);
  return layer;
}

VideoPlayerLayer::~VideoPlayerLayer() {
  if (player_) player_->removeLayer(this);
}

void VideoPlayerLayer::setPlayer(const Ref<VideoPlayer>& player) {
  if (player == player_) return;
  if (player_) player_->removeLayer(this);
  player_ = player;
  if (player_) {
    if (auto self = std::static_pointer_cast<VideoPlayerLayer>(weak_from_this().lock())) player_->addLayer(self);
  }
  changed();
}

void VideoPlayerLayer::setVideoGravity(VideoGravity g) {
  gravity_ = g;
  changed();
}

bool VideoPlayerLayer::isReadyForDisplay() const { return player_ && player_->currentImage(); }

Rect VideoPlayerLayer::videoRect() const {
  Rect b = bounds();
  Ref<Image> image = player_ ? player_->currentImage() : nullptr;
  if (!image || b.isEmpty()) return Rect();
  Size s = image->size();
  if (s.width <= 0 || s.height <= 0 || gravity_ == VideoGravity::Resize) return b;
  double sx = b.width() / s.width, sy = b.height() / s.height;
  double scale = gravity_ == VideoGravity::ResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
  double w = s.width * scale, h = s.height * scale;
  return Rect(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h);
}

void VideoPlayerLayer::drawContent(GraphicsContext& ctx) {
  Ref<Image> image = player_ ? player_->currentImage() : nullptr;
  Rect r = videoRect();
  if (!image || r.isEmpty()) return;
  ctx.saveGState();
  ctx.clipToRect(bounds());
  // Bilinear: nearest-neighbour shows blocks when a small video fills a large view.
  ctx.setInterpolationQuality(InterpolationQuality::Medium);
  ctx.drawImage(*image, r);
  ctx.restoreGState();
}

}  // namespace kit
