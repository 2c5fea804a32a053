#pragma once
#include <string>

#include "Quillmark/app/TableCellStyle.h"
#include "kit/ui/TableViewCell.h"

namespace quillmark {

// A cell with its image in a round bordered panel on the left and its labels beside it.
// Nothing shows it yet.
class FeatureTableViewCell : public kit::TableViewCell {
 public:
  FeatureTableViewCell(TableCellStyle style, const std::string& reuseIdentifier);
  static std::string typeDescription() { return "FeatureTableViewCell"; }

  kit::Ref<kit::View> imageContainer() const { return imageContainer_; }

  void layoutSubviews() override;

 private:
  kit::Ref<kit::View> imageContainer_;
};

}  // namespace quillmark
