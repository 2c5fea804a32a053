/*
 * Lays a vertical wheel picker on its side as a strip of font names and answers the wheel's
 * questions as its data source and delegate. setUp() sizes and turns the strip at once, while
 * makeFontList() reads the fonts only when they are first needed. The wheel's selected row is the
 * sole record of the chosen font: setFont() moves it, font() reads it back, and the user's choice
 * is reported through font(). The quarter turn swaps width and height between the strip's bounds
 * and its frame, which the size calculations have to follow.
 */
#include "Quillmark/panels/QuorinFontPickerView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Quillmark/canvas/HexColor.h"
#include "Quillmark/panels/QKPanelSupport.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace quillmark {

QuorinFontPickerView::QuorinFontPickerView(const kit::Rect& frame) : kit::View(frame) {}

kit::Ref<QuorinFontPickerView> QuorinFontPickerView::create(const kit::Rect& frame) {
  auto strip = std::make_shared<QuorinFontPickerView>(frame);
  strip->setUp();
  return strip;
}

std::vector<kit::Ref<kit::Font>> QuorinFontPickerView::allFontList() {
  // setFont() looks rows up by this same 15 or 14, so the two places must agree.
  const double size = isPadIdiom() ? 15 : 14;
  std::vector<kit::Ref<kit::Font>> out;
  for (auto& family : kit::Font::familyNames()) {
    for (auto& name : kit::Font::fontNamesForFamilyName(family)) {
      // rfind from position 0 matches only at the start, so "font001" is skipped and "Myfont00"
      // stays. Names that yield no font are dropped below, so the list has no null entries.
      if (name.empty() || name.rfind("font00", 0) == 0) continue;
      if (auto f = kit::Font::named(name, size)) out.push_back(f);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const kit::Ref<kit::Font>& a, const kit::Ref<kit::Font>& b) {
    return a->fontName() < b->fontName();
  });
  return out;
}

// The order must be ascending, because setFont() takes the first size that is not below the wanted
// one: 13 points lands on 14.
std::vector<double> QuorinFontPickerView::defaultSizes() { return {8, 10, 12, 14, 16, 18, 20, 24, 28, 32, 38, 44, 50}; }

kit::Ref<kit::Font> QuorinFontPickerView::defaultFont() { return kit::Font::named("Menlo-Bold", 14); }

void QuorinFontPickerView::setUp() {
  setClipsToBounds(true);
  // A quarter turn counter-clockwise: the wheel's first row lies at the strip's left end.
  setTransform(transform().rotated(-std::numbers::pi / 2));
  const double width = kit::Screen::main().bounds().width(), height = isPadIdiom() ? 50 : 40;
  // The frame (0, 0, width, height) of the turned strip: its own bounds are height wide and
  // width tall.
  setBounds(kit::Rect(0, 0, height, width));
  // On a screen 400 points wide with a 40 point strip, the bounds are 40 by 400 and the centre is
  // (200, 20), so the turned frame is (0, 0, 400, 40).
  setCenter({width / 2, height / 2});
  const kit::Rect f = frame();
  // Width and height are swapped back here, since the wheel lives in the strip's unturned
  // coordinates: 40 wide, 400 tall, centred at (20, 200).
  picker_ = kit::PickerView::create(kit::Rect(0, 0, f.height(), f.width()));
  picker_->setCenter({f.height() / 2, f.width() / 2});
  picker_->setBackgroundColor(kit::Color::clear());
  picker_->setTintColor(getUIColorObjectFromHexStringAlpha("#424242", 1));
  picker_->setAlpha(1);
  // This needs a shared owner, so setUp() cannot run from the constructor. The wheel gets weak
  // references, because the strip owns the wheel.
  auto me = std::static_pointer_cast<QuorinFontPickerView>(shared_from_this());
  picker_->setDataSource(kit::Weak<kit::PickerViewDataSource>(me));
  picker_->setDelegate(kit::Weak<kit::PickerViewDelegate>(me));
  addSubview(picker_);
  // The colour is kept by the wheel itself, so this has to follow the creation of picker_.
  setForegroundColor(kit::Color::clear());
  setTextColor(getUIColorObjectFromHexStringAlpha("#ffffff", 1));
}

void QuorinFontPickerView::makeFontList() {
  // The flag is set before the setters run because they call makeFontList() themselves and would
  // recurse without end. Without a wheel the flag stays unset, so a later call can still build the
  // list.
  if (listMade_ || !picker_) return;
  listMade_ = true;
  setFontList(allFontList());
  setFontSizes(defaultSizes());
  // Comes last, as it looks up its rows in the list and sizes just set.
  setFont(defaultFont());
}

void QuorinFontPickerView::setFontList(std::vector<kit::Ref<kit::Font>> list) {
  // The defaults are built first so that the caller's list replaces them. Otherwise the next read
  // would build them over the caller's list. setFontSizes() does the same.
  makeFontList();
  if (list == fontList_) return;
  fontList_ = std::move(list);
  if (picker_) picker_->reloadComponent(0);
}

void QuorinFontPickerView::setFontSizes(std::vector<double> sizes) {
  makeFontList();
  if (sizes == fontSizes_) return;
  fontSizes_ = std::move(sizes);
  // The wheel has no size column: this reloads nothing.
  if (picker_) picker_->reloadComponent(1);
}

// Gives null when the selected row lies outside the list, as with an empty list. A size row
// outside the sizes leaves the font at the size it has in the list.
kit::Ref<kit::Font> QuorinFontPickerView::font() {
  makeFontList();
  const int64_t row = picker_->selectedRowInComponent(0);
  const int64_t sizeRow = picker_->selectedRowInComponent(1);
  if (row < 0 || size_t(row) >= fontList_.size()) return nullptr;
  auto f = fontList_[size_t(row)];
  if (sizeRow >= 0 && size_t(sizeRow) < fontSizes_.size()) return f->withSize(double(float(fontSizes_[size_t(sizeRow)])));
  return f;
}

