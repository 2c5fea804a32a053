/*
 * Turns touch sequences into tool objects, keeps them in pathArray_ in drawing order and flattens
 * them into cacheImage_. touchesBegan creates the tool, moveStep feeds it points, and
 * finishDrawing parks it in finishedTool_ until the cache is needed or another tool ends. Undo,
 * redo, clear and image loading change the lists first and then call updateCacheImage(true), which
 * rebuilds the cache from backgroundImage_ and pathArray_. Text tools differ: they join the list
 * when the touch ends and get their undo entries through the label callbacks.
 */
#include "Quillmark/canvas/OrvelDrawingView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "kit/foundation/Bundle.h"
#include "kit/ui/Renderer.h"
#include "Quillmark/canvas/OrvelDrawingArrowTool.h"
#include "Quillmark/canvas/OrvelDrawingDraggableTextTool.h"
#include "Quillmark/canvas/OrvelDrawingEllipseTool.h"
#include "Quillmark/canvas/OrvelDrawingEraserTool.h"
#include "Quillmark/canvas/OrvelDrawingHexagonTool.h"
#include "Quillmark/canvas/OrvelDrawingLabelView.h"
#include "Quillmark/canvas/OrvelDrawingLineTool.h"
#include "Quillmark/canvas/OrvelDrawingPenTool.h"
#include "Quillmark/canvas/OrvelDrawingPentagonTool.h"
#include "Quillmark/canvas/OrvelDrawingRectangleTool.h"
#include "Quillmark/canvas/OrvelDrawingTriangleTool.h"

