#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Quillmark/app/Reusable.h"
#include "Quillmark/app/StyledRow.h"

namespace quillmark {

// A row that leads somewhere: shows a disclosure indicator when it has an action, and takes
// its cell style from its subtitle. T is the cell class.
template <Reusable T>
class NavigationRow : public StyledRow {
 public:
  using Customization = std::function<void(T& cell, StyledRow& row)>;

  NavigationRow(std::string title, std::optional<Subtitle> subtitle, std::optional<Icon> icon = {},
                Customization customization = {}, Action action = {})
      : title_(std::move(title)),
        subtitle_(std::move(subtitle)),
        action_(std::move(action)),
        icon_(std::move(icon)),
        customize_(eraseCustomization<T>(std::move(customization))) {}

  std::string title() const override { return title_; }
  std::optional<Subtitle> subtitle() const override { return subtitle_; }
  Action action() const override { return action_; }
  CellType cellType() const override { return CellType::of<T>(); }
  // The cell's identifier plus the subtitle placement, so cells of different styles are
  // never reused for each other.
  std::string cellReuseIdentifier() const override {
    std::string id = typeReuseIdentifier<T>();
    if (!subtitle_) return id;
    switch (subtitle_->kind()) {
      case Subtitle::Kind::belowTitle: return id + ".subtitle";
      case Subtitle::Kind::rightAligned: return id + ".value1";
      case Subtitle::Kind::leftAligned: return id + ".value2";
      case Subtitle::Kind::none: break;
    }
    return id + ".default";
  }
  TableCellStyle cellStyle() const override { return subtitle_ ? subtitle_->style() : TableCellStyle::Default; }
  std::optional<Icon> icon() const override { return icon_; }
  TableCellAccessoryType accessoryType() const override {
    return action_ ? TableCellAccessoryType::DisclosureIndicator : TableCellAccessoryType::None;
  }
  bool isSelectable() const override { return bool(action_); }
  RowStyle::Customization customize() const override { return customize_; }

  friend bool operator==(const NavigationRow& a, const NavigationRow& b) {
    return a.title_ == b.title_ && a.subtitle_ == b.subtitle_ && a.icon_ == b.icon_;
  }

 private:
  std::string title_;
  std::optional<Subtitle> subtitle_;
  Action action_;
  std::optional<Icon> icon_;
  RowStyle::Customization customize_;
};

}  // namespace quillmark
