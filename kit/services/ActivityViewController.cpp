/*
 * Builds the share sheet and carries out the chosen action. Rows, taps beside the card and Escape
 * lead to performActivity or cancel; whichever comes first sets chosen_, and later calls change
 * nothing. A presented sheet is dismissed before run does the work, and outcomes meet in finish,
 * which hands the result to the handler. Callbacks set up before the action starts hold the sheet
 * weakly, while those that run gives to asynchronous work hold it strongly so that the result can
 * be reported.
 */
#include "kit/services/ActivityViewController.h"

#include <algorithm>

#include "kit/foundation/Device.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/services/Pasteboard.h"
#include "kit/services/TemporaryFiles.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace kit {

namespace {

// One launcher shared by all sheets. As a static inside a function it is built on first use, so it
// can be set even while other globals are being initialised.
ActivityViewController::Launcher& launcherSlot() {
  static ActivityViewController::Launcher l;
  return l;
}

const char* titleOf(const std::string& type) {
  if (type == ActivityViewController::kActivityTypeSaveToPictures) return "Save to Pictures";
  if (type == ActivityViewController::kActivityTypeCopyToPasteboard) return "Copy";
  if (type == ActivityViewController::kActivityTypeOpenInViewer) return "Open in Viewer";
  // The Cancel row passes an empty type, which ends up here.
  return "Cancel";
}

}  // namespace

void ActivityViewController::setLauncher(Launcher launcher) { launcherSlot() = std::move(launcher); }

// Read only by loadView, so it has to be set before the view loads. The view is held weakly; if it
// is gone by then, the sheet takes its place at the bottom.
void ActivityViewController::setPopoverSourceRect(const Ref<View>& view, const Rect& rect, bool arrowUp) {
  popoverView_ = view;
  popoverRect_ = rect;
  popoverArrowUp_ = arrowUp;
}

