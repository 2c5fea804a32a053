#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Quillmark/app/StyledRow.h"
#include "kit/foundation/Ref.h"

namespace quillmark {

// One section of a table: a fixed optional title, its rows and an optional footer.
class Section {
 public:
  Section(std::optional<std::string> title, std::vector<kit::Ref<StyledRow>> rows,
          std::optional<std::string> footer = std::nullopt)
      : title_(std::move(title)), rows_(std::move(rows)), footer_(std::move(footer)) {}
  virtual ~Section() = default;

  const std::optional<std::string>& title() const { return title_; }
  virtual std::vector<kit::Ref<StyledRow>> rows() const { return rows_; }
  virtual void setRows(std::vector<kit::Ref<StyledRow>> rows) { rows_ = std::move(rows); }
  const std::optional<std::string>& footer() const { return footer_; }
  void setFooter(std::optional<std::string> footer) { footer_ = std::move(footer); }

 protected:
  // For sections that keep their rows elsewhere.
  Section(std::optional<std::string> title, std::optional<std::string> footer)
      : title_(std::move(title)), footer_(std::move(footer)) {}

 private:
  std::optional<std::string> title_;
  std::vector<kit::Ref<StyledRow>> rows_;
  std::optional<std::string> footer_;
};

}  // namespace quillmark
