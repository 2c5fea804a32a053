#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Quillmark/panels/CapsuleProgressBar.h"
#include "Quillmark/panels/SwatchColorPicker.h"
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


// The layout's own numbers by device class. Everything here is written out as the layout
// gives it, not computed the way the editor computes it, so that a wrong constant fails.
TEST(LayoutTest, NumbersByDeviceClass) {
  struct Case {
    const char* device;
    double panelAbove;   // the panel's top: the screen's height - this - the bar's height
    double panelBody;    // the panel's height: the bar's height + this
    bool growsByInset;   // a tablet's panel grows by the whole bottom inset
    double buttonSize;   // export buttons (0: the panel's width / 5 - 10)
    double buttonGap;
    bool hdFromWidth;    // the HD switches Ws / 2.6 wide
    bool smallTabButtons;
    double stripHeight, stripOffset;
  };
  const Case cases[] = {
      {"iPhone5", 170, 170, false, 0, 0, true, true, 35, 130},
      {"iPhone6", 170, 170, false, 0, 0, true, true, 35, 130},
      {"iPhone6Plus", 170, 170, false, 0, 0, true, true, 35, 130},
      {"iPhoneX", 190, 170, false, 0, 0, true, true, 35, 130},
      {"iPhoneXMax", 190, 190, false, 0, 0, false, false, 35, 130},
      {"iPadProDevice", 220, 220, true, 80, 20, false, true, 40, 173},
      {"iPadProDevice11", 220, 220, true, 80, 20, false, true, 40, 173},
      {"iPadProDevice105", 220, 220, true, 80, 20, false, true, 40, 173},
      {"iPadSmallDevice", 220, 220, true, 80, 20, false, true, 40, 173},
  };
  std::map<std::string, double> textSliderY;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const kit::DeviceProfile* profile = kit::Device::profileNamed(c.device);
    ASSERT_TRUE(profile);
    const bool pad = profile->idiom == kit::UserInterfaceIdiom::Pad;
    EditorSession s(c.device);
    auto e = s.open();
    const double Ws = profile->points.width, Hs = profile->points.height;
    const double safeB = c.growsByInset ? profile->safeArea.bottom : 0;
    const double navH = e->textBlackOverviewNavBar()->frame().height();

    // The bottom panel.
    const kit::Rect panel = e->textBlackOverview()->frame();
    EXPECT_EQ(panel, kit::Rect(0, Hs - c.panelAbove - navH - safeB, Ws, navH + c.panelBody + safeB));
    if (std::string(c.device) == "iPhoneX") {
      EXPECT_NEAR(panel.maxY(), Hs - 20, kEps) << "ends 20 points above the bottom";
    }
    if (std::string(c.device) == "iPadProDevice11") {
      ASSERT_EQ(profile->safeArea.bottom, 20);
      EXPECT_NEAR(panel.height(), navH + 220 + 20, kEps) << "grows by the whole inset";
    }
    EXPECT_EQ(e->blackExportOverView()->frame().height(), std::trunc(panel.height()));

    // Export buttons: Library, Instagram, Facebook, Snapchat, Save; Facebook in the middle.
    const double Z = c.buttonSize ? c.buttonSize : Ws / 5 - 10;
    const auto row = views(e->saveMenuButtonLibrary(), e->saveMenuButtonInstagram(), e->saveMenuButtonFacebook(),
                           e->saveMenuButtonSnapchat(), e->saveMenuButtonSave());
    for (size_t i = 0; i < row.size(); ++i) {
      EXPECT_NEAR(row[i]->frame().width(), Z, kEps) << i;
      EXPECT_NEAR(row[i]->frame().height(), Z, kEps) << i;
      EXPECT_NEAR(row[i]->center().x, Ws / 2 + (double(i) - 2) * (Z + c.buttonGap), kEps) << i;
    }
    if (c.hdFromWidth) {
      EXPECT_NEAR(e->saveMenuHD()->frame().width(), Ws / 2.6, kEps);
      EXPECT_NEAR(e->saveMenuFullHD()->frame().width(), Ws / 2.6, kEps);
    }

    // The colour strips of the text panel.
    EXPECT_EQ(e->pickerView()->frame(), kit::Rect(0, navH + c.stripOffset, Ws, c.stripHeight));
    EXPECT_EQ(e->pickerViewToolsMenu()->frame(), kit::Rect(0, panel.height() - 45, Ws, 35));

    // The selection tab's buttons.
    if (c.smallTabButtons) {
      for (auto& b : views(e->resizeDeleteButton(), e->sendBackButton(), e->sendFrontButton(), e->resizeOkButton()))
        EXPECT_EQ(b->bounds().size, (kit::Size{25, 25}));
    }

    // The progress bar: 3 points high, level with the import button; a third of the screen
    // (by 3.2) centred on a tablet, from 75 to 55 before the right edge on a phone.
    const double barY = e->importSoloButton()->center().y - 1.5;
    const kit::Rect progress =
        pad ? kit::Rect(Ws / 2 - Ws / 3.2 / 2, barY, Ws / 3.2, 3) : kit::Rect(75, barY, Ws - 130, 3);
    EXPECT_NEAR(e->progressBar()->frame().x(), progress.x(), kEps);
    EXPECT_NEAR(e->progressBar()->frame().y(), progress.y(), kEps);
    EXPECT_NEAR(e->progressBar()->frame().width(), progress.width(), kEps);
    EXPECT_NEAR(e->progressBar()->frame().height(), 3, kEps);
    EXPECT_EQ(e->progressBarFrame(), e->progressBar()->frame());

    // The text options: at 0.8 of their size on phones, full size on tablets.
    const double scale = pad ? 1 : 0.8;
    for (auto& v : views(e->textSlider(), e->offsetXSlider(), e->offsetYSlider(), e->titleEditButton(),
                         e->strokeEditButton(), e->shadowEditButton(), e->textButtonAlignLeft(),
                         e->textButtonAlignCenter(), e->textButtonAlignRight(), e->underlineNone(),
                         e->underlineSingle(), e->underlineDouble()))
      EXPECT_EQ(v->transform(), kit::AffineTransform::scale(scale, scale));
    textSliderY[c.device] = e->textSlider()->center().y;
  }
  // Two tablets of one width: the text slider stands 5 points lower on the one.
  EXPECT_NEAR(textSliderY["iPadProDevice11"], textSliderY["iPadProDevice105"] + 5, kEps);
}

}  // namespace
