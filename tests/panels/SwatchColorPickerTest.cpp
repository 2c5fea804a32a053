/*
 * Tests a strip of colour swatches: its sizes, its selection from code and by tap, and the colours
 * it takes. A pick reaches the delegate as an index and a colour, which Reports stores in order,
 * and the picked swatch gets a ring, which is a border on its cell's layer. Each test calls make()
 * first; after a scroll, the clock has to move on before positions are read.
 */
#include "Quillmark/panels/SwatchColorPicker.h"

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "Quillmark/panels/MDPalette.h"

namespace panels_test {
namespace {

using quillmark::SwatchColorPicker;

struct Reports : quillmark::SwatchColorPickerDelegate {
  std::vector<std::pair<int64_t, kit::Color>> picks;
  void didSelectColorAtIndexIndexColor(SwatchColorPicker&, int64_t i, const kit::Color& c) override {
    picks.emplace_back(i, c);
  }
};

// Five colours, a count unlike the palette's 256 and the three set by hand in the test, so the
// size alone tells which source is in use.
struct Five : quillmark::SwatchColorPickerDataSource {
  std::vector<kit::Color> colors() override {
    return {kit::Color::red(), kit::Color::green(), kit::Color::blue(), kit::Color::black(), kit::Color::whiteColor()};
  }
};

class SwatchStripTest : public PanelFixture {
 protected:
  void make(double height = 35) {
    strip_ = SwatchColorPicker::create(kit::Rect(0, 200, 414, height));
    strip_->setDelegate(reports_);
    backend_->window()->addSubview(strip_);
    backend_->window()->layoutTree();
  }
  kit::Ref<kit::CollectionViewCell> cell(int64_t i) {
    backend_->window()->layoutTree();
    return strip_->collectionView()->cellForItemAtIndexPath({0, i});
  }
  int ringed() {
    // Layout first, so that visibleCells() is up to date after a scroll or reload.
    strip_->collectionView()->layoutIfNeeded();
    int n = 0;
    for (auto& c : strip_->collectionView()->visibleCells()) n += c->layer().borderWidth() > 0;
    return n;
  }
  std::shared_ptr<Reports> reports_ = std::make_shared<Reports>();
  kit::Ref<SwatchColorPicker> strip_;
};

TEST_F(SwatchStripTest, DefaultsToThePaletteInSwatchesAsHighAsTheStrip) {
  make(35);
  EXPECT_EQ(strip_->colors(), quillmark::MDPalette::allColors());
  EXPECT_EQ(strip_->collectionView()->numberOfItemsInSection(0), 256);
  EXPECT_EQ(cell(0)->frame(), kit::Rect(10, 0, 35, 34));
  // Margin 10, width 35 and spacing 2 give 47; with the spacing at 0 below it is 45.
  EXPECT_EQ(cell(1)->frame().x(), 10 + 35 + 2);
  EXPECT_EQ(cell(0)->backgroundColor(), quillmark::MDPalette::allColors()[0]);
  strip_->setCellSpacing(0);
  strip_->collectionView()->reloadData();
  strip_->collectionView()->collectionViewLayout()->invalidateLayout();
  EXPECT_EQ(cell(1)->frame().x(), 45);
  // The look of a fresh strip.
  EXPECT_EQ(strip_->selectionColor(), kit::Color::black());
  EXPECT_EQ(strip_->selectedBorderWidth(), 2);
  EXPECT_FALSE(strip_->shuffleColors());
  EXPECT_FALSE(strip_->selectedIndex());
}

TEST_F(SwatchStripTest, SelectingInCodeReportsOnceCentresAndRings) {
  make();
  strip_->selectCellAtIndex(40);
  ASSERT_EQ(reports_->picks.size(), 1u);
  EXPECT_EQ(reports_->picks[0].first, 40);
  EXPECT_EQ(reports_->picks[0].second, strip_->colors()[40]);
  backend_->advance(0.5);
  auto cv = strip_->collectionView();
  auto c = cell(40);
  ASSERT_NE(c, nullptr);
  // Cell frames are in content coordinates; taking off the scroll offset gives the place in the
  // 414-point strip, whose middle is 207.
  EXPECT_NEAR(c->frame().midX() - cv->contentOffset().x, 414.0 / 2, 0.5);
  EXPECT_EQ(ringed(), 1);
  EXPECT_EQ(c->layer().borderWidth(), 2);

  // -1: no report, back to the first swatch, no ring on screen at once nor afterwards.
  strip_->selectCellAtIndex(-1);
  backend_->advance(0.5);
  EXPECT_EQ(reports_->picks.size(), 1u);
  EXPECT_EQ(cv->contentOffset().x, 0);
  EXPECT_EQ(ringed(), 0);
  // A ringed swatch that stays on screen loses its ring at once.
  strip_->selectCellAtIndex(2);
  backend_->advance(0.5);
  ASSERT_EQ(ringed(), 1);
  strip_->selectCellAtIndex(-1);
  backend_->advance(0.5);
  EXPECT_EQ(ringed(), 0) << "no swatch on screen keeps a ring";
  cv->reloadData();
  EXPECT_EQ(ringed(), 0);
  // Out of range: ignored.
  strip_->selectCellAtIndex(256);
  EXPECT_EQ(reports_->picks.size(), 2u);
}

TEST_F(SwatchStripTest, ATapReportsTheSwatchColourAndMovesTheRing) {
  make();
  strip_->selectCellAtIndex(2);
  // Swatch 2 has its middle at 101.5, left of 207, so the strip need not scroll for it; swatch 7
  // starts at 10 + 7 * 37 = 269 and is on screen.
  auto c = cell(7);
  backend_->tap(c->convertPointToView(c->bounds().center(), nullptr));
  ASSERT_EQ(reports_->picks.size(), 2u);
  EXPECT_EQ(reports_->picks[1].first, 7);
  EXPECT_EQ(reports_->picks[1].second, strip_->colors()[7]);
  EXPECT_EQ(cell(7)->layer().borderWidth(), 2);
  EXPECT_EQ(cell(2)->layer().borderWidth(), 0);
}

TEST_F(SwatchStripTest, NewColoursShowAtTheNextReload) {
  make();
  strip_->setColors({kit::Color::red(), kit::Color::green(), kit::Color::blue()});
  // setColors() alone does not reload the collection view, so it still counts the palette.
  EXPECT_EQ(strip_->collectionView()->numberOfItemsInSection(0), 256);
  strip_->collectionView()->reloadData();
  EXPECT_EQ(strip_->collectionView()->numberOfItemsInSection(0), 3);
  strip_->setDataSource(std::make_shared<Five>());
  EXPECT_EQ(strip_->colors().size(), 5u);
}

}  // namespace
}  // namespace panels_test
