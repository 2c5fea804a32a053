#include <cmath>

#include "SetupTestFixture.h"
#include "kit/components/PopOutMenu.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"

namespace {

using qmtest::EditorSession;

constexpr double kNavH = 44;  // the bottom panel's navigation bar

// The layout rules checked on every device profile the program offers.
TEST(LayoutTest, EveryDeviceProfile) {
  for (const auto& profile : kit::Device::profiles()) {
    SCOPED_TRACE(profile.name);
    EditorSession s(profile.name);
    auto e = s.open();
    const bool pad = profile.idiom == kit::UserInterfaceIdiom::Pad;
    const bool xmax = !pad && profile.name == "iPhoneXMax";
    const bool x = !pad && profile.name == "iPhoneX";
    const double Ws = profile.points.width, Hs = profile.points.height;
    const double safeB = profile.safeArea.bottom;

    // The bottom bar: 90 points, half the bottom inset taller.
    const kit::Rect tab = e->topTabView()->frame();
    EXPECT_EQ(tab, kit::Rect(0, Hs - 90 - safeB / 2, Ws, 90 + safeB / 2));

    // The bottom panel by class.
    double panelTop, panelHeight;
    if (pad) {
      panelTop = Hs - 220 - kNavH - safeB;
      panelHeight = kNavH + 220 + safeB;
    } else if (xmax) {
      panelTop = Hs - 190 - kNavH;
      panelHeight = kNavH + 190;
    } else if (x) {
      panelTop = Hs - 190 - kNavH;
      panelHeight = kNavH + 170;
    } else {
      panelTop = Hs - 170 - kNavH;
      panelHeight = kNavH + 170;
    }
    const kit::Rect panel = e->textBlackOverview()->frame();
    EXPECT_EQ(panel, kit::Rect(0, panelTop, Ws, panelHeight));
    EXPECT_EQ(e->tempTextBlackOverviewCenter(), panel.center());
    if (x) {
      EXPECT_EQ(panel.maxY(), e->touchView()->frame().height() - 20) << "ends 20 points above the bottom";
    }
    if (pad && safeB != 0) {
      EXPECT_EQ(panel.height() - (kNavH + 220), safeB) << "the panel grows by the full inset";
      EXPECT_EQ(tab.height() - 90, safeB / 2) << "the bar by half of it";
    }
    const double t = std::trunc(panelHeight);
    EXPECT_EQ(e->blackExportOverView()->frame(), kit::Rect(0, Hs - t, Ws, t));
    EXPECT_EQ(e->tempButtonTxtAddCenter(), (kit::Point{Ws / 2, kNavH + panelHeight / 2}));

    // Export buttons: left to right Library, Instagram, Facebook, Snapchat, Save, a size plus
    // a gap apart, the Facebook button in the middle.
    const double Z = pad ? 80 : Ws / 5 - 10, g = pad ? 20 : 0;
    const std::vector<kit::Ref<kit::Button>> row = {e->saveMenuButtonLibrary(), e->saveMenuButtonInstagram(),
                                                    e->saveMenuButtonFacebook(), e->saveMenuButtonSnapchat(),
                                                    e->saveMenuButtonSave()};
    EXPECT_DOUBLE_EQ(e->saveMenuButtonFacebook()->center().x, Ws / 2);
    for (size_t i = 0; i < row.size(); ++i) {
      EXPECT_DOUBLE_EQ(row[i]->frame().width(), Z);
      EXPECT_DOUBLE_EQ(row[i]->center().y, row[0]->center().y);
      if (i) {
        EXPECT_NEAR(row[i]->frame().x() - row[i - 1]->frame().maxX(), g, 1e-9) << i;
      }
    }
    const double r = panelHeight - kNavH - (safeB != 0 ? safeB : 0);
    EXPECT_NEAR(e->saveMenuButtonSave()->center().y, kNavH + r / 2 + e->saveMenuFullHD()->frame().height(), 1e-9);

    // HD and Full HD: Ws / 2.6 wide on the smaller phones, the scene's width elsewhere, either
    // side of the middle.
    const double hdWidth = (!pad && !xmax) ? Ws / 2.6 : 128;
    EXPECT_NEAR(e->saveMenuHD()->frame().width(), hdWidth, 1e-9);
    EXPECT_NEAR(e->saveMenuFullHD()->frame().width(), hdWidth, 1e-9);
    EXPECT_NEAR(e->saveMenuHD()->center().x, Ws / 2 - (hdWidth / 2 + 5), 1e-9);
    EXPECT_NEAR(e->saveMenuFullHD()->center().x, Ws / 2 + (hdWidth / 2 + 5), 1e-9);

    // Selection tab buttons: 25 x 25 except on "iPhoneXMax".
    const double tabButton = xmax ? 30 : 25;
    for (auto& b : {e->sendFrontButton(), e->sendBackButton(), e->resizeDeleteButton(), e->resizeOkButton()})
      EXPECT_EQ(b->frame().size, (kit::Size{tabButton, tabButton}));
    EXPECT_EQ(e->resizingTabView()->center().x, Ws / 2);

    // Bottom bar buttons: one size, the sticker button centred, mirrored ends.
    const kit::Rect back = e->backSoloButton()->frame();
    for (auto& b : {e->wallpaperSoloButton(), e->memeSoloButton(), e->textSoloButton(), e->saveSoloButton()}) {
      EXPECT_EQ(b->frame().size, back.size);
      EXPECT_EQ(b->frame().y(), back.y());
    }
    EXPECT_DOUBLE_EQ(e->memeSoloButton()->center().x, Ws / 2);
    EXPECT_DOUBLE_EQ(e->saveSoloButton()->frame().maxX(), Ws - back.x());
    const double a = (Ws - 6 * back.width()) / 9;
    EXPECT_DOUBLE_EQ(back.x(), a);
    EXPECT_DOUBLE_EQ(e->backSoloButton()->frame().y(),
                     safeB / 2 == 0 ? tab.height() / 2 - back.height() / 3 : (tab.height() - safeB / 2) / 2 - back.height() / 3);
    EXPECT_DOUBLE_EQ(e->pickerSoloButton()->center().x, Ws - e->importSoloButton()->center().x);
    EXPECT_DOUBLE_EQ(e->roundMenu()->center().y, e->importSoloButton()->center().y);

    // The progress bar's place and its close button.
    const kit::Rect bar = e->progressBarFrame();
    EXPECT_DOUBLE_EQ(bar.height(), 3);
    EXPECT_DOUBLE_EQ(bar.midY(), e->importSoloButton()->center().y);
    if (pad) {
      EXPECT_DOUBLE_EQ(bar.width(), Ws / 3.2);
      EXPECT_DOUBLE_EQ(bar.midX(), Ws / 2);
    } else {
      EXPECT_EQ(bar.x(), 75);
      EXPECT_EQ(bar.width(), Ws - 130);
    }
    ASSERT_TRUE(e->progressBarClose());
    EXPECT_TRUE(e->progressBarClose()->isHidden());
    EXPECT_EQ(e->progressBarClose()->superview(), e->topTabView());
    EXPECT_DOUBLE_EQ(e->progressBarClose()->center().y, e->importSoloButton()->center().y);

    // Colour strips.
    const auto strips = e->colorStrips();
    EXPECT_EQ(strips.text, kit::Rect(0, kNavH + (pad ? 173 : 130), Ws, pad ? 40 : 35));
    EXPECT_EQ(strips.toolsMenu, kit::Rect(0, panelHeight - 45, Ws, 35));

    // Text options row: full size on tablets, 0.8 on phones; the offset slider homes only
    // recorded on tablets.
    const double scale = pad ? 1 : 0.8;
    for (auto& b : {e->titleEditButton(), e->textButtonAlignLeft(), e->underlineDouble()})
      EXPECT_DOUBLE_EQ(b->transform().a, scale);
    EXPECT_DOUBLE_EQ(e->textSlider()->transform().a, scale);
    const double c = (Ws / 2 - e->textButtonAdd()->frame().width() / 2) / 2;
    EXPECT_DOUBLE_EQ(e->textButtonAlignCenter()->center().x, c);
    EXPECT_DOUBLE_EQ(e->underlineSingle()->center().x, c);
    const double gap = pad ? (profile.name == "iPadProDevice" ? 20 : 10) : 0;
    EXPECT_DOUBLE_EQ(e->textButtonAlignLeft()->center().x, c - e->textButtonAlignLeft()->frame().width() - gap);
    EXPECT_DOUBLE_EQ(e->underlineNone()->center().x, c - e->underlineNone()->frame().width() - gap);
    EXPECT_DOUBLE_EQ(e->textButtonAlignRight()->center().x, c + e->textButtonAlignRight()->frame().width() + gap);
    if (pad) {
      EXPECT_DOUBLE_EQ(e->tempOffsetXSliderCenter().x, Ws / 4);
      EXPECT_DOUBLE_EQ(e->tempOffsetYSliderCenter().x, Ws * 3 / 4);
      EXPECT_DOUBLE_EQ(e->tempOffsetYSliderCenter().y, e->tempOffsetXSliderCenter().y);
      EXPECT_DOUBLE_EQ(e->tempOffsetXSliderLabelCenter().x, Ws / 4);
    } else {
      EXPECT_EQ(e->tempOffsetXSliderCenter(), (kit::Point{0, 0}));
      EXPECT_EQ(e->tempOffsetYSliderLabelCenter(), (kit::Point{0, 0}));
    }

    // The text slider sits 5 points lower on "iPadProDevice11" only.
    const double sliderY = kNavH / 2;
    EXPECT_DOUBLE_EQ(e->textSlider()->center().y, profile.name == "iPadProDevice11" ? sliderY + 5 : sliderY);
  }
}

}  // namespace
