#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Quillmark/app/Reusable.h"
#include "Quillmark/app/Tappable.h"

namespace quillmark {

// A row whose tap runs its action; selectable exactly when it has one. T is the cell class.
template <Reusable T>
class TapActionRow : public Tappable {
 public:
  using Customization = std::function<void(T& cell, StyledRow& row)>;

  explicit TapActionRow(std::string title, Customization customization = {}, std::optional<Icon> icon = {},
                        Action action = {})
      : title_(std::move(title)),
        action_(std::move(action)),
        cellReuseIdentifier_(typeReuseIdentifier<T>()),
        icon_(std::move(icon)),
        customize_(eraseCustomization<T>(std::move(customization))) {}

  std::string title() const override { return title_; }
  std::optional<Subtitle> subtitle() const override { return std::nullopt; }
  Action action() const override { return action_; }
  CellType cellType() const override { return CellType::of<T>(); }
  std::string cellReuseIdentifier() const override { return cellReuseIdentifier_; }
  TableCellStyle cellStyle() const override { return TableCellStyle::Default; }
  std::optional<Icon> icon() const override { return icon_; }
  TableCellAccessoryType accessoryType() const override { return TableCellAccessoryType::None; }
  bool isSelectable() const override { return bool(action_); }
  RowStyle::Customization customize() const override { return customize_; }

  friend bool operator==(const TapActionRow& a, const TapActionRow& b) { return a.hasEqualTitleAndSubtitle(b); }

 private:
  std::string title_;
  Action action_;
  std::string cellReuseIdentifier_;
  std::optional<Icon> icon_;
  RowStyle::Customization customize_;
};

}  // namespace quillmark
