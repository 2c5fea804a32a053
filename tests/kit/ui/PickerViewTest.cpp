#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/Label.h"
#include "kit/ui/PickerView.h"

using namespace kit;

namespace {

struct Wheel : PickerViewDataSource, PickerViewDelegate {
  std::vector<int64_t> rows{100};
  std::vector<double> widths;
  std::vector<std::pair<int64_t, int64_t>> reports;  // (row, component)
  int made = 0, reused = 0;
  int64_t numberOfComponentsInPickerView(PickerView&) override { return int64_t(rows.size()); }
  int64_t pickerViewNumberOfRowsInComponent(PickerView&, int64_t c) override { return rows[size_t(c)]; }
  std::optional<double> pickerViewRowHeightForComponent(PickerView&, int64_t) override { return 40; }
  std::optional<double> pickerViewWidthForComponent(PickerView&, int64_t c) override {
    return size_t(c) < widths.size() ? std::optional<double>(widths[size_t(c)]) : std::nullopt;
  }
  Ref<View> pickerViewViewForRowForComponentReusingView(PickerView&, int64_t row, int64_t, const Ref<View>& reusing) override {
    auto label = std::dynamic_pointer_cast<Label>(reusing);
    if (label) ++reused;
    else {
      label = Label::create(Rect(0, 0, 80, 30));
      ++made;
    }
    label->setText(std::to_string(row));
    return label;
  }
  void pickerViewDidSelectRowInComponent(PickerView&, int64_t row, int64_t c) override { reports.emplace_back(row, c); }
};

class PickerViewTest : public ::testing::Test {
 protected:
  void make(Rect frame = Rect(0, 0, 200, 200)) {
    picker = PickerView::create(frame);
    picker->setDataSource(wheel);
    picker->setDelegate(wheel);
    backend.window()->addSubview(picker);
    picker->layoutIfNeeded();
  }
  // The row whose view sits in the middle band.
  int64_t rowInBand() {
    for (int64_t r = 0; r < picker->numberOfRowsInComponent(0); ++r)
      if (auto v = picker->viewForRowForComponent(r, 0)) {
        Point c = v->superview()->convertPointToView(v->center(), picker);
        if (std::abs(c.y - picker->bounds().height() / 2) < 0.5) return r;
      }
    return -1;
  }
  HeadlessBackend backend;
  std::shared_ptr<Wheel> wheel = std::make_shared<Wheel>();
  Ref<PickerView> picker;
};

TEST_F(PickerViewTest, ColumnsSitSideBySideAndShareTheWidthLeft) {
  wheel->rows = {5, 5, 5};
  wheel->widths = {100, 0};
  make(Rect(0, 0, 400, 200));
  EXPECT_EQ(picker->numberOfComponents(), 3);
  EXPECT_EQ(picker->rowSizeForComponent(0), (Size{100, 40}));
  EXPECT_EQ(picker->rowSizeForComponent(1), (Size{150, 40}));
  EXPECT_EQ(picker->rowSizeForComponent(2), (Size{150, 40}));
  EXPECT_EQ(picker->rowSizeForComponent(7), (Size{}));
}

TEST_F(PickerViewTest, SelectingInCodeTurnsTheWheelWithoutAReport) {
  make();
  picker->selectRowInComponentAnimated(42, 0, false);
  EXPECT_EQ(picker->selectedRowInComponent(0), 42);
  EXPECT_EQ(rowInBand(), 42);
  picker->selectRowInComponentAnimated(500, 0, true);  // clamped to the last row
  backend.advance(1);
  EXPECT_EQ(rowInBand(), 99);
  // A column the picker does not have: nothing happens, and it answers row 0.
  picker->selectRowInComponentAnimated(3, 1, false);
  picker->reloadComponent(1);
  EXPECT_EQ(picker->selectedRowInComponent(1), 0);
  EXPECT_TRUE(wheel->reports.empty());
}

TEST_F(PickerViewTest, AFlickComesToRestOnARowAndReportsIt) {
  make();
  backend.drag({100, 180}, {100, 60}, 10, 0.1);
  backend.advance(5);
  ASSERT_EQ(wheel->reports.size(), 1u);
  const int64_t row = wheel->reports[0].first;
  EXPECT_GT(row, 5);
  EXPECT_EQ(picker->selectedRowInComponent(0), row);
  EXPECT_EQ(rowInBand(), row);
  // Only the rows on screen have views; the others came back for reuse.
  EXPECT_LE(wheel->made, 8);
  EXPECT_GT(wheel->reused, 0);
}

TEST_F(PickerViewTest, TappingARowTurnsTheWheelToItAndReportsIt) {
  make();
  picker->selectRowInComponentAnimated(10, 0, false);
  // The band is 80..120; the row below it is 11.
  backend.tap({100, 140});
  EXPECT_TRUE(wheel->reports.empty());  // reported once the wheel stands still
  backend.advance(1);
  EXPECT_EQ(wheel->reports, (std::vector<std::pair<int64_t, int64_t>>{{11, 0}}));
  EXPECT_EQ(rowInBand(), 11);
  // Tapping the row in the band reports it again.
  backend.tap({100, 100});
  EXPECT_EQ(wheel->reports.size(), 2u);
}

TEST_F(PickerViewTest, ReloadingAColumnReadsItsRowsAgain) {
  make();
  picker->selectRowInComponentAnimated(80, 0, false);
  wheel->rows = {20};
  picker->reloadComponent(0);
  EXPECT_EQ(picker->numberOfRowsInComponent(0), 20);
  EXPECT_EQ(picker->selectedRowInComponent(0), 19);
  EXPECT_EQ(rowInBand(), 19);
}

}  // namespace

// Rows can be slow to make: a wheel laid out inside a hidden view asks its data source nothing
// until it shows. A data source that makes its rows when first asked may reload and select from
// that answer, whichever question comes first; the wheel then has those rows and that row.
TEST_F(PickerViewTest, AskedWhenItShowsOrIsAskedAndTheFirstAnswerMayReloadAndSelect) {
  struct Late : Wheel {
    int asked = 0;
    bool ready = false;
    int64_t numberOfComponentsInPickerView(PickerView& p) override {
      ++asked;
      if (!ready) {
        ready = true;
        rows = {50};
        p.reloadComponent(0);
        p.selectRowInComponentAnimated(30, 0, false);
      }
      return Wheel::numberOfComponentsInPickerView(p);
    }
  };
  for (bool laidOutFirst : {true, false}) {
    SCOPED_TRACE(laidOutFirst ? "shown" : "asked while hidden");
    auto late = std::make_shared<Late>();
    late->rows = {0};
    auto box = View::create(Rect(0, 0, 200, 200));
    box->setHidden(true);
    backend.window()->addSubview(box);
    auto wheelView = PickerView::create(Rect(0, 0, 200, 200));
    wheelView->setDataSource(late);
    wheelView->setDelegate(late);
    box->addSubview(wheelView);
    backend.render();
    EXPECT_EQ(late->asked, 0) << "hidden: nothing asked";
    if (laidOutFirst) {
      box->setHidden(false);
      backend.render();
      EXPECT_GT(late->asked, 0);
      EXPECT_TRUE(wheelView->viewForRowForComponent(30, 0)) << "the selected row shows";
    }
    EXPECT_EQ(wheelView->numberOfComponents(), 1);
    EXPECT_EQ(wheelView->numberOfRowsInComponent(0), 50);
    EXPECT_EQ(wheelView->selectedRowInComponent(0), 30);
    box->removeFromSuperview();
  }
}
