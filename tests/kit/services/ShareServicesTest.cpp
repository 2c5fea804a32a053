// The desktop hand-offs: mail through xdg-email, the share sheet's actions, the stand-in for
// the photo-messaging app's kit, and the temporary files they use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ServicesHome.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/services/ActivityViewController.h"
#include "kit/services/MailComposeViewController.h"
#include "kit/services/Pasteboard.h"
#include "kit/services/SnapAPI.h"
#include "kit/services/TemporaryFiles.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"

namespace {

namespace fs = std::filesystem;
using kit::MailComposeResult;
using kit::MailComposeViewController;
using qmtest::ServicesHome;

// Twenty by ten pixels at one pixel per point, so colorAt(5, 5) in the copy test lies inside it
// and reads back as 0, 0, 255, 255.
kit::Ref<kit::Image> bluePicture() { return qmtest::solidPicture({20, 10}, kit::Color(0, 0, 1, 1)); }

// A desktop whose programs are recorded and finish when the test says so.
struct FakeDesktop {
  // One argument vector per launch, in launch order. A test that reads entry 0 after clearing this
  // gets the first launch since then.
  std::vector<std::vector<std::string>> launched;
  // Completion callbacks of the programs still running. exit() takes from the back, so the latest
  // launch finishes first.
  std::vector<std::function<void(int)>> running;
  // What each file named on a command line held while the program ran.
  std::vector<std::string> seenFiles;
  // The query closure reads this at each call, so changing it in the middle of a test changes the
  // next answer.
  bool mailHandler = true;

