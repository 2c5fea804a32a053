/*
 * Taps and drags the controls of a layer settings panel in a headless window, then compares what
 * the delegate heard with the state the panel keeps. The delegate writes each callback into one
 * list of strings, so a single comparison covers the order, the arguments and any surplus report.
 * The last two tests skip the window and load the view alone, because they look only at the layout
 * chosen for the device profile.
 */
#include "Quillmark/panels/QKLayersSettingsVC.h"

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Slider.h"

namespace panels_test {
namespace {

using quillmark::QKLayersSettingsVC;

struct SettingsReports : quillmark::QKLayersSettingsVCDelegate {
  std::vector<std::string> calls;
  void changeLayerVisibility(bool hidden) override { calls.push_back(hidden ? "hide" : "show"); }
  void changeLayerOpacity(float o) override { calls.push_back("opacity " + std::to_string(o)); }
  void applyLayerEffects() override { calls.push_back("effects"); }
  void transformLayer() override { calls.push_back("transform"); }
  void deleteLayer() override { calls.push_back("delete"); }
  void clearLayer() override { calls.push_back("clear"); }
};

class LayersSettingsTest : public PanelFixture {
 protected:
  // Layout runs before any touch because press() and the drag work out window points from the laid
  // out bounds.
  void open() {
    panel_ = std::make_shared<QKLayersSettingsVC>();
    panel_->setDelegate(reports_);
    backend_->setRootViewController(panel_);
    backend_->window()->layoutTree();
  }
  void press(const kit::Ref<kit::Button>& b) {
    backend_->tap(b->convertPointToView(b->bounds().center(), nullptr));
  }
  kit::Ref<QKLayersSettingsVC> panel_;
  std::shared_ptr<SettingsReports> reports_ = std::make_shared<SettingsReports>();
};

TEST_F(LayersSettingsTest, TheSliderReportsAndShowsWholePercent) {
  open();
  auto slider = panel_->sliderOpacity();
  struct Case {
    double value;
    const char* label;
  };
  // The label cuts the percentage off rather than rounding it: 0.999 is 99.9 percent and must read
  // "99 %", so "100 %" appears only at the full value.
  for (const Case c : {Case{0.25, "25 %"}, Case{0, "0 %"}, Case{0.999, "99 %"}, Case{1, "100 %"}}) {
    slider->setValue(c.value);
    slider->sendActionsForControlEvents(kit::ControlEventValueChanged);
    EXPECT_EQ(panel_->opacityValueLabel()->text(), c.label);
    // The panel keeps a float, so the expected value is narrowed too; 0.999 as a double would not
    // compare equal.
    EXPECT_EQ(panel_->layerOpacityValue(), float(c.value));
  }
  EXPECT_EQ(reports_->calls.front(), "opacity " + std::to_string(0.25f));
  // Dragging the thumb reports on the way.
  reports_->calls.clear();
  // The last case left the value at 1, so the thumb is sought near the right end, 14 points in.
  const kit::Point thumb = slider->convertPointToView(kit::Point{slider->bounds().width() - 14, 15}, nullptr);
  backend_->drag(thumb, thumb - kit::Point{150, 0}, 5, 0.3);
  // Two or more reports show that the panel speaks during the drag and not just once at its end.
  EXPECT_GE(reports_->calls.size(), 2u);
  EXPECT_LT(panel_->layerOpacityValue(), 1);
}

TEST_F(LayersSettingsTest, TheHideButtonTogglesAndEachCommandSendsItsOwnReport) {
  open();
  press(panel_->visabilityButton());
  press(panel_->visabilityButton());
  EXPECT_FALSE(panel_->isLayerHidden());
  EXPECT_EQ(panel_->visabilityButton()->currentImage()->pixels().bytes,
            kit::imageNamed("layer_unHidden", "png")->pixels().bytes);
  // The expected list below fixes the order of these buttons as well: effects, transform, clear,
  // delete.
  for (auto& b : panel_->commandButtons()) press(b);
  EXPECT_EQ(reports_->calls, (std::vector<std::string>{"hide", "show", "effects", "transform", "clear", "delete"}));
  // Without a delegate the controls still keep their state.
  panel_->setDelegate(nullptr);
  press(panel_->visabilityButton());
  EXPECT_TRUE(panel_->isLayerHidden());
}

TEST_F(LayersSettingsTest, OnAPhoneTheSliderIsDrawnSmallerInTheSamePlace) {
  auto panel = std::make_shared<QKLayersSettingsVC>();
  // The frame the scene gives the slider, before loading adjusts it.
  panel->view();
  const kit::Rect f = panel->sliderOpacity()->frame();
  // The width below is read with the 0.7 scale already in place.
  EXPECT_NEAR(panel->sliderOpacity()->transform().a, 0.7, 1e-12);
  EXPECT_EQ(f.width(), kit::Screen::main().bounds().width() - 140);
  EXPECT_EQ(panel->titleVerticalPositionAdjustment(), 0);
}

struct TitleCase {
  const char* device;
  double adjustment;
};
// Uses WithParamInterface because PanelFixture already derives from ::testing::Test; TestWithParam
// would bring in a second Test base.
class LayersSettingsTabletTest : public PanelFixture, public ::testing::WithParamInterface<TitleCase> {
 protected:
  void SetUp() override {
    // Must precede the base SetUp, which picks the profile from device_ while building the
    // backend.
    device_ = GetParam().device;
    PanelFixture::SetUp();
  }
};

TEST_P(LayersSettingsTabletTest, TheTitleMovesDownOnTheLargerTablets) {
  auto panel = std::make_shared<QKLayersSettingsVC>();
  panel->view();
  EXPECT_EQ(panel->titleVerticalPositionAdjustment(), GetParam().adjustment);
  EXPECT_EQ(panel->sliderOpacity()->transform().a, 1);
}

INSTANTIATE_TEST_SUITE_P(Tablets, LayersSettingsTabletTest,
                         ::testing::Values(TitleCase{"iPadProDevice105", 4}, TitleCase{"iPadSmallDevice", 0},
                                           TitleCase{"iPadProDevice", 4}, TitleCase{"iPadProDevice11", 4}));

}  // namespace
}  // namespace panels_test
