/*
 * Builds and lays out one table row: a content view with the labels and a lazily made image,
 * backgrounds beneath it, and the accessory and separator lines as siblings of the content.
 * Accessory setters meet in updateAccessory(), and selection, highlight and selection style meet
 * in updateSelectedLook(), so each visual is derived from stored state in one place. Geometry
 * comes from layoutContent(), which layoutSubviews() uses to place views and sizeThatFits() uses
 * to measure a height. The content view joins the cell only once a shared pointer owns the cell,
 * so code that relies on the subview order calls ensureContentView() first.
 */
#include "kit/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/Font.h"
#include "kit/ui/Control.h"
#include "kit/ui/TableView.h"

namespace kit {

namespace {

// Applies only to the selection background going away; it appears at once even when the change is
// animated.
constexpr double kSelectionFade = 0.25;
const Color kDetailGrey = Color::white(0.43);

// The drawn accessories: the disclosure chevron, the checkmark and the detail ("i") button.
// Only the detail kinds take touches; they report to the table.
class AccessoryIndicator : public Control {
 public:
  explicit AccessoryIndicator(TableViewCellAccessoryType type) : type_(type) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setBounds(Rect({0, 0}, sizeFor(type)));
    const bool button = type == TableViewCellAccessoryType::DetailButton ||
                        type == TableViewCellAccessoryType::DetailDisclosureButton;
    setUserInteractionEnabled(button);
  }

  // The detail disclosure width holds both drawings: in 42 points the circle spans x 1 to 21 and
  // the chevron x 35 to 41.
  static Size sizeFor(TableViewCellAccessoryType type) {
    switch (type) {
      case TableViewCellAccessoryType::DisclosureIndicator: return {10, 20};
      case TableViewCellAccessoryType::Checkmark: return {16, 20};
      case TableViewCellAccessoryType::DetailButton: return {22, 22};
      case TableViewCellAccessoryType::DetailDisclosureButton: return {42, 22};
      case TableViewCellAccessoryType::None: break;
    }
    return {0, 0};
  }

  TableViewCellAccessoryType type() const { return type_; }

  void draw(GraphicsContext& ctx, const Rect&) override {
    const Rect b = bounds();
    ctx.saveGState();
    ctx.setLineCap(LineCap::Round);
    ctx.setLineJoin(LineJoin::Round);
    // Stops 1 point short of the right edge so that half of the 2-point line still falls inside
    // the bounds.
    auto chevron = [&](double right) {
      ctx.setStrokeColor(Color::white(0.78));
      ctx.setLineWidth(2);
      ctx.beginPath();
      ctx.moveTo({right - 7, b.midY() - 6.5});
      ctx.addLineTo({right - 1, b.midY()});
      ctx.addLineTo({right - 7, b.midY() + 6.5});
      ctx.strokePath();
    };
    switch (type_) {
      case TableViewCellAccessoryType::DisclosureIndicator: chevron(b.maxX()); break;
      case TableViewCellAccessoryType::Checkmark:
        ctx.setStrokeColor(tintColor());
        ctx.setLineWidth(2);
        ctx.beginPath();
        ctx.moveTo({b.minX() + 1, b.midY()});
        ctx.addLineTo({b.minX() + 6, b.midY() + 5});
        ctx.addLineTo({b.maxX() - 1, b.midY() - 6});
        ctx.strokePath();
        break;
      // Draws the chevron at the right edge, then falls through to add the same circled "i" at the
      // left that the plain detail button has.
      case TableViewCellAccessoryType::DetailDisclosureButton: chevron(b.maxX());
        [[fallthrough]];
      case TableViewCellAccessoryType::DetailButton: {
        const Color c = isHighlighted() ? tintColor().withAlpha(0.3) : tintColor();
        const Rect circle(b.minX() + 1, b.midY() - 10, 20, 20);
        ctx.setStrokeColor(c);
        ctx.setFillColor(c);
        ctx.setLineWidth(1.2);
        ctx.strokeEllipseInRect(circle);
        ctx.fillEllipseInRect(Rect(circle.midX() - 1.2, circle.minY() + 4.5, 2.4, 2.4));
        ctx.fillRect(Rect(circle.midX() - 1, circle.minY() + 8.5, 2, 7));
        break;
      }
      case TableViewCellAccessoryType::None: break;
    }
    ctx.restoreGState();
  }
  void tintColorDidChange() override { setNeedsDisplay(); }

