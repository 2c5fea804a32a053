/*
 * Drives the colour picker panel as a user would, with taps, drags and time moved on by hand
 * through the fixture's backend, and checks what reaches the delegate. The fixture opens the panel
 * inside a host controller and records every report in order. Other tests make the picker control
 * alone, to check how often it reports and where it places its map. Since reports are limited in
 * time, a test must let time pass before it expects one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PanelTestSupport.h"
#include "Quillmark/panels/TavikSampleColorPickerViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace panels_test {
namespace {

using quillmark::TavikColorPickerView;
using quillmark::TavikSampleColorPickerViewController;

// Keeps the order of the calls as well as the last colour, so that a test can show both that a
// report came and that no other did. Closing leaves the last colour as it was.
struct ColorReports : quillmark::TavikColorPickerViewControllerDelegate {
  std::vector<std::string> calls;
  kit::Color last;
  void setSelectedPrimaryColor(const kit::Color& c) override {
    calls.push_back("primary");
    last = c;
  }
  void setToolColor(const kit::Color& c) override {
    calls.push_back("tool");
    last = c;
  }
  void closeToolSettings() override { calls.push_back("close"); }
};

class ColorMapPanelTest : public PanelFixture {
 protected:
  // Opens the panel the way the editor does.
  void open(bool forTools) {
    host_ = std::make_shared<kit::ViewController>();
    backend_->setRootViewController(host_);
    panel_ = std::make_shared<TavikSampleColorPickerViewController>();
    host_->view()->addSubview(panel_->view());
    host_->addChildViewController(panel_);
    if (forTools) panel_->setChangeToolColor(true);
    panel_->setDelegate(reports_);
    const kit::Rect screen = kit::Screen::main().bounds();
    // The panel is as high as P and sits on the bottom edge: on a screen 667 high, P = 250 gives y
    // = 417. The setters take whole numbers, so the casts drop any fraction.
    const double P = kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Pad ? 310 : 250;
    panel_->setHeightValue(uint64_t(P));
    panel_->setYValue(uint64_t(screen.height() - P));
    panel_->setXValue(0);
    panel_->setWidthValue(uint64_t(screen.width()));
    panel_->setColor(kit::Color::rgba(0.2, 0.6, 0.3));
    backend_->window()->layoutTree();
    // Also carries the control past the interval after its making in which it reports nothing;
    // without it the first tap of a test could be lost.
    backend_->advance(0.5);
  }
  // A tap on the map at a fraction of its width and height.
  void tapMap(double fx, double fy) {
    // The fractions are of the map's own bounds, so the same tap works at any map size: on a
    // 368x138 map, (0.1, 0.2) is (36.8, 27.6). The point is then converted out of the map for the
    // backend.
    auto map = panel_->colorPickerView()->colorMapView();
    backend_->tap(map->convertPointToView(kit::Point{map->bounds().width() * fx, map->bounds().height() * fy}, nullptr));
  }
  kit::Ref<kit::ViewController> host_;
  kit::Ref<TavikSampleColorPickerViewController> panel_;
  std::shared_ptr<ColorReports> reports_ = std::make_shared<ColorReports>();
};

TEST_F(ColorMapPanelTest, ColourChangesGoToTheOneReportTheJobNeeds) {
  for (bool tools : {false, true}) {
    // The recorder outlives the panel of the first round. A count of one after the tap also shows
    // that opening the panel and setting its start colour report nothing.
    reports_->calls.clear();
    open(tools);
    tapMap(0.1, 0.2);
    ASSERT_EQ(reports_->calls.size(), 1u);
    EXPECT_EQ(reports_->calls[0], tools ? "tool" : "primary");
    EXPECT_EQ(reports_->last, panel_->colorPickerView()->color());
    EXPECT_EQ(panel_->color(), reports_->last);
    // The flag is set once the panel is open, as the closing test shows; here it is off after the
    // colour change.
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("AnimateView"));
  }
}

TEST_F(ColorMapPanelTest, AtMostOneReportPerSixtySixMilliseconds) {
  auto control = TavikColorPickerView::create(kit::Rect(0, 0, 300, 300));
  backend_->window()->addSubview(control);
  int sent = 0;
  control->addTarget([&](kit::Control&) { ++sent; }, kit::ControlEventValueChanged);
  // Being made starts the first interval, so this one is dropped. The next goes out at 0.07 s, the
  // one at 0.12 s is only 0.05 s later and is dropped, and the one at 0.14 s goes out. That last
  // one shows that a dropped report does not start the interval again, or just 0.02 s would have
  // passed.
  control->sendActions();  // right after it was made
  EXPECT_EQ(sent, 0);
  backend_->advance(0.07);
  control->sendActions();
  EXPECT_EQ(sent, 1);
  backend_->advance(0.05);
  control->sendActions();  // dropped, not sent later
  EXPECT_EQ(sent, 1);
  backend_->advance(0.02);
  control->sendActions();
  EXPECT_EQ(sent, 2);
  backend_->advance(1);
  EXPECT_EQ(sent, 2);
}

// The start colour has 0.6 as its largest component, which is its brightness; panel, control and
// slider must all agree on it. The comparison allows for rounding in the conversion to HSB.
TEST_F(ColorMapPanelTest, TheStartColourIsHandedOverAndTheSliderSetsBrightness) {
  open(false);
  auto control = panel_->colorPickerView();
  double h, s, v, a;
  panel_->color().getHSB(h, s, v, a);
  double ch, cs, cv;
  control->color().getHSB(ch, cs, cv, a);
  EXPECT_NEAR(ch, h, 1e-6);
  EXPECT_NEAR(cv, v, 1e-6);
  EXPECT_NEAR(control->brightnessSlider()->brightness(), v, 1e-6);
  // Dragging the slider to its right end: full brightness for the map and the report.
  auto slider = control->brightnessSlider();
  const kit::Point from = slider->convertPointToView(kit::Point{slider->bounds().width() / 2, 20}, nullptr);
  // A drag may report several times on its way, so only the last report is looked at. It runs far
  // past the slider's end, and the brightness stops at exactly 1.
  backend_->drag(from, from + kit::Point{400, 0}, 5, 0.5);
  EXPECT_EQ(reports_->calls.back(), "primary");
  EXPECT_DOUBLE_EQ(control->colorMapView()->brightness(), 1);
}

TEST_F(ColorMapPanelTest, ClosingAndTheSlideIn) {
  open(false);
  EXPECT_EQ(panel_->view()->frame().y(), kit::Screen::main().bounds().height() - 250);
  EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("AnimateView"));
  backend_->tap(panel_->closeButton()->convertPointToView(panel_->closeButton()->bounds().center(), nullptr));
  // The whole list is compared: closing sends one report and no colour along with it.
  EXPECT_EQ(reports_->calls, (std::vector<std::string>{"close"}));
  EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("AnimateView"));
  // The flag outlasts the tap and is cleared only after a delay, which 0.41 s is enough to cover.
  backend_->advance(0.41);
  EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("AnimateView"));
}

// The inset is part of the case because one device can appear with two of them and get two
// layouts.
struct MapCase {
  const char* device;
  double bottomInset;
  kit::Rect map;  // x, y, width fixed by the rule; height computed in the test when 0
};

class ColorMapLayoutTest : public ColorMapPanelTest, public ::testing::WithParamInterface<MapCase> {
 protected:
  void SetUp() override {
    // The device has to be chosen before the base sets up, and the insets can be given only
    // afterwards, when there is a window to take them.
    device_ = GetParam().device;
    ColorMapPanelTest::SetUp();
    backend_->window()->setWindowSafeAreaInsets({0, 0, GetParam().bottomInset, 0});
  }
};

// On the iPad rows the width loses the left margin twice: 832 - 20 at x = 10 with a bottom inset,
// 832 - 10 at x = 5 without. The inset also costs 20 points of height, 170 against 190.
TEST_P(ColorMapLayoutTest, TheMapIsPlacedByDevice) {
  const MapCase& c = GetParam();
  auto control = TavikColorPickerView::create(kit::Rect(0, 0, kit::Screen::main().bounds().width(), 206));
  backend_->window()->addSubview(control);
  // The frames are read only after this pass, which places the map and the slider within the
  // control.
  backend_->window()->layoutTree();
  const kit::Rect map = control->colorMapView()->frame();
  EXPECT_EQ(map, c.map);
  EXPECT_EQ(control->brightnessSlider()->frame().y(), kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Pad ? 10 : 5);
}

// Phones: the map's intrinsic size is the control's width (taller than high) in 16-point
// tiles: 375 -> 368, 414 -> 400; the height then loses 230, 240, 250 or 270 by class.
INSTANTIATE_TEST_SUITE_P(Devices, ColorMapLayoutTest,
                         ::testing::Values(MapCase{"iPhone6", 0, kit::Rect(0, 50, 368, 368 - 230)},
                                           MapCase{"iPhoneX", 34, kit::Rect(0, 50, 368, 368 - 240)},
                                           MapCase{"iPhone6Plus", 0, kit::Rect(0, 50, 400, 400 - 250)},
                                           MapCase{"iPhoneXMax", 34, kit::Rect(0, 50, 400, 400 - 270)},
                                           MapCase{"iPadProDevice11", 20, kit::Rect(10, 60, 832 - 20, 170)},
                                           MapCase{"iPadProDevice11", 0, kit::Rect(5, 60, 832 - 10, 190)}));

}  // namespace
}  // namespace panels_test