  // The closure keeps a pointer to this desktop, so the desktop must outlive its installation. The
  // fixtures install an empty launcher in TearDown, before their members are destroyed.
  MailComposeViewController::Launcher launcher() {
    return [this](const std::vector<std::string>& argv, std::function<void(int)> done) {
      launched.push_back(argv);
      // Files are read during the launch itself, because the code under test removes them later.
      // Only an argument that begins with '/' counts: "--attach=/etc/passwd" begins with '-' and
      // is passed over.
      for (const auto& a : argv)
        if (!a.empty() && a[0] == '/' && fs::is_regular_file(a)) {
          std::ifstream in(a, std::ios::binary);
          seenFiles.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
      // Kept and not called, so the program counts as running until exit().
      running.push_back(std::move(done));
    };
  }
  // An empty string means that no program handles the scheme. Here that is the answer for any
  // scheme but mailto, and for mailto too once mailHandler is false.
  MailComposeViewController::HandlerQuery query() {
    return [this](const std::string& scheme) {
      return scheme == "mailto" && mailHandler ? std::string("mail.desktop") : std::string();
    };
  }
  // Ends the latest program with the given status. At least one must be running, since back() on
  // an empty vector is undefined.
  void exit(int status) {
    // The callback leaves the list before it runs, so one that launches another program can add to
    // the list without being mixed up with it.
    auto done = std::move(running.back());
    running.pop_back();
    done(status);
  }
};

// Keeps each result with its error text in order of arrival, so the size of the list also shows a
// result that was reported twice.
struct MailRecorder : kit::MailComposeViewControllerDelegate {
  std::vector<std::pair<MailComposeResult, std::string>> results;
  void mailComposeControllerDidFinishWithResultError(MailComposeViewController&, MailComposeResult r,
                                                     const std::string& e) override {
    results.push_back({r, e});
  }
};

class MailTest : public ::testing::Test {
 protected:
  // The setting is static and so holds beyond one composer: each test installs its own desktop and
  // TearDown takes it out again.
  void SetUp() override { MailComposeViewController::setDesktop(desktop.launcher(), desktop.query()); }
  void TearDown() override {
    MailComposeViewController::setDesktop({}, {});
    kit::TemporaryFiles::removeAll();
  }
  // Presents a composer with awkward input: a recipient that looks like an option, a subject full
  // of shell characters and an HTML body. The first test compares what becomes of each, for
  // example "<p>Hi &amp; bye</p>" turning into the plain text "Hi & bye" with a line break.
  kit::Ref<MailComposeViewController> present() {
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(recorder);
    mail->setToRecipients({"--attach=/etc/passwd", "friend@example.org"});
    mail->setSubject("My design; $(rm -rf ~)");
    mail->setMessageBodyIsHTML("<p>Hi &amp; bye</p>", true);
    mail->addAttachmentDataMimeTypeFileName({'P', 'N', 'G'}, "image/png", "Drawing.png");
    home.root->presentViewController(mail, false);
    // Zero seconds runs the queued work without moving the virtual clock, so no part of the
    // hand-off wait or the attachment grace has passed when a test begins to count.
    home.settle(0);
    return mail;
  }
  // Declared first, so the home folder and run loop exist before the other members are made and go
  // after them.
  ServicesHome home;
  FakeDesktop desktop;
  std::shared_ptr<MailRecorder> recorder = std::make_shared<MailRecorder>();
};

// Whether mail can be sent, as the desktop answers it on the main run loop.
std::optional<bool> canSendMail(ServicesHome& home) {
  // Stays empty until the callback has run, which keeps "no answer yet" apart from "no". The
  // callback writes to this local, so the settle below has to come before the return.
  std::optional<bool> answer;
  MailComposeViewController::canSendMail([&](bool ok) { answer = ok; });
  EXPECT_FALSE(answer.has_value()) << "answered inline";
  home.settle(0);
  return answer;
}

TEST_F(MailTest, HandsTheMailToXdgEmailAsSeparateArguments) {
  EXPECT_EQ(canSendMail(home), true);
  auto mail = present();
  ASSERT_EQ(desktop.launched.size(), 1u);
  const auto& argv = desktop.launched[0];
  // Guards the index below: with fewer than five arguments, size() - 5 would wrap around to a huge
  // number.
  ASSERT_GE(argv.size(), 2u);
  const std::string attachment = argv[argv.size() - 5];
  // Twelve arguments, so size() - 5 is index 7, the value after "--attach". As the path was taken
  // from argv itself, this comparison fixes its position, and the checks below test the path. Each
  // recipient follows its own "--to", so the one that looks like an option stays a value.
  EXPECT_EQ(argv, (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "My design; $(rm -rf ~)", "--body",
                                            "Hi & bye\n", "--attach", attachment, "--to", "--attach=/etc/passwd",
                                            "--to", "friend@example.org"}));
  // The attachment is a file of the given name in the application's tmp folder, there while
  // the mail program reads it.
  EXPECT_EQ(fs::path(attachment).filename(), "Drawing.png");
  // Two levels up, because the attachment lies in a folder of its own inside tmp.
  EXPECT_EQ(fs::path(attachment).parent_path().parent_path(), fs::path(kit::Paths::temporary()));
  // The three bytes given as attachment data, read by the fake at launch. A single entry also
  // shows that no other argument named a readable file by its path.
  EXPECT_EQ(desktop.seenFiles, std::vector<std::string>{"PNG"});

  // The exit calls the callback directly; running the loop then delivers whatever it posted, and
  // the delegate's result is checked after that.
  desktop.exit(0);
  home.backend->runDue();
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].first, MailComposeResult::Sent);
  // Kept a while for mail programs that read it later, then removed.
  EXPECT_TRUE(fs::exists(attachment));
  // Moves the clock by exactly the grace period. The check is on the parent folder, so removing
  // just the picture would not be enough.
  home.backend->advance(MailComposeViewController::kAttachmentGrace);
  EXPECT_FALSE(fs::exists(fs::path(attachment).parent_path()));
  EXPECT_TRUE(kit::TemporaryFiles::pending().empty());
}

TEST_F(MailTest, FailuresAreReportedAndTheFilesGoAtOnce) {
  // The mail program fails.
  present();
  // A copy, since the list of launches is cleared further down.
  const std::string attachment = desktop.launched[0][desktop.launched[0].size() - 5];
  // A non-zero status means failure. The clock is not advanced before the folder is checked, so
  // its removal cannot be owed to the grace period.
  desktop.exit(3);
  home.backend->runDue();
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].first, MailComposeResult::Failed);
  EXPECT_FALSE(fs::exists(fs::path(attachment).parent_path()));

  // No mail program at all: "cannot send mail", and nothing is written or started.
  recorder->results.clear();
  // Emptied so that the check at the end speaks for the second mail alone.
  desktop.launched.clear();
  desktop.mailHandler = false;
  EXPECT_EQ(canSendMail(home), false);
  // The first composer has to leave the root screen before another can be presented there.
  home.root->dismissViewControllerAnimated(false);
  home.backend->runDue();
  present();
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].first, MailComposeResult::Failed);
  EXPECT_NE(recorder->results[0].second.find("Cannot send mail"), std::string::npos);
  EXPECT_TRUE(desktop.launched.empty());
  // entries() leaves out the folder's marker, so an empty list means no attachment folder, though
  // the marker itself may be there.
  EXPECT_TRUE(ServicesHome::entries(kit::Paths::temporary()).empty());
}