 private:
  TableViewCellAccessoryType type_;
};

}  // namespace

// Only assembles the content view; it can't be inserted into the cell here because no shared
// pointer owns the cell until construction is over. The Default style gets no detail label, so
// detailTextLabel_ stays null and code using it has to check.
TableViewCell::TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : View(Rect(0, 0, 320, kDefaultHeight)), style_(style), reuseIdentifier_(reuseIdentifier) {
  setBackgroundColor(Color::whiteColor());
  setClipsToBounds(true);
  contentView_ = View::create(bounds());
  contentView_->setBackgroundColor(std::nullopt);
  contentView_->setOpaque(false);
  textLabel_ = Label::create();
  textLabel_->setFont(Font::systemFont(17));
  contentView_->addSubview(textLabel_);
  if (style != TableViewCellStyle::Default) {
    detailTextLabel_ = Label::create();
    switch (style) {
      case TableViewCellStyle::Subtitle:
        detailTextLabel_->setFont(Font::systemFont(12));
        detailTextLabel_->setTextColor(kDetailGrey);
        break;
      case TableViewCellStyle::Value1:
        detailTextLabel_->setFont(Font::systemFont(17));
        detailTextLabel_->setTextColor(kDetailGrey);
        detailTextLabel_->setTextAlignment(TextAlignment::Right);
        break;
      case TableViewCellStyle::Value2:
        textLabel_->setFont(Font::boldSystemFont(12));
        textLabel_->setTextColor(Color::rgba(0.32, 0.4, 0.57));
        textLabel_->setTextAlignment(TextAlignment::Right);
        detailTextLabel_->setFont(Font::systemFont(15));
        break;
      case TableViewCellStyle::Default: break;
    }
    contentView_->addSubview(detailTextLabel_);
  }
}

// Does nothing when the content view is already in place, or while no shared pointer owns the
// cell, so it can be called repeatedly.
void TableViewCell::ensureContentView() {
  if (contentView_->superview().get() == this || weak_from_this().expired()) return;
  // The content sits above the background views and below the accessory and separators.
  size_t index = 0;
  // Counts only backgrounds that are really subviews: with both installed the content goes in at
  // index 2, with none at index 0.
  for (const auto& v : subviews())
    if (v == backgroundView_ || v == selectedBackgroundView_) ++index;
  insertSubviewAtIndex(contentView_, index);
}

Ref<View> TableViewCell::contentView() {
  ensureContentView();
  return contentView_;
}

// Last chance to attach the content: a caller that only set the label texts may never have gone
// through contentView().
void TableViewCell::willMoveToSuperview(const Ref<View>& superview) {
  View::willMoveToSuperview(superview);
  ensureContentView();
}

// Created on first request, so text-only cells carry no image view. Until it is given an image,
// layout keeps it hidden and reserves no space for it.
Ref<ImageView> TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = ImageView::create();
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    imageView_->setBackgroundColor(std::nullopt);
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

// Null unless the cell is a direct subview of a table.
Ref<TableView> TableViewCell::tableView() const { return std::dynamic_pointer_cast<TableView>(superview()); }

// ---- accessory ----

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  if (type == accessoryType_) return;
  accessoryType_ = type;
  updateAccessory();
}

// A custom view takes precedence over the accessory type. The type is still remembered, so passing
// null here brings its drawn indicator back.
void TableViewCell::setAccessoryView(Ref<View> view) {
  if (view == accessoryView_) return;
  accessoryView_ = std::move(view);
  updateAccessory();
}

