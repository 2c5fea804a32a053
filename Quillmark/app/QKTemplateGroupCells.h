#pragma once
#include <cstdint>
#include <string>

#include "kit/ui/CollectionViewCell.h"

namespace kit {
class ImageView;
class Label;
}  // namespace kit

namespace quillmark {

// A cell of the templates panel's grid: the preview "mode<g>template<t>" of one template,
// with a soft shadow.
class QKTemplatePreviewCell : public kit::CollectionViewCell {
 public:
  using kit::CollectionViewCell::CollectionViewCell;
  static std::string previewName(int64_t group, int64_t templateIndex);
  void showTemplate(int64_t group, int64_t templateIndex);
  kit::Ref<kit::ImageView> previewView() const { return preview_; }

 private:
  kit::Ref<kit::ImageView> preview_;
};

// A cell of the group strip: the group's icon "projectGroup<k>" drawn in the label's colour and
// its name; the chosen group full size in white, the others smaller in light grey.
class QKTemplateGroupCell : public kit::CollectionViewCell {
 public:
  using kit::CollectionViewCell::CollectionViewCell;
  static std::string iconName(int64_t group);
  void showGroup(int64_t group, bool chosen, const std::string& label, bool compact);
  kit::Ref<kit::ImageView> iconView() const { return icon_; }
  kit::Ref<kit::Label> nameLabel() const { return label_; }
  // What shows the icon and the name (scaled down when the group is not the chosen one).
  kit::Ref<kit::View> contentHolder() const { return holder_; }
  void layoutSubviews() override;

 private:
  kit::Ref<kit::View> holder_;
  kit::Ref<kit::ImageView> icon_;
  kit::Ref<kit::Label> label_;
  bool compact_ = false;
};

}  // namespace quillmark