void QuorinFontPickerView::setFont(const kit::Ref<kit::Font>& f) {
  makeFontList();
  int64_t row = 0;
  int64_t sizeRow = int64_t(fontSizes_.size());
  if (f) {
    // A row matches by name and by this size together, so fonts given to setFontList() must have
    // this size to be found.
    const double listSize = isPadIdiom() ? 15 : 14;
    for (size_t i = 0; i < fontList_.size(); ++i)
      if (fontList_[i]->fontName() == f->fontName() && listSize == fontList_[i]->pointSize()) {
        row = int64_t(i);
        break;
      }
    for (size_t i = 0; i < fontSizes_.size(); ++i)
      if (float(fontSizes_[i]) >= f->pointSize()) {
        sizeRow = int64_t(i);
        break;
      }
  }
  picker_->selectRowInComponentAnimated(row, 0, false);
  picker_->selectRowInComponentAnimated(sizeRow, 1, false);
}

void QuorinFontPickerView::setText(const std::string& t) {
  makeFontList();
  text_ = t;
  // The text is written into the labels when the wheel asks for its rows, so the rows have to be
  // asked for again.
  picker_->reloadComponent(0);
}

// The flag only changes the answer of pickerViewWidthForComponent(), hence the new layout.
void QuorinFontPickerView::setSizeComponentHidden(bool h) {
  sizeComponentHidden_ = h;
  picker_->setNeedsLayout();
}

kit::Color QuorinFontPickerView::foregroundColor() const { return picker_->foregroundColor(); }
void QuorinFontPickerView::setForegroundColor(const kit::Color& c) { picker_->setForegroundColor(c); }

int64_t QuorinFontPickerView::pickerViewNumberOfRowsInComponent(kit::PickerView&, int64_t component) {
  makeFontList();
  if (component == 0) return int64_t(fontList_.size());
  if (component == 1) return int64_t(fontSizes_.size());
  return 0;
}

std::optional<double> QuorinFontPickerView::pickerViewRowHeightForComponent(kit::PickerView&, int64_t) {
  // A row's height is the width of one name on screen. At 400 points and 2.75 that is about 145,
  // so a little under three names fit side by side.
  return frame().width() / (isPadIdiom() ? 2.9 : 2.75);
}

std::optional<double> QuorinFontPickerView::pickerViewWidthForComponent(kit::PickerView&, int64_t component) {
  if (component != 0 && component != 1) return 0.0;
  // The column's width is the strip's height on screen: 32 of 40 points, or all 40 once the size
  // component is hidden.
  return frame().height() * (sizeComponentHidden_ ? 1.0 : 0.8);
}

kit::Ref<kit::View> QuorinFontPickerView::pickerViewViewForRowForComponentReusingView(kit::PickerView& picker,
                                                                                    int64_t row, int64_t component,
                                                                                    const kit::Ref<kit::View>& reusing) {
  // The cast gives null both for no view and for a view that is not a label; either way a new
  // label is made. A reused one keeps its size, colour and turn, and only its font and text are
  // set again.
  auto label = std::dynamic_pointer_cast<kit::Label>(reusing);
  if (!label) {
    const double rowHeight = pickerViewRowHeightForComponent(picker, component).value_or(0);
    const double columnWidth = pickerViewWidthForComponent(picker, component).value_or(0);
    // The text runs along the row's height, so that is the label's width: about 125 for a row of
    // 145. The lower bound of zero covers rows under 20 points.
    label = kit::Label::create(kit::Rect(10, 10, std::max(0.0, rowHeight - 20), columnWidth));
    label->setMinimumScaleFactor(0.5);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setTextColor(textColor_);
    label->setBackgroundColor(kit::Color::clear());
    label->setClipsToBounds(true);
    // A quarter turn back, so the text reads across the screen.
    label->setTransform(label->transform().rotated(std::numbers::pi / 2));
  }
  if (component == 0 && row >= 0 && size_t(row) < fontList_.size()) {
    const auto& f = fontList_[size_t(row)];
    label->setFont(f);
    if (!text_.empty()) {
      label->setText(text_);
    } else {
      label->setText(f->fontName());
      // A name is shown at 14 points even where the list holds 15 point fonts; the custom text
      // above uses the list's font as it is.
      label->setFont(kit::Font::named(f->fontName(), 14));
    }
  } else if (component == 1 && row >= 0 && size_t(row) < fontSizes_.size()) {
    label->setFont(kit::Font::systemFont(14));
    char buf[32];
    // %g leaves out needless zeros: 8 is written "8" and 10.5 is written "10.5".
    std::snprintf(buf, sizeof buf, "%g", fontSizes_[size_t(row)]);
    label->setText(buf);
  }
  return label;
}

void QuorinFontPickerView::pickerViewDidSelectRowInComponent(kit::PickerView&, int64_t, int64_t) {
  // The row passed in is not used: font() reads the selection from the wheel, which must have
  // moved by now.
  if (auto d = delegate()) d->fontPickerViewDidSelectFont(*this, font());
}

kit::Color QuorinFontPickerView::getUIColorObjectFromHexStringAlpha(const std::string& hex, double alpha) const {
  return colorFromHexString(hex, alpha);
}

uint32_t QuorinFontPickerView::intFromHexString(const std::string& hex) { return hexColorValue(hex); }

}  // namespace quillmark