// Works out which view should be shown and swaps it in only if it differs from the current one.
// While a custom view is set, changing the type therefore has no visible effect.
void TableViewCell::updateAccessory() {
  Ref<View> wanted = accessoryView_;
  if (!wanted && accessoryType_ != TableViewCellAccessoryType::None) {
    auto drawn = std::dynamic_pointer_cast<AccessoryIndicator>(accessoryShown_);
    if (drawn && drawn->type() == accessoryType_) {
      wanted = drawn;
    } else {
      auto indicator = std::make_shared<AccessoryIndicator>(accessoryType_);
      // The cell owns the indicator and the indicator owns this handler; a strong reference to the
      // cell would close a cycle and keep both alive.
      Weak<View> weakCell = self();
      indicator->addTarget(
          [weakCell](Control&) {
            auto cell = std::static_pointer_cast<TableViewCell>(weakCell.lock());
            if (!cell) return;
            if (auto table = cell->tableView()) table->accessoryButtonTappedForCell(*cell);
          },
          ControlEventTouchUpInside);
      wanted = indicator;
    }
  }
  if (wanted == accessoryShown_) return;
  ensureContentView();
  // A custom view may have been moved to another parent since it was shown; removing it without
  // this check would pull it out of there.
  if (accessoryShown_ && accessoryShown_->superview().get() == this) accessoryShown_->removeFromSuperview();
  accessoryShown_ = wanted;
  if (accessoryShown_) addSubview(accessoryShown_);
  setNeedsLayout();
}

// ---- selection ----

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle s) {
  selectionStyle_ = s;
  updateSelectedLook(false);
}

// Index 0 puts it beneath the selected background and the content. The frame set here is refreshed
// by each layout pass.
void TableViewCell::setBackgroundView(Ref<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubviewAtIndex(backgroundView_, 0);
  }
}

// Makes a grey default on demand, so this getter changes the view tree. The setter it calls hides
// the new view at once unless the cell should look selected.
Ref<View> TableViewCell::selectedBackgroundView() {
  if (!selectedBackgroundView_) {
    auto v = View::create(bounds());
    v->setBackgroundColor(Color::white(0.85));
    setSelectedBackgroundView(v);
  }
  return selectedBackgroundView_;
}

// Null removes the current view, but the next selection or highlight creates the grey default
// again through the getter.
void TableViewCell::setSelectedBackgroundView(Ref<View> view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  if (!selectedBackgroundView_) return;
  selectedBackgroundView_->setFrame(bounds());
  // Above the normal background, below the content.
  if (backgroundView_)
    insertSubviewAboveSubview(selectedBackgroundView_, backgroundView_);
  else
    insertSubviewAtIndex(selectedBackgroundView_, 0);
  // A new view arrives visible, so its look must be matched to the current state.
  updateSelectedLook(false);
}

void TableViewCell::setSelected(bool selected, bool animated) {
  if (selected == selected_) return;
  selected_ = selected;
  updateSelectedLook(animated);
}

// Separate from selected_, and either flag shows the background. If a row is selected before its
// highlight is cleared, the background stays up without a flicker.
void TableViewCell::setHighlighted(bool highlighted, bool animated) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  updateSelectedLook(animated);
}

void TableViewCell::updateSelectedLook(bool animated) {
  const bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  // Avoids creating a background just to hide it; cells that are never selected or highlighted
  // don't get one from here.
  if (!show && !selectedBackgroundView_) return;
  // The getter may re-enter this method through setSelectedBackgroundView(). That ends after one
  // level because the field is already set by then.
  auto look = selectedBackgroundView();
  // Stops a fade still in progress, which would otherwise work against the alpha set below.
  look->removeAllAnimations();
  if (show) {
    look->setHidden(false);
    look->setAlpha(1);
    return;
  }
  if (!animated || look->isHidden()) {
    look->setHidden(true);
    look->setAlpha(1);
    return;
  }
  Weak<View> weakCell = self();
  // The completion checks the state again, since the cell may have been selected or highlighted
  // during the fade. Capturing the view itself means the one that faded is hidden, even if the
  // cell has since been given another.
  View::animate(kSelectionFade, [look] { look->setAlpha(0); }, [weakCell, look](bool) {
    auto cell = std::static_pointer_cast<TableViewCell>(weakCell.lock());
    if (cell && (cell->selected_ || cell->highlighted_) && cell->selectionStyle_ != TableViewCellSelectionStyle::None)
      return;  // selected again meanwhile
    look->setHidden(true);
    look->setAlpha(1);
  });
}

// Clears only selection and highlight, without a fade. Text, image and accessory are left as they
// were, so whoever reuses the cell has to set or clear them.
void TableViewCell::prepareForReuse() {
  selected_ = highlighted_ = false;
  updateSelectedLook(false);
}

