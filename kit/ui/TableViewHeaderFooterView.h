#pragma once
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

// A section's header or footer: a text label on a plain band. Grouped tables show headers in
// small capitals above the section and footers as small wrapped text below it.
class TableViewHeaderFooterView : public View {
 public:
  enum class Kind { Header, Footer };
  static constexpr double kFontSize = 13;
  static constexpr double kMargin = 15;

  TableViewHeaderFooterView(Kind kind, bool grouped);
  static Ref<TableViewHeaderFooterView> create(Kind kind, bool grouped) {
    return std::make_shared<TableViewHeaderFooterView>(kind, grouped);
  }

  Kind kind() const { return kind_; }
  Ref<View> contentView() const { return contentView_; }
  Ref<Label> textLabel() const { return textLabel_; }
  // Sets the label's text as the table shows it (grouped headers in capitals).
  void setTitle(const std::string& title);

  // The height the title needs at a width: the band with its margins.
  static double heightForTitle(const std::string& title, Kind kind, bool grouped, double width);

  void layoutSubviews() override;
  void willMoveToSuperview(const Ref<View>& superview) override;

 private:
  Kind kind_;
  bool grouped_;
  Ref<View> contentView_;
  Ref<Label> textLabel_;
};

}  // namespace kit
