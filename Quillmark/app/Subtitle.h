#pragma once
#include <optional>
#include <string>

#include "Quillmark/app/TableCellStyle.h"

namespace quillmark {

// How a row shows its second line of text; each placement implies a cell style.
class Subtitle {
 public:
  enum class Kind { belowTitle, rightAligned, leftAligned, none };

  static Subtitle belowTitle(std::string text) { return Subtitle(Kind::belowTitle, std::move(text)); }
  static Subtitle rightAligned(std::string text) { return Subtitle(Kind::rightAligned, std::move(text)); }
  static Subtitle leftAligned(std::string text) { return Subtitle(Kind::leftAligned, std::move(text)); }
  static Subtitle none() { return Subtitle(Kind::none, std::nullopt); }

  Kind kind() const { return kind_; }
  // The payload; absent for none.
  const std::optional<std::string>& text() const { return text_; }
  // belowTitle: subtitle style, rightAligned: value-1, leftAligned: value-2, none: default.
  TableCellStyle style() const;

  friend bool operator==(const Subtitle&, const Subtitle&) = default;

 private:
  Subtitle(Kind kind, std::optional<std::string> text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::optional<std::string> text_;
};

}  // namespace quillmark
