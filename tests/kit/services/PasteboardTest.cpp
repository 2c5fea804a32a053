#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/services/Pasteboard.h"

namespace {

using kit::Pasteboard;
using kit::PasteboardItem;
using Bytes = std::vector<uint8_t>;

// A desktop clipboard that remembers what it holds.
struct FakeClipboard {
  std::string text;
  std::vector<std::string> writes;
  kit::DesktopClipboard hook() {
    return {[this](const std::string& t) {
              text = t;
              writes.push_back(t);
            },
            [this] { return text; }};
  }
};

class PasteboardTest : public ::testing::Test {
 protected:
  void SetUp() override { Pasteboard::general().setItems({}); }
  void TearDown() override {
    Pasteboard::setDesktopClipboard({});
    Pasteboard::general().setItems({});
  }
  kit::HeadlessBackend backend;  // the virtual clock
  Pasteboard& pb = Pasteboard::general();
};

TEST_F(PasteboardTest, ItemsKeepTheirKeysAndReplaceEachOther) {
  const Bytes png{0x89, 'P', 'N', 'G'};
  const int64_t before = pb.changeCount();
  pb.setItems({{{"com.example.image", png}, {"com.example.id", std::string("42")}}, {{Pasteboard::kTextType, std::string("x")}}});
  ASSERT_EQ(pb.numberOfItems(), 2u);
  auto items = pb.items();
  EXPECT_EQ(std::get<Bytes>(items[0].at("com.example.image")), png);
  EXPECT_EQ(std::get<std::string>(items[0].at("com.example.id")), "42");
  EXPECT_EQ(pb.string(), "x");
  EXPECT_EQ(pb.changeCount(), before + 1);

  pb.setItems({});
  EXPECT_EQ(pb.numberOfItems(), 0u);
  EXPECT_FALSE(pb.string().has_value());
  EXPECT_EQ(pb.changeCount(), before + 2);
}

TEST_F(PasteboardTest, ItemsGoAtTheirExpirationDateOnTheRunLoopClock) {
  pb.setItems({{{"k", Bytes{1, 2, 3}}}}, kit::PasteboardOptions::expiringIn(900));
  ASSERT_TRUE(pb.options().expirationDate.has_value());
  EXPECT_DOUBLE_EQ(*pb.options().expirationDate, backend.now() + 900);
  const int64_t written = pb.changeCount();

  backend.advance(899.5);
  EXPECT_EQ(pb.numberOfItems(), 1u);
  // Removed when the time comes, whether or not anyone reads the pasteboard.
  backend.advance(0.5);
  EXPECT_EQ(pb.changeCount(), written + 1);
  EXPECT_EQ(pb.numberOfItems(), 0u);

  // Written again, the new items get their own full time: the old expiry does not cut them.
  pb.setItems({{{"k", Bytes{1}}}}, kit::PasteboardOptions::expiringIn(10));
  backend.advance(5);
  pb.setItems({{{"k", Bytes{2}}}}, kit::PasteboardOptions::expiringIn(10));
  backend.advance(6);
  EXPECT_EQ(pb.numberOfItems(), 1u);
  backend.advance(4);
  EXPECT_EQ(pb.numberOfItems(), 0u);

  // Even when the scheduled removal was dropped, a read past the date finds nothing.
  pb.setItems({{{"k", Bytes{3}}}}, kit::PasteboardOptions::expiringIn(1));
  kit::RunLoop::main().reset();
  backend.clock().set(backend.now() + 2);
  EXPECT_EQ(pb.numberOfItems(), 0u);
}

TEST_F(PasteboardTest, TextReachesTheDesktopClipboardAndLeavesWithTheItems) {
  FakeClipboard desktop;
  Pasteboard::setDesktopClipboard(desktop.hook());

  pb.setString("hello");
  EXPECT_EQ(desktop.text, "hello");

  // Items without text (a story sticker) take our text back off the desktop clipboard.
  pb.setItems({{{"com.example.sticker", Bytes{1}}}});
  EXPECT_EQ(desktop.text, "");

  // Text that expires goes too, unless the user copied something else meanwhile.
  pb.setItems({{{Pasteboard::kTextType, std::string("short-lived")}}}, kit::PasteboardOptions::expiringIn(60));
  EXPECT_EQ(desktop.text, "short-lived");
  backend.advance(60);
  EXPECT_EQ(desktop.text, "");

  pb.setItems({{{Pasteboard::kTextType, std::string("mine")}}}, kit::PasteboardOptions::expiringIn(60));
  desktop.text = "copied elsewhere";
  backend.advance(60);
  EXPECT_EQ(desktop.text, "copied elsewhere");

  // Local items stay in the application.
  kit::PasteboardOptions local;
  local.localOnly = true;
  const size_t writes = desktop.writes.size();
  pb.setItems({{{Pasteboard::kTextType, std::string("private")}}}, local);
  EXPECT_EQ(desktop.writes.size(), writes);
}

TEST_F(PasteboardTest, ImagesTravelAsPNG) {
  auto ctx = kit::GraphicsContext::createImage({4, 3}, false, 1);
  ctx->setFillColor(kit::Color(1, 0, 0, 1));
  ctx->fillRect(kit::Rect(0, 0, 4, 3));
  ASSERT_TRUE(pb.setImage(ctx->makeImage()));
  auto items = pb.items();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(items[0].count(Pasteboard::kPNGType));
  auto back = pb.image();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 4);
  EXPECT_EQ(back->colorAt(1, 1), (kit::RGBA8{255, 0, 0, 255}));

  const int64_t count = pb.changeCount();
  EXPECT_FALSE(pb.setImage(nullptr));
  EXPECT_EQ(pb.changeCount(), count) << "a failed copy leaves the pasteboard as it was";
}

}  // namespace
