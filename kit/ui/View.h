#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Identity.h"
#include "kit/foundation/KeyValueObservation.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Responder.h"

namespace kit {

class Window;
class GestureRecognizer;
class ViewController;

enum class ContentMode {
  ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
  TopLeft, TopRight, BottomLeft, BottomRight
};

// Which margins and sizes follow the superview when its bounds change.
enum AutoresizingMask : unsigned {
  AutoresizingNone = 0,
  FlexibleLeftMargin = 1 << 0,
  FlexibleWidth = 1 << 1,
  FlexibleRightMargin = 1 << 2,
  FlexibleTopMargin = 1 << 3,
  FlexibleHeight = 1 << 4,
  FlexibleBottomMargin = 1 << 5,
};

// View animation options (bit set).
enum AnimationOptions : unsigned {
  AnimationOptionNone = 0,
  AnimationOptionLayoutSubviews = 1 << 0,
  AnimationOptionAllowUserInteraction = 1 << 1,
  AnimationOptionBeginFromCurrentState = 1 << 2,
  AnimationOptionRepeat = 1 << 3,
  AnimationOptionAutoreverse = 1 << 4,
  AnimationOptionCurveEaseInOut = 0,
  AnimationOptionCurveEaseIn = 1 << 16,
  AnimationOptionCurveEaseOut = 2 << 16,
  AnimationOptionCurveLinear = 3 << 16,
};

// The values the renderer shows: the model values, or the interpolated ones while an
// animation runs.
struct ViewPresentation {
  Point center;
  Rect bounds;
  AffineTransform transform;
  double alpha = 1;
  std::optional<Color> backgroundColor;
};

// A rectangle of the screen: geometry, drawing, subviews, touches and gestures.
// Views are made with View::create or std::make_shared, and kept by Ref.
class View : public Responder {
 public:
  View();
  explicit View(const Rect& frame);
  ~View() override;
  static Ref<View> create(const Rect& frame = {}) { return std::make_shared<View>(frame); }
  Ref<View> self() { return std::static_pointer_cast<View>(shared_from_this()); }
  Ref<const View> self() const { return std::static_pointer_cast<const View>(shared_from_this()); }

  // Geometry. frame = bounding box of the transformed bounds around the centre, in the
  // superview's coordinates. Setting bounds keeps the centre. Setting the frame of a
  // transformed view moves the centre to the frame's centre and scales the bounds size by
  // the ratio of the new frame size to the old one.
  Rect frame() const;
  void setFrame(const Rect& f);
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& b);
  Point center() const { return center_; }
  void setCenter(Point c);
  AffineTransform transform() const { return transform_; }
  void setTransform(const AffineTransform& t);

