// The capsule progress bar and the value stepper.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PanelTestSupport.h"
#include "Quillmark/panels/CapsuleProgressBar.h"
#include "Quillmark/panels/QKValueStepper.h"

namespace panels_test {
namespace {

using quillmark::CapsuleProgressBar;
using quillmark::QKValueStepper;

TEST(CapsuleProgressBarTest, ValuesAreClampedAndTheInnerBarFollows) {
  auto bar = CapsuleProgressBar::create(kit::Rect(0, 0, 200, 3));
  EXPECT_EQ(bar->layer().cornerRadius(), 1.5);
  struct Case {
    double set, stored, innerWidth;
  };
  // Default outline 2 and spacing 2: the inner bar is inset by 4 on every side.
  for (const Case c : {Case{0.5, 0.5, 92}, Case{1.5, 1, 192}, Case{-0.2, 0, 0},
                       Case{std::numeric_limits<double>::quiet_NaN(), 0, 0}}) {
    bar->setValue(c.set);
    EXPECT_EQ(bar->value(), c.stored);
    EXPECT_EQ(bar->progressView()->frame().width(), c.innerWidth);
  }
  bar->setOutlineWidth(-3);
  bar->setSpacing(-3);
  EXPECT_EQ(bar->outlineWidth(), 0);
  EXPECT_EQ(bar->spacing(), 0);
  // The editor's settings: no outline, no spacing: the inner bar touches the edges.
  bar->setValue(0.25);
  EXPECT_EQ(bar->progressView()->frame(), kit::Rect(0, 0, 50, 3));
  EXPECT_EQ(bar->progressView()->layer().cornerRadius(), 1.5);
  bar->setRoundedCorners(false);
  EXPECT_EQ(bar->layer().cornerRadius(), 0);
  EXPECT_EQ(bar->progressView()->layer().cornerRadius(), 0);
  bar->setProgressColor(kit::Color::darkGray());
  bar->setOutlineColor(kit::Color::black());
  EXPECT_EQ(bar->progressView()->backgroundColor(), kit::Color::darkGray());
  EXPECT_EQ(bar->layer().borderColor(), kit::Color::black());
  EXPECT_EQ(bar->subviews().size(), 1u);
}

class ValueStepperTest : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    stepper_ = QKValueStepper::create(kit::Rect(10, 20, 300, 100));
    stepper_->addTarget([this](kit::Control&) { ++changes_; }, kit::ControlEventValueChanged);
    backend_->window()->addSubview(stepper_);
    backend_->window()->layoutTree();
  }
  kit::Point plus() { return stepper_->convertPointToView(kit::Point{117, 14}, nullptr); }
  kit::Point minus() { return stepper_->convertPointToView(kit::Point{23, 14}, nullptr); }
  kit::Ref<QKValueStepper> stepper_;
  int changes_ = 0;
};

TEST_F(ValueStepperTest, ATapStepsOnceWithinTheLimits) {
  EXPECT_EQ(stepper_->frame(), kit::Rect(10, 20, 141, 29));
  EXPECT_FALSE(stepper_->decreaseButton()->isEnabled());
  EXPECT_EQ(stepper_->valueLabel()->text(), "0");
  backend_->tap(plus());
  EXPECT_DOUBLE_EQ(stepper_->value(), 0.1);
  EXPECT_EQ(stepper_->valueLabel()->text(), "0.1");
  EXPECT_EQ(changes_, 1);
  EXPECT_TRUE(stepper_->decreaseButton()->isEnabled());
  // Three steps from 0 show 0.3: the value is rounded before each step.
  backend_->tap(plus());
  backend_->tap(plus());
  EXPECT_EQ(stepper_->valueLabel()->text(), "0.3");

  stepper_->setValue(0.9);
  backend_->tap(plus());
  EXPECT_DOUBLE_EQ(stepper_->value(), 1);
  EXPECT_FALSE(stepper_->increaseButton()->isEnabled());
  int before = changes_;
  stepper_->increaseValue();
  EXPECT_EQ(changes_, before);

  // A step that would leave the range is not taken: the value is not clamped.
  stepper_->setValue(0.9);
  stepper_->setStepValue(0.3);
  stepper_->increaseValue();
  EXPECT_DOUBLE_EQ(stepper_->value(), 0.9);
}

