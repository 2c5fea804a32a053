// Printing through the desktop's print system: the print panel with a stand-in print system
// (the printers it offers, the job it is handed with its file, title and options, what a refusal
// or an empty system reports), and CUPS itself with no print server to answer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "ServicesHome.h"
#include "kit/services/PrintInteractionController.h"
#include "kit/services/TemporaryFiles.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace {

namespace fs = std::filesystem;
using kit::PrintInteractionController;
using qmtest::ServicesHome;

// Offers the printers it is given and keeps every job with the bytes of its file (which is
// removed once the job was handed over).
class RecordingPrintSystem : public kit::PrintSystem {
 public:
  std::vector<kit::Printer> offered;
  std::string refusal;  // non-empty: jobs are refused with it
  struct Sent {
    kit::PrintJob job;
    std::vector<uint8_t> bytes;
  };
  std::vector<Sent> sent;
  int asked = 0;

  kit::Result<std::vector<kit::Printer>> printers() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++asked;
    return offered;
  }
  kit::Result<int> submit(const kit::PrintJob& job) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::ifstream in(job.file, std::ios::binary);
    sent.push_back({job, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    if (!refusal.empty()) return kit::Result<int>::failure(refusal);
    return int(sent.size());
  }

 private:
  std::mutex mutex_;
};

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_->offered = {{"office", "Office Laser", true}, {"photo", "Photo Printer", false}};
    PrintInteractionController::setPrintSystem(system_);
    png_ = qmtest::solidPicture({60, 40}, kit::Color(0, 0, 1, 1))->pngData();
  }
  void TearDown() override {
    PrintInteractionController::setPrintSystem(nullptr);
    kit::TemporaryFiles::removeAll();
  }
  // A controller set up as the gallery sets it up, presented.
  kit::Ref<PrintInteractionController> present() {
    auto c = std::make_shared<PrintInteractionController>();
    kit::PrintInfo info;
    info.jobName = "Quillmark";
    info.duplex = kit::PrintInfoDuplex::LongEdge;
    c->setPrintInfo(info);
    c->setShowsPageRange(true);
    c->setPrintingItem(png_);
    EXPECT_TRUE(c->presentAnimated(true, [this](PrintInteractionController&, bool completed,
                                                const std::optional<kit::Error>& error) {
      reports.push_back({completed, error});
    }));
    home.settle();
    return c;
  }
  struct Report {
    bool completed;
    std::optional<kit::Error> error;
  };
  ServicesHome home;
  std::shared_ptr<RecordingPrintSystem> system_ = std::make_shared<RecordingPrintSystem>();
  std::vector<uint8_t> png_;
  std::vector<Report> reports;
};

TEST_F(PrintTest, ThePanelSendsTheChosenPrinterTheJobWithItsNameAndBothSides) {
  auto c = present();
  auto panel = c->printPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(home.backend->window()->topPresentedViewController(), panel);
  // The default printer first; a tap on the row moves to the next one.
  EXPECT_EQ(panel->printerLabel()->text(), "Office Laser  ›");
  EXPECT_EQ(panel->pagesLabel()->text(), "All (1 page)");
  EXPECT_EQ(panel->sidesLabel()->text(), "Long edge");
  EXPECT_TRUE(panel->printButton()->isEnabled());
  panel->printerButton()->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
  EXPECT_EQ(panel->printerLabel()->text(), "Photo Printer  ›");
  EXPECT_TRUE(reports.empty()) << "nothing reported before a choice";

  panel->printButton()->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
  home.settle();
  ASSERT_EQ(system_->sent.size(), 1u);
  const auto& sent = system_->sent[0];
  EXPECT_EQ(sent.job.printer, "photo");
  EXPECT_EQ(sent.job.title, "Quillmark");
  EXPECT_EQ(sent.job.options, (std::vector<std::pair<std::string, std::string>>{{"sides", "two-sided-long-edge"}}));
  EXPECT_EQ(sent.bytes, png_) << "the file handed over holds the picture";
  EXPECT_EQ(fs::path(sent.job.file).extension(), ".png");
  EXPECT_FALSE(fs::exists(sent.job.file)) << "the spool copy goes once the server has the job";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].completed);
  EXPECT_FALSE(reports[0].error);
  EXPECT_FALSE(c->printPanel());
  EXPECT_FALSE(home.root->presentedViewController());
}

