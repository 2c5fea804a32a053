/*
 * Counts launches and returns to the foreground in the user defaults and decides from the counts
 * when a prompt is due. Launch and foreground have one routine each, and both go through the
 * cross-promotion step and, past a threshold, the review step. Prompts and animations are directed
 * at whichever known screen is visible at that moment. The delegate also holds back a quit while
 * the open editor has unsaved changes.
 */
#include "Quillmark/app/QKAppDelegate.h"

#include <limits>

#include "Quillmark/app/AppSettingsViewController.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/components/AlertDialog.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {
kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
}  // namespace

kit::Ref<QKAppDelegate> QKAppDelegate::shared() {
  return std::dynamic_pointer_cast<QKAppDelegate>(kit::Application::shared().delegate());
}

template <class T>
kit::Ref<T> QKAppDelegate::visibleScreen() {
  auto delegate = shared();
  if (!delegate) return nullptr;
  auto window = delegate->window();
  if (!window) return nullptr;
  auto nav = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
  if (!nav) return nullptr;
  return std::dynamic_pointer_cast<T>(nav->visibleViewController());
}

// The template's body is in this source file, so other files can link only against the types
// instantiated here. Looking up a further screen class needs a line of its own.
template kit::Ref<QKDrawingViewController> QKAppDelegate::visibleScreen<QKDrawingViewController>();
template kit::Ref<QKDrawingsViewController> QKAppDelegate::visibleScreen<QKDrawingsViewController>();
template kit::Ref<AppSettingsViewController> QKAppDelegate::visibleScreen<AppSettingsViewController>();

// Walks from the root along the chain of presented controllers and also searches the stack of each
// navigation controller on the way. Unlike visibleScreen, this finds an editor that is covered by
// something else.
kit::Ref<QKDrawingViewController> QKAppDelegate::openEditor() const {
  auto w = window();
  kit::Ref<kit::ViewController> vc = w ? w->rootViewController() : nullptr;
  for (; vc; vc = vc->presentedViewController()) {
    if (auto editor = std::dynamic_pointer_cast<QKDrawingViewController>(vc)) return editor;
    if (auto nav = std::dynamic_pointer_cast<kit::NavigationController>(vc)) {
      for (const auto& child : nav->viewControllers())
        if (auto editor = std::dynamic_pointer_cast<QKDrawingViewController>(child)) return editor;
    }
  }
  return nullptr;
}

bool QKAppDelegate::applicationShouldQuit(kit::Application&) {
  auto editor = openEditor();
  if (!editor || !editor->didUserMakeChanges()) return true;
  // Whatever the editor shows over itself goes, so that the question is seen.
  if (auto sheet = editor->presentedViewController()) sheet->dismissViewControllerAnimated(false);
  // Save or Don't Save answers the close request too: the program ends once the editor left.
  editor->cancelConfirmation();
  editor->setQuitsAfterLeaving(true);
  return false;
}

bool QKAppDelegate::applicationDidFinishLaunchingWithOptions(kit::Application&, const kit::LaunchOptions&) {
  return runLaunchRoutine();
}

void QKAppDelegate::applicationWillEnterForeground(kit::Application&) { runForegroundRoutine(); }

bool QKAppDelegate::applicationOpenURLOptions(kit::Application&, const std::string&, const kit::LaunchOptions&) {
  return false;
}

// Each look-up overwrites its member, so a screen kept from an earlier look-up is released once it
// is no longer the visible one.
void QKAppDelegate::reviewPromptStep() {
  vcs_ = visibleScreen<QKDrawingsViewController>();
  if (vcs_) kit::performAfterDelay<QKDrawingsViewController>(vcs_, 0.1, [](auto& s) { s.displayReviewControllerX(); });
  vc_ = visibleScreen<QKDrawingViewController>();
  if (vc_) kit::performAfterDelay<QKDrawingViewController>(vc_, 0.1, [](auto& s) { s.displayReviewControllerX(); });
}