// Line views are created the first time they are wanted and hidden afterwards rather than removed.
// Without a colour neither line shows, whatever the flags say. The new inset takes effect in the
// layout pass requested at the end.
void TableViewCell::setSeparators(const Separators& s) {
  ensureContentView();
  separators_ = s;
  auto line = [this](Ref<View>& v, bool wanted) {
    if (!wanted || !separators_.color) {
      if (v) v->setHidden(true);
      return;
    }
    if (!v) {
      v = View::create();
      v->setUserInteractionEnabled(false);
    }
    v->setBackgroundColor(separators_.color);
    v->setHidden(false);
    // Above the backgrounds and the content.
    if (v->superview().get() != this) addSubview(v);
  };
  line(separatorTop_, s.top);
  line(separatorBottom_, s.bottom);
  setNeedsLayout();
}

void TableViewCell::tintColorDidChange() {
  if (accessoryShown_) accessoryShown_->setNeedsDisplay();
}

// ---- layout ----

Rect TableViewCell::contentRect() const {
  // With an accessory, the content ends 8 points before it: in a 320-point cell a 10-point chevron
  // leaves 302 minus kMargin. Without one the content takes the full width, and layoutContent()
  // adds the trailing margin instead.
  const Rect b = bounds();
  if (!accessoryShown_) return Rect(0, 0, b.width(), b.height());
  Size a = accessoryShown_->bounds().size;
  // A custom accessory that was never given a size is asked for its own; layoutSubviews() and
  // sizeThatFits() repeat this fallback so that all three reserve the same width.
  if (a.width <= 0 || a.height <= 0) a = accessoryShown_->sizeThatFits({0, 0});
  const double x = b.width() - kMargin - a.width;
  return Rect(0, 0, std::max(0.0, x - 8), b.height());
}

namespace {

// The laid-out frames of the image and the labels inside a content rectangle of the given
// size; shared by layout and measuring so both agree.
struct ContentLayout {
  Rect image, text, detail;
  double height = 0;  // what the labels need, without the vertical margins
};

// The label's text size within `width` (0: on one unlimited line).
Size labelSize(const Label& l, double width) {
  if (l.text().empty()) return {0, 0};
  const Size s = l.sizeThatFits({std::max(0.0, width), 0});
  return {width > 0 ? std::min(s.width, width) : s.width, s.height};
}

// Frames are relative to the content rectangle. `detail` and `image` may be null; an image view
// without an image takes no space.
ContentLayout layoutContent(TableViewCellStyle style, const Label& text, const Label* detail, const ImageView* image,
                            Size content, bool trailingMargin) {
  ContentLayout out;
  double x = TableViewCell::kMargin;
  if (image && image->image()) {
    Size is = image->image()->size();
    const double maxH = std::max(0.0, content.height - 8);
    // Shrinks a tall image in proportion and never enlarges a small one. In a content height of
    // 44, a 100 by 72 image becomes 50 by 36, centred with 4 points above and below.
    if (is.height > maxH && is.height > 0) is = {is.width * maxH / is.height, maxH};
    out.image = Rect(x, (content.height - is.height) / 2, is.width, is.height);
    x += is.width + TableViewCell::kMargin;
  }
  // With an accessory the margin is left out because the content rectangle already stops short of
  // it.
  const double avail = std::max(0.0, content.width - x - (trailingMargin ? TableViewCell::kMargin : 0));
  const Size ts = labelSize(text, avail);
  const bool hasDetail = detail && !detail->text().empty();
  switch (style) {
    case TableViewCellStyle::Subtitle: {
      const Size ds = hasDetail ? labelSize(*detail, avail) : Size{0, 0};
      const double gap = hasDetail ? 2 : 0;
      out.height = ts.height + gap + ds.height;
      // Centres both lines as one block: heights 20 and 15 with the 2-point gap make 37, so in 60
      // points the text starts at 11.5 and the detail at 33.5.
      const double y = (content.height - out.height) / 2;
      out.text = Rect(x, y, avail, ts.height);
      out.detail = Rect(x, y + ts.height + gap, avail, ds.height);
      break;
    }
    case TableViewCellStyle::Value1: {
      // The detail is sized first, at its one-line width up to 60% of the space, and the text gets
      // the rest less an 8-point gap. With 300 available and a detail 250 wide, the detail gets
      // 180 and the text 112.
      const double dw = hasDetail ? std::min(labelSize(*detail, 0).width, avail * 0.6) : 0;
      const double tw = std::max(0.0, avail - dw - (dw > 0 ? 8 : 0));
      // The earlier measurement assumed the full width; the text may need more height in the
      // narrower space.
      const Size t2 = labelSize(text, tw);
      out.height = std::max(t2.height, hasDetail ? labelSize(*detail, dw).height : 0.0);
      out.text = Rect(x, 0, tw, content.height);
      out.detail = Rect(x + avail - dw, 0, dw, content.height);
      break;
    }
    case TableViewCellStyle::Value2: {
      // The text column is 67 points, or 40% of the space when that is less: 300 available gives
      // 67 with 227 for the detail, 100 gives 40 with 54.
      const double column = std::min(67.0, avail * 0.4);
      const double dx = x + column + 6;
      const double dw = std::max(0.0, avail - column - 6);
      out.height = std::max(labelSize(text, column).height, hasDetail ? labelSize(*detail, dw).height : 0.0);
      out.text = Rect(x, 0, column, content.height);
      out.detail = Rect(dx, 0, dw, content.height);
      break;
    }
    case TableViewCellStyle::Default:
      out.height = ts.height;
      out.text = Rect(x, 0, avail, content.height);
      break;
  }
  return out;
}

}  // namespace