TEST_F(MailTest, AMailProgramThatKeepsRunningHasTheMail) {
  present();
  // The fake program has not exited here: the passing of the wait alone turns the mail into Sent.
  home.backend->advance(MailComposeViewController::kHandOffWait);
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].first, MailComposeResult::Sent);
  // The files stay until the program is done with them.
  const std::string attachment = desktop.launched[0][desktop.launched[0].size() - 5];
  // A further hour does not remove the attachment, which shows that the grace period does not run
  // while the program does.
  home.backend->advance(3600);
  EXPECT_TRUE(fs::exists(attachment));
  desktop.exit(0);
  home.backend->runDue();
  // Still one result: the late exit starts the clean-up but must not tell the delegate a second
  // time.
  EXPECT_EQ(recorder->results.size(), 1u);
  home.backend->advance(MailComposeViewController::kAttachmentGrace);
  EXPECT_FALSE(fs::exists(attachment));
}

TEST(TemporaryFilesTest, FileNamesStayInTheirFolder) {
  ServicesHome home;
  auto folder = kit::TemporaryFiles::makeFolder("t");
  ASSERT_TRUE(folder);
  // Names that climb out of the folder, look like an option, are hidden, are empty, are a bare
  // separator or contain a subfolder. Each must still produce a file.
  for (const char* name : {"../../escape.png", "-rf", ".hidden", "", "/", "a/b.png"}) {
    SCOPED_TRACE(name);
    auto path = kit::TemporaryFiles::write(*folder, name, {'x'});
    ASSERT_TRUE(path);
    // The parent must be the folder itself, so "a/b.png" may not end up in a subfolder "a" either.
    EXPECT_EQ(fs::path(*path).parent_path(), fs::path(*folder));
    const std::string file = fs::path(*path).filename().string();
    // A leading dot would hide the file, and a leading dash could be taken for an option on a
    // command line.
    EXPECT_NE(file[0], '.');
    EXPECT_NE(file[0], '-');
  }
  kit::TemporaryFiles::removeAll();
  EXPECT_FALSE(fs::exists(*folder));
}

// ---- the share sheet

class ShareSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::ActivityViewController::setLauncher(desktop.launcher());
    // The general pasteboard is shared by the whole process, so it is emptied to keep an earlier
    // test's picture from passing for this one's copy.
    kit::Pasteboard::general().setItems({});
  }
  void TearDown() override {
    kit::ActivityViewController::setLauncher({});
    kit::TemporaryFiles::removeAll();
  }
  // Makes a new sheet at each call, because a sheet accepts one choice. The default half second of
  // virtual time lets the animated presentation finish before a test acts on it.
  kit::Ref<kit::ActivityViewController> present() {
    auto sheet = kit::ActivityViewController::create({bluePicture()});
    sheet->setCompletionWithItemsHandler(
        [this](const std::string& type, bool completed, const std::optional<kit::Error>& error) {
          // Reports from successive sheets collect in one list, so a test can check their order
          // and number at the end.
          reports.push_back({type, completed, error});
        });
    home.root->presentViewController(sheet, true);
    home.settle();
    return sheet;
  }
  struct Report {
    std::string type;
    bool completed;
    std::optional<kit::Error> error;
  };
  ServicesHome home;
  FakeDesktop desktop;
  std::vector<Report> reports;
};

