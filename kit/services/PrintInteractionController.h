#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Error.h"
#include "kit/foundation/Ref.h"
#include "kit/services/PrintSystem.h"
#include "kit/ui/ViewController.h"

namespace kit {

class Button;
class Image;
class Label;
class PrintInteractionController;

// What kind of output a job is (it picks colour or grey).
enum class PrintInfoOutputType { General = 0, Photo = 1, Grayscale = 2, PhotoGrayscale = 3 };
// How a job uses both sides of the paper.
enum class PrintInfoDuplex { None = 0, LongEdge = 1, ShortEdge = 2 };

// The settings of a job.
struct PrintInfo {
  static PrintInfo printInfo() { return {}; }
  PrintInfoOutputType outputType = PrintInfoOutputType::General;
  std::string jobName;
  PrintInfoDuplex duplex = PrintInfoDuplex::None;
};

class PrintInteractionControllerDelegate {
 public:
  virtual ~PrintInteractionControllerDelegate() = default;
  // The controller the print panel is presented from; none: the key window's front-most one.
  virtual Ref<ViewController> printInteractionControllerParentViewController(PrintInteractionController&) {
    return nullptr;
  }
};

class PrintPanelViewController;

// Printing one picture through the desktop's print system. Presenting shows the print panel (a
// card at the bottom of the screen like the share sheet): it looks for printers, shows the one
// chosen (a tap on it moves to the next), the pages, both sides when asked, and Print and
// Cancel. It reports once through the completion: completed after the print server took the
// job; not completed with the error when there is no printer or the server refused the job
// (the panel goes away first); not completed and no error after Cancel.
class PrintInteractionController : public std::enable_shared_from_this<PrintInteractionController> {
 public:
  static constexpr const char* kErrorDomain = "PrintErrorDomain";
  enum ErrorCode : int64_t {
    NoPrinter = 1,     // no print server answers, or it has no printer
    NotPrintable = 2,  // the item is not a picture the panel can print
    JobFailed = 3,     // the server refused the job (its reason is the description)
    NoScreen = 4,      // nothing to present the panel from
  };
  static constexpr const char* kNoPrinterMessage = "No printer is set up";
  using Completion =
      std::function<void(PrintInteractionController& controller, bool completed, const std::optional<Error>& error)>;

  // The desktop always has a print system to ask (whether it has printers shows on presenting).
  static bool isPrintingAvailable() { return true; }
  static Ref<PrintInteractionController> sharedPrintController();
  // A PNG or JPEG picture.
  static bool canPrintData(const std::vector<uint8_t>& data);
  // Where jobs go; tests put a stand-in here (null restores CUPS).
  static void setPrintSystem(Ref<PrintSystem> system);
  static Ref<PrintSystem> printSystem();

  const PrintInfo& printInfo() const { return printInfo_; }
  void setPrintInfo(PrintInfo info) { printInfo_ = std::move(info); }
  bool showsPageRange() const { return showsPageRange_; }
  void setShowsPageRange(bool v) { showsPageRange_ = v; }
  const std::vector<uint8_t>& printingItem() const { return printingItem_; }
  void setPrintingItem(std::vector<uint8_t> data) { printingItem_ = std::move(data); }
  Ref<PrintInteractionControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<PrintInteractionControllerDelegate>& d) { delegate_ = d; }

  // False (reporting nothing) while a panel is already shown; otherwise the completion runs
  // exactly once, later.
  bool presentAnimated(bool animated, Completion completion);
  // Takes the panel away as Cancel does (not while a job is being handed over).
  void dismissAnimated(bool animated);
  // The panel while it is shown.
  Ref<PrintPanelViewController> printPanel() const { return panel_; }
  // The options a job gets from the print info (and the page range chosen).
  std::vector<std::pair<std::string, std::string>> jobOptions() const;

 private:
  friend class PrintPanelViewController;
  void printersFound(const Result<std::vector<Printer>>& printers);
  void print();
  void finish(bool completed, std::optional<Error> error, bool animated = true);

  PrintInfo printInfo_;
  bool showsPageRange_ = false;
  std::vector<uint8_t> printingItem_;
  Weak<PrintInteractionControllerDelegate> delegate_;
  Ref<PrintPanelViewController> panel_;
  Completion completion_;
  std::vector<Printer> printers_;
  size_t chosen_ = 0;
  bool sending_ = false;
  // Each presentation's number: late answers of an earlier one are dropped.
  uint64_t generation_ = 0;
};

// The print panel's screen.
class PrintPanelViewController : public ViewController {
 public:
  explicit PrintPanelViewController(Weak<PrintInteractionController> owner, Ref<Image> preview);
  void loadView() override;

  Ref<Button> printButton() const { return printButton_; }
  Ref<Button> cancelButton() const { return cancelButton_; }
  // The printer row: shows the chosen printer; a tap moves to the next one.
  Ref<Button> printerButton() const { return printerButton_; }
  Ref<Label> printerLabel() const { return printerLabel_; }
  Ref<Label> pagesLabel() const { return pagesLabel_; }
  Ref<Label> sidesLabel() const { return sidesLabel_; }
  Ref<Label> statusLabel() const { return statusLabel_; }

  void showPrinter(const std::string& name, bool more);
  void showStatus(const std::string& text);
  void setBusy(bool busy);

 private:
  Weak<PrintInteractionController> owner_;
  Ref<Image> preview_;
  Ref<Button> printButton_, cancelButton_, printerButton_;
  Ref<Label> printerLabel_, pagesLabel_, sidesLabel_, statusLabel_;
};

}  // namespace kit
