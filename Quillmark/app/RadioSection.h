#pragma once
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillmark/app/OptionSelectable.h"
#include "Quillmark/app/Section.h"

namespace quillmark {

// A section of one-of-many options. Its rows are its options.
//
// It is made only from options: a radio section made from plain rows ("init with title, rows,
// and footer is not supported") has no constructor, so such a call does not compile.
class RadioSection : public Section {
 public:
  RadioSection(std::optional<std::string> title, std::vector<kit::Ref<OptionSelectable>> options,
               std::optional<std::string> footer = std::nullopt)
      : Section(std::move(title), std::move(footer)), options_(std::move(options)) {}

  // Turning it on selects the first option when none is selected.
  bool alwaysSelectsOneOption() const { return alwaysSelectsOneOption_; }
  void setAlwaysSelectsOneOption(bool value);

  const std::vector<kit::Ref<OptionSelectable>>& options() const { return options_; }
  void setOptions(std::vector<kit::Ref<OptionSelectable>> options) { options_ = std::move(options); }

  std::vector<kit::Ref<StyledRow>> rows() const override;
  // Taken as the new options only when every row is an option; otherwise ignored.
  void setRows(std::vector<kit::Ref<StyledRow>> rows) override;

  std::optional<size_t> indexOfSelectedOption() const;
  kit::Ref<OptionSelectable> selectedOption() const;
  // Selects or deselects an option; answers the indexes whose selection changed. Deselected
  // options queue their actions before the newly selected one.
  std::set<size_t> toggle(const kit::Ref<OptionSelectable>& option);

 private:
  bool alwaysSelectsOneOption_ = false;
  std::vector<kit::Ref<OptionSelectable>> options_;
};

}  // namespace quillmark