TEST_F(PrintTest, FailuresAreReportedAndCancelIsNot) {
  struct Case {
    const char* what;
    std::vector<kit::Printer> printers;
    std::string refusal;
    bool pressPrint;
    std::optional<int64_t> code;  // nothing: cancelled
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no printer", {}, "", false, PrintInteractionController::NoPrinter, "No printer is set up"},
      {"refused", {{"office", "Office", true}}, "Printer is out of paper", true, PrintInteractionController::JobFailed,
       "Printer is out of paper"},
      {"cancelled", {{"office", "Office", true}}, "", false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reports.clear();
    system_->sent.clear();
    system_->offered = c.printers;
    system_->refusal = c.refusal;
    auto controller = present();
    if (c.pressPrint) {
      controller->printPanel()->printButton()->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
      home.settle();
    } else if (!c.code) {
      ASSERT_TRUE(controller->printPanel());
      controller->printPanel()->cancelButton()->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
      home.settle();
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].completed);
    if (c.code) {
      ASSERT_TRUE(reports[0].error);
      EXPECT_EQ(reports[0].error->domain, PrintInteractionController::kErrorDomain);
      EXPECT_EQ(reports[0].error->code, *c.code);
      EXPECT_EQ(reports[0].error->localizedDescription, c.text);
    } else {
      EXPECT_FALSE(reports[0].error);
      EXPECT_TRUE(system_->sent.empty());
    }
    EXPECT_FALSE(home.root->presentedViewController()) << "the panel went";
    EXPECT_TRUE(kit::TemporaryFiles::pending().empty()) << "no spool copy left";
  }
  // What is not a picture is not printable, and says so at once.
  EXPECT_FALSE(PrintInteractionController::canPrintData({'n', 'o', 't'}));
  EXPECT_TRUE(PrintInteractionController::canPrintData(png_));
  auto c = std::make_shared<PrintInteractionController>();
  c->setPrintingItem({'n', 'o', 't'});
  std::optional<kit::Error> error;
  c->presentAnimated(false, [&](PrintInteractionController&, bool, const std::optional<kit::Error>& e) { error = e; });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, PrintInteractionController::NotPrintable);
}

// The real print system, with its server named by CUPS_SERVER where none listens: no printer
// and a refused job, each with a reason, and nothing hangs.
TEST(CupsPrintSystemTest, WithoutAServerThereIsNoPrinterAndNoJob) {
  const fs::path socket = fs::temp_directory_path() / ("qm-no-cups-" + std::to_string(::getpid()) + ".sock");
  const char* previous = ::getenv("CUPS_SERVER");
  const std::string saved = previous ? previous : "";
  ::setenv("CUPS_SERVER", socket.c_str(), 1);
  kit::CupsPrintSystem cups;
  auto printers = cups.printers();
  ASSERT_TRUE(printers.ok());
  EXPECT_TRUE(printers->empty());
  const fs::path file = fs::temp_directory_path() / ("qm-print-" + std::to_string(::getpid()) + ".png");
  {
    std::ofstream out(file, std::ios::binary);
    auto png = qmtest::solidPicture({8, 8}, kit::Color(1, 0, 0, 1))->pngData();
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  auto job = cups.submit({"office", file.string(), "Quillmark", {{"sides", "two-sided-long-edge"}}});
  EXPECT_FALSE(job.ok());
  EXPECT_FALSE(job.error().empty());
  fs::remove(file);
  if (previous) ::setenv("CUPS_SERVER", saved.c_str(), 1);
  else ::unsetenv("CUPS_SERVER");
}

}  // namespace
