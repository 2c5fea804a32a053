/*
 * Checks which addresses are accepted, which of them reach the desktop, and that answers arrive
 * through the main run loop and not inline. Most opener tests use recording functions or a
 * recording opener; another runs small real programs to check arguments and exit codes. The last
 * group puts scripts first on PATH and holds them at a gate while the run loop is watched. Delayed
 * answers need settle() or runUntil() before they are read. The shared services, PATH and the run
 * loop's clock belong to the whole process, so tests that replace them put them back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/services/MailComposeViewController.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/services/URLOpener.h"

namespace {

using kit::DesktopURLOpener;
using kit::URLOpener;

// Lets the background queue and what it posts back to the main run loop run.
void settle() {
  // Each pass empties the background queue and then runs what that posted to the main loop.
  // Further passes are for main-loop work that queues background work again.
  for (int i = 0; i < 4; ++i) {
    kit::DispatchQueue::global().waitIdle();
    kit::RunLoop::main().runDue();
  }
}

// Records what the opener starts and asks. The closures from make() point at this object, so it
// must outlive the opener's work; the tests declare it before the opener.
struct FakeOpenerDesktop {
  std::vector<std::vector<std::string>> launched;
  std::vector<std::string> queried;
  std::set<std::string> handled;  // schemes the fake desktop has a handler for
  // Read at launch time and handed back as the program's result; zero is success.
  int exitStatus = 0;

  kit::Ref<DesktopURLOpener> make() {
    return std::make_shared<DesktopURLOpener>(
        [this](const std::vector<std::string>& argv, std::function<void(int)> done) {
          launched.push_back(argv);
          // Called before the launcher returns. Any delay a test sees therefore comes from the
          // opener, not from this fake.
          done(exitStatus);
        },
        [this](const std::string& scheme) {
          // Noted even when the answer is "no handler", so repeated questions show up whatever the
          // answer.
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
  // The accepted schemes begin with a letter, may go on with '+', '.' and '-', and come back in
  // lower case. The refused ones have no scheme, nothing after the colon, a leading digit, or a
  // blank, tab or line break somewhere.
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
  FakeOpenerDesktop desktop;
  desktop.handled = {"instagram-stories"};
  // One opener serves all the cases, which is what makes the count of questions at the end
  // meaningful.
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
    std::optional<bool> can, result;
    opener->canOpenURL(c.url, [&](bool ok) { can = ok; });
    EXPECT_FALSE(can.has_value()) << "the answer must run on the run loop, not inline";
    settle();
    // An optional without a value equals neither true nor false, so a missing answer fails here
    // too.
    EXPECT_EQ(can, c.opens);
    // The second request for the same address. For an app scheme it must reuse the earlier answer,
    // since the list at the end allows one question per scheme.
    opener->openURL(c.url, [&](bool ok) { result = ok; });
    EXPECT_FALSE(result.has_value()) << "completion must run on the run loop, not inline";
    settle();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.opens);
    if (c.opens) {
      ASSERT_EQ(desktop.launched.size(), 1u);
      // The address is one element, unchanged, including characters such as ';' and '$' that a
      // shell would act on.
      EXPECT_EQ(desktop.launched[0], (std::vector<std::string>{"xdg-open", c.url}));
    } else {
      EXPECT_TRUE(desktop.launched.empty());
    }
  }
  // The desktop is asked once per app scheme, and never about web or mail addresses.
  EXPECT_EQ(desktop.queried, (std::vector<std::string>{"instagram-stories", "facebook-stories"}));
}

TEST(URLOpenerTest, FailedLaunchReportsFailure) {
  FakeOpenerDesktop desktop;
  // The launch itself works here, but a non-zero exit status must still count as not opened.
  desktop.exitStatus = 3;
  auto opener = desktop.make();
  std::optional<bool> result;
  opener->openURL("https://example.org", [&](bool ok) { result = ok; });
  settle();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
}

TEST(URLOpenerTest, RunPassesArgumentsWithoutAShell) {
  std::string out;
  const std::string tricky = "a b;echo injected $(echo x) `echo y` 'q'";
  // printf with "%s" adds no line break, so the captured output must equal the argument exactly. A
  // shell in between would have split it or run the parts in backquotes.
  ASSERT_EQ(DesktopURLOpener::run({"printf", "%s", tricky}, &out), 0);
  EXPECT_EQ(out, tricky);
  EXPECT_EQ(DesktopURLOpener::run({"false"}), 1);
  // A program that cannot be started gives -1, which keeps it apart from one that ran and failed,
  // such as "false" with 1.
  EXPECT_EQ(DesktopURLOpener::run({"/nonexistent/program-that-is-not-there"}), -1);
}

TEST(URLOpenerTest, SharedServicesCanBeReplacedAndRestored) {
  auto recorder = std::make_shared<kit::RecordingURLOpener>();
  // setShared returns the service it replaces, which has to be kept to restore it below.
  auto previous = URLOpener::setShared(recorder);
  URLOpener::shared().openURL("https://example.org/page");
  URLOpener::shared().openURL("snapchat://");
  settle();
  EXPECT_EQ(recorder->opened, (std::vector<std::string>{"https://example.org/page"}));
  // Nothing was added to the recorder's installed schemes, so the app address is refused while the
  // web address is opened.
  EXPECT_EQ(recorder->refused, (std::vector<std::string>{"snapchat://"}));
  URLOpener::setShared(previous);
  // The recorder is still held here, so its address cannot have been reused by another object.
  EXPECT_NE(&URLOpener::shared(), recorder.get());

  auto prompt = std::make_shared<kit::RecordingReviewPrompt>();
  auto previousPrompt = kit::ReviewPrompt::setShared(prompt);
  kit::ReviewPrompt::shared().requestReview();
  EXPECT_EQ(prompt->requests, 1);
  kit::ReviewPrompt::setShared(previousPrompt);
  kit::RunLoop::main().reset();
}

// The desktop's helpers replaced by stand-ins on PATH that say they started, then wait for a
// gate the test opens (giving up after 20 s, with a failure), then answer. Whatever asks them
// must return at once and leave the main run loop running while they wait.
class DesktopHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/qm-helpers-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
    for (const char* name : {"xdg-mime", "xdg-open", "xdg-email"}) {
      const std::string path = dir_ + "/" + name;
      std::ofstream script(path);
      // The script marks its start, then looks for the gate every 0.05 s and gives up with status
      // 1 after 400 tries, about 20 s. Once through, it prints a handler name, which answers
      // xdg-mime, and ends with status 0, which answers the programs judged by their status.
      script << "#!/bin/sh\n"
             << "touch '" << dir_ << "/" << name << ".started'\n"
             << "i=0\n"
             << "while [ ! -e '" << dir_ << "/gate' ]; do\n"
             << "  i=$((i + 1)); [ $i -gt 400 ] && exit 1\n"
             << "  sleep 0.05\n"
             << "done\n"
             << "echo handler.desktop\n";
      // Closed before use: the text must have reached the disk, and Linux refuses to run a file
      // that is still open for writing.
      script.close();
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    const char* path = getenv("PATH");
    // Copied at once, since the pointer from getenv may no longer hold after setenv.
    previousPath_ = path ? path : "";
    // The folder goes in front so its scripts are found first. The old entries stay because the
    // scripts need touch and sleep.
    setenv("PATH", (dir_ + ":" + previousPath_).c_str(), 1);
    kit::MailComposeViewController::setDesktop({}, {});
    previousClock_ = kit::RunLoop::main().clock();
    // The scripts are real processes, so the loop's timers have to follow real time. The clock
    // found here is put back in TearDown.
    kit::RunLoop::main().setClock(std::make_shared<kit::SteadyClock>());
  }
  void TearDown() override {
    setenv("PATH", previousPath_.c_str(), 1);
    kit::RunLoop::main().setClock(previousClock_);
    // Background work is finished before the folder is deleted, so no script loses its files while
    // it runs.
    kit::DispatchQueue::global().waitIdle();
    kit::RunLoop::main().reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool started(const std::string& helper) const { return std::filesystem::exists(dir_ + "/" + helper + ".started"); }
  // Runs the main run loop until `done` holds, for at most 20 s.
  static bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that came true in the last round still
    // counts. Each round waits at most 0.05 s, which bounds how late a change on disk is noticed.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      kit::RunLoop::main().waitForWork(0.05);
      kit::RunLoop::main().runDue();
    }
    return true;
  }

  std::string dir_;
  std::string previousPath_;
  std::shared_ptr<kit::Clock> previousClock_;
};

TEST_F(DesktopHelpersTest, TheMainRunLoopKeepsRunningWhileTheDesktopAnswers) {
  struct Case {
    const char* what;
    const char* helper;
    std::function<void(std::function<void(bool)>)> ask;
  };
  // Made without functions, so it uses the programs found on PATH, here the scripts.
  auto opener = std::make_shared<DesktopURLOpener>();
  const Case cases[] = {
      {"whether an app is installed", "xdg-mime",
       [&](auto answer) { opener->canOpenURL("instagram-stories://share", std::move(answer)); }},
      {"whether mail can be sent", "xdg-mime", [](auto answer) { kit::MailComposeViewController::canSendMail(std::move(answer)); }},
      {"opening a page", "xdg-open", [&](auto answer) { opener->openURL("https://example.org", std::move(answer)); }},
      {"handing a mail on", "xdg-email",
       [](auto answer) {
         DesktopURLOpener::launchDetached({"xdg-email", "--to", "friend@example.org"}, [answer](int status) {
           // The status goes through the main queue, so this answer arrives on the run loop like
           // those of the other cases.
           kit::MainQueue::async([answer, status] { answer(status == 0); });
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // The previous case left the gate open, and the next script would run straight through. The
    // error code keeps a missing file from mattering in the first pass.
    std::filesystem::remove(dir_ + "/gate", ec);
    // Two cases use xdg-mime, so an old marker would make the second look started too early.
    std::filesystem::remove(dir_ + "/" + c.helper + ".started", ec);
    std::optional<bool> answer;
    c.ask([&](bool ok) { answer = ok; });
    // Back at once, the helper not yet through its gate: the main run loop goes on (its
    // tasks run) while the helper runs.
    int ticks = 0;
    // Each tick needs a turn of the main loop, so three ticks while the script waits show that the
    // loop was not blocked.
    auto tick = kit::Timer::scheduled(0.01, true, [&](kit::Timer&) { ++ticks; });
    EXPECT_TRUE(runUntil([&] { return started(c.helper) && ticks >= 3; })) << c.helper << " never started";
    // The gate is still closed, so an answer at this point could not have come from the script.
    EXPECT_FALSE(answer.has_value()) << "answered before the helper could";
    // Creating the empty file opens the gate; the script sees it at its next look.
    std::ofstream(dir_ + "/gate").close();
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); })) << "no answer";
    EXPECT_EQ(answer, true);
    // The timer repeats and its closure refers to the local counter, so it has to stop before this
    // pass ends.
    tick->invalidate();
  }
}

}  // namespace