// The content frame is set from contentRect() and the same size is passed to layoutContent(), so
// the label and image frames fit the content view's own coordinates.
void TableViewCell::layoutSubviews() {
  ensureContentView();
  const Rect b = bounds();
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  const Rect c = contentRect();
  contentView_->setFrame(c);
  if (accessoryShown_) {
    Size a = accessoryShown_->bounds().size;
    if (a.width <= 0 || a.height <= 0) a = accessoryShown_->sizeThatFits({0, 0});
    accessoryShown_->setFrame(Rect(b.width() - kMargin - a.width, (b.height() - a.height) / 2, a.width, a.height));
  }
  const ContentLayout l =
      layoutContent(style_, *textLabel_, detailTextLabel_.get(), imageView_.get(), c.size, !accessoryShown_);
  const double line = 0.5;
  if (separatorTop_) separatorTop_->setFrame(Rect(0, 0, b.width(), line));
  if (separatorBottom_) {
    const double x = separators_.bottomFullWidth ? 0 : separators_.inset;
    separatorBottom_->setFrame(Rect(x, b.height() - line, std::max(0.0, b.width() - x), line));
  }
  if (imageView_) {
    imageView_->setHidden(!imageView_->image());
    imageView_->setFrame(l.image);
  }
  textLabel_->setFrame(l.text);
  if (detailTextLabel_) detailTextLabel_->setFrame(l.detail);
}

// Uses the current width when none is given, and returns the width unchanged with the height the
// row needs. Nothing is moved, so it can measure a cell before layout.
Size TableViewCell::sizeThatFits(Size size) const {
  const double width = size.width > 0 ? size.width : bounds().width();
  double accessory = 0;
  if (accessoryShown_) {
    Size a = accessoryShown_->bounds().size;
    if (a.width <= 0 || a.height <= 0) a = accessoryShown_->sizeThatFits({0, 0});
    // Must match the space contentRect() takes away, or the labels would be measured at a width
    // they don't get.
    accessory = kMargin + a.width + 8;
  }
  const Size content(std::max(0.0, width - accessory), kDefaultHeight);
  const ContentLayout l =
      layoutContent(style_, *textLabel_, detailTextLabel_.get(), imageView_.get(), content, !accessoryShown_);
  // Leaves 11 points above and below the labels. The image counts at its full height plus the 8
  // points layoutContent() keeps free, so the resulting row doesn't shrink it: labels 37 high ask
  // for 59, and an image 60 high raises that to 68.
  double h = l.height + 22;
  if (imageView_ && imageView_->image()) h = std::max(h, imageView_->image()->size().height + 8);
  // Rounds up to a whole point so no text is cut off, and never goes below the default height.
  return {width, std::max(kDefaultHeight, std::ceil(h))};
}

}  // namespace kit
