/*
 * Keeps a list of options in which choosing one deselects the others. The selected state lives in
 * the options themselves, so it is looked up by scanning them, and toggle reports which indices it
 * touched.
 */
#include "Quillmark/app/RadioSection.h"

namespace quillmark {

void RadioSection::setAlwaysSelectsOneOption(bool value) {
  alwaysSelectsOneOption_ = value;
  // With no options yet, only the flag is stored and nothing gets selected.
  if (value && !indexOfSelectedOption() && !options_.empty()) options_.front()->setIsSelected(true);
}

std::vector<kit::Ref<StyledRow>> RadioSection::rows() const { return {options_.begin(), options_.end()}; }

void RadioSection::setRows(std::vector<kit::Ref<StyledRow>> rows) {
  std::vector<kit::Ref<OptionSelectable>> options;
  options.reserve(rows.size());
  for (const auto& row : rows) {
    auto option = kit::cast<OptionSelectable>(row);
    // One row that is not selectable rejects the whole list, and the previous options stay.
    if (!option) return;
    options.push_back(std::move(option));
  }
  options_ = std::move(options);
}

std::optional<size_t> RadioSection::indexOfSelectedOption() const {
  for (size_t i = 0; i < options_.size(); ++i)
    if (options_[i] && options_[i]->isSelected()) return i;
  return std::nullopt;
}

kit::Ref<OptionSelectable> RadioSection::selectedOption() const {
  auto i = indexOfSelectedOption();
  return i ? options_[*i] : nullptr;
}

std::set<size_t> RadioSection::toggle(const kit::Ref<OptionSelectable>& option) {
  std::set<size_t> changed;
  if (!option) return changed;
  if (option->isSelected()) {
    // The selected option cannot be switched off in this mode, so the empty set reports no change.
    if (alwaysSelectsOneOption_) return changed;
    for (size_t i = 0; i < options_.size(); ++i)
      if (options_[i] == option) {
        changed.insert(i);
        break;
      }
    option->setIsSelected(false);
    return changed;
  }
  // With option 1 selected, toggling option 3 returns {1, 3}.
  for (size_t i = 0; i < options_.size(); ++i) {
    if (options_[i] == option) {
      changed.insert(i);
    } else if (options_[i] && options_[i]->isSelected()) {
      changed.insert(i);
      options_[i]->setIsSelected(false);
    }
  }
  option->setIsSelected(true);
  return changed;
}

}  // namespace quillmark
