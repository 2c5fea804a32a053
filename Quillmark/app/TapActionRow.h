#pragma once
#include <optional>
#include <string>

#include "Quillmark/app/PlainRow.h"
#include "Quillmark/app/Tappable.h"

namespace quillmark {

// A row whose tap runs its action; selectable exactly when it has one. T is the cell class.
template <Reusable T>
class TapActionRow : public PlainRow<T, Tappable> {
 public:
  using typename PlainRow<T, Tappable>::Customization;

  explicit TapActionRow(std::string title, Customization customization = {}, std::optional<Icon> icon = {},
                        Row::Action action = {})
      : PlainRow<T, Tappable>(std::move(title), std::move(icon), std::move(customization), std::move(action)) {}

  TableCellAccessoryType accessoryType() const override { return TableCellAccessoryType::None; }
  bool isSelectable() const override { return bool(this->action()); }

  friend bool operator==(const TapActionRow& a, const TapActionRow& b) { return a.hasEqualTitleAndSubtitle(b); }
};

}  // namespace quillmark
