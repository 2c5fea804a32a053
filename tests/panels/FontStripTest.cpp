/*
 * Checks the font strip, a picker wheel turned a quarter so that its rows run left to right across
 * the screen. The fixture registers the application's fonts, and make() puts a strip with a
 * recording delegate into the window; tests then turn it by tap, drag or mouse wheel, or set it
 * from code. Two rules run through the tests: a turn by the user is reported once it has settled,
 * and a selection made from code is not reported. Row labels use the list's font size, while the
 * strip's own font and its reports use a separate one.
 */
#include "Quillmark/panels/QuorinFontPickerView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "PanelTestSupport.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/graphics/FontMap.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace panels_test {
namespace {

using quillmark::QuorinFontPickerView;

struct FontReports : quillmark::QuorinFontPickerViewDelegate {
  std::vector<std::pair<std::string, double>> fonts;
  void fontPickerViewDidSelectFont(QuorinFontPickerView&, const kit::Ref<kit::Font>& f) override {
    fonts.emplace_back(f->fontName(), f->pointSize());
  }
};
// Overrides nothing, which compiles because the report has a default body in the base.
struct Silent : quillmark::QuorinFontPickerViewDelegate {};

class FontStripTest : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    // Registered before any strip is made, so that the application's fonts can be in the lists the
    // tests build.
    quillmark::registerApplicationFonts();
  }
  // The 10 by 10 frame does not last: the strip takes its size from the screen. Only the vertical
  // centre is moved afterwards, to 300, which leaves room around the strip for touches.
  void make() {
    strip_ = QuorinFontPickerView::create(kit::Rect(0, 0, 10, 10));
    strip_->setSizeComponentHidden(true);
    strip_->setDelegate(reports_);
    strip_->setCenter({strip_->center().x, 300});
    backend_->window()->addSubview(strip_);
    backend_->window()->layoutTree();
  }
  kit::Ref<kit::Label> rowLabel(int64_t row) {
    // The row's view is looked up after a layout, so a label replaced by a text or font change is
    // not returned stale. The result is null if the row has no label on the wheel.
    backend_->window()->layoutTree();
    return std::dynamic_pointer_cast<kit::Label>(strip_->pickerView()->viewForRowForComponent(row, 0));
  }
  // Compares names only, so the size of the listed fonts plays no part. Gives -1 for a name that
  // is not listed.
  int64_t rowOf(const std::string& name) {
    auto& list = strip_->fontList();
    auto it = std::find_if(list.begin(), list.end(), [&](const kit::Ref<kit::Font>& f) { return f->fontName() == name; });
    return it == list.end() ? -1 : int64_t(it - list.begin());
  }
  kit::Ref<QuorinFontPickerView> strip_;
  std::shared_ptr<FontReports> reports_ = std::make_shared<FontReports>();
};

TEST_F(FontStripTest, ListsEveryInstalledFontOnceInNameOrder) {
  auto list = QuorinFontPickerView::allFontList();
  ASSERT_GT(list.size(), 10u);
  std::set<std::string> names;
  for (auto& f : list) {
    // rfind with position 0 can match only at the very start, so this tests the prefix; a name
    // with font00 further in gives npos and passes.
    EXPECT_NE(f->fontName().rfind("font00", 0), 0u) << f->fontName();
    EXPECT_EQ(f->pointSize(), 14);
    names.insert(f->fontName());
  }
  // The set drops repeated names, so equal sizes mean that no font is listed twice.
  EXPECT_EQ(names.size(), list.size());
  // Plain string comparison: capital letters sort before small ones.
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) { return a->fontName() < b->fontName(); }));
  EXPECT_EQ(QuorinFontPickerView::defaultSizes().size(), 13u);
}

