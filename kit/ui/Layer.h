#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Identity.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace kit {

class View;

// The drawing properties of a view, and free-standing sublayers (shape layers, image
// layers) placed in a view's coordinate space. A view's own layer takes its geometry from
// the view; a sublayer has its own frame, opacity and transform.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer() = default;
  virtual ~Layer();
  static Ref<Layer> create() { return std::make_shared<Layer>(); }

  // Geometry (used for sublayers and masks; a view's own layer reflects the view).
  Rect frame() const;
  void setFrame(const Rect& r);
  Rect bounds() const;
  void setBounds(const Rect& r);
  Point position() const;
  void setPosition(Point p);
  Point anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(Point p);
  AffineTransform affineTransform() const { return transform_; }
  void setAffineTransform(const AffineTransform& t);
  double opacity() const;
  void setOpacity(double o);
  bool isHidden() const;
  void setHidden(bool h);
  std::optional<Color> backgroundColor() const;
  void setBackgroundColor(std::optional<Color> c);
  // An image drawn to fill the bounds.
  Ref<Image> contents() const { return contents_; }
  void setContents(Ref<Image> image);

  // Border, drawn inside the bounds, above the content and the sublayers.
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w);
  Color borderColor() const { return borderColor_; }
  void setBorderColor(const Color& c);

  // Shadow, drawn below the content; visible when opacity > 0.
  Color shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& c);
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double o);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s);
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double r);
  const std::optional<Path>& shadowPath() const { return shadowPath_; }
  void setShadowPath(std::optional<Path> p);

  // Clipping of sublayers (and, for a view's layer, of subviews).
  bool masksToBounds() const;
  void setMasksToBounds(bool m);
  // The mask's alpha, drawn in this layer's coordinates, clips this layer.
  Ref<Layer> mask() const { return mask_; }
  void setMask(Ref<Layer> m);

  // Sublayers, drawn after the layer's own content, in order of zPosition and, among equal
  // ones, of the list.
  const std::vector<Ref<Layer>>& sublayers() const { return sublayers_; }
  double zPosition() const { return zPosition_; }
  void setZPosition(double z);
  void addSublayer(const Ref<Layer>& l);
  void insertSublayer(const Ref<Layer>& l, size_t index);
  void removeFromSuperlayer();
  Ref<Layer> superlayer() const { return superlayer_.lock(); }

  // The view this layer belongs to (null for free-standing layers).
  Ref<View> delegateView() const { return view_.lock(); }

  // Draws the layer's own content (after background, before sublayers) in its bounds
  // coordinates. Shape layers draw their path here.
  virtual void drawContent(GraphicsContext& ctx);
  // Where drawContent may paint, in the bounds coordinates: the bounds, or more (a shape's
  // path may reach outside them).
  virtual Rect contentArea() const { return bounds(); }
  // Whether drawContent paints every point of the bounds opaquely as things stand (a video's
  // picture filling its layer), so that what lies beneath need not be drawn.
  virtual bool coversBoundsOpaquely() const { return false; }
  // Draws this layer and its sublayers into ctx, in the layer's own bounds coordinates.
  void renderInContext(GraphicsContext& ctx);

  void setNeedsDisplay();
  // Counts the changes of this layer's own drawing properties (kept pictures of it compare it).
  uint64_t version() const { return version_; }
  // Never another layer's, even one made where this one was.
  uint64_t identity() const { return identity_.value(); }

  // Internal: the view owning this layer.
  void attachToView(const Ref<View>& v) { view_ = v; }

 protected:
  void changed();

 private:
  Weak<View> view_;
  Weak<Layer> superlayer_;
  uint64_t version_ = 0;
  Identity identity_;
  Point position_;
  Rect bounds_;
  Point anchorPoint_{0.5, 0.5};
  AffineTransform transform_;
  double opacity_ = 1;
  bool hidden_ = false;
  std::optional<Color> backgroundColor_;
  Ref<Image> contents_;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  Color borderColor_ = Color::black();
  Color shadowColor_ = Color::black();
  double shadowOpacity_ = 0;
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  std::optional<Path> shadowPath_;
  bool masksToBounds_ = false;
  double zPosition_ = 0;
  Ref<Layer> mask_;
  std::vector<Ref<Layer>> sublayers_;
};

}  // namespace kit
