#pragma once
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/foundation/Error.h"
#include "kit/foundation/Ref.h"
#include "kit/ui/ViewController.h"

namespace kit {

class Button;
class Image;

// What can be shared: a picture or a text.
using ActivityItem = std::variant<Ref<Image>, std::string>;

// The share sheet: a card at the bottom of the screen with what the items allow: save the
// picture into the photo library (the user's Pictures folder, with the library's permission),
// copy the first item to the pasteboard, open the picture in the desktop's default viewer;
// and Cancel (a tap beside the card too). Choosing dismisses the sheet, runs the action and
// then reports once through the completion handler: the action's type with completed = true,
// or completed = false with the error when it failed; Cancel reports an empty type, not
// completed and no error.
class ActivityViewController : public ViewController {
 public:
  static constexpr const char* kActivityTypeSaveToPictures = "SaveToPictures";
  static constexpr const char* kActivityTypeCopyToPasteboard = "CopyToPasteboard";
  static constexpr const char* kActivityTypeOpenInViewer = "OpenInViewer";
  static constexpr const char* kErrorDomain = "ActivityErrorDomain";
  // A viewer still running after kViewerWait has the picture; its file stays kViewerFileGrace
  // after the opener exited.
  static constexpr double kViewerWait = 2.0;
  static constexpr double kViewerFileGrace = 60.0;

  using CompletionWithItemsHandler =
      std::function<void(const std::string& activityType, bool completed, const std::optional<Error>& error)>;
  // Starts argv without a shell and later calls `done` (on any thread) with the exit status;
  // tests put a stand-in here (an empty one restores `xdg-open` on the desktop).
  using Launcher = std::function<void(const std::vector<std::string>& argv, std::function<void(int status)> done)>;
  static void setLauncher(Launcher launcher);

  explicit ActivityViewController(std::vector<ActivityItem> items);
  static Ref<ActivityViewController> create(std::vector<ActivityItem> items) {
    return std::make_shared<ActivityViewController>(std::move(items));
  }

  const std::vector<ActivityItem>& activityItems() const { return items_; }
  void setCompletionWithItemsHandler(CompletionWithItemsHandler handler) { handler_ = std::move(handler); }
  // On a tablet the sheet shows as a popover: beside `rect` (in `view`'s coordinates), under it
  // when `arrowUp`, else centred on it. Elsewhere it stays the card at the bottom of the screen.
  void setPopoverSourceRect(const Ref<View>& view, const Rect& rect, bool arrowUp);
  // The actions offered for these items, in the order shown.
  std::vector<std::string> availableActivityTypes() const;
  // What a tap on an action does; false when it is not offered or the sheet already chose.
  bool performActivity(const std::string& activityType);
  void cancel();
  // The button of an action (or "Cancel"), while the view is loaded.
  Ref<Button> buttonForActivityType(const std::string& activityType) const;

  void loadView() override;
  // Escape is Cancel.
  bool keyPressed(const KeyEvent& key) override;

 private:
  Ref<Image> firstImage() const;
  void run(const std::string& type);
  void finish(const std::string& type, bool completed, std::optional<Error> error);
  std::vector<ActivityItem> items_;
  CompletionWithItemsHandler handler_;
  bool chosen_ = false;
  std::vector<std::pair<std::string, Ref<Button>>> buttons_;
  Weak<View> popoverView_;
  std::optional<Rect> popoverRect_;
  bool popoverArrowUp_ = false;
};

}  // namespace kit
