/*
 * Shows a print panel for one picture and sends it to the chosen printer. presentAnimated checks
 * the picture, puts up the panel and looks for printers on the background queue; printersFound
 * fills the panel, print submits the job, and finish closes the panel and calls the completion.
 * Answers come back to the main queue before they touch the panel. Each carries the generation it
 * was asked under, and finish raises that number, so an answer meant for a closed panel is
 * dropped. The controller owns the panel; the panel refers back weakly.
 */
#include "kit/services/PrintInteractionController.h"

#include <algorithm>
#include <mutex>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/services/TemporaryFiles.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// Guards systemSlot(), which setPrintSystem and printSystem both touch and printSystem may fill on
// first use.
std::mutex& systemMutex() {
  static std::mutex m;
  return m;
}

Ref<PrintSystem>& systemSlot() {
  static Ref<PrintSystem> s;
  return s;
}

bool isPNG(const std::vector<uint8_t>& d) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size test comes first because std::equal reads eight bytes; a bare signature with nothing
  // after it does not count as a picture.
  return d.size() > 8 && std::equal(sig, sig + 8, d.begin());
}

bool isJPEG(const std::vector<uint8_t>& d) { return d.size() > 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

Error printError(int64_t code, const std::string& text) {
  return Error{PrintInteractionController::kErrorDomain, code, text};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The controller

Ref<PrintInteractionController> PrintInteractionController::sharedPrintController() {
  static Ref<PrintInteractionController> shared = std::make_shared<PrintInteractionController>();
  return shared;
}

bool PrintInteractionController::canPrintData(const std::vector<uint8_t>& data) {
  // The signature limits printing to PNG and JPEG even where Image could read other formats; print
  // relies on this when it names any non-PNG file Picture.jpg.
  if (!isPNG(data) && !isJPEG(data)) return false;
  auto info = Image::infoOfData(data.data(), data.size());
  return info.ok() && info->width > 0 && info->height > 0;
}

void PrintInteractionController::setPrintSystem(Ref<PrintSystem> system) {
  std::lock_guard<std::mutex> lock(systemMutex());
  systemSlot() = std::move(system);
}

Ref<PrintSystem> PrintInteractionController::printSystem() {
  std::lock_guard<std::mutex> lock(systemMutex());
  // Setting a null system brings the CUPS one back here at the next call.
  if (!systemSlot()) systemSlot() = std::make_shared<CupsPrintSystem>();
  return systemSlot();
}

std::vector<std::pair<std::string, std::string>> PrintInteractionController::jobOptions() const {
  std::vector<std::pair<std::string, std::string>> options;
  switch (printInfo_.duplex) {
    case PrintInfoDuplex::None: options.emplace_back("sides", "one-sided"); break;
    case PrintInfoDuplex::LongEdge: options.emplace_back("sides", "two-sided-long-edge"); break;
    case PrintInfoDuplex::ShortEdge: options.emplace_back("sides", "two-sided-short-edge"); break;
  }
  if (printInfo_.outputType == PrintInfoOutputType::Grayscale ||
      printInfo_.outputType == PrintInfoOutputType::PhotoGrayscale) {
    options.emplace_back("print-color-mode", "monochrome");
  }
  // A picture is one page: "all pages" is that page; no range needs naming.
  return options;
}

bool PrintInteractionController::presentAnimated(bool animated, Completion completion) {
  // False means a panel is already up and the completion passed in is not kept; every other
  // outcome returns true, and the early failures below call the completion before this method
  // returns.
  if (panel_) return false;
  completion_ = std::move(completion);
  // With the counter at 4, this panel gets 5 and finish makes it 6, so printers found late for 5
  // no longer match.
  const uint64_t generation = ++generation_;
  printers_.clear();
  chosen_ = 0;
  if (!canPrintData(printingItem_)) {
    finish(false, printError(NotPrintable, "This item cannot be printed"), false);
    return true;
  }
  Ref<ViewController> parent;
  if (auto d = delegate()) parent = d->printInteractionControllerParentViewController(*this);
  // The delegate's choice wins; without one the panel goes over whatever the key window shows on
  // top.
  if (!parent)
    if (auto w = Application::shared().keyWindow()) parent = w->topPresentedViewController();
  if (!parent) {
    finish(false, printError(NoScreen, "There is no window to show the print panel in"), false);
    return true;
  }
  // Only the preview is scaled down; the job sends the original bytes. A preview that fails to
  // decode just leaves the panel without a picture.
  ImageDecodeOptions small;
  small.maxPixelWidth = small.maxPixelHeight = 600;
  auto preview = Image::decode(printingItem_, 1.0, small);
  panel_ = std::make_shared<PrintPanelViewController>(weak_from_this(), preview.ok() ? preview.value() : nullptr);
  parent->presentViewController(panel_, animated);
  // The print server may take a moment to answer; the panel says it is looking meanwhile.
  Weak<PrintInteractionController> weak = weak_from_this();
  auto system = printSystem();
  DispatchQueue::global().async([weak, system, generation] {
    auto found = system->printers();
    MainQueue::async([weak, found, generation] {
      auto self = weak.lock();
      if (self && self->panel_ && self->generation_ == generation) self->printersFound(found);
    });
  });
  return true;
}

void PrintInteractionController::printersFound(const Result<std::vector<Printer>>& printers) {
  if (!printers.ok() || printers->empty()) {
    finish(false, printError(NoPrinter, kNoPrinterMessage));
    return;
  }
  printers_ = *printers;
  chosen_ = 0;
  panel_->showPrinter(printers_[0].displayName, printers_.size() > 1);
  panel_->setBusy(false);
}

void PrintInteractionController::print() {
  if (!panel_ || printers_.empty()) return;
  auto folder = TemporaryFiles::makeFolder("print");
  if (!folder) {
    finish(false, printError(JobFailed, "The picture could not be prepared for printing: " + folder.error()));
    return;
  }
  auto file = TemporaryFiles::write(*folder, isPNG(printingItem_) ? "Picture.png" : "Picture.jpg", printingItem_);
  if (!file) {
    TemporaryFiles::removeLater(*folder, 0);
    finish(false, printError(JobFailed, "The picture could not be prepared for printing: " + file.error()));
    return;
  }
  PrintJob job;
  job.printer = printers_[chosen_].name;
  job.file = *file;
  job.title = printInfo_.jobName.empty() ? std::string("Picture") : printInfo_.jobName;
  job.options = jobOptions();
  // From here until the answer, dismissAnimated ignores taps on the dimmed background, and setBusy
  // locks Print and Cancel, so one panel sends one job at a time.
  sending_ = true;
  panel_->setBusy(true);
  panel_->showStatus("Sending to " + printers_[chosen_].displayName + "…");
  Weak<PrintInteractionController> weak = weak_from_this();
  const uint64_t generation = generation_;
  const std::string spool = *folder;
  auto system = printSystem();
  DispatchQueue::global().async([weak, system, job, spool, generation] {
    auto sent = system->submit(job);
    // The folder path travels by value, so the files go even when the controller is gone or has
    // moved on; only the panel update needs both.
    MainQueue::async([weak, sent, spool, generation] {
      // The server has its own copy once it answered.
      TemporaryFiles::removeLater(spool, 0);
      auto self = weak.lock();
      if (!self || self->generation_ != generation || !self->panel_) return;
      self->sending_ = false;
      if (sent.ok()) self->finish(true, std::nullopt);
      else self->finish(false, printError(JobFailed, sent.error()));
    });
  });
}

// Cancelling reports completed as false with no error, which tells it apart from a failure.
void PrintInteractionController::dismissAnimated(bool animated) {
  // Once the job is on its way the panel stays until the server answered.
  if (panel_ && !sending_) finish(false, std::nullopt, animated);
}

void PrintInteractionController::finish(bool completed, std::optional<Error> error, bool animated) {
  // The state is emptied before anything is called, so the completion can present a new panel
  // straight away without meeting the old one or being called twice.
  auto completion = std::move(completion_);
  completion_ = nullptr;
  auto panel = std::move(panel_);
  panel_.reset();
  sending_ = false;
  ++generation_;
  // The report keeps the controller alive until the dismissal has run it.
  auto self = shared_from_this();
  auto report = [self, completion, completed, error] {
    if (completion) completion(*self, completed, error);
  };
  // Without a panel on screen there is no dismissal to wait for, so the completion runs at once.
  if (panel && panel->presentingViewController()) panel->dismissViewControllerAnimated(animated, report);
  else report();
}

// ---------------------------------------------------------------------------------------------
// The panel

PrintPanelViewController::PrintPanelViewController(Weak<PrintInteractionController> owner, Ref<Image> preview)
    : owner_(std::move(owner)), preview_(std::move(preview)) {
  setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
  setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

void PrintPanelViewController::loadView() {
  const Rect screen = Screen::main().bounds();
  const EdgeInsets safe = Screen::main().safeAreaInsets();
  auto root = View::create(screen);
  root->setBackgroundColor(Color::clear());
  // A copy of the weak reference for the closures: the controller owns the panel and the panel its
  // buttons, so a strong one would form a cycle.
  auto owner = owner_;
  auto dim = View::create(screen);
  dim->setBackgroundColor(Color::white(0, 0.4));
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addTarget(this, [owner](GestureRecognizer&) {
    if (auto o = owner.lock()) o->dismissAnimated(true);
  });
  dim->addGestureRecognizer(tap);
  root->addSubview(dim);

  auto o = owner_.lock();
  const bool pages = o && o->showsPageRange();
  const bool sides = o && o->printInfo().duplex != PrintInfoDuplex::None;
  // Margins of 8 up to a width of 420: a 390 wide screen gives w 374 and x 8, a 1000 wide one
  // gives 420 and 290.
  const double margin = 8, rowH = 48, w = std::min(screen.width() - 2 * margin, 420.0);
  const double x = (screen.width() - w) / 2;
  const double previewH = preview_ ? 150 : 0;
  const int rows = 1 + (pages ? 1 : 0) + (sides ? 1 : 0);
  const double statusH = 30;
  // Must match the steps y takes below, as the card clips its content. With a preview and all
  // three rows: 44 + 150 + 144 + 30 + 56 = 424.
  const double cardH = 44 + previewH + rowH * rows + statusH + 56;
  const double cancelY = screen.height() - safe.bottom - margin - 56;
  auto card = View::create(Rect(x, cancelY - margin - cardH, w, cardH));
  card->setBackgroundColor(Color::white(0.97));
  card->layer().setCornerRadius(13);
  card->setClipsToBounds(true);
  auto title = Label::create(Rect(0, 12, w, 22));
  title->setText("Print");
  title->setFont(Font::boldSystemFont(15));
  title->setTextColor(Color::darkGray());
  title->setTextAlignment(TextAlignment::Center);
  card->addSubview(title);
  if (preview_) {
    auto pv = ImageView::create(Rect(0, 40, w, previewH - 4));
    pv->setImage(preview_);
    pv->setContentMode(ContentMode::ScaleAspectFit);
    pv->setBackgroundColor(std::nullopt);
    card->addSubview(pv);
  }
  double y = 44 + previewH;
  // Draws one row at the current y, moves y down by a row and returns the right-hand label for its
  // value.
  auto row = [&](const std::string& name) {
    auto line = View::create(Rect(0, y, w, 0.5));
    line->setBackgroundColor(Color::white(0.8));
    card->addSubview(line);
    auto left = Label::create(Rect(16, y, w / 2 - 16, rowH));
    left->setText(name);
    left->setFont(Font::systemFont(17));
    left->setTextColor(Color::black());
    card->addSubview(left);
    auto right = Label::create(Rect(w / 3, y, w * 2 / 3 - 16, rowH));
    right->setFont(Font::systemFont(17));
    right->setTextColor(Color::gray());
    right->setTextAlignment(TextAlignment::Right);
    card->addSubview(right);
    y += rowH;
    return right;
  };
  // Saved because row moves y on before the button is placed over that same row.
  const double printerY = y;
  printerLabel_ = row("Printer");
  printerLabel_->setText("Looking for printers…");
  printerButton_ = Button::create(ButtonType::Custom, Rect(0, printerY, w, rowH));
  printerButton_->setBackgroundColor(std::nullopt);
  printerButton_->setEnabled(false);
  printerButton_->addTarget(
      [owner](Control&) {
        auto o = owner.lock();
        if (!o || !o->panel_ || o->printers_.size() < 2) return;
        // Each tap moves to the next printer and wraps: with three, 2 goes to (2 + 1) % 3 = 0.
        o->chosen_ = (o->chosen_ + 1) % o->printers_.size();
        o->panel_->showPrinter(o->printers_[o->chosen_].displayName, true);
      },
      ControlEventTouchUpInside);
  card->addSubview(printerButton_);
  if (pages) {
    pagesLabel_ = row("Pages");
    pagesLabel_->setText("All (1 page)");
  }
  if (sides) {
    sidesLabel_ = row("Two-sided");
    // The owner is not null here, since sides is true only with a live one.
    sidesLabel_->setText(o->printInfo().duplex == PrintInfoDuplex::LongEdge ? "Long edge" : "Short edge");
  }
  statusLabel_ = Label::create(Rect(16, y, w - 32, statusH));
  statusLabel_->setFont(Font::systemFont(13));
  statusLabel_->setTextColor(Color::gray());
  statusLabel_->setTextAlignment(TextAlignment::Center);
  card->addSubview(statusLabel_);
  y += statusH;
  auto line = View::create(Rect(0, y, w, 0.5));
  line->setBackgroundColor(Color::white(0.8));
  card->addSubview(line);
  printButton_ = Button::create(ButtonType::System, Rect(0, y, w, 56));
  printButton_->setTitle("Print");
  printButton_->titleLabel()->setFont(Font::boldSystemFont(19));
  // Print waits for setBusy(false) from printersFound; Cancel is not disabled here, so the user
  // can leave during the search.
  printButton_->setEnabled(false);
  printButton_->addTarget(
      [owner](Control&) {
        if (auto o = owner.lock()) o->print();
      },
      ControlEventTouchUpInside);
  card->addSubview(printButton_);
  root->addSubview(card);

  auto cancelCard = View::create(Rect(x, cancelY, w, 56));
  cancelCard->setBackgroundColor(Color::whiteColor());
  cancelCard->layer().setCornerRadius(13);
  cancelCard->setClipsToBounds(true);
  cancelButton_ = Button::create(ButtonType::System, Rect(0, 0, w, 56));
  cancelButton_->setTitle("Cancel");
  cancelButton_->titleLabel()->setFont(Font::boldSystemFont(19));
  cancelButton_->addTarget(
      [owner](Control&) {
        if (auto o = owner.lock()) o->dismissAnimated(true);
      },
      ControlEventTouchUpInside);
  cancelCard->addSubview(cancelButton_);
  root->addSubview(cancelCard);
  setView(root);
}

void PrintPanelViewController::showPrinter(const std::string& name, bool more) {
  // This setter and the two below load the view first, as the labels and buttons exist only once
  // loadView has run.
  loadViewIfNeeded();
  printerLabel_->setText(more ? name + "  ›" : name);
  printerButton_->setEnabled(more);
}

void PrintPanelViewController::showStatus(const std::string& text) {
  loadViewIfNeeded();
  statusLabel_->setText(text);
}

void PrintPanelViewController::setBusy(bool busy) {
  loadViewIfNeeded();
  printButton_->setEnabled(!busy);
  cancelButton_->setEnabled(!busy);
}

}  // namespace kit