TEST_F(ShareSheetTest, OffersItsActionsAndCancels) {
  auto sheet = present();
  // A vector comparison, so the order of the actions counts as well as their names.
  EXPECT_EQ(sheet->availableActivityTypes(),
            (std::vector<std::string>{"SaveToPictures", "CopyToPasteboard", "OpenInViewer"}));
  for (const auto& t : sheet->availableActivityTypes()) EXPECT_TRUE(sheet->buttonForActivityType(t)) << t;
  // A tap on Cancel: not completed, no error, the sheet gone.
  auto cancel = sheet->buttonForActivityType("Cancel");
  // Cancel is not among the available types above, yet its button is found through the same
  // lookup.
  ASSERT_TRUE(cancel);
  cancel->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
  home.settle();
  ASSERT_EQ(reports.size(), 1u);
  // A cancelled sheet names no activity: the type is empty.
  EXPECT_EQ(reports[0].type, "");
  EXPECT_FALSE(reports[0].completed);
  EXPECT_FALSE(reports[0].error);
  EXPECT_FALSE(home.root->presentedViewController());
  EXPECT_FALSE(sheet->performActivity("CopyToPasteboard")) << "one choice per sheet";
  // A text item can only be copied.
  EXPECT_EQ(kit::ActivityViewController::create({std::string("hello")})->availableActivityTypes(),
            std::vector<std::string>{"CopyToPasteboard"});
}

TEST_F(ShareSheetTest, CopySaveAndOpenDoWhatTheySay) {
  // Copy: the picture is on the pasteboard.
  present()->performActivity("CopyToPasteboard");
  home.settle();
  ASSERT_TRUE(kit::Pasteboard::general().image());
  // Full blue and full opacity: the colour parts 0, 0, 1, 1 become 0, 0, 255, 255.
  EXPECT_EQ(kit::Pasteboard::general().image()->colorAt(5, 5), (kit::RGBA8{0, 0, 255, 255}));

  // Save: into the photo library (the user allows it).
  present()->performActivity("SaveToPictures");
  home.settle();
  // The save stops at a permission alert. The alert has to be answered and the loop settled again
  // before the library holds the picture.
  ASSERT_TRUE(home.alert());
  home.alert()->triggerActionTitled("Allow");
  home.settle();
  EXPECT_EQ(ServicesHome::entries(kit::Paths::photoLibrary()).size(), 1u);

  // Open: a PNG in tmp handed to xdg-open by path, kept while the viewer may read it.
  present()->performActivity("OpenInViewer");
  home.settle();
  ASSERT_EQ(desktop.launched.size(), 1u);
  // The program and one path, with nothing in between.
  ASSERT_EQ(desktop.launched[0].size(), 2u);
  EXPECT_EQ(desktop.launched[0][0], "xdg-open");
  const std::string file = desktop.launched[0][1];
  EXPECT_EQ(fs::path(file).extension(), ".png");
  EXPECT_EQ(fs::path(file).parent_path().parent_path(), fs::path(kit::Paths::temporary()));
  ASSERT_EQ(desktop.seenFiles.size(), 1u);
  // A PNG begins with one non-text byte followed by the letters "PNG", hence the offset of 1.
  EXPECT_EQ(desktop.seenFiles[0].substr(1, 3), "PNG");
  desktop.exit(0);
  home.settle();
  // A successful exit does not remove the file at once; the clock has to pass the viewer's grace
  // period first.
  home.backend->advance(kit::ActivityViewController::kViewerFileGrace);
  EXPECT_FALSE(fs::exists(file));

  // Three sheets gave three reports, one each, in the order of the choices.
  ASSERT_EQ(reports.size(), 3u);
  const char* types[] = {"CopyToPasteboard", "SaveToPictures", "OpenInViewer"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reports[i].type, types[i]);
    EXPECT_TRUE(reports[i].completed) << types[i];
    EXPECT_FALSE(reports[i].error) << types[i];
  }
}

TEST_F(ShareSheetTest, AFailedActionIsNotReportedAsDone) {
  // Set before the sheet is used, so the save fails without an alert that would need an answer.
  kit::PhotoLibrary::setAuthorizationStatus(kit::PhotoAuthorizationStatus::Denied);
  present()->performActivity("SaveToPictures");
  home.settle();
  present()->performActivity("OpenInViewer");
  home.settle();
  // The refused save launches nothing, so entry 0 is the viewer. at() throws if it is missing,
  // where an index would read out of range.
  const std::string file = desktop.launched.at(0).at(1);
  desktop.exit(4);  // no program for pictures
  home.settle();
  EXPECT_FALSE(fs::exists(fs::path(file).parent_path())) << "removed at once after a failure";
  ASSERT_EQ(reports.size(), 2u);
  // Both kinds of failure, the refused save and the failed viewer, must carry an error with a
  // readable text.
  for (const auto& r : reports) {
    EXPECT_FALSE(r.completed) << r.type;
    ASSERT_TRUE(r.error) << r.type;
    EXPECT_FALSE(r.error->localizedDescription.empty());
  }
  EXPECT_TRUE(ServicesHome::entries(kit::Paths::photoLibrary()).empty());
}

