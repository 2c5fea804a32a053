#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/PopOutMenu.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ViewController.h"

namespace {

kit::Ref<kit::Image> dot() {
  auto ctx = kit::GraphicsContext::createImage({16, 16}, false, 1);
  ctx->setFillColor(kit::Color::whiteColor());
  ctx->fillEllipseInRect({2, 2, 12, 12});
  return ctx->makeImage();
}

class PopOutMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_.setRootViewController(host_);
    menu_ = kit::PopOutMenu::create(kit::Rect(183, 600, 48, 48));
    menu_->setCenterButtonSize({44, 44});
    menu_->setOffsetAfterOpened({0, -menu_->frame().height() / 1.9});
    menu_->setShowsButtonsOneByOne(true);
    menu_->setOpenHandler([this](bool open) { openReports_.push_back(open); });
    menu_->setClickHandler([this](int64_t i) { clicks_.push_back(i); });
    menu_->loadButtonsWithIcons(std::vector<kit::Ref<kit::Image>>(13, dot()), 0, float(7 * M_PI / 4));
    host_->view()->addSubview(menu_);
    backend_.step();
  }

  kit::Point onScreen(size_t icon) const {
    return menu_->convertPointToView(menu_->openCenterOfIcon(icon), nullptr);
  }

  kit::HeadlessBackend backend_;
  kit::Ref<kit::ViewController> host_ = std::make_shared<kit::ViewController>();
  kit::Ref<kit::PopOutMenu> menu_;
  std::vector<bool> openReports_;
  std::vector<int64_t> clicks_;
};

// The icons lie on the arc from straight up, clockwise, far enough apart not to overlap, and
// none covers the centre button.
TEST_F(PopOutMenuTest, RingGeometry) {
  ASSERT_EQ(menu_->iconCount(), 13u);
  const kit::Point c = menu_->bounds().center();
  const double r = menu_->ringRadius();
  const kit::Point first = menu_->openCenterOfIcon(0);
  EXPECT_NEAR(first.x, c.x, 1e-9);
  EXPECT_NEAR(first.y, c.y - r, 1e-9);
  const kit::Point last = menu_->openCenterOfIcon(12);  // 315 degrees: up and to the left
  EXPECT_NEAR(last.x, c.x - r * std::sqrt(0.5), 1e-3);
  EXPECT_NEAR(last.y, c.y - r * std::sqrt(0.5), 1e-3);
  for (size_t i = 0; i + 1 < 13; ++i) {
    const kit::Point a = menu_->openCenterOfIcon(i), b = menu_->openCenterOfIcon(i + 1);
    EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y), kit::PopOutMenu::kIconButtonSide) << i;
  }
  EXPECT_GT(r, 22 + kit::PopOutMenu::kIconButtonSide / 2);
}

// A tap opens the ring (moved by the offset) and tells so; a tap on an icon closes it, moves
// the menu back and reports the icon's index; a tap on the centre closes it again.
TEST_F(PopOutMenuTest, OpenChooseClose) {
  const kit::Point home = menu_->center();
  EXPECT_NE(backend_.hitTest(onScreen(3)), menu_->iconButtonAtIndex(3));  // closed: no icons to hit

  backend_.tap(menu_->convertPointToView(menu_->bounds().center(), nullptr));
  ASSERT_TRUE(menu_->isOpen());
  EXPECT_EQ(openReports_, std::vector<bool>({true}));
  EXPECT_NEAR(menu_->center().y, home.y - 44 / 1.9, 1e-9);
  backend_.run(0.6);  // every icon has popped out
  for (size_t i = 0; i < 13; ++i) EXPECT_FALSE(menu_->iconButtonAtIndex(i)->isHidden()) << i;

  backend_.tap(onScreen(7));
  EXPECT_FALSE(menu_->isOpen());
  EXPECT_EQ(clicks_, std::vector<int64_t>({7}));
  EXPECT_EQ(openReports_, std::vector<bool>({true, false}));
  EXPECT_EQ(menu_->center(), home);
  backend_.run(0.3);
  for (size_t i = 0; i < 13; ++i) EXPECT_TRUE(menu_->iconButtonAtIndex(i)->isHidden()) << i;

  backend_.tap(menu_->convertPointToView(menu_->bounds().center(), nullptr));
  backend_.tap(menu_->convertPointToView(menu_->bounds().center(), nullptr));
  EXPECT_FALSE(menu_->isOpen());
  EXPECT_EQ(openReports_, std::vector<bool>({true, false, true, false}));
  EXPECT_EQ(clicks_.size(), 1u);
}

// Icons pop out one after the other: right after opening the last one is still on its way.
TEST_F(PopOutMenuTest, IconsPopOutOneByOne) {
  menu_->open();
  backend_.step(kit::PopOutMenu::kPopOutDuration + 0.01);
  auto shown = [&](size_t i) { return menu_->iconButtonAtIndex(i)->presentation().center; };
  const kit::Point firstTarget = menu_->openCenterOfIcon(0);
  EXPECT_NEAR(shown(0).y, firstTarget.y, 0.5);
  const kit::Point lastTarget = menu_->openCenterOfIcon(12);
  EXPECT_GT(std::hypot(shown(12).x - lastTarget.x, shown(12).y - lastTarget.y), 5);
}

}  // namespace