// Names that start with "font00" are left out, and only those: a name with "font00" further in,
// or starting with "font0" alone, is listed.
TEST_F(FontStripTest, NamesStartingWithFont00AreLeftOut) {
  auto& map = kit::FontMap::shared();
  // One real face serves for all four names, since the filter looks at the name and not at the
  // glyphs.
  auto face = map.resolve("Helvetica");
  ASSERT_TRUE(face);
  for (const char* name : {"font00Hidden", "font001", "font0Listed", "Listedfont00"})
    map.registerFont(name, "Strip Test Faces", face->face);
  std::set<std::string> names;
  for (auto& f : QuorinFontPickerView::allFontList()) names.insert(f->fontName());
  EXPECT_FALSE(names.count("font00Hidden"));
  EXPECT_FALSE(names.count("font001"));
  EXPECT_TRUE(names.count("font0Listed"));
  EXPECT_TRUE(names.count("Listedfont00"));
}

TEST_F(FontStripTest, AScreenWideBandWithMenloSelectedAndNothingReported) {
  make();
  const kit::Rect screen = kit::Screen::main().bounds();
  // The frame is as wide as the screen and 40 high, while the bounds below are 40 wide and as long
  // as the screen is wide: the quarter turn swaps the two.
  EXPECT_NEAR(strip_->frame().width(), screen.width(), 1e-9);
  EXPECT_NEAR(strip_->frame().height(), 40, 1e-9);
  EXPECT_EQ(strip_->bounds().size, (kit::Size{40, screen.width()}));
  // One font cell is a 2.75th of the strip's length; the column is the strip's height.
  EXPECT_NEAR(strip_->pickerView()->rowSizeForComponent(0).width, 40, 1e-9);
  // On a 375-point screen, for example, a cell is 375 / 2.75, about 136.4 points long. Row height
  // runs along the screen because the wheel is turned.
  EXPECT_NEAR(strip_->pickerView()->rowSizeForComponent(0).height, screen.width() / 2.75, 1e-9);
  strip_->setSizeComponentHidden(false);
  backend_->window()->layoutTree();
  // Once the size component shows, the font column gives up part of the 40 points and keeps 32.
  EXPECT_NEAR(strip_->pickerView()->rowSizeForComponent(0).width, 32, 1e-9);
  EXPECT_EQ(strip_->pickerView()->selectedRowInComponent(0), rowOf("Menlo-Bold"));
  EXPECT_EQ(strip_->font()->fontName(), "Menlo-Bold");
  // The strip's own size is 8, not the 14 at which the rows are drawn.
  EXPECT_EQ(strip_->font()->pointSize(), 8);
  // Neither the initial selection nor showing the size component counts as a choice by the user.
  EXPECT_TRUE(reports_->fonts.empty());
}