  double alpha() const { return alpha_; }
  void setAlpha(double a);
  bool isHidden() const { return hidden_; }
  void setHidden(bool h);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  bool clipsToBounds() const;
  void setClipsToBounds(bool c);
  bool isUserInteractionEnabled() const { return userInteraction_; }
  void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
  bool isMultipleTouchEnabled() const { return multipleTouch_; }
  void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
  // A touch on this view or within it does not wait for the work that must be done before the
  // next input (Window::finishBeforeNextInput): what it does needs none of that work (leaving a
  // screen whose pictures are still loading).
  bool answersBeforePendingWork() const { return answersBeforePendingWork_; }
  void setAnswersBeforePendingWork(bool a) { answersBeforePendingWork_ = a; }
  std::optional<Color> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> c);
  // The tint colour: own if set, else the superview's, else the system blue.
  Color tintColor() const;
  void setTintColor(std::optional<Color> c);
  virtual void tintColorDidChange() {}
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode m);
  unsigned autoresizingMask() const { return autoresizing_; }
  void setAutoresizingMask(unsigned m) { autoresizing_ = m; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
  // Safe-area insets: the window's (the screen's) for views that touch its edges.
  EdgeInsets safeAreaInsets() const;

  // The layer with the corner, border, shadow and mask properties, and sublayers.
  Layer& layer() const;
  Ref<Layer> layerRef() const;

  // Hierarchy.
  Ref<View> superview() const { return superview_.lock(); }
  const std::vector<Ref<View>>& subviews() const { return subviews_; }
  Ref<Window> window() const;
  void addSubview(const Ref<View>& v);
  void insertSubviewAtIndex(const Ref<View>& v, size_t index);
  void insertSubviewAboveSubview(const Ref<View>& v, const Ref<View>& sibling);
  void insertSubviewBelowSubview(const Ref<View>& v, const Ref<View>& sibling);
  void bringSubviewToFront(const Ref<View>& v);
  void sendSubviewToBack(const Ref<View>& v);
  void exchangeSubviewAtIndexWithSubviewAtIndex(size_t a, size_t b);
  void removeFromSuperview();
  bool isDescendantOfView(const View* v) const;
  // First view with the tag in this subtree (this view included), depth first.
  Ref<View> viewWithTag(int tag);
  virtual void didAddSubview(const Ref<View>&) {}
  virtual void willRemoveSubview(const Ref<View>&) {}
  virtual void willMoveToSuperview(const Ref<View>&) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(const Ref<Window>&) {}
  virtual void didMoveToWindow() {}

  // Key-value observation of the bounds: `handler` runs after each change of the bounds, on
  // the thread that made it, until the returned token is invalidated or released.
  Ref<KeyValueObservation> observeBounds(std::function<void(View&)> handler);

  // Layout.
  virtual void layoutSubviews() {}
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays out this view (if needed) and then every subview that needs it, top down.
  void layoutIfNeeded();
  virtual Size sizeThatFits(Size s) const { return s.width == 0 && s.height == 0 ? bounds_.size : s; }
  void sizeToFit();
  virtual Size intrinsicContentSize() const { return {-1, -1}; }

  // Drawing. draw() is called with a context in bounds coordinates; its output is kept
  // until setNeedsDisplay. The base draws nothing.
  virtual void draw(GraphicsContext& ctx, const Rect& dirty);
  void setNeedsDisplay();
  void setNeedsDisplayInRect(const Rect& r);

  // Coordinate conversion, through transforms. A null view means window (root) coordinates.
  Point convertPointToView(Point p, const View* view) const;
  Point convertPointFromView(Point p, const View* view) const;
  Rect convertRectToView(const Rect& r, const View* view) const;
  Rect convertRectFromView(const Rect& r, const View* view) const;
  Point convertPointToView(Point p, const Ref<View>& v) const { return convertPointToView(p, v.get()); }
  Point convertPointFromView(Point p, const Ref<View>& v) const { return convertPointFromView(p, v.get()); }
  Rect convertRectToView(const Rect& r, const Ref<View>& v) const { return convertRectToView(r, v.get()); }
  Rect convertRectFromView(const Rect& r, const Ref<View>& v) const { return convertRectFromView(r, v.get()); }
  // Maps a point in this view's bounds to its superview's coordinates, and back.
  AffineTransform transformToSuperview() const;

  // Hit testing: hidden, non-interactive and nearly transparent (alpha <= 0.01) views are
  // skipped; subviews are tried front to back. Point in this view's coordinates.
  virtual Ref<View> hitTest(Point p, const Event* event);
  virtual bool pointInside(Point p, const Event* event) const;

  // Gesture recognisers attached to this view.
  void addGestureRecognizer(const Ref<GestureRecognizer>& g);
  void removeGestureRecognizer(const Ref<GestureRecognizer>& g);
  const std::vector<Ref<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // Asked before a recogniser attached to this view (or above it) begins.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  // The mouse wheel turned over the view (`delta` in points, as content would move): true when
  // the view took it; false lets the views around it have it.
  virtual bool scrollByWheel(Point) { return false; }

  // The responder chain: the owning view controller, else the superview.
  Ref<Responder> nextResponder() const override;
  // Set by the view controller that owns this view as its root.
  void setViewController(const Ref<ViewController>& vc) { controller_ = vc; }
  Ref<ViewController> viewController() const { return controller_.lock(); }

  // Animations: the model values change at once; the renderer shows interpolated values.
  // The completion runs on the main run loop after delay + duration with finished = true,
  // also when nothing changed.
  static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                      std::function<void(bool)> completion = nullptr);
  static void animate(double duration, const std::function<void()>& animations,
                      std::function<void(bool)> completion = nullptr) {
    animate(duration, 0, 0, animations, std::move(completion));
  }
  // Spring animations are shown with an ease-out curve.
  static void animateWithSpring(double duration, double delay, double damping, double velocity,
                                unsigned options, const std::function<void()>& animations,
                                std::function<void(bool)> completion = nullptr);
  static void performWithoutAnimation(const std::function<void()>& changes);
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool e);
  // Drops running animations of this view (presentation = model) without cancelling their
  // completions.
  void removeAllAnimations();
  bool hasRunningAnimations() const;
  // The values shown at the run loop's current time.
  ViewPresentation presentation() const;
  Rect presentationFrame() const;

  // Render bookkeeping. Any visible change bumps a global counter so a window knows when it
  // must redraw.
  static uint64_t renderGeneration();
  static void markRenderNeeded();
  // True while an animation is running anywhere (the window keeps drawing frames).
  static bool anyAnimationRunning();

  // Renderer internals.
  struct DrawCache {
    Ref<Image> image;
    double scale = 0;
    Size size;
    std::optional<Rect> dirty;
    bool valid = false;
    bool drawsContent = true;  // cleared by markNoContent() in the draw() running
    int otherScaleDraws = 0;   // draws in a row at another scale than the kept image's
    // Counts the requests to draw the view again (kept pictures of it compare it).
    uint64_t requests = 0;
    // The draw requests and size at which this view's draw() last painted nothing, on the
    // screen and for files apart: skipped while both are the same. Never a class's: another
    // view of it may paint.
    struct Blank {
      uint64_t requests = 0;
      Size size;
    };
    std::optional<Blank> blankOnScreen, blankInFiles;
    // What was asked to be drawn again since the window's frame last took it (its damage).
    std::optional<Rect> windowDamage;
    bool windowDamageWhole = false;
  };
  DrawCache& drawCache() const { return cache_; }
  // Never another view's, even one made where this one was.
  uint64_t identity() const { return identity_.value(); }
  // Whether the view's own drawing (its background aside) paints every point of its bounds
  // opaquely, so the renderer may skip what lies beneath it.
  virtual bool drawsOpaquelyOverBounds() const { return false; }
  // Whether draw() may run straight into the target's context: it paints with normal
  // blending only and never clears or reads what lies beneath.
  virtual bool canDrawIntoTarget() const { return false; }
  // False when draw() would paint nothing right now (an image view without a picture, a plain
  // view), so the renderer keeps no drawing for the view.
  virtual bool hasContentToDraw() const;

 protected:
  // Called by a draw() that paints nothing, for any part asked, in the view's present state
  // (the base draw(), a picker without lines): the renderer skips the view until its next draw
  // request or change of size.
  void markNoContent() const { cache_.drawsContent = false; }
  // From layoutSubviews: the view is laid out again at the next layout pass, which this does
  // not ask for (a frame drawn for any other reason runs it).
  void layOutAgainWithNextPass() { needsLayout_ = true; }
  void boundsSizeChanged(Size oldSize);

 private:
  friend class ViewAnimator;
  void notifyWillMoveToWindow(const Ref<Window>& newWindow);
  void notifyDidMoveToWindow();
  void detachFromSuperview(bool notify);
  void insertAt(const Ref<View>& v, size_t index);
  void propagateTint();

  Point center_;
  Rect bounds_;
  AffineTransform transform_;
  double alpha_ = 1;
  bool hidden_ = false;
  bool opaque_ = true;
  int tag_ = 0;
  bool userInteraction_ = true;
  bool multipleTouch_ = false;
  bool exclusiveTouch_ = false;
  bool answersBeforePendingWork_ = false;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  unsigned autoresizing_ = AutoresizingNone;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  Ref<Layer> layer_;
  Weak<View> superview_;
  std::vector<Ref<View>> subviews_;
  std::vector<Ref<GestureRecognizer>> recognizers_;
  Weak<ViewController> controller_;
  mutable DrawCache cache_;
  Identity identity_;
  struct BoundsObserver {
    uint64_t id;
    std::function<void(View&)> handler;
  };
  std::shared_ptr<std::vector<BoundsObserver>> boundsObservers_;

 public:
  // Running animations (renderer and animator internals).
  struct PropertyAnimation;
  std::vector<PropertyAnimation>& animations() const;

 private:
  mutable std::shared_ptr<std::vector<PropertyAnimation>> animations_;
};

}  // namespace kit
