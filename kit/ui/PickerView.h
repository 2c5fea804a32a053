#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"

namespace kit {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int64_t numberOfComponentsInPickerView(PickerView&) = 0;
  virtual int64_t pickerViewNumberOfRowsInComponent(PickerView&, int64_t component) = 0;
};

// Every question has a default: an empty answer means "not answered here".
class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  // Height of each row of a column (PickerView::kDefaultRowHeight when unanswered).
  virtual std::optional<double> pickerViewRowHeightForComponent(PickerView&, int64_t) { return std::nullopt; }
  // Width of a column; unanswered or 0: an equal share of the width the others leave.
  virtual std::optional<double> pickerViewWidthForComponent(PickerView&, int64_t) { return std::nullopt; }
  // The row's view; `reusing` is a row view that went off screen, to fill again. Null: the
  // row shows its title.
  virtual Ref<View> pickerViewViewForRowForComponentReusingView(PickerView&, int64_t /*row*/, int64_t /*component*/,
                                                                const Ref<View>& /*reusing*/) {
    return nullptr;
  }
  virtual std::optional<std::string> pickerViewTitleForRowForComponent(PickerView&, int64_t, int64_t) {
    return std::nullopt;
  }
  // The user settled a column on a row (by dragging or by tapping a row); selections made in
  // code are not reported.
  virtual void pickerViewDidSelectRowInComponent(PickerView&, int64_t /*row*/, int64_t /*component*/) {}
};

// A wheel of rows per column (component): the row in the middle band is the selected one.
// A column scrolls with deceleration and always comes to rest on a row; tapping a row turns
// the wheel to it. Rows fade towards the wheel's ends. Only rows on screen have views, and
// row views that leave are handed back for reuse. The data source is first asked when the
// wheel is asked about its rows or laid out while it shows (not while it or a view around it is
// hidden); it may reload or select from its first answer.
class PickerView : public View {
 public:
  static constexpr double kDefaultRowHeight = 32;

  PickerView();
  explicit PickerView(const Rect& frame);
  ~PickerView() override;
  static Ref<PickerView> create(const Rect& frame = {}) { return std::make_shared<PickerView>(frame); }

  // Both held weakly (a Ref converts).
  void setDataSource(const Weak<PickerViewDataSource>& d);
  Ref<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDelegate(const Weak<PickerViewDelegate>& d);
  Ref<PickerViewDelegate> delegate() const { return delegate_.lock(); }

  int64_t numberOfComponents();
  int64_t numberOfRowsInComponent(int64_t component);
  Size rowSizeForComponent(int64_t component);
  // The row in the band; 0 for a column the picker does not have.
  int64_t selectedRowInComponent(int64_t component);
  // Turns a column to a row (clamped to its rows); nothing for a missing column. Not reported.
  void selectRowInComponentAnimated(int64_t row, int64_t component, bool animated);
  // Asks the data source and delegate again; nothing for a missing column.
  void reloadComponent(int64_t component);
  void reloadAllComponents();
  // The view of a row on screen, else null.
  Ref<View> viewForRowForComponent(int64_t row, int64_t component);

  // Colour of the lines around the selection band; clear draws none.
  Color foregroundColor() const { return foreground_; }
  void setForegroundColor(const Color& c);

  void layoutSubviews() override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;

 private:
  friend class PickerColumn;
  struct Column;
  void ensureColumns();
  void buildColumns();
  void placeColumns();
  void layoutRows(size_t component);
  void columnSettled(size_t component, bool byUser);
  void columnTapped(size_t component, Point location);
  double rowHeightFor(int64_t component);
  double offsetForRow(const Column& c, int64_t row) const;

  Weak<PickerViewDataSource> dataSource_;
  Weak<PickerViewDelegate> delegate_;
  std::vector<std::shared_ptr<Column>> columns_;
  bool built_ = false;
  Color foreground_ = Color::white(0, 0.2);
};

}  // namespace kit