// Starting from 0, twelve calls raise the counter to 12 and the thirteenth shows the prompt. With
// BlockShowMoreApps set, the counter rests at 12 and nothing is shown.
void QKAppDelegate::crossPromotionStep() {
  int64_t value = defaults().integerForKey("moreAppsValue");
  if (value > 11) {
    if (!defaults().boolForKey("BlockShowMoreApps")) showMoreAppsPrompt();
  } else {
    defaults().setInteger("moreAppsValue", value + 1);
  }
}

bool QKAppDelegate::runLaunchRoutine() {
  auto& d = defaults();
  if (d.integerForKey("BrushTagValue") != 0) d.removeObjectForKey("BrushTagValue");
  // These defaults are written on the first launch only, so later launches keep what has been
  // changed since.
  if (!d.boolForKey("HasLaunchedOnce")) {
    d.setBool("HasLaunchedOnce", true);
    d.setData("projectBackgroundColor", kit::ColorCoding::archivedData(kit::Color::darkGray()));
    d.setBool("openSimpleScreen", false);
    d.synchronize();
  }
  // Counted up to what a number holds: a stored count at the limit stays there.
  const int64_t stored = d.integerForKey("rateValueCounter");
  const int64_t rate = stored < std::numeric_limits<int64_t>::max() ? stored + 1 : stored;
  d.setInteger("rateValueCounter", rate);
  kit::log(std::to_string(rate));
  // Launch tests the count it has just raised: with 4 stored, this launch makes it 5 and prompts.
  if (rate > 4) reviewPromptStep();
  crossPromotionStep();
  d.synchronize();
  return true;
}

// Here the stored count is tested before it is raised: with 4 stored, this return only writes 5
// and the next one prompts. Counting stops there, so this routine needs no guard against overflow.
void QKAppDelegate::runForegroundRoutine() {
  auto& d = defaults();
  crossPromotionStep();
  int64_t rate = d.integerForKey("rateValueCounter");
  if (rate > 4)
    reviewPromptStep();
  else
    d.setInteger("rateValueCounter", rate + 1);
  d.synchronize();

  vcs_ = visibleScreen<QKDrawingsViewController>();
  if (vcs_) kit::performAfterDelay<QKDrawingsViewController>(vcs_, 0.1, [](auto& s) { s.setupBGAnimation(); });
  vc_ = visibleScreen<QKDrawingViewController>();
  if (vc_) kit::performAfterDelay<QKDrawingViewController>(vc_, 0.1, [](auto& s) { s.setupBGAnimation(); });
  vcSettings_ = visibleScreen<AppSettingsViewController>();
  if (vcSettings_) vcSettings_->setupBGAnimation();
}

void QKAppDelegate::showMoreAppsPrompt() {
  // Resetting before the delay keeps a return to the foreground within that second from scheduling
  // a second prompt.
  defaults().setInteger("moreAppsValue", 0);
  kit::Weak<QKAppDelegate> weak = std::static_pointer_cast<QKAppDelegate>(shared_from_this());
  kit::MainQueue::after(1.0, [weak] {
    auto answered = [](bool openPage, kit::Weak<QKAppDelegate> w) {
      kit::MainQueue::async([openPage, w] {
        if (openPage) {
          if (auto self = w.lock()) self->openDeveloperPage();
        }
        auto& d = defaults();
        d.setBool("ShowMoreApps", true);
        // An answer puts the counter back to 11, so the next step raises it to 12 and the one
        // after that prompts again. This is written even if the delegate is gone by then.
        d.setInteger("moreAppsValue", 11);
        d.synchronize();
      });
    };
    auto alert = kit::AlertDialog::create();
    alert->setIconTintColor(kit::Color::whiteColor());
    alert->addButton("Check it Out", [answered, weak] { answered(true, weak); });
    alert->addButton("No,Thanks", [answered, weak] { answered(false, weak); });
    alert->showInfo("Like this app?", "Check out some of our other cool apps and return to create.", "Cancel");
  });
}

void QKAppDelegate::openDeveloperPage() {
  const std::string address = kDeveloperPageAddress;
  if (!kit::URLOpener::isWellFormed(address)) return;
  kit::Application::shared().openURL(address);
}

}  // namespace quillmark
