#pragma once
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

class TableView;

// The platform's cell styles, with its numbering.
enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };

// The platform's accessory types, with its numbering.
enum class TableViewCellAccessoryType {
  None = 0,
  DisclosureIndicator = 1,
  DetailDisclosureButton = 2,
  Checkmark = 3,
  DetailButton = 4
};

enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };

// One row of a table: a content view holding an image, a title and (except in the default
// style) a detail text laid out by the style, an accessory on the right (a drawn indicator,
// a detail button, or any view such as a switch), and background views for the normal and
// the selected look. Tables reuse cells by their reuse identifier.
class TableViewCell : public View {
 public:
  static constexpr double kDefaultHeight = 44;
  // The leading and trailing margin of the content.
  static constexpr double kMargin = 15;

  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                         const std::string& reuseIdentifier = {});
  static Ref<TableViewCell> create(TableViewCellStyle style = TableViewCellStyle::Default,
                                   const std::string& reuseIdentifier = {}) {
    return std::make_shared<TableViewCell>(style, reuseIdentifier);
  }
  // How the platform prints the class name; subclasses give their own.
  static std::string typeDescription() { return "TableViewCell"; }

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }

  Ref<View> contentView();
  Ref<Label> textLabel() const { return textLabel_; }
  // Null in the default style.
  Ref<Label> detailTextLabel() const { return detailTextLabel_; }
  // Made on first use; shown when it has an image.
  Ref<ImageView> imageView();
  Ref<ImageView> imageViewIfLoaded() const { return imageView_; }

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  // A view in place of the accessory type (a switch, ...); null for none.
  Ref<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(Ref<View> view);

  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s);
  Ref<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(Ref<View> view);
  // Shown while the cell is highlighted or selected; a light grey view unless set.
  Ref<View> selectedBackgroundView();
  void setSelectedBackgroundView(Ref<View> view);

  bool isSelected() const { return selected_; }
  // Deselecting with animation fades the selected look out.
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);

  // Called when the table hands the cell out again; clears the selected look.
  virtual void prepareForReuse();

  // A segue the storyboard starts when the cell is selected (sender: the cell).
  const std::string& selectionSegueIdentifier() const { return selectionSegue_; }
  void setSelectionSegueIdentifier(const std::string& id) { selectionSegue_ = id; }

  // The table that shows the cell, when it shows it.
  Ref<TableView> tableView() const;

  void layoutSubviews() override;
  void willMoveToSuperview(const Ref<View>& superview) override;
  // The height the content needs at the given width (at least kDefaultHeight).
  Size sizeThatFits(Size size) const override;
  void tintColorDidChange() override;

  // Set by the table: where separator lines are drawn.
  struct Separators {
    bool top = false;               // a full-width line at the top
    bool bottom = false;            // a line at the bottom
    bool bottomFullWidth = false;   // ... across the whole width instead of from the inset
    double inset = kMargin;
    std::optional<Color> color;     // none: no lines
  };
  void setSeparators(const Separators& s);
  const Separators& separators() const { return separators_; }
  // The view drawn for the accessory type or given as the accessory view (null for none).
  Ref<View> accessoryContainer() const { return accessoryShown_; }

 private:
  // The content view joins the cell on first need (a view cannot add subviews while it is
  // being made); everything else is placed around it.
  void ensureContentView();
  void updateAccessory();
  void updateSelectedLook(bool animated);
  Rect contentRect() const;
  Size measureText(double width) const;

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  Ref<View> contentView_;
  Ref<Label> textLabel_;
  Ref<Label> detailTextLabel_;
  Ref<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  Ref<View> accessoryView_;
  Ref<View> accessoryShown_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  Ref<View> backgroundView_;
  Ref<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
  std::string selectionSegue_;
  Separators separators_;
  Ref<View> separatorTop_, separatorBottom_;
};

}  // namespace kit