TEST_F(ValueStepperTest, ValuesSetFromOutsideAndRounding) {
  // An eighth rounds to the even neighbour 0.12 first: one step gives 0.22.
  stepper_->setValue(0.125);
  stepper_->setStepValue(0.1);
  stepper_->increaseValue();
  EXPECT_DOUBLE_EQ(stepper_->value(), 0.22);
  int before = changes_;
  stepper_->setValue(5);  // beyond the maximum: stored, no event, label unchanged until layout
  EXPECT_EQ(changes_, before);
  EXPECT_EQ(stepper_->valueLabel()->text(), "0.22");
  stepper_->setNeedsLayout();
  backend_->window()->layoutTree();
  EXPECT_EQ(stepper_->valueLabel()->text(), "5");
  stepper_->setMaximumValue(10);
  stepper_->setValue(5);
  EXPECT_EQ(changes_, before);
  // With minimum = maximum = value the plus button is the disabled one.
  stepper_->setMinimumValue(5);
  stepper_->setMaximumValue(5);
  EXPECT_FALSE(stepper_->increaseButton()->isEnabled());
  EXPECT_TRUE(stepper_->decreaseButton()->isEnabled());
  struct Case {
    double v;
    const char* text;
  };
  QKValueStepper::NumberFormatter f;
  for (const Case c : {Case{0.125, "0.12"}, Case{0.135, "0.14"}, Case{2.675, "2.68"}, Case{1234.5, "1,234.5"},
                       Case{-0.004, "0"}, Case{0.30000000000000004, "0.3"}})
    EXPECT_EQ(f.stringFromNumber(c.v), c.text) << c.v;
}

TEST_F(ValueStepperTest, HoldingRepeatsAndReleasingStopsWithoutLeavingTheButtonPressed) {
  backend_->touchDown(1, plus());
  EXPECT_TRUE(stepper_->isRepeating());
  backend_->advance(0.35);
  backend_->touchUp(1, plus());
  EXPECT_DOUBLE_EQ(stepper_->value(), 0.4);  // three repeats and one on release
  EXPECT_FALSE(stepper_->isRepeating());
  EXPECT_EQ(stepper_->increaseButton()->backgroundColor()->a, 0);

  // Held until the limit: the repetition stops there and the disabled button is not left pressed.
  stepper_->setValue(0.7);
  backend_->touchDown(1, plus());
  backend_->advance(1);
  EXPECT_DOUBLE_EQ(stepper_->value(), 1);
  EXPECT_FALSE(stepper_->isRepeating());
  backend_->touchUp(1, plus());
  EXPECT_EQ(stepper_->increaseButton()->backgroundColor()->a, 0);
  EXPECT_FALSE(stepper_->increaseButton()->isHighlighted());

  // Slid off the button: no step, nothing left running or pressed.
  stepper_->setValue(0.5);
  backend_->touchDown(1, minus());
  backend_->touchMove(1, minus() + kit::Point{0, 200});
  backend_->touchUp(1, minus() + kit::Point{0, 200});
  EXPECT_DOUBLE_EQ(stepper_->value(), 0.5);
  EXPECT_FALSE(stepper_->isRepeating());
  EXPECT_EQ(stepper_->decreaseButton()->backgroundColor()->a, 0);
  backend_->advance(1);
  EXPECT_DOUBLE_EQ(stepper_->value(), 0.5);

  // Cancelled: ends as a release does, one repeat and one step on the cancel, then nothing
  // left running or pressed.
  backend_->touchDown(1, minus());
  backend_->advance(0.15);
  backend_->touchCancel(1);
  EXPECT_DOUBLE_EQ(stepper_->value(), 0.3);
  backend_->advance(1);
  EXPECT_DOUBLE_EQ(stepper_->value(), 0.3);
  EXPECT_FALSE(stepper_->isRepeating());
  EXPECT_EQ(stepper_->decreaseButton()->backgroundColor()->a, 0);

  // Without auto-repeat a hold steps once, on release.
  stepper_->setAutorepeat(false);
  backend_->touchDown(1, plus());
  backend_->advance(1);
  backend_->touchUp(1, plus());
  EXPECT_DOUBLE_EQ(stepper_->value(), 0.4);
}

}  // namespace
}  // namespace panels_test
