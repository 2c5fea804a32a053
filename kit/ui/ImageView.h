#pragma once
#include <vector>

#include "kit/graphics/Image.h"
#include "kit/ui/ImageRendering.h"
#include "kit/ui/View.h"

namespace kit {

// Shows an image laid out by the content mode; template images take the tint colour.
// Touches are off by default, as on the platform.
class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(const Rect& frame);
  explicit ImageView(Ref<Image> image);
  static Ref<ImageView> create(const Rect& frame = {}) { return std::make_shared<ImageView>(frame); }
  static Ref<ImageView> withImage(Ref<Image> image) { return std::make_shared<ImageView>(std::move(image)); }

  Ref<Image> image() const { return image_; }
  virtual void setImage(Ref<Image> image);
  Ref<Image> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(Ref<Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);

  // Where the image lands in the bounds for the content mode.
  static Rect imageRectForContentMode(ContentMode mode, Size imageSize, const Rect& bounds);
  Rect imageRect() const;

  Size intrinsicContentSize() const override;
  Size sizeThatFits(Size) const override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  // Draws the whole output pixels `pixels` (rectangles in the context's device space, apart)
  // as draw() draws them over cleared pixels, and little else (the first and last pixels of the
  // whole drawing are cleared and drawn too): for a picture that only shows at a few pixels.
  void drawPixels(GraphicsContext& ctx, const Rect& dirty, const std::vector<Rect>& pixels);
  void tintColorDidChange() override { setNeedsDisplay(); }
  bool drawsOpaquelyOverBounds() const override;
  bool hasContentToDraw() const override { return shownImage() != nullptr; }
  bool canDrawIntoTarget() const override { return true; }

 private:
  struct Plan;
  Plan plan(const GraphicsContext& ctx) const;
  Ref<Image> shownImage() const;
  Ref<Image> image_;
  Ref<Image> highlightedImage_;
  bool highlighted_ = false;
};

}  // namespace kit