// However a strip first comes to be seen or asked, without the editor making its list first,
// it and its wheel answer as a strip just made: every font, the default sizes, and Menlo-Bold
// selected, in the middle of the wheel when it shows.
TEST_F(FontStripTest, AnswersAsJustMadeWhenFirstShownOrAsked) {
  const auto all = QuorinFontPickerView::allFontList();
  std::vector<std::string> allNames;
  for (auto& f : all) allNames.push_back(f->fontName());
  const auto menlo = std::find(allNames.begin(), allNames.end(), "Menlo-Bold");
  ASSERT_NE(menlo, allNames.end());
  const int64_t menloRow = menlo - allNames.begin();
  // hiddenFirst matters only when shown is true; the last case never enters the window.
  struct Way {
    const char* what;
    bool shown, hiddenFirst;
  };
  const Way ways[] = {
      {"shown at once", true, false},
      {"hidden, then shown", true, true},
      {"its wheel asked before it shows", false, false},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    auto strip = QuorinFontPickerView::create(kit::Rect(0, 0, 10, 10));
    // Taken from the subviews, so that pickerView() and the list accessors stay uncalled until the
    // wheel itself has been asked.
    auto wheel = std::dynamic_pointer_cast<kit::PickerView>(strip->subviews().front());
    ASSERT_TRUE(wheel);
    if (way.shown) {
      strip->setHidden(way.hiddenFirst);
      backend_->window()->addSubview(strip);
      backend_->render();
      if (way.hiddenFirst) {
        EXPECT_TRUE(wheel->subviews().empty()) << "while hidden the wheel asks for no rows";
        strip->setHidden(false);
        backend_->render();
      }
      auto label = std::dynamic_pointer_cast<kit::Label>(wheel->viewForRowForComponent(menloRow, 0));
      // A missing label turns into a readable text, so the comparison fails with a message and not
      // with a null access.
      EXPECT_EQ(label ? label->text() : "(not on screen)", "Menlo-Bold") << "Menlo-Bold's row shows";
    }
    // The wheel is asked before the strip's lists. In the case that is never shown, this is the
    // first question of all, so the wheel must answer without help from an earlier call.
    EXPECT_EQ(wheel->numberOfRowsInComponent(0), int64_t(all.size()));
    EXPECT_EQ(wheel->selectedRowInComponent(0), menloRow);
    EXPECT_EQ(strip->fontSizes(), QuorinFontPickerView::defaultSizes());
    std::vector<std::string> names;
    for (auto& f : strip->fontList()) names.push_back(f->fontName());
    EXPECT_EQ(names, allNames);
    ASSERT_TRUE(strip->font());
    EXPECT_EQ(strip->font()->fontName(), "Menlo-Bold");
    strip->removeFromSuperview();
  }
}

TEST_F(FontStripTest, RowsShowTheirNameOrTheSampleTextInTheirOwnFace) {
  make();
  const int64_t row = strip_->pickerView()->selectedRowInComponent(0);
  auto label = rowLabel(row);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Menlo-Bold");
  EXPECT_EQ(label->font()->fontName(), "Menlo-Bold");
  EXPECT_EQ(label->font()->pointSize(), 14);
  // Reads across the screen: the label is turned back a quarter.
  const kit::Rect onScreen = label->convertRectToView(label->bounds(), nullptr);
  EXPECT_GT(onScreen.width(), onScreen.height());
  strip_->setText("Hello");
  // Fetched again after the text change, since the earlier label may no longer be the one on the
  // wheel.
  label = rowLabel(row);
  EXPECT_EQ(label->text(), "Hello");
  EXPECT_EQ(label->font()->fontName(), "Menlo-Bold");
}

TEST_F(FontStripTest, TheUserSettlingOnAFontReportsItOnce) {
  make();
  const int64_t start = strip_->pickerView()->selectedRowInComponent(0);
  // The wheel runs left to right: the cell right of the middle one is the next row.
  const double cell = kit::Screen::main().bounds().width() / 2.75;
  // Converted to window coordinates, where touches are given. The centre of the strip is the
  // middle of the selected cell.
  const kit::Point middle = strip_->convertPointToView(strip_->bounds().center(), nullptr);
  backend_->tap(middle + kit::Point{cell, 0});
  // The report comes when the wheel has come to rest, so time has to pass before the count is
  // checked.
  backend_->advance(1);
  ASSERT_EQ(reports_->fonts.size(), 1u);
  EXPECT_EQ(reports_->fonts[0].first, strip_->fontList()[size_t(start + 1)]->fontName());
  EXPECT_EQ(reports_->fonts[0].second, 8);
  // A sideways drag settles on some row and reports it.
  backend_->drag(middle + kit::Point{100, 0}, middle - kit::Point{100, 0}, 10, 0.2);
  backend_->advance(3);
  // Where a 200-point drag comes to rest is left open. The check is that there is one more report
  // and that it names the font the strip now holds.
  ASSERT_EQ(reports_->fonts.size(), 2u);
  EXPECT_EQ(reports_->fonts[1].first, strip_->font()->fontName());
  // A delegate without the report keeps working.
  auto silent = std::make_shared<Silent>();
  strip_->setDelegate(silent);
  backend_->tap(middle + kit::Point{cell, 0});
  backend_->advance(1);
  // The recorder is no longer the delegate, so its count stays at 2 although the wheel has turned
  // again.
  EXPECT_EQ(reports_->fonts.size(), 2u);
}