ActivityViewController::ActivityViewController(std::vector<ActivityItem> items) : items_(std::move(items)) {
  setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
  setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

Ref<Image> ActivityViewController::firstImage() const {
  for (const auto& item : items_)
    if (auto image = std::get_if<Ref<Image>>(&item); image && *image) return *image;
  return nullptr;
}

// The order here is the order of the rows. A text alone gives just Copy; a text and a picture give
// all three. performActivity checks against the same list.
std::vector<std::string> ActivityViewController::availableActivityTypes() const {
  std::vector<std::string> types;
  if (firstImage()) types.push_back(kActivityTypeSaveToPictures);
  if (!items_.empty()) types.push_back(kActivityTypeCopyToPasteboard);
  if (firstImage()) types.push_back(kActivityTypeOpenInViewer);
  return types;
}

Ref<Button> ActivityViewController::buttonForActivityType(const std::string& type) const {
  for (const auto& [t, b] : buttons_)
    if (t == type) return b;
  return nullptr;
}

bool ActivityViewController::keyPressed(const KeyEvent& key) {
  // Only the press of Escape counts; its release, other keys and any key after a choice go to the
  // base class.
  if (key.key != KeyCode::Escape || !key.down || chosen_) return ViewController::keyPressed(key);
  cancel();
  return true;
}

void ActivityViewController::loadView() {
  const Rect screen = Screen::main().bounds();
  const EdgeInsets safe = Screen::main().safeAreaInsets();
  auto root = View::create(screen);
  root->setBackgroundColor(Color::clear());
  // The recognizer and buttons belong to the view tree this controller owns, so strong captures in
  // their callbacks would form a cycle and keep the sheet alive.
  Weak<ActivityViewController> weak = std::static_pointer_cast<ActivityViewController>(shared_from_this());

  // A tap beside the card cancels.
  auto dim = View::create(screen);
  dim->setBackgroundColor(Color::white(0, 0.4));
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addTarget(this, [weak](GestureRecognizer&) {
    if (auto me = weak.lock()) me->cancel();
  });
  dim->addGestureRecognizer(tap);
  root->addSubview(dim);

  const double margin = 8, rowH = 56, w = std::min(screen.width() - 2 * margin, 420.0);
  const auto types = availableActivityTypes();
  auto image = firstImage();
  const double previewH = image ? 150 : 0;
  const double headerH = 44 + previewH;
  // With a picture and three rows this is 194 + 3 * 56 = 362. On a screen 800 high with a bottom
  // inset of 20, cancelY is 716 and the card starts at 716 - 8 - 362 = 346.
  const double cardH = headerH + rowH * double(types.size());
  double x = (screen.width() - w) / 2;
  double cancelY = screen.height() - safe.bottom - margin - rowH;
  auto anchorView = popoverView_.lock();
  if (popoverRect_ && anchorView && Device::current().idiom == UserInterfaceIdiom::Pad) {
    const Rect a = anchorView->convertRectToView(*popoverRect_, nullptr);
    const double groupH = cardH + margin + rowH;
    double top = popoverArrowUp_ ? a.maxY() + margin : a.midY() - groupH / 2;
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. A group 426 high on a 400 high screen without insets gives an upper limit of -34,
    // raised to 8, so the group starts at the top margin.
    top = std::clamp(top, safe.top + margin, std::max(safe.top + margin, screen.height() - safe.bottom - margin - groupH));
    x = std::clamp(a.midX() - w / 2, margin, std::max(margin, screen.width() - margin - w));
    // The card is placed at cancelY - margin - cardH, so this value makes it start exactly at top
    // with Cancel below it.
    cancelY = top + cardH + margin;
  }
  auto card = View::create(Rect(x, cancelY - margin - cardH, w, cardH));
  card->setBackgroundColor(Color::white(0.97));
  card->layer().setCornerRadius(13);
  card->setClipsToBounds(true);
  auto title = Label::create(Rect(0, 12, w, 22));
  title->setText("Share");
  title->setFont(Font::boldSystemFont(15));
  title->setTextColor(Color::darkGray());
  title->setTextAlignment(TextAlignment::Center);
  card->addSubview(title);
  if (image) {
    // Spans 40 to 186, which leaves 8 before the first row at 194.
    auto preview = ImageView::create(Rect(0, 40, w, previewH - 4));
    preview->setImage(image);
    preview->setContentMode(ContentMode::ScaleAspectFit);
    preview->setBackgroundColor(std::nullopt);
    card->addSubview(preview);
  }
  // An empty type marks the Cancel row: bold title, calls cancel, and is stored under "Cancel" so
  // that buttonForActivityType can find it.
  auto addRow = [&](const Ref<View>& parent, const std::string& type, double y, double width) {
    auto line = View::create(Rect(0, y, width, 0.5));
    line->setBackgroundColor(Color::white(0.8));
    parent->addSubview(line);
    auto b = Button::create(ButtonType::System, Rect(0, y, width, rowH));
    b->setTitle(titleOf(type));
    b->titleLabel()->setFont(type.empty() ? Font::boldSystemFont(19) : Font::systemFont(19));
    b->addTarget([weak, type](Control&) {
      if (auto me = weak.lock()) type.empty() ? me->cancel() : void(me->performActivity(type));
    }, ControlEventTouchUpInside);
    parent->addSubview(b);
    buttons_.push_back({type.empty() ? "Cancel" : type, b});
  };
  // Lookup returns the first match, so buttons left from an earlier load would hide the new ones.
  buttons_.clear();
  double y = headerH;
  for (const auto& t : types) {
    addRow(card, t, y, w);
    y += rowH;
  }
  root->addSubview(card);
  auto cancelCard = View::create(Rect(x, cancelY, w, rowH));
  cancelCard->setBackgroundColor(Color::whiteColor());
  cancelCard->layer().setCornerRadius(13);
  cancelCard->setClipsToBounds(true);
  addRow(cancelCard, "", 0, w);
  root->addSubview(cancelCard);
  setView(root);
}

bool ActivityViewController::performActivity(const std::string& type) {
  if (chosen_) return false;
  const auto types = availableActivityTypes();
  // Refused before chosen_ is set, so asking for a type that is not offered leaves the sheet open
  // to another choice.
  if (std::find(types.begin(), types.end(), type) == types.end()) return false;
  chosen_ = true;
  // The sheet goes first, then the action runs (it may ask for permission).
  Weak<ActivityViewController> weak = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  auto go = [weak, type] {
    if (auto me = weak.lock()) me->run(type);
  };
  // The action waits for the end of the dismissal; a sheet that is not presented has none to wait
  // for, and the action starts within this call.
  if (presentingViewController()) dismissViewControllerAnimated(true, go);
  else go();
  return true;
}

void ActivityViewController::cancel() {
  if (chosen_) return;
  // Set before the dismissal begins, so a second tap while the sheet fades cannot cause another
  // report.
  chosen_ = true;
  Weak<ActivityViewController> weak = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  auto report = [weak] {
    if (auto me = weak.lock()) me->finish("", false, std::nullopt);
  };
  if (presentingViewController()) dismissViewControllerAnimated(true, report);
  else report();
}

void ActivityViewController::run(const std::string& type) {
  // The completion keeps the sheet alive until it has reported.
  auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  auto image = firstImage();
  if (type == kActivityTypeSaveToPictures) {
    PhotoLibrary::writeImage(image, PhotoImageFormat::PNG, [self, type](const std::string&, const std::optional<Error>& e) {
      self->finish(type, !e, e);
    });
    return;
  }
  if (type == kActivityTypeCopyToPasteboard) {
    bool ok = false;
    // A picture is preferred. Without one, front() can be read because Copy is offered only when
    // there is at least one item.
    if (image) {
      ok = Pasteboard::general().setImage(image);
    } else if (auto text = std::get_if<std::string>(&items_.front())) {
      Pasteboard::general().setString(*text);
      ok = true;
    }
    if (ok) finish(type, true, std::nullopt);
    else finish(type, false, Error{kErrorDomain, 1, "The picture could not be copied"});
    return;
  }
  // Open in the viewer: a PNG in a folder of its own in tmp, handed to xdg-open by path.
  auto folder = TemporaryFiles::makeFolder("viewer");
  // A missing picture becomes empty data, so the test below covers it together with a failed
  // encoding.
  std::vector<uint8_t> png = image ? image->pngData() : std::vector<uint8_t>{};
  if (!folder || png.empty()) {
    // Once made, the folder has to be passed on along each path: failures give it to removeLater
    // without delay, success gives it to handOff.
    if (folder) TemporaryFiles::removeLater(*folder, 0);
    finish(type, false, Error{kErrorDomain, 2, "The picture could not be prepared for the viewer"});
    return;
  }
  auto file = TemporaryFiles::write(*folder, "Picture.png", png);
  if (!file) {
    TemporaryFiles::removeLater(*folder, 0);
    finish(type, false, Error{kErrorDomain, 2, "The picture could not be prepared for the viewer: " + file.error()});
    return;
  }
  // Copied at this point, so a later setLauncher does not affect a launch already under way.
  auto launch = launcherSlot() ? launcherSlot() : Launcher(&DesktopURLOpener::launchDetached);
  TemporaryFiles::handOff(launch, {"xdg-open", *file}, *folder, kViewerWait, kViewerFileGrace, [self, type](bool ok) {
    if (ok) self->finish(type, true, std::nullopt);
    else self->finish(type, false, Error{kErrorDomain, 3, "No program could open the picture"});
  });
}

void ActivityViewController::finish(const std::string& type, bool completed, std::optional<Error> error) {
  // Moved out and cleared before the call, so a second finish reports nothing and the handler may
  // set a new one or release the sheet. The explicit null is needed because a moved-from
  // std::function has an unspecified state.
  auto handler = std::move(handler_);
  handler_ = nullptr;
  if (handler) handler(type, completed, error);
}

}  // namespace kit
