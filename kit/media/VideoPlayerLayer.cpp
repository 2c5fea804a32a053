/*
 * Draws a player's current picture into a layer, scaled to whole output pixels. drawContent clips
 * to the bounds and tries drawScaled; when that declines, the context scales the picture itself.
 * drawScaled either writes rows straight into the target surface, blending in what the renderer
 * will put above them, or keeps a scaled copy in scaled_ for later draws. setPlayer moves the
 * layer's registration from the old player to the new one, so that new pictures cause redraws.
 */
#include "kit/media/VideoPlayerLayer.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "kit/graphics/BilinearScale.h"
#include "kit/graphics/SourceOver.h"
#include "kit/media/VideoPlayer.h"
#include "kit/ui/Renderer.h"

namespace kit {

Ref<VideoPlayerLayer> VideoPlayerLayer::playerLayerWithPlayer(const Ref<VideoPlayer>& player) {
  auto layer = std::make_shared<VideoPlayerLayer>();
  layer->setPlayer(player);
  return layer;
}

VideoPlayerLayer::~VideoPlayerLayer() {
  // By now no weak reference to this layer can be locked, so the player has to find it by its raw
  // address.
  if (player_) player_->removeLayer(this);
}

void VideoPlayerLayer::setPlayer(const Ref<VideoPlayer>& player) {
  if (player == player_) return;
  if (player_) player_->removeLayer(this);
  player_ = player;
  if (player_) {
    // weak_from_this gives null while no shared pointer owns the layer, as during construction;
    // the player is then kept but the layer is not registered for redraws. playerLayerWithPlayer
    // therefore makes the layer first and sets the player afterwards.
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
  // A 1920x1080 picture in 400x400 bounds has sx 0.208 and sy 0.370. Fitting takes the smaller and
  // gives 400x225 placed 87.5 down; filling takes the larger and gives about 711x400 starting at x
  // -155.6.
  double scale = gravity_ == VideoGravity::ResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
  double w = s.width * scale, h = s.height * scale;
  return Rect(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h);
}

bool VideoPlayerLayer::coversBoundsOpaquely() const {
  Ref<Image> image = player_ ? player_->currentImage() : nullptr;
  if (!image || !image->isKnownOpaque()) return false;
  const Rect r = videoRect(), b = bounds();
  constexpr double e = 1e-6;  // a fill computed in floating point lands within this of the edges
  return !r.isEmpty() && r.minX() <= b.minX() + e && r.minY() <= b.minY() + e && r.maxX() >= b.maxX() - e &&
         r.maxY() >= b.maxY() - e;
}

// On an output that only scales and moves, the picture is blown up to its pixels there in a few
// passes over them, straight into the output where it may (an image the clip cuts into whole
// rectangles), else into a picture of its own that is then copied.
bool VideoPlayerLayer::drawScaled(const Ref<Image>& image, GraphicsContext& ctx) {
  cairo_t* cr = ctx.cairo();
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const Rect r = videoRect();
  // Rotated, sheared and mirrored outputs are declined because the scaler fills upright rows. A
  // picture that may be transparent is declined too: its pixels would replace what lies beneath.
  if (!image->isKnownOpaque() || m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
  // Position and size are rounded separately, so the pixel size does not change as a layer slides
  // by fractions, and scaled_ stays usable. At scale 1.5 with no offset, x 3 and width 101 give x0
  // 5 and w 152.
  const double x0 = std::round(m.xx * r.x() + m.x0), y0 = std::round(m.yy * r.y() + m.y0);
  const double w = std::round(m.xx * r.width()), h = std::round(m.yy * r.height());
  // Written as a negated test so that NaN fails as well. The product is taken in double, before
  // the casts, so a huge scale is turned down instead of overflowing an int.
  if (!(w >= 1 && h >= 1) || w * h > double(Image::kMaxPixels)) return false;
  const int W = int(w), H = int(h);
  // Writing to the surface's memory bypasses cairo's blending, alpha and mask, so each must be
  // neutral here.
  if (ctx.blendMode() == BlendMode::Normal && ctx.alpha() >= 1 && !ctx.hasMaskClip()) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    const bool image32 = target && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
                         (cairo_image_surface_get_format(target) == CAIRO_FORMAT_RGB24 ||
                          cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32);
    // The rectangles come back in user space, hence the conversion through m below. A clip that is
    // not made of rectangles yields a failure status, and that list must be destroyed as well.
    cairo_rectangle_list_t* clips = image32 ? cairo_copy_clip_rectangle_list(cr) : nullptr;
    if (clips && clips->status == CAIRO_STATUS_SUCCESS) {
      double ox = 0, oy = 0;
      // Adding the offset to a device position gives the pixel in the surface. With ox -100 and sw
      // 300 the surface covers device columns 100 to 400, and column 120 is stored at 20.
      cairo_surface_get_device_offset(target, &ox, &oy);
      const int sw = cairo_image_surface_get_width(target), sh = cairo_image_surface_get_height(target);
      const int stride = cairo_image_surface_get_stride(target);
      // Whole pixels only: a clip edge inside a pixel needs the filter's own blending.
      bool whole = true;
      std::vector<std::array<int, 4>> parts;
      for (int i = 0; i < clips->num_rectangles && whole; ++i) {
        const cairo_rectangle_t& c = clips->rectangles[i];
        const double cx0 = m.xx * c.x + m.x0, cy0 = m.yy * c.y + m.y0;
        const double cx1 = m.xx * (c.x + c.width) + m.x0, cy1 = m.yy * (c.y + c.height) + m.y0;
        auto onGrid = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
        whole = onGrid(cx0) && onGrid(cy0) && onGrid(cx1) && onGrid(cy1);
        // Each part is the overlap of clip rectangle, scaled picture and surface, in device
        // pixels. An empty overlap adds no part; if none is left, nothing is written and the
        // picture still counts as drawn.
        const int px0 = std::max({int(std::round(cx0)), int(x0), int(-ox)});
        const int py0 = std::max({int(std::round(cy0)), int(y0), int(-oy)});
        const int px1 = std::min({int(std::round(cx1)), int(x0) + W, sw - int(ox)});
        const int py1 = std::min({int(std::round(cy1)), int(y0) + H, sh - int(oy)});
        if (px1 > px0 && py1 > py0) parts.push_back({px0, py0, px1, py1});
      }
      cairo_rectangle_list_destroy(clips);
      if (whole) {
        // Cairo requires a flush before its pixels are touched directly and a dirty mark
        // afterwards, or it may work from stale contents.
        cairo_surface_flush(target);
        uint8_t* data = cairo_image_surface_get_data(target);
        // What the renderer draws over the picture next (the kept image of what lies over a
        // background video) goes over each row as soon as it is written, when each piece of it
        // lies within one part written here: each pixel then makes one trip to memory, not three.
        Renderer::PictureAbove* above = Renderer::pictureAbove(*this);
        std::vector<std::vector<std::array<int, 4>>> pieces(parts.size());
        bool fuse = above && above->surface == target && above->image;
        // All or nothing, because drawn is one flag for the whole picture above: a single piece
        // that straddles two parts, or reaches outside them, turns the blending off for every
        // piece.
        for (size_t a = 0; fuse && a < above->area.size(); ++a) {
          const auto& q = above->area[a];
          size_t i = 0;
          while (i < parts.size() && !(q[0] >= parts[i][0] && q[1] >= parts[i][1] && q[2] <= parts[i][2] &&
                                       q[3] <= parts[i][3]))
            ++i;
          if (i == parts.size()) fuse = false;
          else pieces[i].push_back(q);
        }
        for (size_t i = 0; i < parts.size(); ++i) {
          const auto& p = parts[i];
          // Clamping the part to -ox and -oy keeps both sums from going negative, so the size_t
          // casts cannot wrap.
          uint8_t* out = data + size_t(p[1] + int(oy)) * size_t(stride) + size_t(p[0] + int(ox)) * 4;
          std::function<void(int, uint8_t*)> over;
          const PictureRuns* runs = fuse && !pieces[i].empty() && above->runs ? above->runs() : nullptr;
          if (runs) {
            // The picture's runs drawn over each row's blocks as they are mixed.
            std::vector<std::array<int, 4>> area;
            // The scaler counts from the scaled picture's corner, so device positions are shifted
            // by x0 and y0: with x0 5, column 20 becomes 15.
            for (const auto& q : pieces[i])
              area.push_back({q[0] - int(x0), q[1] - int(y0), q[2] - int(x0), q[3] - int(y0)});
            scaleBilinear(image->pixels(), W, H, p[0] - int(x0), p[1] - int(y0), p[2] - int(x0), p[3] - int(y0), out,
                          stride, *runs, above->x - int(x0), above->y - int(y0), area);
            cairo_surface_mark_dirty_rectangle(target, p[0] + int(ox), p[1] + int(oy), p[2] - p[0], p[3] - p[1]);
            continue;
          }
          if (fuse && !pieces[i].empty()) {
            auto& mine = pieces[i];
            // Sorting by top edge lets the row loop stop at the first piece that has not begun.
            std::stable_sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
            // Rows come in order: pieces that ended are passed for good, those not begun wait.
            over = [&mine, above, top = int(y0), left = p[0], start = size_t(0)](int y, uint8_t* row) mutable {
              const int Y = y + top;
              while (start < mine.size() && mine[start][3] <= Y) ++start;
              for (size_t k = start; k < mine.size() && mine[k][1] <= Y; ++k) {
                const auto& q = mine[k];
                // start only skips finished pieces at the front. With pieces over rows 0 to 100
                // and 10 to 20, row 50 leaves start at 0, and the second piece must be passed over
                // here.
                if (Y >= q[3]) continue;
                // row begins at the part's left edge while the pixels above begin at their own x,
                // hence the two different subtractions.
                uint32_t* dst = reinterpret_cast<uint32_t*>(row) + (q[0] - left);
                const uint32_t* src = above->image->pixels().row(Y - above->y) + (q[0] - above->x);
                sourceOverRow(src, dst, q[2] - q[0]);
              }
            };
          }
          scaleBilinear(image->pixels(), W, H, p[0] - int(x0), p[1] - int(y0), p[2] - int(x0), p[3] - int(y0), out,
                        stride, over);
          cairo_surface_mark_dirty_rectangle(target, p[0] + int(ox), p[1] + int(oy), p[2] - p[0], p[3] - p[1]);
        }
        if (fuse) above->drawn = true;
        // The direct path does not use the kept copy, so it is let go; a later draw that needs one
        // builds it again.
        scaled_.reset();
        return true;
      }
    } else if (clips) {
      cairo_rectangle_list_destroy(clips);
    }
  }
  // The copy is reused only for the same picture, version and size. The weak reference does not
  // keep an old picture alive, and once expired it cannot match a new picture at the same address.
  if (!(scaled_ && scaledFrom_.lock() == image && scaledVersion_ == image->version() && scaled_->pixelWidth() == W &&
        scaled_->pixelHeight() == H)) {
    // The buffer is overwritten only when nobody else holds it; another holder would see its
    // picture change.
    if (scaled_ && scaled_.use_count() == 1 && scaled_->pixelWidth() == W && scaled_->pixelHeight() == H) {
      scaleBilinear(image->pixels(), scaled_->editablePixels());
    } else {
      PixelBuffer px(W, H);
      scaleBilinear(image->pixels(), px);
      scaled_ = Image::fromPixels(std::move(px), 1);
    }
    scaled_->markOpaque();
    scaledFrom_ = image;
    scaledVersion_ = image->version();
  }
  // Mapped back to user space so that the context's matrix lands it on whole pixels again: x0 5 at
  // scale 1.5 becomes 3.333, which maps to 5.
  ctx.drawImage(*scaled_, Rect((x0 - m.x0) / m.xx, (y0 - m.y0) / m.yy, w / m.xx, h / m.yy));
  return true;
}

void VideoPlayerLayer::drawContent(GraphicsContext& ctx) {
  Ref<Image> image = player_ ? player_->currentImage() : nullptr;
  Rect r = videoRect();
  if (!image || r.isEmpty()) return;
  ctx.saveGState();
  ctx.clipToRect(bounds());
  // Bilinear: nearest-neighbour shows blocks when a small video fills a large view.
  ctx.setInterpolationQuality(InterpolationQuality::Medium);
  if (!drawScaled(image, ctx)) {
    scaled_.reset();
    ctx.drawImage(*image, r);
  }
  ctx.restoreGState();
}

}  // namespace kit
