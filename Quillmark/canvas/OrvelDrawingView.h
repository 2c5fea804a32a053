#pragma once
#include <string>
#include <vector>

#include "kit/ui/View.h"
#include "Quillmark/canvas/OrvelDrawingLabelViewDelegate.h"
#include "Quillmark/canvas/OrvelDrawingTool.h"
#include "Quillmark/canvas/OrvelDrawingToolKind.h"
#include "Quillmark/canvas/OrvelDrawingToolState.h"
#include "Quillmark/canvas/OrvelDrawingViewDelegate.h"

namespace quillmark {

class OrvelDrawingLabelView;
class OrvelDrawingDraggableTextTool;

// A transparent touch canvas: one stroke or shape per touch sequence with the current tool,
// finished tools flattened into a cached image, undo and redo, and text labels.
// Redraws draw the cached image and the live tool only, and a pen stroke only redraws the
// area around its newest segment.
class OrvelDrawingView : public kit::View, public OrvelDrawingLabelViewDelegate {
 public:
  static kit::Ref<OrvelDrawingView> initWithFrame(const kit::Rect& frame);
  explicit OrvelDrawingView(const kit::Rect& frame);  // use initWithFrame
  kit::Ref<OrvelDrawingView> selfDrawingView() { return std::static_pointer_cast<OrvelDrawingView>(self()); }

  // Lists.
  const std::vector<kit::Ref<OrvelDrawingTool>>& pathArray() const { return pathArray_; }
  const std::vector<kit::Ref<OrvelDrawingToolState>>& redoStates() const { return redoStates_; }
  const std::vector<kit::Ref<OrvelDrawingToolState>>& undoStates() const { return undoStates_; }
  const kit::Ref<OrvelDrawingTool>& currentTool() const { return currentTool_; }
  const kit::Ref<kit::Image>& cacheImage() const {
    commitFinishedTool();
    return cacheImage_;
  }
  const kit::Ref<OrvelDrawingLabelView>& draggableTextView() const { return draggableTextView_; }

