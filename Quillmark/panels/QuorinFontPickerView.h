#pragma once
#include <string>
#include <vector>

#include "Quillmark/panels/QuorinFontPickerViewDelegate.h"
#include "kit/graphics/Font.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/View.h"

namespace quillmark {

// A one-row band of font names, each drawn in its own face, scrolled sideways: a wheel
// picker turned a quarter turn, so that its rows run from left to right. When the user
// settles on a font, the delegate hears of it. The strip is as wide as the screen and 40
// points high (50 on a tablet), whatever frame it is made with.
class QuorinFontPickerView : public kit::View, public kit::PickerViewDataSource, public kit::PickerViewDelegate {
 public:
  explicit QuorinFontPickerView(const kit::Rect& frame);
  static kit::Ref<QuorinFontPickerView> create(const kit::Rect& frame);

  // Every installed font name (names starting with "font00" and empty names left out) at 15
  // points on a tablet and 14 otherwise, sorted by name (plain, case-sensitive).
  static std::vector<kit::Ref<kit::Font>> allFontList();
  static std::vector<double> defaultSizes();
  static kit::Ref<kit::Font> defaultFont();

  // Held weakly.
  kit::Ref<QuorinFontPickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const kit::Weak<QuorinFontPickerViewDelegate>& d) { delegate_ = d; }
  const std::vector<kit::Ref<kit::Font>>& fontList() const {
    const_cast<QuorinFontPickerView*>(this)->makeFontList();
    return fontList_;
  }
  // A different list reloads the wheel; the same fonts again do not.
  void setFontList(std::vector<kit::Ref<kit::Font>> list);
  const std::vector<double>& fontSizes() const {
    const_cast<QuorinFontPickerView*>(this)->makeFontList();
    return fontSizes_;
  }
  void setFontSizes(std::vector<double> sizes);
  // The selected row's font at the size of the (hidden) size column's row: the first size.
  kit::Ref<kit::Font> font();
  // Selects the row of that font (row 0 when the list does not hold it), without animation.
  void setFont(const kit::Ref<kit::Font>& f);
  // When not empty, every row shows this text in its own font.
  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  bool sizeComponentHidden() const { return sizeComponentHidden_; }
  void setSizeComponentHidden(bool h);
  kit::Color foregroundColor() const;
  void setForegroundColor(const kit::Color& c);
  kit::Color textColor() const { return textColor_; }
  void setTextColor(const kit::Color& c) { textColor_ = c; }
  kit::Ref<kit::PickerView> pickerView() const {
    const_cast<QuorinFontPickerView*>(this)->makeFontList();
    return picker_;
  }
  // The list, the sizes and the default font's row, when not made yet. A strip makes them when
  // it or its wheel is first asked about its fonts, or shows (reading every face takes a while,
  // and the editor's screen, which holds the strip hidden, does not wait for it).
  void makeFontList();

  // The wheel's questions; its first makes the list.
  int64_t numberOfComponentsInPickerView(kit::PickerView&) override {
    makeFontList();
    return 1;
  }
  int64_t pickerViewNumberOfRowsInComponent(kit::PickerView&, int64_t component) override;
  std::optional<double> pickerViewRowHeightForComponent(kit::PickerView&, int64_t) override;
  std::optional<double> pickerViewWidthForComponent(kit::PickerView&, int64_t component) override;
  kit::Ref<kit::View> pickerViewViewForRowForComponentReusingView(kit::PickerView&, int64_t row, int64_t component,
                                                                  const kit::Ref<kit::View>& reusing) override;
  void pickerViewDidSelectRowInComponent(kit::PickerView&, int64_t row, int64_t component) override;

  kit::Color getUIColorObjectFromHexStringAlpha(const std::string& hex, double alpha) const;
  static uint32_t intFromHexString(const std::string& hex);

 private:
  void setUp();
  bool listMade_ = false;
  kit::Weak<QuorinFontPickerViewDelegate> delegate_;
  std::vector<kit::Ref<kit::Font>> fontList_;
  std::vector<double> fontSizes_;
  std::string text_;
  bool sizeComponentHidden_ = false;
  kit::Color textColor_ = kit::Color::whiteColor();
  kit::Ref<kit::PickerView> picker_;
};

}  // namespace quillmark
