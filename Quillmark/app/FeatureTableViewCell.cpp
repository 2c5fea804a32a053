/*
 * A table cell with a round, bordered picture on the left and its labels beside it. The
 * constructor moves the cell's own image view into a container and picks fonts by screen size;
 * each layout pass then derives the positions from the cell's height.
 */
#include "Quillmark/app/FeatureTableViewCell.h"

#include <cmath>

#include "Quillmark/app/AppConfig.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Font.h"
#include "kit/ui/Screen.h"

namespace quillmark {

namespace {
// The screen's height in pixels, portrait.
double nativeHeight() {
  const auto& screen = kit::Screen::main();
  // A screen 568 points high at a native scale of 2 gives 1136; rounding makes the exact
  // comparisons in the constructor dependable.
  return std::round(screen.bounds().height() * screen.nativeScale());
}
}  // namespace

FeatureTableViewCell::FeatureTableViewCell(TableCellStyle style, const std::string& reuseIdentifier)
    : kit::TableViewCell(style, reuseIdentifier) {
  imageContainer_ = kit::View::create();
  contentView()->addSubview(imageContainer_);
  auto image = imageView();
  // Inside the container the image view's frame is relative to the container, not to the content
  // view.
  image->removeFromSuperview();
  imageContainer_->addSubview(image);

  imageContainer_->setBackgroundColor(AppConfig::panelColor());
  textLabel()->setTextColor(AppConfig::titleColor());
  textLabel()->setFont(AppConfig::titleFont());
  if (auto detail = detailTextLabel()) {
    detail->setTextColor(AppConfig::detailColor());
    detail->setFont(AppConfig::detailFont());
  }

  const double height = nativeHeight();
  if (kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Phone) {
    // These fonts replace the ones set above, so this check has to come after them.
    if (height == 1136) {
      textLabel()->setFont(kit::Font::boldSystemFont(12));
      if (auto detail = detailTextLabel()) detail->setFont(kit::Font::boldSystemFont(10));
    }
  } else if (height == 2048) {
    kit::log("iPad Pro 9.7/Air");
    if (auto detail = detailTextLabel()) detail->setFont(kit::Font::boldSystemFont(11.5));
  } else {
    kit::log("unknown");
  }
}

void FeatureTableViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const double h = bounds().height(), w = bounds().width();
  imageView()->setHidden(false);
  // With a height of 100 the container is 76 points wide with radius 38, a circle, and the image
  // is 68 points wide, inset by the border's 4.
  imageView()->setFrame(kit::Rect(4, 4, h - 32, h - 32));
  imageContainer_->setFrame(kit::Rect(12, 12, h - 24, h - 24));
  imageContainer_->layer().setCornerRadius((h - 24) / 2);
  imageContainer_->layer().setBorderWidth(4);
  imageContainer_->layer().setBorderColor(AppConfig::borderColor());
  for (const auto& label : {textLabel(), detailTextLabel()}) {
    if (!label) continue;
    const kit::Rect f = label->frame();
    // The base class has already placed the labels, and only their vertical position and height
    // are kept. At width 320 and height 100 they start at 100 and are 212 wide, leaving 8 on the
    // right.
    label->setFrame(kit::Rect(h, f.y(), w - 8 - h, f.height()));
  }
}

}  // namespace quillmark
