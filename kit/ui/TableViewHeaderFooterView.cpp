/*
 * Measures and lays out the title band of a table section. heightForTitle works out a height
 * without needing a view, while layoutSubviews places the label inside whatever bounds the view
 * was given. Both rely on textSize and the same margins and paddings, so a change in one must be
 * matched in the other. setTitle stores the text already capitalised where that applies, so layout
 * measures exactly what the label shows.
 */
#include "kit/ui/TableViewHeaderFooterView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "kit/graphics/Font.h"
#include "kit/ui/TextDrawing.h"

namespace kit {

namespace {

// Grouped headers leave room above their text and put it close to the section; footers
// the other way round.
constexpr double kGroupedHeaderTop = 22, kGroupedHeaderBottom = 7;
constexpr double kGroupedFooterTop = 7, kGroupedFooterBottom = 14;
constexpr double kPlainHeight = 28;

// Goes byte by byte, so it suits ASCII letters. The cast matters because toupper is undefined for
// negative char values.
std::string capitals(const std::string& s) {
  std::string out = s;
  for (auto& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

Size textSize(const std::string& text, double width) {
  uitext::Style style;
  style.font = Font::systemFont(TableViewHeaderFooterView::kFontSize);
  style.numberOfLines = 0;
  // measure takes a width of zero or less as unlimited, so a very narrow band is held at 1 to keep
  // wrapping.
  return uitext::measure(text, style, std::max(1.0, width));
}

}  // namespace

TableViewHeaderFooterView::TableViewHeaderFooterView(Kind kind, bool grouped) : kind_(kind), grouped_(grouped) {
  setBackgroundColor(grouped ? std::nullopt : std::optional<Color>(Color::white(0.97)));
  setOpaque(!grouped);
  contentView_ = View::create();
  contentView_->setBackgroundColor(std::nullopt);
  textLabel_ = Label::create();
  textLabel_->setFont(Font::systemFont(kFontSize));
  textLabel_->setTextColor(grouped ? Color::white(0.43) : Color::white(0.2));
  textLabel_->setNumberOfLines(0);
  contentView_->addSubview(textLabel_);
}

void TableViewHeaderFooterView::setTitle(const std::string& title) {
  textLabel_->setText(grouped_ && kind_ == Kind::Header ? capitals(title) : title);
  setNeedsLayout();
}

double TableViewHeaderFooterView::heightForTitle(const std::string& title, Kind kind, bool grouped, double width) {
  const double textWidth = width - 2 * kMargin;
  // Text 16 high gives 24, raised to 28; text 40 high gives 48. An empty title takes no band.
  if (!grouped) return title.empty() ? 0 : std::max(kPlainHeight, std::ceil(textSize(title, textWidth).height) + 8);
  if (kind == Kind::Header) {
    const double text = title.empty() ? 0 : std::ceil(textSize(capitals(title), textWidth).height);
    // An empty header still keeps its spacing, 22 + 0 + 7 = 29.
    return kGroupedHeaderTop + text + kGroupedHeaderBottom;
  }
  if (title.empty()) return kGroupedFooterBottom;
  return kGroupedFooterTop + std::ceil(textSize(title, textWidth).height) + kGroupedFooterBottom;
}

void TableViewHeaderFooterView::willMoveToSuperview(const Ref<View>& superview) {
  View::willMoveToSuperview(superview);
  // Attached here because a view cannot add subviews to itself while it is being constructed.
  if (contentView_->superview().get() != this) insertSubviewAtIndex(contentView_, 0);
}

void TableViewHeaderFooterView::layoutSubviews() {
  if (contentView_->superview().get() != this) insertSubviewAtIndex(contentView_, 0);
  const Rect b = bounds();
  contentView_->setFrame(b);
  const double w = std::max(0.0, b.width() - 2 * kMargin);
  const double h = textLabel_->text().empty() ? 0 : std::ceil(textSize(textLabel_->text(), w).height);
  double y = (b.height() - h) / 2;
  // With a height of 45 and text 16 high, a header's text starts at 45 - 7 - 16 = 22.
  if (grouped_) y = kind_ == Kind::Header ? b.height() - kGroupedHeaderBottom - h : kGroupedFooterTop;
  textLabel_->setFrame(Rect(kMargin, std::max(0.0, y), w, h));
}

}  // namespace kit
