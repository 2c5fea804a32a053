/*
 * Shows a camera's live picture and reports one photo or a cancel. The camera opens on a
 * background queue once the view has loaded and is handed over on the main thread, where a
 * repeating timer then looks for new pictures. The shutter and Cancel both end in the same
 * finishing step, which lets only the first report through and closes the camera. The background
 * work, the timer and the button actions hold the screen weakly, so none of them keeps it alive.
 */
#include "kit/media/MediaPickerCameraViewController.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/Font.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace kit {

MediaPickerCameraViewController::MediaPickerCameraViewController(MediaPickerCameraDevice device,
                                                                 bool savesPicturesToLibrary)
    : device_(std::move(device)), saves_(savesPicturesToLibrary) {}

MediaPickerCameraViewController::~MediaPickerCameraViewController() {
  if (timer_) timer_->invalidate();
  // The camera's thread is joined when the last reference goes.
}

void MediaPickerCameraViewController::loadView() {
  auto root = View::create(Screen::main().bounds());
  root->setBackgroundColor(Color::black());
  setView(root);
  preview_ = ImageView::create();
  preview_->setContentMode(ContentMode::ScaleAspectFit);
  root->addSubview(preview_);
  message_ = Label::create();
  message_->setFont(Font::systemFont(15));
  message_->setTextColor(Color::white(0.8));
  message_->setTextAlignment(TextAlignment::Center);
  message_->setNumberOfLines(0);
  message_->setText("Starting the camera\u2026");
  root->addSubview(message_);
  spinner_ = ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);
  root->addSubview(spinner_);

  bar_ = View::create();
  bar_->setBackgroundColor(Color::white(0, 0.5));
  root->addSubview(bar_);
  // The screen owns the buttons and they own these actions, so a strong reference would be a
  // cycle.
  Weak<MediaPickerCameraViewController> weak =
      std::static_pointer_cast<MediaPickerCameraViewController>(shared_from_this());
  cancel_ = Button::create(ButtonType::System);
  cancel_->setTitle("Cancel");
  cancel_->setTintColor(Color::whiteColor());
  cancel_->titleLabel()->setFont(Font::systemFont(17));
  cancel_->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
  cancel_->setContentEdgeInsets({0, 12, 0, 0});
  cancel_->addTarget([weak](Control&) {
    if (auto self = weak.lock()) self->finish({}, true);
  }, ControlEventTouchUpInside);
  bar_->addSubview(cancel_);

  shutter_ = Button::create(ButtonType::Custom);
  shutter_->setBackgroundColor(Color::whiteColor());
  // Half the side, 34 of 68, makes the square a circle.
  shutter_->layer().setCornerRadius(kShutterSide / 2);
  shutter_->layer().setBorderWidth(5);
  shutter_->layer().setBorderColor(Color::white(0.55));
  // Off until refreshPreview() has shown a first picture, so that there is something to take.
  shutter_->setEnabled(false);
  shutter_->addTarget([weak](Control&) {
    if (auto self = weak.lock()) self->shutterTapped();
  }, ControlEventTouchUpInside);
  root->addSubview(shutter_);
}

void MediaPickerCameraViewController::viewDidLoad() {
  spinner_->startAnimating();
  Weak<MediaPickerCameraViewController> weak =
      std::static_pointer_cast<MediaPickerCameraViewController>(shared_from_this());
  // The device is copied, so the background work needs nothing from the screen while the camera
  // opens.
  DispatchQueue::global().async([weak, device = device_] {
    auto camera = MediaPickerCamera::open(device);
    std::shared_ptr<MediaPickerCamera> opened = camera ? *camera : nullptr;
    std::string error = camera ? std::string() : camera.error();
    MainQueue::async([weak, opened, error] {
      if (auto self = weak.lock()) self->opened(opened, error);
      // Otherwise the camera closes here, with the last reference.
    });
  });
}

