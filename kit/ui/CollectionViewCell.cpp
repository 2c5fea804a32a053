/*
 * Stacks up to three full-size subviews in a cell: a plain background, a selected background above
 * it, and a content view built on first request. Adding the content view or changing a background
 * runs the same placement step, which puts the backgrounds back at the bottom. The selected flag
 * decides whether the selected background is hidden.
 */
#include "kit/ui/CollectionViewCell.h"

namespace kit {

CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect()) {}
CollectionViewCell::CollectionViewCell(const Rect& frame) : View(frame) {}

Ref<View> CollectionViewCell::contentView() {
  if (!contentView_) contentView_ = View::create(Rect({0, 0}, bounds().size));
  if (!contentViewAdded_) {
    contentViewAdded_ = true;
    contentView_->setFrame(Rect({0, 0}, bounds().size));
    contentView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(contentView_);
    placeBackgrounds();
  }
  return contentView_;
}

void CollectionViewCell::setBackgroundView(Ref<View> v) {
  if (backgroundView_ == v) return;
  if (backgroundView_ && backgroundView_->superview().get() == this) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  placeBackgrounds();
}

void CollectionViewCell::setSelectedBackgroundView(Ref<View> v) {
  if (selectedBackgroundView_ == v) return;
  if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this)
    selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(v);
  placeBackgrounds();
}

// The background views stay at the back, the selected one above the plain one.
void CollectionViewCell::placeBackgrounds() {
  Rect full({0, 0}, bounds().size);
  size_t index = 0;
  for (auto& v : {backgroundView_, selectedBackgroundView_}) {
    if (!v) continue;
    v->setFrame(full);
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // The index moves on only past a view that exists: a lone selected background goes in at 0,
    // while two backgrounds take 0 and 1.
    insertSubviewAtIndex(v, index++);
  }
  if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!selected_);
}

void CollectionViewCell::setSelected(bool s) {
  selected_ = s;
  if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!s);
}

void CollectionViewCell::setHighlighted(bool h) { highlighted_ = h; }

void CollectionViewCell::prepareForReuse() {
  // Goes through the virtual setters, so a subclass that overrides them resets its own look too.
  setSelected(false);
  setHighlighted(false);
}

void CollectionViewCell::layoutSubviews() {
  Rect full({0, 0}, bounds().size);
  // A view that now sits in another parent keeps the frame it has there.
  for (auto& v : {contentView_, backgroundView_, selectedBackgroundView_})
    if (v && v->superview().get() == this) v->setFrame(full);
}

}  // namespace kit