// ---- the photo-messaging app's kit

TEST(SnapAPITest, NeverReportsAHandOffItCannotMake) {
  ServicesHome home;
  auto photo = kit::SnapPhoto::withImage(bluePicture());
  ASSERT_TRUE(photo);
  // A null image, a path where nothing exists and a folder all give no object, so bad content is
  // caught when it is made and not when it is sent.
  EXPECT_FALSE(kit::SnapPhoto::withImage(nullptr));
  EXPECT_FALSE(kit::SnapVideo::withVideoURL((home.dir / "none.mp4").string()));
  EXPECT_FALSE(kit::SnapVideo::withVideoURL(home.dir.string())) << "a folder is no video";

  struct Case {
    const char* name;
    bool handlerInstalled;
    bool withContent;
    int64_t code;
  };
  // No case succeeds. With the app's scheme handled and good content the answer is still
  // Unsupported, and missing content gives InvalidContent under the same conditions.
  const Case cases[] = {
      {"not installed", false, true, kit::SnapAPI::NotInstalled},
      {"installed", true, true, kit::SnapAPI::Unsupported},
      {"no content", true, false, kit::SnapAPI::InvalidContent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opener = std::make_shared<kit::RecordingURLOpener>();
    if (c.handlerInstalled) opener->installedSchemes.insert("snapchat");
    // The opener is shared by the process, so each pass puts in a new one and restores the
    // previous one at its end.
    auto previous = kit::URLOpener::setShared(opener);
    kit::URLOpener::installInApplication();
    kit::SnapAPI api;
    // The outer optional says whether the callback ran, the inner one whether it brought an error.
    // A single optional could not tell "not called" from "called without an error".
    std::optional<std::optional<kit::Error>> result;
    api.startSendingContent(c.withContent ? std::make_shared<kit::SnapPhotoContent>(photo) : nullptr,
                            [&](const std::optional<kit::Error>& e) { result = e; });
    EXPECT_FALSE(result.has_value()) << "reported on the run loop";
    home.backend->runDue();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->domain, kit::SnapAPI::kErrorDomain);
    EXPECT_EQ((*result)->code, c.code);
    // Checked in each case, so even with the scheme installed no address may be opened on the way
    // to the error.
    EXPECT_TRUE(opener->opened.empty());
    kit::URLOpener::setShared(previous);
  }
}

TEST(ApplicationURLTest, CanOpenAsksTheOpener) {
  ServicesHome home;
  auto opener = std::make_shared<kit::RecordingURLOpener>();
  auto previous = kit::URLOpener::setShared(opener);
  // Connects the application object to the shared opener, which is why it comes after the recorder
  // is in place.
  kit::URLOpener::installInApplication();
  auto& app = kit::Application::shared();
  std::vector<bool> answers;
  app.canOpenURL("https://example.org", [&](bool ok) { answers.push_back(ok); });
  app.canOpenURL("instagram-stories://share", [&](bool ok) { answers.push_back(ok); });
  app.canOpenURL("", [&](bool ok) { answers.push_back(ok); });
  EXPECT_TRUE(answers.empty()) << "answered inline";
  // Runs the three waiting answers; the comparison below also needs them in the order of the
  // questions.
  home.backend->runDue();
  // No program takes the second scheme; an empty address is never opened.
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
  std::vector<bool> outcomes;
  app.openURL("https://example.org", [&](bool ok) { outcomes.push_back(ok); });
  app.openURL("instagram-stories://share", [&](bool ok) { outcomes.push_back(ok); });
  home.backend->runDue();
  EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
  // The refused address is reported as false and leaves no trace among the opened ones.
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.org"});
  kit::URLOpener::setShared(previous);
}

}  // namespace