  // Settings; each takes effect at the next touch.
  int32_t drawTool() const { return drawTool_; }
  void setDrawTool(int32_t t) { drawTool_ = t; }
  const kit::Ref<OrvelDrawingTool>& customDrawTool() const { return customDrawTool_; }
  void setCustomDrawTool(kit::Ref<OrvelDrawingTool> tool);
  kit::Ref<OrvelDrawingViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const kit::Ref<OrvelDrawingViewDelegate>& d) { delegate_ = d; }
  kit::Color lineColor() const { return lineColor_; }
  void setLineColor(const kit::Color& c) { lineColor_ = c; }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w) { lineWidth_ = w; }
  double lineAlpha() const { return lineAlpha_; }
  void setLineAlpha(double a) { lineAlpha_ = a; }
  double edgeSnapThreshold() const { return edgeSnapThreshold_; }
  void setEdgeSnapThreshold(double t) { edgeSnapThreshold_ = t; }
  // 0: images drawn scaled into the bounds; 1: at the top-left corner at their own size.
  unsigned drawMode() const { return drawMode_; }
  void setDrawMode(unsigned m) { drawMode_ = m; }
  const std::string& draggableTextFontName() const { return draggableTextFontName_; }
  void setDraggableTextFontName(const std::string& n) { draggableTextFontName_ = n; }
  kit::Ref<kit::Image> draggableTextCloseImage() const { return draggableTextCloseImage_; }
  void setDraggableTextCloseImage(kit::Ref<kit::Image> i) { draggableTextCloseImage_ = std::move(i); }
  kit::Ref<kit::Image> draggableTextRotateImage() const { return draggableTextRotateImage_; }
  void setDraggableTextRotateImage(kit::Ref<kit::Image> i) { draggableTextRotateImage_ = std::move(i); }
  const kit::Ref<kit::Image>& backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(kit::Ref<kit::Image> i) { backgroundImage_ = std::move(i); }
  const kit::Ref<kit::Image>& prev_image() const { return backgroundImage_; }
  void setPrev_image(kit::Ref<kit::Image> i) { backgroundImage_ = std::move(i); }
  unsigned undoSteps() const { return 0; }
  kit::Point currentPoint() const { return currentPoint_; }
  void setCurrentPoint(kit::Point p) { currentPoint_ = p; }
  kit::Point previousPoint1() const { return previousPoint1_; }
  kit::Point previousPoint2() const { return previousPoint2_; }

  // The tool for the current code, configured for this view; empty when the code selects none.
  kit::Ref<OrvelDrawingTool> toolWithCurrentSettings();

  // Touches.
  void touchesBegan(const kit::TouchSet& touches, const kit::Event* event) override;
  void touchesMoved(const kit::TouchSet& touches, const kit::Event* event) override;
  void touchesEnded(const kit::TouchSet& touches, const kit::Event* event) override;
  void touchesCancelled(const kit::TouchSet& touches, const kit::Event* event) override;

  void finishDrawing();
  void snapCurrentPointToEdges();
  void updateCacheImage(bool redraw);
  void commitAndDiscardToolStack();
  void loadImage(const kit::Ref<kit::Image>& image);
  void loadImageData(const std::vector<uint8_t>& data);
  void resetTool() { currentTool_.reset(); }
  void clear();

  // The view with its labels, as shown.
  kit::Ref<kit::Image> image();
  // The tools alone over transparency; empty when there are none.
  kit::Ref<kit::Image> drawings();
  kit::Ref<kit::Image> applyDrawToImage(const kit::Ref<kit::Image>& image);
  static kit::Ref<kit::Image> scaleImageProportionallyToWidth(const kit::Image& image, double width);
  static kit::Ref<kit::Image> scaleImageProportionallyToHeight(const kit::Image& image, double height);
  static kit::Ref<kit::Image> blendImageTopImage(const kit::Image& bottom, const kit::Image& top);

  void prepareForSnapshot() { hideTextToolHandles(); }
  void hideTextToolHandles();

  bool canUndo() const { return !undoStates_.empty(); }
  bool canRedo() const { return !redoStates_.empty(); }
  void undoLatestStep();
  void redoLatestStep();
  bool lastStateForToolInStateArray(const kit::Ref<OrvelDrawingTool>& tool,
                                    const std::vector<kit::Ref<OrvelDrawingToolState>>& list) const;
  kit::Ref<OrvelDrawingDraggableTextTool> draggableTextToolForLabel(const OrvelDrawingLabelView& label) const;

  // Label delegate.
  unsigned implementedLabelViewMessages() const override;
  void labelViewDidClose(OrvelDrawingLabelView& label) override;
  void labelViewDidBeginEditing(OrvelDrawingLabelView& label) override;
  void labelViewWillShowEditingHandles(OrvelDrawingLabelView& label) override;
  void labelViewDidShowEditingHandles(OrvelDrawingLabelView& label) override;
  void labelViewDidHideEditingHandles(OrvelDrawingLabelView& label) override;
  void labelViewNeedsConfiguration(OrvelDrawingLabelView& label) override;

  void draw(kit::GraphicsContext& ctx, const kit::Rect& dirty) override;

 private:
  void setup();
  void moveStep(const kit::Touch& touch);
  void drawPlaced(kit::GraphicsContext& ctx, const kit::Image& image) const;
  void removeFromPathArray(const OrvelDrawingTool* tool);
  bool inPathArray(const OrvelDrawingTool* tool) const;
  size_t count(const OrvelDrawingTool* tool, const std::vector<kit::Ref<OrvelDrawingToolState>>& list) const;
  template <class F> void tell(OrvelDrawingViewDelegate::Messages m, F&& f);

  std::vector<kit::Ref<OrvelDrawingTool>> pathArray_;
  std::vector<kit::Ref<OrvelDrawingToolState>> redoStates_;
  std::vector<kit::Ref<OrvelDrawingToolState>> undoStates_;
  kit::Ref<OrvelDrawingTool> currentTool_;
  mutable kit::Ref<kit::Image> cacheImage_;
  // The last finished tool, drawn over the cache until the cache is next needed (the editor
  // clears the view right after a stroke: a picture of the whole canvas at the screen's
  // density for it would be drawn for nothing).
  mutable kit::Ref<OrvelDrawingTool> finishedTool_;
  void commitFinishedTool() const;
  // Where what the view shows lies (points), while known: a clear asks only that part to be
  // drawn again.
  kit::Rect shownArea_;
  bool shownAreaKnown_ = true;
  void showsAlso(const kit::Rect& r);
  void showsUnknown();
  void redisplayShown();
  kit::Ref<OrvelDrawingLabelView> draggableTextView_;
  int32_t drawTool_ = OrvelDrawingToolTypePen;
  kit::Ref<OrvelDrawingTool> customDrawTool_;
  kit::Weak<OrvelDrawingViewDelegate> delegate_;
  kit::Color lineColor_ = kit::Color::black();
  double lineWidth_ = 10;
  double lineAlpha_ = 1;
  double edgeSnapThreshold_ = 0;
  unsigned drawMode_ = 1;
  std::string draggableTextFontName_;
  kit::Ref<kit::Image> draggableTextCloseImage_;
  kit::Ref<kit::Image> draggableTextRotateImage_;
  kit::Ref<kit::Image> backgroundImage_;
  kit::Point currentPoint_, previousPoint1_, previousPoint2_;
  bool sequenceActive_ = false;
};

}  // namespace quillmark
