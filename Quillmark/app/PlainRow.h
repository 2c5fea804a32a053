#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Quillmark/app/Reusable.h"
#include "Quillmark/app/StyledRow.h"

namespace quillmark {

// What the tap, switch and option rows share: a title without a subtitle, an optional icon and
// action, and a cell of class T in the default style under T's reuse identifier. Kind is the
// row interface the concrete row adopts; the concrete row adds its accessory, whether it can
// be selected, and its equality.
template <Reusable T, class Kind>
class PlainRow : public Kind {
 public:
  using Customization = std::function<void(T& cell, StyledRow& row)>;

  std::string title() const override { return title_; }
  std::optional<Subtitle> subtitle() const override { return std::nullopt; }
  Row::Action action() const override { return action_; }
  CellType cellType() const override { return CellType::of<T>(); }
  std::string cellReuseIdentifier() const override { return cellReuseIdentifier_; }
  TableCellStyle cellStyle() const override { return TableCellStyle::Default; }
  std::optional<Icon> icon() const override { return icon_; }
  RowStyle::Customization customize() const override { return customize_; }

 protected:
  PlainRow(std::string title, std::optional<Icon> icon, Customization customization, Row::Action action)
      : title_(std::move(title)),
        action_(std::move(action)),
        cellReuseIdentifier_(typeReuseIdentifier<T>()),
        icon_(std::move(icon)),
        customize_(StyledRow::eraseCustomization<T>(std::move(customization))) {}

 private:
  std::string title_;
  Row::Action action_;
  std::string cellReuseIdentifier_;
  std::optional<Icon> icon_;
  RowStyle::Customization customize_;
};

// A plain row with an on/off value. Changing the value queues the action on the main queue
// (never inside the assignment); setting the same value again, or the value given to the
// constructor, queues nothing.
template <Reusable T, class Kind>
class ToggleRow : public PlainRow<T, Kind> {
 protected:
  ToggleRow(std::string title, bool value, std::optional<Icon> icon,
            typename PlainRow<T, Kind>::Customization customization, Row::Action action)
      : PlainRow<T, Kind>(std::move(title), std::move(icon), std::move(customization), std::move(action)),
        value_(value) {}

  bool value() const { return value_; }
  void changeValue(bool value) {
    if (value == value_) return;
    value_ = value;
    this->queueAction();
  }
  // Rows of one kind are equal when their titles, values and icons are.
  bool sameTitleValueAndIcon(const ToggleRow& other) const {
    return this->title() == other.title() && value_ == other.value_ && this->icon() == other.icon();
  }

 private:
  bool value_;
};

}  // namespace quillmark
