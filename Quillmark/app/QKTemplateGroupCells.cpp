/*
 * Fills the two kinds of cell in the templates panel: a template's preview picture, and a group's
 * icon with its name. Both show methods build new views on each call and install them as the
 * cell's background view, so a cell can be shown again with other content. The group cell sets no
 * frames while building; it asks for layout, and layoutSubviews places the views from the cell's
 * current size.
 */
#include "Quillmark/app/QKTemplateGroupCells.h"

#include <cstdio>

#include "kit/graphics/Font.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ImageRendering.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace quillmark {

std::string QKTemplatePreviewCell::previewName(int64_t group, int64_t templateIndex) {
  char name[64];
  // The 64 bytes hold the longest result: two 20-character numbers, 12 letters and the terminator
  // make 53. Group 0 with template 10 gives "mode0template10".
  std::snprintf(name, sizeof name, "mode%lldtemplate%lld", static_cast<long long>(group),
                static_cast<long long>(templateIndex));
  return name;
}

void QKTemplatePreviewCell::showTemplate(int64_t group, int64_t templateIndex) {
  const kit::Size size = bounds().size;
  preview_ = kit::ImageView::create(kit::Rect(0, 0, size.width, size.height));
  preview_->setContentMode(kit::ContentMode::ScaleAspectFit);
  // A template without a preview shows an empty cell.
  preview_->setImage(kit::imageNamed(previewName(group, templateIndex), "jpg"));
  setBackgroundView(preview_);
  layer().setShadowOffset({2, 2});
  layer().setShadowRadius(1);
  layer().setShadowOpacity(0.45);
  // The shadow falls outside the cell's bounds, so masking to them would cut it off.
  layer().setMasksToBounds(false);
}

std::string QKTemplateGroupCell::iconName(int64_t group) {
  char name[64];
  std::snprintf(name, sizeof name, "projectGroup%lld", static_cast<long long>(group));
  return name;
}

void QKTemplateGroupCell::showGroup(int64_t group, bool chosen, const std::string& label, bool compact) {
  setTransform(kit::AffineTransform::identity());
  compact_ = compact;
  auto background = kit::View::create();
  background->setBackgroundColor(std::nullopt);
  holder_ = kit::View::create();
  holder_->setBackgroundColor(std::nullopt);
  icon_ = kit::ImageView::create();
  // Template rendering draws the icon's shape in the tint colour, which is how it gets the same
  // colour as the label below.
  icon_->setImage(kit::imageWithRenderingMode(kit::imageNamed(iconName(group), "png"),
                                              kit::ImageRenderingMode::AlwaysTemplate));
  icon_->setContentMode(kit::ContentMode::ScaleAspectFit);
  label_ = kit::Label::create();
  label_->setTextAlignment(kit::TextAlignment::Center);
  label_->setFont(kit::Font::systemFont(compact ? 12 : 13));
  label_->setText(label);
  label_->setBackgroundColor(std::nullopt);
  holder_->addSubview(icon_);
  holder_->addSubview(label_);
  background->addSubview(holder_);
  setBackgroundView(background);
  const kit::Color color = chosen ? kit::Color::whiteColor() : kit::Color::lightGray();
  background->setAlpha(chosen ? 1 : 0.8);
  // The smaller size goes on the content: the collection view places the cell itself.
  if (!chosen) holder_->setTransform(kit::AffineTransform::scale(0.8, 0.8));
  label_->setTextColor(color);
  icon_->setTintColor(color);
  setNeedsLayout();
}

void QKTemplateGroupCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  // Layout can run before showGroup has built the views.
  if (!holder_) return;
  const kit::Size size = bounds().size;
  // Bounds and centre are set instead of the frame, because the holder may carry the 0.8 scale and
  // a frame is not reliable under a transform.
  holder_->setBounds(kit::Rect(0, 0, size.width, size.height));
  holder_->setCenter({size.width / 2, size.height / 2});
  label_->setFrame(kit::Rect(0, size.height - 20, size.width, 15));
  if (compact_) {
    icon_->setFrame(kit::Rect(0, 15, size.width, size.height - 30));
    // For a height of 80 the label's top goes from 60 to 55, and the icon spans 15 to 65.
    label_->setCenter({label_->center().x, label_->center().y - 5});
  } else {
    icon_->setFrame(kit::Rect(0, 10, size.width, size.height - 20));
  }
}

}  // namespace quillmark
