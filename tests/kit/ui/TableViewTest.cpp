/*
 * Drives a TableView through a headless backend: a fixture puts the table in the backend's window,
 * and a recording object, Rows, serves as both its data source and its delegate. A test fills in
 * Rows first, then builds the table, because cells and titles come from whatever Rows holds when
 * the table asks. Later changes to Rows are followed by reloadData. Taps, drags and time go in
 * through the backend; results are read back from the table's queries and from the lists Rows
 * keeps. The tests cover cell reuse, section layout, automatic heights, selection, accessories,
 * reloading and the fading of a selection.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"

using namespace kit;

namespace {

// A data source and delegate with numbered rows, recording what the table asks and tells.
struct Rows : TableViewDataSource, TableViewDelegate {
  // One entry per section, holding its row count, so the vector's size is also the number of
  // sections.
  std::vector<int64_t> rowsPerSection{100};
  // A section missing from these maps has no title at all, which is not the same as an entry
  // holding an empty string.
  std::map<int64_t, std::string> headers, footers;
  std::map<IndexPath, std::string> texts;  // rows with a text of their own
  std::set<IndexPath> unhighlightable;
  bool withSwitch = false;
  bool detailButton = false;
  bool giveNoCell = false;

  // Counts cells created, not cells handed out, so reuse shows as a number that stays put while
  // asked grows.
  int cellsMade = 0;
  std::vector<IndexPath> asked, selected, accessoryTaps;

  int64_t numberOfSectionsInTableView(TableView&) override { return int64_t(rowsPerSection.size()); }
  // The section indexes the vector unchecked, so it must lie between 0 and the section count minus
  // one.
  int64_t tableViewNumberOfRowsInSection(TableView&, int64_t s) override { return rowsPerSection[size_t(s)]; }
  std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int64_t s) override {
    auto it = headers.find(s);
    return it == headers.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int64_t s) override {
    auto it = footers.find(s);
    return it == footers.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // The request is recorded before anything else, so it counts even when giveNoCell makes the
  // answer null.
  Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
    asked.push_back(ip);
    if (giveNoCell) return nullptr;
    // A dequeued cell still carries the text and accessories of the row it showed before, so
    // everything below is set on each request, including the "off" values.
    auto cell = table.dequeueReusableCellWithIdentifier("Row");
    if (!cell) {
      cell = TableViewCell::create(TableViewCellStyle::Default, "Row");
      ++cellsMade;
    }
    // Rows without a text of their own show "section.row": row 95 of section 0 reads "0.95", which
    // tells a reused cell from a stale one.
    auto it = texts.find(ip);
    cell->textLabel()->setText(it != texts.end() ? it->second
                                                 : std::to_string(ip.section) + "." + std::to_string(ip.row()));
    // Zero lifts the line limit, so a long text can wrap and make an automatic row taller.
    cell->textLabel()->setNumberOfLines(0);
    // A reused cell keeps the switch it already has; one is created only when the cell has none.
    // With withSwitch off, a leftover switch has to be cleared.
    if (!withSwitch)
      cell->setAccessoryView(nullptr);
    else if (!cell->accessoryView())
      cell->setAccessoryView(Switch::create());
    cell->setAccessoryType(detailButton ? TableViewCellAccessoryType::DetailButton : TableViewCellAccessoryType::None);
    return cell;
  }
  bool tableViewShouldHighlightRowAtIndexPath(TableView&, const IndexPath& ip) override {
    return !unhighlightable.count(ip);
  }
  void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
  void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& ip) override {
    accessoryTaps.push_back(ip);
  }
};

class TableViewTest : public ::testing::Test {
 protected:
  // Rows must be filled in before this call: data source and delegate are attached before the
  // table enters the window, and the step then lets the backend run before a test looks at cells.
  // The default height of 440 holds ten 44-point rows.
  Ref<TableView> makeTable(TableViewStyle style = TableViewStyle::Plain, Rect frame = Rect(0, 0, 320, 440)) {
    auto table = TableView::create(frame, style);
    table->setDataSource(rows);
    table->setDelegate(rows);
    backend.window()->addSubview(table);
    backend.step();
    return table;
  }
  // The centre of a row in window coordinates.
  Point rowCenter(const Ref<TableView>& table, const IndexPath& ip) {
    // Row rectangles are in the table's content coordinates. Converting them takes the scroll
    // offset into account, so the point can be tapped even after scrolling.
    return table->convertRectToView(table->rectForRowAtIndexPath(ip), nullptr).center();
  }

  HeadlessBackend backend;
  // Shared with the table, so a test can change the rows in place while the table is using them.
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(TableViewTest, OnlyRowsInViewHaveCellsAndScrolledOutCellsAreReused) {
  auto table = makeTable();
  // 440 points of 44-point rows: ten rows.
  EXPECT_EQ(table->visibleCells().size(), 10u);
  EXPECT_EQ(rows->cellsMade, 10);
  // The content covers all 100 rows although only ten of them have cells.
  EXPECT_EQ(table->contentSize().height, 100 * 44);

  // Drops the requests of the first layout, so the count below belongs to the scroll alone.
  rows->asked.clear();
  // 44 * 90 = 3960 is the furthest offset: 4400 points of content less the 440 in view. Rows 90 to
  // 99 fill the view exactly. The queries follow without a backend step, so they must already
  // reflect the new offset.
  table->setContentOffset({0, 44 * 90});
  auto visible = table->indexPathsForVisibleRows();
  ASSERT_EQ(visible.size(), 10u);
  EXPECT_EQ(visible.front(), IndexPath::forRow(90, 0));
  EXPECT_EQ(visible.back(), IndexPath::forRow(99, 0));
  EXPECT_EQ(rows->asked.size(), 10u) << "only the rows that came into view are asked for";
  EXPECT_EQ(rows->cellsMade, 10) << "the cells that left the view were handed out again";
  auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(95, 0));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->textLabel()->text(), "0.95");
  // Cell frames are in content coordinates, so row 95 sits at y = 4180 whatever the offset.
  EXPECT_EQ(cell->frame(), Rect(0, 95 * 44, 320, 44));
  EXPECT_EQ(table->indexPathForCell(*cell), IndexPath::forRow(95, 0));
  // Row 10 exists but is out of view, and a row out of view has no cell.
  EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(10, 0)));

  // Scrolling by dragging lays out as the content moves.
  table->setContentOffset({0, 0});
  // The finger moves up 220 points; the check asks only for more than 100, so it does not depend
  // on the exact distance scrolled.
  backend.drag({160, 400}, {160, 180}, 10, 0.4);
  backend.step(1);
  const double offset = table->contentOffset().y;
  EXPECT_GT(offset, 100);
  // Truncation gives the row cut by the top edge. At offset 230 that is row 5 (220 to 264), and
  // the view ends at 670, inside row 15. Eleven rows can therefore show at once when the offset is
  // not a multiple of 44.
  const auto first = int64_t(offset / 44);
  EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(first, 0)));
  EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(first + 9, 0)));
  EXPECT_LE(table->visibleCells().size(), 11u);
}

TEST_F(TableViewTest, GroupedSectionsHaveHeadersFootersAndFramingLines) {
  rows->rowsPerSection = {2, 3};
  // Section 0 has an empty title and no footer entry; section 1 has both texts. This separates
  // "spaced without a title" from "no footer view".
  rows->headers = {{0, ""}, {1, "About"}};
  rows->footers = {{1, "The small print"}};
  auto table = makeTable(TableViewStyle::Grouped);

  // Sections follow each other: header, rows, footer.
  const Rect h0 = table->rectForHeaderInSection(0), h1 = table->rectForHeaderInSection(1);
  EXPECT_GT(h0.height(), 0) << "a grouped section is spaced even without a title";
  EXPECT_GT(h1.height(), h0.height()) << "a title takes room";
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)).y(), h0.maxY());
  EXPECT_EQ(table->rectForSection(1).y(), table->rectForSection(0).maxY());
  EXPECT_EQ(table->rectForFooterInSection(1).y(), table->rectForRowAtIndexPath(IndexPath::forRow(2, 1)).maxY());
  EXPECT_EQ(table->contentSize().height, table->rectForSection(1).maxY());

  auto header = table->headerViewForSection(1);
  ASSERT_TRUE(header);
  // The grouped style shows header titles in capitals, while the footer text below stays as given.
  EXPECT_EQ(header->textLabel()->text(), "ABOUT");
  auto footer = table->footerViewForSection(1);
  ASSERT_TRUE(footer);
  EXPECT_EQ(footer->textLabel()->text(), "The small print");
  EXPECT_FALSE(table->footerViewForSection(0));

  // The first row has a line on top, the last one a full-width line below.
  auto first = table->cellForRowAtIndexPath(IndexPath::forRow(0, 1))->separators();
  auto middle = table->cellForRowAtIndexPath(IndexPath::forRow(1, 1))->separators();
  auto last = table->cellForRowAtIndexPath(IndexPath::forRow(2, 1))->separators();
  EXPECT_TRUE(first.top);
  EXPECT_FALSE(middle.top);
  EXPECT_FALSE(middle.bottomFullWidth);
  EXPECT_TRUE(last.bottom && last.bottomFullWidth);
}

TEST_F(TableViewTest, PlainHeadersStayOnTopWhileTheirSectionIsInView) {
  rows->rowsPerSection = {20, 20};
  rows->headers = {{0, "First"}, {1, "Second"}};
  auto table = makeTable();
  const Rect s1 = table->rectForSection(1);
  // 300 falls well inside section 0, whose twenty rows take 880 points, so its header leaves its
  // natural place and sits at the offset.
  table->setContentOffset({0, 300});
  EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 300);
  // Near the end of its section the header is pushed up by the next one.
  const double end = table->rectForRowAtIndexPath(IndexPath::forRow(19, 0)).maxY();
  // Just 10 points of the section remain in view, less than its header needs, so the header's
  // bottom edge is held at the section's end and its top goes out of view.
  table->setContentOffset({0, end - 10});
  EXPECT_EQ(table->headerViewForSection(0)->frame().maxY(), end);
  table->setContentOffset({0, s1.y() + 100});
  EXPECT_FALSE(table->headerViewForSection(0));
  EXPECT_EQ(table->headerViewForSection(1)->frame().y(), s1.y() + 100);
}

TEST_F(TableViewTest, AutomaticRowsTakeTheHeightOfTheirText) {
  rows->rowsPerSection = {3};
  std::string words;
  // 180 characters, too many for one line of a 320-point table.
  for (int i = 0; i < 30; ++i) words += "words ";
  rows->texts[IndexPath::forRow(1, 0)] = words;
  // Built by hand rather than with makeTable, so that the automatic row height is in place before
  // the first layout.
  auto table = TableView::create(Rect(0, 0, 320, 440));
  table->setRowHeight(TableView::kAutomaticDimension);
  table->setDataSource(rows);
  table->setDelegate(rows);
  backend.window()->addSubview(table);
  backend.step();
  const Rect tall = table->rectForRowAtIndexPath(IndexPath::forRow(1, 0));
  // The bounds ask for more than two standard rows without fixing a line count, which would tie
  // the test to font metrics.
  EXPECT_GT(tall.height(), 88);
  EXPECT_LT(tall.height(), 300);
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)).height(), 44);
  // The row after the tall one must start at its bottom edge, both in the computed rectangles and
  // in the placed cell.
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(2, 0)).y(), tall.maxY());
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->frame().y(), tall.maxY());
}

TEST_F(TableViewTest, TapsSelectRowsThatMayBeHighlighted) {
  rows->rowsPerSection = {5};
  rows->unhighlightable = {IndexPath::forRow(3, 0)};
  auto table = makeTable();

  backend.tap(rowCenter(table, IndexPath::forRow(1, 0)));
  EXPECT_EQ(rows->selected, std::vector<IndexPath>{IndexPath::forRow(1, 0)});
  EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(1, 0));
  EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->isSelected());

  // One row at a time.
  backend.advance(1);
  backend.tap(rowCenter(table, IndexPath::forRow(2, 0)));
  EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0));
  // Selecting row 2 also clears the selected state of row 1's cell, with no call to deselect it.
  EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->isSelected());

  // A row that may not be highlighted is not selected either.
  backend.advance(1);
  backend.tap(rowCenter(table, IndexPath::forRow(3, 0)));
  // Still the two selections of rows 1 and 2; the tap on row 3 added none.
  EXPECT_EQ(rows->selected.size(), 2u);
  EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(3, 0))->isHighlighted());

  // A drag that starts on a row scrolls and selects nothing.
  backend.advance(1);
  // Five rows take 220 points and would fit in the view; fifty give the drag something to scroll.
  rows->rowsPerSection = {50};
  table->reloadData();
  EXPECT_FALSE(table->indexPathForSelectedRow()) << "reloading clears the selection";
  backend.drag(rowCenter(table, IndexPath::forRow(6, 0)), {160, 60});
  backend.run(4);  // the flick comes to rest
  EXPECT_FALSE(table->isDecelerating());
  EXPECT_EQ(rows->selected.size(), 2u);
  for (const auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isHighlighted() || cell->isSelected());

  // A tap on content still moving after a flick stops it and selects nothing.
  backend.drag(rowCenter(table, IndexPath::forRow(table->indexPathsForVisibleRows().back().row() - 1, 0)), {160, 40},
               6, 0.08);
  // Short enough that the content is still moving. The assertion that follows stops the test if it
  // is not, since the tap would then be an ordinary one.
  backend.run(0.1);
  ASSERT_TRUE(table->isDecelerating());
  backend.tap({160, 200});
  EXPECT_FALSE(table->isDecelerating());
  EXPECT_EQ(rows->selected.size(), 2u);
  backend.run(1);

  // A finger that stays down shows the highlight before it lifts.
  const IndexPath row{0, table->indexPathsForVisibleRows().front().row() + 2};
  const Point p = rowCenter(table, row);
  backend.touchDown(0, p);
  // The highlight appears only after the finger has rested a moment, so virtual time has to pass
  // before the check.
  backend.advance(0.2);
  EXPECT_TRUE(table->cellForRowAtIndexPath(row)->isHighlighted());
  backend.touchUp(0, p);
  EXPECT_EQ(rows->selected.back(), row);
}

TEST_F(TableViewTest, AccessoriesTakeTheirOwnTaps) {
  rows->rowsPerSection = {3};
  rows->withSwitch = true;
  auto table = makeTable();
  auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
  auto toggle = std::dynamic_pointer_cast<Switch>(cell->accessoryView());
  ASSERT_TRUE(toggle);
  backend.step();
  // The centre of the switch, converted to window coordinates, lies inside the row too, so the tap
  // could have gone to either.
  backend.tap(toggle->convertRectToView(toggle->bounds(), nullptr).center());
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(rows->selected.empty()) << "the switch's tap does not select its row";

  rows->withSwitch = false;
  rows->detailButton = true;
  // Both flags are read only while a cell is being filled in, so the change needs a reload to
  // show.
  table->reloadData();
  backend.step();
  // Fetched again, because the reload may have given the row another cell.
  cell = table->cellForRowAtIndexPath(IndexPath::forRow(2, 0));
  auto button = cell->accessoryContainer();
  ASSERT_TRUE(button);
  backend.advance(1);
  backend.tap(button->convertRectToView(button->bounds(), nullptr).center());
  EXPECT_EQ(rows->accessoryTaps, std::vector<IndexPath>{IndexPath::forRow(2, 0)});
  EXPECT_TRUE(rows->selected.empty());
}

TEST_F(TableViewTest, ReloadingShrinkingContentAndMissingCellsStaySafe) {
  auto table = makeTable();
  table->setContentOffset({0, 44 * 90});
  // Three rows are 132 points, less than the 440 in view, so the old offset of 3960 has to fall
  // back to 0.
  rows->rowsPerSection = {3};
  table->reloadData();
  EXPECT_EQ(table->contentOffset().y, 0) << "the offset comes back within the shorter content";
  EXPECT_EQ(table->visibleCells().size(), 3u);
  // An index past the last row gives no cell and an empty rectangle.
  EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(5, 0)));
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(5, 0)), Rect());

  // A data source that gives no cell gets an empty row rather than a crash.
  std::vector<std::string> lines;
  // The sink writes to a local vector by reference, so the previous sink must be put back before
  // the test returns.
  auto previous = setLogSink([&](const std::string& l) { lines.push_back(l); });
  rows->giveNoCell = true;
  table->reloadData();
  setLogSink(previous);
  EXPECT_EQ(table->visibleCells().size(), 3u);
  EXPECT_FALSE(lines.empty());
}

TEST_F(TableViewTest, DeselectingWithAnimationFadesTheSelectedLook) {
  rows->rowsPerSection = {3};
  auto table = makeTable();
  table->selectRowAtIndexPath(IndexPath::forRow(0, 0), false);
  auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
  auto look = cell->selectedBackgroundView();
  EXPECT_FALSE(look->isHidden());
  table->deselectRowAtIndexPath(IndexPath::forRow(0, 0), true);
  // The state changes at once and only the look lags behind: the background view stays until its
  // animation is over.
  EXPECT_FALSE(cell->isSelected());
  EXPECT_TRUE(look->hasRunningAnimations());
  backend.advance(0.5);
  EXPECT_TRUE(look->isHidden());

  // Without animation the background is hidden right away, so no time is advanced here.
  table->selectRowAtIndexPath(IndexPath::forRow(1, 0), false);
  table->deselectRowAtIndexPath(IndexPath::forRow(1, 0), false);
  EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->selectedBackgroundView()->isHidden());
}

}  // namespace
