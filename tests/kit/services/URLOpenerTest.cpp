#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/services/URLOpener.h"

namespace {

using kit::DesktopURLOpener;
using kit::URLOpener;

struct FakeDesktop {
  std::vector<std::vector<std::string>> launched;
  std::vector<std::string> queried;
  std::set<std::string> handled;  // schemes the fake desktop has a handler for
  int exitStatus = 0;

  kit::Ref<DesktopURLOpener> make() {
    return std::make_shared<DesktopURLOpener>(
        [this](const std::vector<std::string>& argv, std::function<void(int)> done) {
          launched.push_back(argv);
          done(exitStatus);
        },
        [this](const std::string& scheme) {
          queried.push_back(scheme);
          return handled.count(scheme) ? scheme + "-handler.desktop" : std::string();
        });
  }
};

TEST(URLOpenerTest, WellFormedAddressesAndSchemes) {
  struct Case {
    const char* text;
    bool ok;
    const char* scheme;
  };
  const Case cases[] = {
      {"https://example.org/dev?id=1", true, "https"},
      {"HTTP://EXAMPLE.ORG", true, "http"},
      {"mailto:someone@example.org", true, "mailto"},
      {"instagram-stories://share", true, "instagram-stories"},
      {"x+y.z-w:rest", true, "x+y.z-w"},
      {"", false, ""},
      {"no scheme here", false, ""},
      {":nothing-before", false, ""},
      {"https:", false, ""},
      {"1http://a", false, ""},
      {"ht tp://a", false, ""},
      {"https://a b", false, ""},
      {"https://a\nb", false, ""},
      {"https://a\tb", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(URLOpener::isWellFormed(c.text), c.ok);
    EXPECT_EQ(URLOpener::scheme(c.text), c.scheme);
  }
}

TEST(URLOpenerTest, DesktopPassesOnlyAllowedSchemesAsOneArgument) {
  FakeDesktop desktop;
  desktop.handled = {"instagram-stories"};
  auto opener = desktop.make();
  struct Case {
    std::string url;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"https://example.org/a;rm$(id)`x`|&", true},  // shell characters stay inside one argument
      {"http://example.org", true},
      {"mailto:a@example.org?subject=Hi", true},
      {"instagram-stories://share", true},   // known app scheme with a handler
      {"facebook-stories://share", false},   // known app scheme, nobody handles it
      {"file:///etc/passwd", false},         // local files are never opened
      {"javascript:alert(1)", false},
      {"ssh://host", false},
      {"https://bad address", false},
      {"-https://x", false},                 // never an option for xdg-open
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    desktop.launched.clear();
    std::optional<bool> result;
    EXPECT_EQ(opener->canOpenURL(c.url), c.opens);
    opener->openURL(c.url, [&](bool ok) { result = ok; });
    EXPECT_FALSE(result.has_value()) << "completion must run on the run loop, not inline";
    kit::RunLoop::main().runDue();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.opens);
    if (c.opens) {
      ASSERT_EQ(desktop.launched.size(), 1u);
      EXPECT_EQ(desktop.launched[0], (std::vector<std::string>{"xdg-open", c.url}));
    } else {
      EXPECT_TRUE(desktop.launched.empty());
    }
  }
  // The desktop is asked once per app scheme, and never about web or mail addresses.
  EXPECT_EQ(desktop.queried, (std::vector<std::string>{"instagram-stories", "facebook-stories"}));
}

TEST(URLOpenerTest, FailedLaunchReportsFailure) {
  FakeDesktop desktop;
  desktop.exitStatus = 3;
  auto opener = desktop.make();
  std::optional<bool> result;
  opener->openURL("https://example.org", [&](bool ok) { result = ok; });
  kit::RunLoop::main().runDue();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
}

TEST(URLOpenerTest, RunPassesArgumentsWithoutAShell) {
  std::string out;
  const std::string tricky = "a b;echo injected $(echo x) `echo y` 'q'";
  ASSERT_EQ(DesktopURLOpener::run({"printf", "%s", tricky}, &out), 0);
  EXPECT_EQ(out, tricky);
  EXPECT_EQ(DesktopURLOpener::run({"false"}), 1);
  EXPECT_EQ(DesktopURLOpener::run({"/nonexistent/program-that-is-not-there"}), -1);
}

TEST(URLOpenerTest, SharedServicesCanBeReplacedAndRestored) {
  auto recorder = std::make_shared<kit::RecordingURLOpener>();
  auto previous = URLOpener::setShared(recorder);
  URLOpener::shared().openURL("https://example.org/page");
  URLOpener::shared().openURL("snapchat://");
  EXPECT_EQ(recorder->opened, (std::vector<std::string>{"https://example.org/page"}));
  EXPECT_EQ(recorder->refused, (std::vector<std::string>{"snapchat://"}));
  URLOpener::setShared(previous);
  EXPECT_NE(&URLOpener::shared(), recorder.get());

  auto prompt = std::make_shared<kit::RecordingReviewPrompt>();
  auto previousPrompt = kit::ReviewPrompt::setShared(prompt);
  kit::ReviewPrompt::shared().requestReview();
  EXPECT_EQ(prompt->requests, 1);
  kit::ReviewPrompt::setShared(previousPrompt);
  kit::RunLoop::main().reset();
}

}  // namespace