// The mouse wheel over the strip turns it a font a notch: down to the next (the one on the
// right), up back; each comes to rest on its font and reports it.
TEST_F(FontStripTest, EachWheelNotchTurnsToTheNextFont) {
  make();
  const int64_t start = strip_->pickerView()->selectedRowInComponent(0);
  const kit::Point middle = strip_->convertPointToView(strip_->bounds().center(), nullptr);
  ASSERT_TRUE(backend_->wheel(middle, 1));
  backend_->advance(2);
  ASSERT_EQ(reports_->fonts.size(), 1u);
  EXPECT_EQ(reports_->fonts[0].first, strip_->fontList()[size_t(start + 1)]->fontName());
  // Both notches arrive as one movement shorter than a cell, which settles on the next font: the
  // row goes from start + 1 to start + 2, with one more report.
  ASSERT_TRUE(backend_->wheel(middle, 2));
  backend_->advance(2);
  ASSERT_EQ(reports_->fonts.size(), 2u);
  EXPECT_EQ(strip_->pickerView()->selectedRowInComponent(0), start + 2) << "two notches, one font on (a font is wider)";
  // One notch back from start + 2 rests on start + 1, and that font is reported again although it
  // was reported before.
  ASSERT_TRUE(backend_->wheel(middle, -1));
  backend_->advance(2);
  EXPECT_EQ(strip_->pickerView()->selectedRowInComponent(0), start + 1);
  EXPECT_EQ(reports_->fonts.back().first, strip_->fontList()[size_t(start + 1)]->fontName());
}

TEST_F(FontStripTest, AFontIsFoundByNameAndOneNotInTheListSelectsTheFirstRow) {
  make();
  // Looked up at the list's own size, whatever size it comes with.
  strip_->setFont(kit::Font::named("Menlo-Bold", 30));
  EXPECT_EQ(strip_->pickerView()->selectedRowInComponent(0), rowOf("Menlo-Bold"));
  strip_->setFontList({kit::Font::named("Helvetica", 14), kit::Font::named("Menlo-Bold", 14)});
  EXPECT_EQ(strip_->pickerView()->numberOfRowsInComponent(0), 2);
  // Size 20 still finds the size 14 entry in row 1. This also moves the selection off row 0, so
  // the fallback below is a visible change.
  strip_->setFont(kit::Font::named("Menlo-Bold", 20));
  EXPECT_EQ(strip_->pickerView()->selectedRowInComponent(0), 1);
  // Not in the two-font list, so the selection falls back to row 0 and does not stay on row 1.
  strip_->setFont(kit::Font::named("Avenir-Black", 14));
  EXPECT_EQ(strip_->pickerView()->selectedRowInComponent(0), 0);
  EXPECT_TRUE(reports_->fonts.empty());
}

class FontStripTabletTest : public FontStripTest {
 protected:
  // The device has to be set before the base SetUp, as in the other device-dependent fixture.
  void SetUp() override {
    device_ = "iPadProDevice11";
    FontStripTest::SetUp();
  }
};

TEST_F(FontStripTabletTest, IsFiftyPointsHighWithListFontsAtFifteen) {
  make();
  EXPECT_NEAR(strip_->frame().width(), 834, 1e-9);
  EXPECT_NEAR(strip_->frame().height(), 50, 1e-9);
  EXPECT_EQ(strip_->fontList().front()->pointSize(), 15);
  // A tablet shows slightly more of the row: 834 / 2.9 is about 287.6 points a cell, against a
  // divisor of 2.75 on the phone.
  EXPECT_NEAR(strip_->pickerView()->rowSizeForComponent(0).height, 834 / 2.9, 1e-9);
}

}  // namespace
}  // namespace panels_test