namespace quillmark {

namespace {

// T must offer setFill; this lets the filled and stroked codes of one shape share a class.
template <class T>
kit::Ref<OrvelDrawingTool> shape(bool fill) {
  auto t = std::make_shared<T>();
  t->setFill(fill);
  return t;
}

kit::Ref<kit::Image> bundleImage(const std::string& bundleDir, const std::string& name) {
  auto r = kit::Image::contentsOfFile(bundleDir + "/" + name + ".png");
  return r ? r.value() : nullptr;
}

// An empty string counts as blank too. The unsigned char parameter matters, because std::isspace
// is undefined for negative char values.
bool isBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

// Runs f only while the weakly held delegate is alive and says it responds to m; the local d keeps
// it alive during the call.
template <class F>
void OrvelDrawingView::tell(OrvelDrawingViewDelegate::Messages m, F&& f) {
  if (auto d = delegate(); d && d->respondsTo(m)) f(*d);
}

kit::Ref<OrvelDrawingView> OrvelDrawingView::initWithFrame(const kit::Rect& frame) {
  auto v = std::make_shared<OrvelDrawingView>(frame);
  v->setup();
  return v;
}

OrvelDrawingView::OrvelDrawingView(const kit::Rect& frame) : kit::View(frame) {}

void OrvelDrawingView::setup() {
  pathArray_.clear();
  redoStates_.clear();
  undoStates_.clear();
  lineColor_ = kit::Color::black();
  lineWidth_ = 10;
  lineAlpha_ = 1;
  drawTool_ = OrvelDrawingToolTypePen;
  drawMode_ = 1;
  setOpaque(false);
  setBackgroundColor(kit::Color::clear());
  if (auto dir = kit::Bundle::main().pathForResource("OrvelDraggableText", "bundle")) {
    draggableTextRotateImage_ = bundleImage(*dir, "sticker_resize");
    draggableTextCloseImage_ = bundleImage(*dir, "sticker_close");
  }
}

void OrvelDrawingView::setCustomDrawTool(kit::Ref<OrvelDrawingTool> tool) {
  customDrawTool_ = std::move(tool);
  // A null tool leaves the code as it was; if that is already the custom code, later touches find
  // no tool and draw nothing.
  if (customDrawTool_) drawTool_ = OrvelDrawingToolTypeCustom;
}

// Makes a new object per call except for the custom code, which hands back the caller's own
// instance. Colour, width and alpha are set afterwards in touchesBegan.
kit::Ref<OrvelDrawingTool> OrvelDrawingView::toolWithCurrentSettings() {
  switch (drawTool_) {
    case OrvelDrawingToolTypePen: return std::make_shared<OrvelDrawingPenTool>();
    case OrvelDrawingToolTypeLine: return std::make_shared<OrvelDrawingLineTool>();
    case OrvelDrawingToolTypeArrow: return std::make_shared<OrvelDrawingArrowTool>();
    case OrvelDrawingToolTypeRectangleStroke: return shape<OrvelDrawingRectangleTool>(false);
    case OrvelDrawingToolTypeRectangleFill: return shape<OrvelDrawingRectangleTool>(true);
    case OrvelDrawingToolTypeEllipseStroke: return shape<OrvelDrawingEllipseTool>(false);
    case OrvelDrawingToolTypeEllipseFill: return shape<OrvelDrawingEllipseTool>(true);
    case OrvelDrawingToolTypeEraser: return std::make_shared<OrvelDrawingEraserTool>();
    case OrvelDrawingToolTypeDraggableText: {
      auto t = std::make_shared<OrvelDrawingDraggableTextTool>();
      t->setDrawingView(selfDrawingView());
      return t;
    }
    case OrvelDrawingToolTypeCustom: return customDrawTool_;
    case OrvelDrawingToolTypeTriangleFill: return shape<OrvelDrawingTriangleTool>(true);
    case OrvelDrawingToolTypeTriangleStroke: return shape<OrvelDrawingTriangleTool>(false);
    case OrvelDrawingToolTypePentagonFill: return shape<OrvelDrawingPentagonTool>(true);
    case OrvelDrawingToolTypePentagonStroke: return shape<OrvelDrawingPentagonTool>(false);
    case OrvelDrawingToolTypeHexagonFill: return shape<OrvelDrawingHexagonTool>(true);
    case OrvelDrawingToolTypeHexagonStroke: return shape<OrvelDrawingHexagonTool>(false);
    default: return nullptr;
  }
}

// Drawing.

void OrvelDrawingView::drawPlaced(kit::GraphicsContext& ctx, const kit::Image& image) const {
  if (drawMode_ == 0) {
    ctx.drawImage(image, {{0, 0}, bounds().size});
  } else {
    ctx.drawImageAt(image, {0, 0});
  }
}

void OrvelDrawingView::draw(kit::GraphicsContext& ctx, const kit::Rect& dirty) {
  ctx.saveGState();
  ctx.clipToRect(dirty);
  // Painted bottom to top: the cache, the finished tool not yet in it, then the live tool.
  if (cacheImage_) drawPlaced(ctx, *cacheImage_);
  if (finishedTool_) finishedTool_->draw(ctx);
  if (currentTool_) currentTool_->draw(ctx);
  ctx.restoreGState();
  // Whatever was drawn here is what a clear must draw again: a background or a commit shows
  // more than the strokes did once a whole redraw has come.
  if (cacheImage_ || finishedTool_ || currentTool_) showsAlso(dirty);
}

void OrvelDrawingView::commitFinishedTool() const {
  if (!finishedTool_) return;
  // Taken out of the member before drawing, so a nested call made from the tool's draw finds
  // nothing left to commit.
  const auto tool = std::move(finishedTool_);
  finishedTool_.reset();
  auto ctx = kit::GraphicsContext::createImage(bounds().size, false, 0);
  if (!ctx) {  // no pixels for this size: nothing cached
    cacheImage_.reset();
    return;
  }
  // The old cache is painted into a new picture rather than altered, as backgroundImage_ may share
  // the same image.
  if (cacheImage_) drawPlaced(*ctx, *cacheImage_);
  tool->draw(*ctx);
  cacheImage_ = ctx->makeImage();
}

// Without redraw the cache trails by one tool: after strokes A and B, ending B paints A into the
// cache and parks B. With redraw it is rebuilt from the background and the list, which is how an
// undone tool disappears.
void OrvelDrawingView::updateCacheImage(bool redraw) {
  if (!redraw) {
    // The current tool goes into the cache when the cache is next needed; a text tool's draw
    // places its label, so it is drawn at once.
    commitFinishedTool();
    finishedTool_ = currentTool_;
    if (dynamic_cast<OrvelDrawingDraggableTextTool*>(currentTool_.get())) commitFinishedTool();
    return;
  }
  // Every tool is in the list: the cache is drawn from it.
  finishedTool_.reset();
  // Nothing to draw (a clear): no picture of the whole canvas to keep.
  if (!backgroundImage_ && pathArray_.empty()) {
    cacheImage_.reset();
    return;
  }
  auto ctx = kit::GraphicsContext::createImage(bounds().size, false, 0);
  if (!ctx) {  // no pixels for this size: nothing cached
    cacheImage_.reset();
    return;
  }
  cacheImage_.reset();
  if (backgroundImage_) drawPlaced(*ctx, *backgroundImage_);
  // Copy: a text tool's draw may change the view's subviews but never this list.
  const auto tools = pathArray_;
  // Oldest first, so later tools cover earlier ones just as they did when drawn.
  for (const auto& t : tools) t->draw(*ctx);
  cacheImage_ = ctx->makeImage();
}

// Grows the area to the box around itself and r: {10, 10, 20, 20} with {25, 5, 10, 10} gives {10,
// 5, 25, 25}. An empty area is replaced, since a union could stretch it to the origin.
void OrvelDrawingView::showsAlso(const kit::Rect& r) {
  if (!shownAreaKnown_) return;
  shownArea_ = shownArea_.isEmpty() || shownArea_.isNull() ? r : shownArea_.unionWith(r);
}

// For changes whose extent is not tracked: dragged shapes, undo, redo and loaded images. Only
// clear() makes the area known again.
void OrvelDrawingView::showsUnknown() { shownAreaKnown_ = false; }

// What the view showed is drawn again: only where it lay, while that is known.
void OrvelDrawingView::redisplayShown() {
  if (!shownAreaKnown_) setNeedsDisplay();
  else if (!shownArea_.isEmpty() && !shownArea_.isNull()) setNeedsDisplayInRect(shownArea_);
}

// Touches.

void OrvelDrawingView::touchesBegan(const kit::TouchSet& touches, const kit::Event*) {
  if (touches.empty()) return;
  // The open label is closed before the new tool is recorded, so an undo entry added by
  // labelViewDidHideEditingHandles during this call comes before the stroke's own.
  if (draggableTextView_ && draggableTextView_->isShowingEditingHandles() && drawTool_ != OrvelDrawingToolTypeDraggableText) {
    draggableTextView_->hideEditingHandles();
  }
  const auto& touch = *touches.front();
  // Seeds the sample history: the first moveStep shifts this value into previousPoint2_, which
  // would otherwise receive a point from the preceding sequence.
  previousPoint1_ = touch.previousLocationInView(this);
  currentPoint_ = touch.locationInView(this);

  currentTool_ = toolWithCurrentSettings();
  // Moves and ends are ignored while this is false, so a clear in the middle of a sequence also
  // stops its stroke.
  sequenceActive_ = currentTool_ != nullptr;
  if (!currentTool_) return;  // no tool selected: nothing drawn, recorded or reported
  // The settings are copied into the tool here, so changing them later leaves strokes already
  // drawn as they are.
  currentTool_->setLineWidth(lineWidth_);
  currentTool_->setLineColor(lineColor_);
  currentTool_->setLineAlpha(lineAlpha_);

  // Comes before setInitialPoint, so that the rectangle's first corner lands on the edge as well.
  if (edgeSnapThreshold_ > 0 && dynamic_cast<OrvelDrawingRectangleTool*>(currentTool_.get())) snapCurrentPointToEdges();

  // A text tool is not recorded yet, because its touch may turn out only to close an open label;
  // touchesEnded decides.
  if (!dynamic_cast<OrvelDrawingDraggableTextTool*>(currentTool_.get())) {
    pathArray_.push_back(currentTool_);
    undoStates_.push_back(currentTool_->captureToolState());
    currentTool_->setInitialPoint(currentPoint_);
  }
  // A copy, so the tool outlives the callback even if the delegate clears the view or resets the
  // tool.
  auto tool = currentTool_;
  tell(OrvelDrawingViewDelegate::WillBeginDraw, [&](auto& d) { d.drawingViewWillBeginDrawUsingTool(*this, tool); });
}

void OrvelDrawingView::moveStep(const kit::Touch& touch) {
  // Must run before previousPoint1_ is overwritten. For samples A, B, C the step to C then holds
  // A, B and C, the three points a pen segment needs.
  previousPoint2_ = previousPoint1_;
  previousPoint1_ = touch.previousLocationInView(this);
  currentPoint_ = touch.locationInView(this);
  if (edgeSnapThreshold_ > 0 && dynamic_cast<OrvelDrawingRectangleTool*>(currentTool_.get())) snapCurrentPointToEdges();

  if (auto pen = dynamic_cast<OrvelDrawingPenTool*>(currentTool_.get())) {
    kit::Rect box = pen->addPathPreviousPreviousPointWithPreviousPointWithCurrentPoint(previousPoint2_, previousPoint1_,
                                                                                       currentPoint_);
    // The box grows by twice the line width on each side, leaving room for the stroke's thickness
    // and round caps: {100, 50, 5, 3} at width 10 becomes {80, 30, 45, 43}.
    const double w = lineWidth_;
    box = box.standardized();
    // Whole points, so the redraw clips on pixel edges.
    const kit::Rect part =
        kit::Rect{box.x() - 2 * w, box.y() - 2 * w, box.width() + 4 * w, box.height() + 4 * w}.integral();
    showsAlso(part);
    setNeedsDisplayInRect(part);
  } else if (!dynamic_cast<OrvelDrawingDraggableTextTool*>(currentTool_.get())) {
    // A move can reshape the whole figure and its former outline must vanish too, so the full view
    // is redrawn instead of a part.
    currentTool_->moveFromPointToPoint(previousPoint1_, currentPoint_);
    showsUnknown();
    setNeedsDisplay();
  }
}

void OrvelDrawingView::touchesMoved(const kit::TouchSet& touches, const kit::Event*) {
  if (touches.empty() || !currentTool_ || !sequenceActive_) return;
  moveStep(*touches.front());
}

void OrvelDrawingView::touchesEnded(const kit::TouchSet& touches, const kit::Event*) {
  if (touches.empty() || !currentTool_ || !sequenceActive_) return;
  const auto& touch = *touches.front();
  // The lifting position is fed in as a last move, so the stroke or shape reaches the point where
  // the finger left.
  moveStep(touch);
  if (auto text = std::dynamic_pointer_cast<OrvelDrawingDraggableTextTool>(currentTool_)) {
    // With handles showing, the touch only closes them and returns before a new text tool enters
    // the list.
    if (draggableTextView_ && draggableTextView_->isShowingEditingHandles()) {
      draggableTextView_->hideEditingHandles();
      return;
    }
    // touchesBegan skipped this call for text tools, so the label gets its point from where the
    // finger lifted.
    text->setInitialPoint(touch.locationInView(this));
    draggableTextView_ = text->labelView();
    pathArray_.push_back(text);
  }
  finishDrawing();
}

// A cancelled sequence is finished and kept like a normal one, not rolled back.
void OrvelDrawingView::touchesCancelled(const kit::TouchSet& touches, const kit::Event* event) { touchesEnded(touches, event); }

void OrvelDrawingView::finishDrawing() {
  // Needs currentTool_ still set, as that is the tool it parks.
  updateCacheImage(false);
  // A new drawing starts a new branch of history, so steps undone earlier can no longer be redone.
  redoStates_.clear();
  auto tool = currentTool_;
  tell(OrvelDrawingViewDelegate::DidEndDraw, [&](auto& d) { d.drawingViewDidEndDrawUsingTool(*this, tool); });
  // Reset only after the delegate has been told, but before the next redraw: the tool is also in
  // finishedTool_, and painting it twice would darken a translucent stroke.
  currentTool_.reset();
  sequenceActive_ = false;
  // If the delegate cleared the view, the shown area is now empty and this asks for nothing;
  // clear() has already requested its own redraw.
  redisplayShown();
}

// Pulls a coordinate within the threshold of an edge, or beyond it, onto that edge. With width 320
// and threshold 10, x = 6 becomes 0, 313 becomes 320, and exactly 10 or 310 stays. The near edge
// is tested first, so it wins where both zones overlap in a small view.
void OrvelDrawingView::snapCurrentPointToEdges() {
  const double t = edgeSnapThreshold_;
  const kit::Rect f = frame();
  const double w = std::trunc(f.width());
  const double h = std::trunc(f.height());
  if (currentPoint_.x < t) {
    currentPoint_.x = 0;
  } else if (currentPoint_.x > w - t) {
    currentPoint_.x = w;
  }
  if (currentPoint_.y < t) {
    currentPoint_.y = 0;
  } else if (currentPoint_.y > h - t) {
    currentPoint_.y = h;
  }
}

// Whole-canvas operations.

void OrvelDrawingView::commitAndDiscardToolStack() {
  // Has to precede clearing the list, which is what the rebuild draws from. The result then serves
  // as the base of later rebuilds.
  updateCacheImage(true);
  backgroundImage_ = cacheImage_;
  pathArray_.clear();
}

void OrvelDrawingView::loadImage(const kit::Ref<kit::Image>& image) {
  cacheImage_ = image;
  backgroundImage_ = image;  // images are immutable: sharing is a copy
  redoStates_.clear();
  undoStates_.clear();
  pathArray_.clear();
  // With the list empty, this repaints just the image at the view's size, placed according to
  // drawMode_; a null image leaves the cache empty.
  updateCacheImage(true);
  showsUnknown();
  setNeedsDisplay();
}

void OrvelDrawingView::loadImageData(const std::vector<uint8_t>& data) {
  double scale = kit::GraphicsContext::mainScreenScale();
  if (scale <= 0) scale = 1;
  auto r = kit::Image::decode(data, scale);
  // Data that cannot be decoded becomes a null image, which still discards the previous drawing
  // and its history.
  loadImage(r ? r.value() : nullptr);
}

void OrvelDrawingView::clear() {
  currentTool_.reset();
  sequenceActive_ = false;
  // Runs while the list is still filled, as it is the only way here to reach the text tools.
  for (const auto& t : pathArray_) {
    if (auto text = std::dynamic_pointer_cast<OrvelDrawingDraggableTextTool>(t)) text->undraw();
  }
  redoStates_.clear();
  undoStates_.clear();
  pathArray_.clear();
  backgroundImage_.reset();
  updateCacheImage(true);
  // Uses the area shown so far, so it must come before that area is reset.
  redisplayShown();
  // Nothing is shown now.
  shownArea_ = kit::Rect();
  shownAreaKnown_ = true;
}

kit::Ref<kit::Image> OrvelDrawingView::image() {
  return kit::renderViewToImage(*this, 0, false);
}

kit::Ref<kit::Image> OrvelDrawingView::drawings() {
  if (pathArray_.empty()) return nullptr;
  auto ctx = kit::GraphicsContext::createImage(bounds().size, false, 0);
  if (!ctx) return nullptr;
  const auto tools = pathArray_;
  for (const auto& t : tools) t->draw(*ctx);
  return ctx->makeImage();
}

// Height follows the ratio: 200 by 100 at width 50 becomes 50 by 25. A zero width gives null
// instead of a division by zero.
kit::Ref<kit::Image> OrvelDrawingView::scaleImageProportionallyToWidth(const kit::Image& image, double width) {
  const kit::Size s = image.size();
  if (s.width <= 0) return nullptr;
  auto ctx = kit::GraphicsContext::createImage({width, s.height * width / s.width}, false, 1);
  if (!ctx) return nullptr;
  ctx->drawImage(image, {0, 0, width, s.height * width / s.width});
  return ctx->makeImage();
}

// The same with the height given: 200 by 100 at height 50 becomes 100 by 50.
kit::Ref<kit::Image> OrvelDrawingView::scaleImageProportionallyToHeight(const kit::Image& image, double height) {
  const kit::Size s = image.size();
  if (s.height <= 0) return nullptr;
  auto ctx = kit::GraphicsContext::createImage({s.width * height / s.height, height}, false, 1);
  if (!ctx) return nullptr;
  ctx->drawImage(image, {0, 0, s.width * height / s.height, height});
  return ctx->makeImage();
}

// The result has the bottom image's size; the top one is not scaled, and what reaches past that
// size is cut off.
kit::Ref<kit::Image> OrvelDrawingView::blendImageTopImage(const kit::Image& bottom, const kit::Image& top) {
  auto ctx = kit::GraphicsContext::createImage(bottom.size(), false, 1);
  if (!ctx) return nullptr;
  ctx->drawImageAt(bottom, {0, 0});
  ctx->drawImageAt(top, {0, 0});
  return ctx->makeImage();
}

kit::Ref<kit::Image> OrvelDrawingView::applyDrawToImage(const kit::Ref<kit::Image>& base) {
  if (!base) return nullptr;
  auto drawing = image();
  if (!drawing) return base;
  const kit::Size s = base->size();
  // Fits the drawing to the base's longer side, using height for a square. A 200 by 200 drawing on
  // a 400 by 300 base becomes 400 by 400, and its lowest 100 are cut off. If a step before the
  // final picture fails, the base is returned unchanged.
  auto scaled = s.width > s.height ? scaleImageProportionallyToWidth(*drawing, s.width)
                                   : scaleImageProportionallyToHeight(*drawing, s.height);
  if (!scaled) return base;
  auto ctx = kit::GraphicsContext::createImage(s, false, base->scale());
  if (!ctx) return base;
  ctx->drawImage(*base, {{0, 0}, s});
  ctx->drawImageAt(*scaled, {0, 0});
  return ctx->makeImage();
}

void OrvelDrawingView::hideTextToolHandles() {
  // Copied because hiding handles can lead to labelViewDidHideEditingHandles, which removes blank
  // labels from pathArray_ and would upset a loop over it.
  const auto tools = pathArray_;
  for (const auto& t : tools) {
    if (auto text = std::dynamic_pointer_cast<OrvelDrawingDraggableTextTool>(t)) text->hideHandle();
  }
}

// Undo and redo.

size_t OrvelDrawingView::count(const OrvelDrawingTool* tool, const std::vector<kit::Ref<OrvelDrawingToolState>>& list) const {
  return size_t(std::count_if(list.begin(), list.end(), [&](const auto& s) { return s->tool().get() == tool; }));
}

bool OrvelDrawingView::inPathArray(const OrvelDrawingTool* tool) const {
  return std::any_of(pathArray_.begin(), pathArray_.end(), [&](const auto& t) { return t.get() == tool; });
}

void OrvelDrawingView::removeFromPathArray(const OrvelDrawingTool* tool) {
  std::erase_if(pathArray_, [&](const auto& t) { return t.get() == tool; });
}

// The undo list needs one entry left for the tool, the redo list two, because undoLatestStep
// pushes in pairs. The list is recognized by its address, so a copy of undoStates_ would be judged
// by the redo rule.
bool OrvelDrawingView::lastStateForToolInStateArray(const kit::Ref<OrvelDrawingTool>& tool,
                                                    const std::vector<kit::Ref<OrvelDrawingToolState>>& list) const {
  const size_t n = count(tool.get(), list);
  return &list == &undoStates_ ? n == 1 : n == 2;
}

// Moves one step to the redo list as a pair, the undone entry below and the tool's present state
// on top. With undo [A, B], the result is undo [A] and redo [B, B now].
void OrvelDrawingView::undoLatestStep() {
  if (undoStates_.empty()) return;
  auto s = undoStates_.back();
  auto tool = s->tool();
  redoStates_.push_back(s);
  // Captured before the tool is undrawn or given its older state, since redo has to return to what
  // is shown now.
  redoStates_.push_back(tool->captureToolState());
  // A single entry is the one that added the tool, so the tool goes; with more, only an earlier
  // state is restored. The count includes s, so this test must precede pop_back.
  if (lastStateForToolInStateArray(tool, undoStates_)) {
    if (auto text = std::dynamic_pointer_cast<OrvelDrawingDraggableTextTool>(tool)) text->undraw();
    removeFromPathArray(tool.get());
    undoStates_.pop_back();
  } else {
    undoStates_.pop_back();
    if (tool->respondsToApplyToolState()) tool->applyToolState(*s);
  }
  updateCacheImage(true);
  showsUnknown();
  setNeedsDisplay();
  tell(OrvelDrawingViewDelegate::DidUndoDraw, [&](auto& d) { d.drawingViewDidUndoDrawUsingTool(*this, tool); });
}

void OrvelDrawingView::redoLatestStep() {
  if (redoStates_.empty()) return;
  auto r = redoStates_.back();
  auto tool = r->tool();
  // A tool comes back to the list only when it is not there: a label moved and the move
  // undone is still in the list, and must not be drawn twice.
  if (!inPathArray(tool.get())) pathArray_.push_back(tool);
  redoStates_.pop_back();
  if (tool->respondsToApplyToolState()) tool->applyToolState(*r);
  // The lower half of the pair returns to the undo list, so the same step can be undone again.
  if (!redoStates_.empty()) {
    undoStates_.push_back(redoStates_.back());
    redoStates_.pop_back();
  }
  updateCacheImage(true);
  showsUnknown();
  setNeedsDisplay();
  tell(OrvelDrawingViewDelegate::DidRedoDraw, [&](auto& d) { d.drawingViewDidRedoDrawUsingTool(*this, tool); });
}

// Matches labels by address among the listed tools only; null tells the callbacks below that there
// is nothing to record or remove.
kit::Ref<OrvelDrawingDraggableTextTool> OrvelDrawingView::draggableTextToolForLabel(const OrvelDrawingLabelView& label) const {
  for (const auto& t : pathArray_) {
    auto text = std::dynamic_pointer_cast<OrvelDrawingDraggableTextTool>(t);
    if (text && text->labelView().get() == &label) return text;
  }
  return nullptr;
}

// Labels.

unsigned OrvelDrawingView::implementedLabelViewMessages() const {
  // One bit for each label callback overridden here; keep the two in step when adding or dropping
  // one.
  return DidClose | DidBeginEditing | WillShowEditingHandles | DidShowEditingHandles | DidHideEditingHandles |
         NeedsConfiguration;
}

void OrvelDrawingView::labelViewDidClose(OrvelDrawingLabelView& label) {
  if (auto tool = draggableTextToolForLabel(label)) removeFromPathArray(tool.get());
  // The delegate receives the current tool, not the closed label's, so it gets null when no
  // sequence is under way.
  auto tool = currentTool_;
  tell(OrvelDrawingViewDelegate::DidEndDraw, [&](auto& d) { d.drawingViewDidEndDrawUsingTool(*this, tool); });
}

void OrvelDrawingView::labelViewDidBeginEditing(OrvelDrawingLabelView& label) {
  // Keeps the label's state as editing begins, which is what undo then restores.
  if (auto tool = draggableTextToolForLabel(label)) undoStates_.push_back(tool->captureToolState());
}

void OrvelDrawingView::labelViewWillShowEditingHandles(OrvelDrawingLabelView&) { hideTextToolHandles(); }

void OrvelDrawingView::labelViewDidShowEditingHandles(OrvelDrawingLabelView& label) {
  // Remembered so that the next touch on the canvas can close this label's handles.
  draggableTextView_ = label.selfLabel();
}

void OrvelDrawingView::labelViewDidHideEditingHandles(OrvelDrawingLabelView& label) {
  // Looked up once, before the removal below, because the search goes through pathArray_ and would
  // no longer find the tool.
  auto tool = draggableTextToolForLabel(label);
  if (tool && isBlank(label.textValue())) removeFromPathArray(tool.get());
  // A newly placed label has no entry yet, so its first hide records one and reports the drawing
  // as ended; a hide that finds an entry does neither.
  if (tool && count(tool.get(), undoStates_) == 0) {
    undoStates_.push_back(tool->captureToolState());
    kit::Ref<OrvelDrawingTool> t = tool;
    tell(OrvelDrawingViewDelegate::DidEndDraw, [&](auto& d) { d.drawingViewDidEndDrawUsingTool(*this, t); });
  }
}

void OrvelDrawingView::labelViewNeedsConfiguration(OrvelDrawingLabelView& label) {
  tell(OrvelDrawingViewDelegate::ConfigureTextToolLabelView,
       [&](auto& d) { d.drawingViewConfigureTextToolLabelView(*this, label); });
}

}  // namespace quillmark