void MediaPickerCameraViewController::viewDidLayoutSubviews() {
  auto root = viewIfLoaded();
  if (!root) return;
  Rect b = root->bounds();
  EdgeInsets safe = Screen::main().safeAreaInsets();
  const double barBottom = safe.top + 44;
  bar_->setFrame(Rect(0, 0, b.width(), barBottom));
  cancel_->setFrame(Rect(safe.left + 4, safe.top, 110, 44));
  // The shutter's 68 points with 20 above and 20 below make 108. In a view 800 high without insets
  // the bar ends at 44, the preview is 800 - 108 - 44 = 648 high and the shutter starts at 712.
  const double controls = kShutterSide + 40;
  const double bottom = b.height() - safe.bottom;
  preview_->setFrame(Rect(0, barBottom, b.width(), std::max(0.0, bottom - controls - barBottom)));
  shutter_->setFrame(Rect((b.width() - kShutterSide) / 2, bottom - controls + 20, kShutterSide, kShutterSide));
  // Starts 30 points below the preview's middle, clear of the spinner, which reaches 20 below it.
  message_->setFrame(Rect(32, preview_->frame().midY() + 30, std::max(0.0, b.width() - 64), 80));
  spinner_->setFrame(Rect(b.width() / 2 - 20, preview_->frame().midY() - 20, 40, 40));
}

void MediaPickerCameraViewController::opened(std::shared_ptr<MediaPickerCamera> camera, const std::string& error) {
  spinner_->stopAnimating();
  if (finished_) return;  // the camera closes with `camera`
  if (!camera) {
    kit::log("Camera: " + error);
    message_->setText("The camera could not be started.\n" + error);
    return;
  }
  camera_ = std::move(camera);
  Weak<MediaPickerCameraViewController> weak =
      std::static_pointer_cast<MediaPickerCameraViewController>(shared_from_this());
  timer_ = Timer::scheduled(kPreviewInterval, true, [weak](Timer& t) {
    if (auto self = weak.lock())
      self->refreshPreview();
    else
      t.invalidate();
  });
}

void MediaPickerCameraViewController::refreshPreview() {
  if (!camera_) return;
  uint64_t number = 0;
  auto frame = camera_->latestFrame(&number);
  // Numbers start at 1 and `shown_` at 0, so the first picture counts as new. Ticks that find the
  // same number change nothing: a camera giving 15 pictures a second has a new one at about every
  // second tick.
  if (frame && number != shown_) {
    shown_ = number;
    preview_->setImage(frame);
    message_->setText("");
    shutter_->setEnabled(true);
  } else if (!frame && camera_->hasEnded()) {
    // Reached only when the input ended before any picture came. After a first one, the last
    // picture stays up and can still be taken.
    message_->setText("The camera stopped.\n" + camera_->error());
  }
}

void MediaPickerCameraViewController::shutterTapped() {
  if (!camera_ || finished_) return;
  // Asks the camera itself, whose newest picture may have come after the preview's last tick.
  auto picture = camera_->latestFrame();
  if (!picture) return;
  if (saves_) PhotoLibrary::writeImage(picture, PhotoImageFormat::JPEG, nullptr);
  MediaPickerItem item;
  item.kind = MediaPickerItem::Kind::Photo;
  item.image = picture;
  finish({item}, false);
}

// Reached both from finish() and when the view disappears, so it must stand being run twice. The
// timer goes first, as its tick reads `camera_`.
void MediaPickerCameraViewController::close() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  // Stopped outright, because another holder of the reference would put off the destructor.
  if (camera_) camera_->stop();
  camera_.reset();
}

// Going away closes the camera but reports nothing.
void MediaPickerCameraViewController::viewDidDisappear(bool) { close(); }

void MediaPickerCameraViewController::finish(std::vector<MediaPickerItem> items, bool cancelled) {
  if (finished_) return;
  // Set before the handler runs, so a call back into this screen cannot report again.
  finished_ = true;
  close();
  shutter_->setEnabled(false);
  // Calls a copy, which stays whole even if the handler is replaced during the call.
  if (auto handler = finish_) handler(items, cancelled);
}

}  // namespace kit
