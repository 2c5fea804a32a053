#pragma once
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/View.h"

namespace kit {

// A reusable view that shows one item of a collection view. Content goes into contentView
// (or straight onto the cell); backgroundView lies behind it and selectedBackgroundView
// replaces it while the cell is selected. A cell taken from the reuse queue gets
// prepareForReuse first.
class CollectionViewCell : public View {
 public:
  CollectionViewCell();
  explicit CollectionViewCell(const Rect& frame);
  static Ref<CollectionViewCell> create(const Rect& frame = {}) { return std::make_shared<CollectionViewCell>(frame); }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(const std::string& id) { reuseIdentifier_ = id; }

  // Made and added on first use. A content view that someone removed is not added again.
  Ref<View> contentView();
  Ref<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(Ref<View> v);
  Ref<View> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(Ref<View> v);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);

  // Called before the cell is handed out again; the base clears selection and highlight.
  virtual void prepareForReuse();

  void layoutSubviews() override;

 private:
  void placeBackgrounds();
  std::string reuseIdentifier_;
  Ref<View> contentView_;
  bool contentViewAdded_ = false;
  Ref<View> backgroundView_;
  Ref<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace kit
