/*
 * Drives alert dialogs on a headless backend: a test shows a dialog, presses its buttons by title
 * or by a tap at computed window coordinates, then reads back its state, its place in the view
 * tree and the rendered pixels. Showing needs a window, so the tests that expect a dialog to
 * appear first ask the backend for one. The list of visible dialogs is static and outlives a test,
 * which is why the fixture hides whatever is left. The last test runs once per built-in style.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/AlertDialog.h"
#include "kit/ui/Button.h"

namespace {

using kit::AlertDialog;
using kit::AlertDialogStyle;

class AlertDialogTest : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT has left a test early, and before the backend member is
  // destroyed. Without it a dialog still showing would turn up in the static list that the next
  // test compares.
  void TearDown() override {
    for (auto& d : AlertDialog::visibleDialogs()) d->hide();
  }
  kit::HeadlessBackend backend;
};

TEST_F(AlertDialogTest, ButtonsInOrderEachPressClosesThenActsOnce) {
  std::vector<std::string> pressed;
  auto dialog = AlertDialog::create();
  dialog->addButton("First", [&] { pressed.push_back("First"); });
  // The lambda captures the local by reference, so the stored action adds no owner to its own
  // dialog. Both locals must outlive every press.
  dialog->addButton("Second", [&] {
    // The dialog is already closed when its action runs.
    EXPECT_FALSE(dialog->isShowing());
    pressed.push_back("Second");
  });
  auto window = backend.window();
  ASSERT_TRUE(dialog->show(AlertDialogStyle::Info, "Title", "Subtitle", "Close"));
  // A refused second show must also leave the first one untouched: the button list checked below
  // still has a single "Close".
  EXPECT_FALSE(dialog->show(AlertDialogStyle::Info, "Again", "", "Close")) << "already showing";
  EXPECT_EQ(dialog->superview(), window);
  EXPECT_EQ(dialog->frame(), window->bounds());
  // The close button is not added by hand: show() appends it after the added ones, under the title
  // it was given.
  EXPECT_EQ(dialog->buttonTitles(), (std::vector<std::string>{"First", "Second", "Close"}));
  EXPECT_EQ(AlertDialog::visibleDialogs(), std::vector<kit::Ref<AlertDialog>>{dialog});

  // A real tap on the second button.
  backend.step(0.1);
  auto second = dialog->buttonTitled("Second");
  ASSERT_TRUE(second);
  // Converting to a null view gives window coordinates, which is what the tap expects. The press
  // thus goes through hit testing rather than straight to the action.
  backend.tap(second->convertRectToView(second->bounds(), nullptr).center());
  EXPECT_EQ(pressed, std::vector<std::string>{"Second"});
  EXPECT_FALSE(dialog->isShowing());
  EXPECT_FALSE(dialog->superview());
  EXPECT_TRUE(AlertDialog::visibleDialogs().empty());
  // The result tells whether a press was taken. The count below stays at 1, so the refused press
  // ran no action either.
  EXPECT_FALSE(dialog->pressButton("First")) << "a closed dialog takes no presses";
  EXPECT_EQ(pressed.size(), 1u);

  // Shown again, the close button is there once and runs nothing.
  ASSERT_TRUE(dialog->show(AlertDialogStyle::Success, "Title", "", "Close"));
  // The close button belongs to one showing: a dialog that kept the old one would list "Close"
  // twice here.
  EXPECT_EQ(dialog->buttonTitles(), (std::vector<std::string>{"First", "Second", "Close"}));
  EXPECT_FALSE(dialog->pressButton("Missing"));
  EXPECT_TRUE(dialog->pressButton("Close"));
  EXPECT_EQ(pressed.size(), 1u);
  EXPECT_FALSE(dialog->isShowing());
}

// No window is asked for here, so the dialog has nothing to attach to. The refusal must leave no
// trace in the dialog or in the static list.
TEST_F(AlertDialogTest, NeedsAWindow) {
  auto dialog = AlertDialog::create();
  EXPECT_FALSE(dialog->showInfo("Title", "Subtitle", "Close"));
  EXPECT_FALSE(dialog->isShowing());
  EXPECT_TRUE(AlertDialog::visibleDialogs().empty());
}

// Pixels of the rendered window close to a colour.
int countPixels(const kit::Image& image, kit::RGBA8 colour) {
  int n = 0;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x) {
      auto c = image.colorAt(x, y);
      // The tolerance absorbs small rounding differences in drawing: for a channel of 255, the
      // values 248 to 255 match. Alpha is not compared.
      if (std::abs(c.r - colour.r) < 8 && std::abs(c.g - colour.g) < 8 && std::abs(c.b - colour.b) < 8) ++n;
    }
  return n;
}

TEST_F(AlertDialogTest, CircularIconCanBeLeftOutAndTinted) {
  backend.window();
  // Each call makes its own dialog and hides it before returning, so the second picture does not
  // contain the first dialog.
  auto render = [&](bool icon, std::optional<kit::Color> tint) {
    auto dialog = AlertDialog::create();
    dialog->setShowCircularIcon(icon);
    dialog->setIconTintColor(tint);
    dialog->show(AlertDialogStyle::Info, "Title", "", "");
    // At scale 1 a point is one pixel, which lets the circle's area in points be compared with a
    // pixel count.
    auto image = backend.render(1);
    dialog->hide();
    return image;
  };
  const kit::Color styleColour = AlertDialog::colorForStyle(AlertDialogStyle::Info);
  // Splits the packed 24 bit colour into bytes: 0x2866BF would give 0x28, 0x66 and 0xBF. The casts
  // are needed because braces refuse a narrowing conversion.
  const kit::RGBA8 style{uint8_t(styleColour.rgb24() >> 16), uint8_t(styleColour.rgb24() >> 8 & 0xFF),
                         uint8_t(styleColour.rgb24() & 0xFF), 255};
  // The two pictures differ in the icon alone, so subtracting their counts cancels whatever else
  // is drawn in the style colour. A radius of 25 gives about 1963 pixels; the limit of 1500 leaves
  // room for the glyph and the softened edge.
  auto withIcon = render(true, kit::Color::red());
  auto without = render(false, kit::Color::red());
  ASSERT_TRUE(withIcon && without);
  // The circle: about pi * 25^2 more pixels of the style colour.
  EXPECT_GT(countPixels(*withIcon, style) - countPixels(*without, style), 1500);
  // The glyph in the tint colour, and nowhere without the icon.
  EXPECT_GT(countPixels(*withIcon, {255, 0, 0, 255}), 20);
  EXPECT_EQ(countPixels(*without, {255, 0, 0, 255}), 0);
}

// The custom style takes its colour for the buttons; the card settles in to the centre from
// larger, and goes growing and fading, off the screen once that has played.
TEST_F(AlertDialogTest, CustomColourAndTheCardComingAndGoing) {
  auto window = backend.window();
  auto dialog = AlertDialog::create();
  dialog->setShowCircularIcon(false);
  dialog->setShowAnimationType(kit::AlertDialogShowAnimation::SlideInToCenter);
  dialog->setHideAnimationType(kit::AlertDialogHideAnimation::SlideOutFromCenter);
  dialog->addButton("More", nullptr);
  ASSERT_TRUE(dialog->showCustom(nullptr, kit::Color::fromRGB24(0x444444), "Export to:", "", "Cancel"));
  EXPECT_EQ(dialog->style(), AlertDialogStyle::Custom);
  EXPECT_EQ(dialog->tintColor().rgb24(), 0x444444u);
  auto more = dialog->buttonTitled("More");
  ASSERT_TRUE(more && more->backgroundColor());
  EXPECT_EQ(more->backgroundColor()->rgb24(), 0x444444u);
  ASSERT_TRUE(more->titleColorForState(kit::ControlStateNormal));
  // White on 0x444444 has a contrast of about 9.7:1, well over the 4.5:1 asked of button titles.
  EXPECT_EQ(more->titleColorForState(kit::ControlStateNormal)->rgb24(), 0xFFFFFFu) << "white reads on dark grey";
  // Half way in: larger than its place and see-through; then in its place.
  backend.advance(AlertDialog::kAnimationDuration / 2);
  // The card is reached as the parent of one of its buttons, so buttons must stay direct children
  // of it.
  auto card = more->superview();
  ASSERT_TRUE(card);
  // The presentation holds the values in flight, and transform.a is the horizontal scale when
  // nothing is rotated.
  EXPECT_GT(card->presentation().transform.a, 1.05);
  EXPECT_LT(dialog->presentation().alpha, 0.95);
  // One and a half durations have now passed since the show, so the animation is over whatever the
  // rounding of the steps.
  backend.advance(AlertDialog::kAnimationDuration);
  EXPECT_DOUBLE_EQ(card->presentation().transform.a, 1);
  EXPECT_DOUBLE_EQ(dialog->presentation().alpha, 1);

  // Going: closed at once (no more presses), on screen until the animation has played.
  ASSERT_TRUE(dialog->pressButton("Cancel"));
  EXPECT_FALSE(dialog->isShowing());
  EXPECT_TRUE(AlertDialog::visibleDialogs().empty());
  EXPECT_EQ(dialog->superview(), window);
  EXPECT_FALSE(dialog->isUserInteractionEnabled());
  backend.advance(AlertDialog::kAnimationDuration + 0.05);
  EXPECT_FALSE(dialog->superview());
  // Shown again, it is whole and takes touches.
  ASSERT_TRUE(dialog->showCustom(nullptr, kit::Color::fromRGB24(0x444444), "Export to:", "", "Cancel"));
  backend.advance(AlertDialog::kAnimationDuration + 0.05);
  // Reads the view's own alpha, not the animated one: the fade of the previous hide must not stay
  // behind in it.
  EXPECT_DOUBLE_EQ(dialog->alpha(), 1);
  EXPECT_TRUE(dialog->isUserInteractionEnabled());
}

// Button titles must read on their style colour: at least 4.5:1 by relative luminance.
TEST(AlertDialogContrast, RatioFollowsRelativeLuminance) {
  // The extreme case: (1 + 0.05) / (0 + 0.05) = 21. The swapped call below gives the same, so
  // callers need not know which colour is lighter.
  EXPECT_NEAR(AlertDialog::contrastRatio(kit::Color::whiteColor(), kit::Color::black()), 21, 1e-9);
  EXPECT_NEAR(AlertDialog::contrastRatio(kit::Color::black(), kit::Color::whiteColor()), 21, 1e-9);
  EXPECT_NEAR(AlertDialog::contrastRatio(kit::Color::gray(), kit::Color::gray()), 1, 1e-9);
  // White on the warning yellow: hardly legible.
  EXPECT_NEAR(AlertDialog::contrastRatio(kit::Color::whiteColor(), kit::Color::fromRGB24(0xFFD110)), 1.46, 0.02);
  EXPECT_NEAR(AlertDialog::contrastRatio(kit::Color::whiteColor(), kit::Color::fromRGB24(0x2866BF)), 5.61, 0.01);
}

// Supplies the test name suffix, where gtest accepts only letters, digits and underscores. The
// table is indexed by the enum's value, so its order must follow the enum; Custom has no entry and
// must not be passed.
std::string styleName(AlertDialogStyle style) {
  static const char* const names[] = {"Success", "Error", "Notice", "Warning", "Info", "Edit", "Wait", "Question"};
  return names[int(style)];
}

class AlertDialogStyleTest : public AlertDialogTest, public ::testing::WithParamInterface<AlertDialogStyle> {};

TEST_P(AlertDialogStyleTest, ButtonTitlesReadOnTheStyleColour) {
  backend.window();
  auto dialog = AlertDialog::create();
  dialog->addButton("Save", [] {});
  dialog->setShowCircularIcon(false);
  // No icon is drawn, yet the tint is set: titles that took this near-white colour would miss the
  // ratio on a light style such as the yellow above.
  dialog->setIconTintColor(kit::Color::fromRGB24(0xF0F0F0));
  ASSERT_TRUE(dialog->show(GetParam(), "Canceling Changes", "Are you sure you want to exit without saving?", "Cancel"));
  backend.step(0.1);
  const kit::Color style = AlertDialog::colorForStyle(GetParam());
  // Two pixels per point, hence the factor 2 on the button's edges in the loops below.
  auto image = backend.render(2);
  for (const char* title : {"Save", "Cancel"}) {
    auto button = dialog->buttonTitled(title);
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->backgroundColor());
    EXPECT_EQ(button->backgroundColor()->rgb24(), style.rgb24()) << "the style's own colour stays";
    auto text = button->titleColorForState(kit::ControlStateNormal);
    ASSERT_TRUE(text);
    EXPECT_GE(AlertDialog::contrastRatio(*text, style), 4.5) << title;
    // On screen: the title's strokes inside the button reach that contrast.
    const kit::Rect r = button->convertRectToView(button->bounds(), nullptr);
    // 1 is the lowest ratio there is, that of a colour with itself.
    double best = 1;
    // Leaves out 4 pixels, or 2 points, on each side. The ratio ignores which colour is lighter,
    // so a pixel from around the button could pass the check without any title being drawn.
    for (int y = int(r.minY() * 2) + 4; y < int(r.maxY() * 2) - 4; ++y)
      for (int x = int(r.minX() * 2) + 4; x < int(r.maxX() * 2) - 4; ++x) {
        auto c = image->colorAt(x, y);
        // Softened stroke edges mix title and background and score low, so the best pixel is what
        // counts.
        best = std::max(best, AlertDialog::contrastRatio(kit::Color::rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0), style));
      }
    EXPECT_GE(best, 4.5) << title << " as drawn";
  }
  dialog->hide();
}

// A new style needs an entry here and one in styleName at the position of its enum value.
INSTANTIATE_TEST_SUITE_P(Styles, AlertDialogStyleTest,
                         ::testing::Values(AlertDialogStyle::Success, AlertDialogStyle::Error, AlertDialogStyle::Notice,
                                           AlertDialogStyle::Warning, AlertDialogStyle::Info, AlertDialogStyle::Edit,
                                           AlertDialogStyle::Wait, AlertDialogStyle::Question),
                         [](const auto& info) { return styleName(info.param); });

}  // namespace
