#include <cmath>
#include <string>
#include <vector>

#include "Quillmark/panels/CapsuleProgressBar.h"
#include "SetupTestFixture.h"
#include "kit/components/PopOutMenu.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"

namespace {

using qmtest::EditorSession;

constexpr double kEps = 1e-6;

kit::Rect onScreen(const kit::Ref<kit::View>& v) { return v->convertRectToView(v->bounds(), nullptr); }

bool inside(const kit::Rect& inner, const kit::Rect& outer) {
  return inner.x() >= outer.x() - kEps && inner.y() >= outer.y() - kEps && inner.maxX() <= outer.maxX() + kEps &&
         inner.maxY() <= outer.maxY() + kEps;
}

// The views of a row, left to right: one size, one height, no overlap.
void expectRow(const std::vector<kit::Ref<kit::View>>& row, const std::string& what) {
  SCOPED_TRACE(what);
  for (size_t i = 0; i < row.size(); ++i) {
    const kit::Rect f = onScreen(row[i]), first = onScreen(row[0]);
    EXPECT_NEAR(f.width(), first.width(), kEps) << i;
    EXPECT_NEAR(f.midY(), first.midY(), kEps) << i;
    if (i) {
      EXPECT_GE(f.x(), onScreen(row[i - 1]).maxX() - kEps) << i << " overlaps or comes before " << i - 1;
    }
  }
}

// Left and right mirror each other about the screen's middle.
void expectMirrored(const kit::Ref<kit::View>& left, const kit::Ref<kit::View>& right, double screenWidth) {
  EXPECT_NEAR(onScreen(left).x() + onScreen(right).maxX(), screenWidth, kEps);
}

template <class... V>
std::vector<kit::Ref<kit::View>> views(const V&... v) {
  return {kit::Ref<kit::View>(v)...};
}

// On every device profile the program offers, the editor's fixed controls stand where a user
// can reach them: on the screen, in order, without covering each other, centred where the
// layout centres them.
TEST(LayoutTest, EveryDeviceProfile) {
  for (const auto& profile : kit::Device::profiles()) {
    SCOPED_TRACE(profile.name);
    EditorSession s(profile.name);
    auto e = s.open();
    const bool pad = profile.idiom == kit::UserInterfaceIdiom::Pad;
    const double Ws = profile.points.width, Hs = profile.points.height;
    const kit::Rect screen(0, 0, Ws, Hs);

    // The bottom bar along the screen's bottom edge; its buttons inside it, mirrored about
    // the middle, the sticker button in the middle.
    const kit::Rect bar = onScreen(e->topTabView());
    EXPECT_EQ(bar, kit::Rect(0, Hs - bar.height(), Ws, bar.height()));
    const auto barButtons = views(e->backSoloButton(), e->wallpaperSoloButton(), e->memeSoloButton(),
                                  e->textSoloButton(), e->saveSoloButton());
    expectRow(barButtons, "bar buttons");
    for (auto& b : barButtons) EXPECT_TRUE(inside(onScreen(b), bar));
    EXPECT_NEAR(onScreen(e->memeSoloButton()).midX(), Ws / 2, kEps);
    expectMirrored(e->backSoloButton(), e->saveSoloButton(), Ws);
    expectMirrored(e->wallpaperSoloButton(), e->textSoloButton(), Ws);

    // The round buttons float on the bar's top edge, import and colour mirrored, the pop-out
    // menu in the middle.
    const kit::Rect import = onScreen(e->importSoloButton());
    EXPECT_LT(import.y(), bar.y());
    EXPECT_GT(import.maxY(), bar.y());
    expectMirrored(e->importSoloButton(), e->pickerSoloButton(), Ws);
    EXPECT_NEAR(onScreen(e->roundMenu()).midX(), Ws / 2, kEps);
    EXPECT_NEAR(onScreen(e->roundMenu()).midY(), import.midY(), kEps);

    // The bottom panel spans the screen and ends at or above its bottom; its backdrop lies at
    // the bottom of the screen, as tall as the panel.
    const kit::Rect panel = e->textBlackOverview()->frame();
    EXPECT_TRUE(inside(panel, screen));
    EXPECT_EQ(panel.width(), Ws);
    EXPECT_GT(panel.y(), Hs / 2) << "the canvas keeps the upper part";
    EXPECT_EQ(e->tempTextBlackOverviewCenter(), panel.center()) << "where the panel returns to";
    const kit::Rect backdrop = e->blackExportOverView()->frame();
    EXPECT_EQ(backdrop, kit::Rect(0, Hs - backdrop.height(), Ws, backdrop.height()));
    EXPECT_NEAR(backdrop.height(), panel.height(), 1);
    const double navH = e->textBlackOverviewNavBar()->frame().height();
    const kit::Rect panelBody(0, navH, Ws, panel.height() - navH);  // below the panel's bar
    EXPECT_NEAR(e->tempButtonTxtAddCenter().x, Ws / 2, kEps) << "the add button rests in the middle";
    EXPECT_TRUE(panelBody.contains(e->tempButtonTxtAddCenter()));

    // The export menu: Library, Instagram, Facebook, Snapchat, Save in one row with
    // Facebook in the middle; the HD and Full HD switches side by side above it.
    const auto exportRow = views(e->saveMenuButtonLibrary(), e->saveMenuButtonInstagram(),
                                 e->saveMenuButtonFacebook(), e->saveMenuButtonSnapchat(), e->saveMenuButtonSave());
    expectRow(exportRow, "export buttons");
    for (auto& b : exportRow) {
      EXPECT_TRUE(inside(b->frame(), panelBody));
      EXPECT_TRUE(inside(onScreen(b), screen));
    }
    EXPECT_NEAR(e->saveMenuButtonFacebook()->center().x, Ws / 2, kEps);
    expectRow(views(e->saveMenuHD(), e->saveMenuFullHD()), "quality switches");
    expectMirrored(e->saveMenuHD(), e->saveMenuFullHD(), Ws);
    EXPECT_LE(e->saveMenuHD()->frame().maxY(), e->saveMenuButtonFacebook()->frame().y() + kEps);
    EXPECT_GE(e->saveMenuHD()->frame().y(), 0);

    // The colour strips span the panel below its bar.
    for (const kit::Rect& strip : {e->colorStrips().text, e->colorStrips().toolsMenu}) {
      EXPECT_TRUE(inside(strip, panelBody));
      EXPECT_EQ(strip.width(), Ws);
    }

    // The text options row: each group of buttons in a row inside the panel; the mode
    // buttons clear of the alignment and underline buttons, which take turns in one place.
    const auto modes = views(e->titleEditButton(), e->strokeEditButton(), e->shadowEditButton());
    const auto alignments = views(e->textButtonAlignLeft(), e->textButtonAlignCenter(), e->textButtonAlignRight());
    const auto underlines = views(e->underlineNone(), e->underlineSingle(), e->underlineDouble());
    for (const auto* group : {&modes, &alignments, &underlines}) {
      expectRow(*group, "text options");
      for (auto& b : *group) EXPECT_TRUE(inside(b->frame(), panelBody));
    }
    EXPECT_GE(onScreen(modes.front()).x(), onScreen(alignments.back()).maxX() - kEps);
    for (size_t i = 0; i < alignments.size(); ++i) EXPECT_EQ(onScreen(alignments[i]), onScreen(underlines[i]));
    // The shared slider sits in the panel's bar.
    EXPECT_TRUE(inside(e->textSlider()->frame(), e->textBlackOverviewNavBar()->frame()));
    // The shadow offset sliders' resting places: recorded on tablets (a quarter in from each
    // side), left at (0, 0) on phones.
    if (pad) {
      EXPECT_NEAR(e->tempOffsetXSliderCenter().x + e->tempOffsetYSliderCenter().x, Ws, kEps);
      EXPECT_EQ(e->tempOffsetXSliderCenter().y, e->tempOffsetYSliderCenter().y);
      EXPECT_EQ(e->tempOffsetXSliderLabelCenter().x, e->tempOffsetXSliderCenter().x);
    } else {
      EXPECT_EQ(e->tempOffsetXSliderCenter(), (kit::Point{0, 0}));
      EXPECT_EQ(e->tempOffsetYSliderLabelCenter(), (kit::Point{0, 0}));
    }

    // The selection tab, centred at the top, holds its four buttons in a row: delete, send
    // back, send front, OK.
    const kit::Rect tab = e->resizingTabView()->frame();
    EXPECT_NEAR(tab.midX(), Ws / 2, kEps);
    EXPECT_GE(tab.y(), profile.safeArea.top);
    const auto tabButtons =
        views(e->resizeDeleteButton(), e->sendBackButton(), e->sendFrontButton(), e->resizeOkButton());
    expectRow(tabButtons, "selection tab");
    for (auto& b : tabButtons) EXPECT_TRUE(inside(b->frame(), e->resizingTabView()->bounds()));

    // The progress bar and its close button wait hidden in the bar until an export runs; the
    // bar stays within the screen's width.
    const kit::Rect progress = e->progressBarFrame();
    EXPECT_GE(progress.x(), 0);
    EXPECT_LE(progress.maxX(), Ws + kEps);
    EXPECT_GT(progress.width(), Ws / 4);
    ASSERT_TRUE(e->progressBar());
    EXPECT_TRUE(e->progressBar()->isHidden());
    ASSERT_TRUE(e->progressBarClose());
    EXPECT_TRUE(e->progressBarClose()->isHidden());
  }
}

}  // namespace
