#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/ui/Responder.h"
#include "kit/ui/Window.h"

namespace kit {

class Application;

using LaunchOptions = std::map<std::string, std::string>;

// The application's delegate: life-cycle callbacks. The delegate owns the window.
class ApplicationDelegate : public Responder {
 public:
  virtual bool applicationDidFinishLaunchingWithOptions(Application&, const LaunchOptions&) { return true; }
  virtual void applicationWillEnterForeground(Application&) {}
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillResignActive(Application&) {}
  virtual void applicationDidEnterBackground(Application&) {}
  virtual void applicationWillTerminate(Application&) {}
  // The user asked to close the window. False keeps the application running: the delegate
  // has something to settle with the user first (unsaved work).
  virtual bool applicationShouldQuit(Application&) { return true; }
  virtual bool applicationOpenURLOptions(Application&, const std::string& /*url*/, const LaunchOptions&) {
    return false;
  }
  // The window the platform shows.
  virtual Ref<Window> window() const { return window_; }
  virtual void setWindow(const Ref<Window>& w) { window_ = w; }

 private:
  Ref<Window> window_;
};

enum class ApplicationState { Active, Inactive, Background };

// Posted on the default notification centre (object: the application) right after the
// delegate hears of the same transition.
inline constexpr const char* ApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* ApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* ApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";

// The one application object: its delegate, the key window and the life-cycle transitions
// that the backends drive (launch, background, foreground, terminate).
class Application : public Responder {
 public:
  static Application& shared();
  static Application& sharedApplication() { return shared(); }

  Ref<ApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(const Ref<ApplicationDelegate>& d) { delegate_ = d; }
  Ref<Window> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const Ref<Window>& w);
  const std::vector<Weak<Window>>& windows() const { return windows_; }
  ApplicationState applicationState() const { return state_; }

  // Launch: if the delegate has no window, the main storyboard's initial controller (when
  // one is registered under `mainStoryboard`) becomes the root of a new screen-sized window.
  // Then didFinishLaunching and didBecomeActive.
  bool launch(const std::string& mainStoryboard = "Main", const LaunchOptions& options = {});
  void enterBackground();   // willResignActive, didEnterBackground
  void enterForeground();   // willEnterForeground, didBecomeActive
  // The window's close button: asks the delegate whether the application may quit now.
  bool requestQuit();
  // Ends the application from within (the delegate settled what a close request asked it to):
  // the backend running the event loop stops it. Without a backend that listens, nothing.
  void quit();
  using QuitHandler = std::function<void()>;
  void setQuitHandler(QuitHandler handler) { quitHandler_ = std::move(handler); }
  void terminate();

  // Opening URLs goes through a handler (the services install one; tests record).
  using URLOpener = std::function<bool(const std::string&)>;
  void setURLOpener(URLOpener opener) { opener_ = std::move(opener); }
  // The services' full hand-off, preferred to the opener above when set: whether some program
  // takes an address, and opening it with the outcome it really had.
  using URLCanOpen = std::function<void(const std::string&, std::function<void(bool)>)>;
  using URLOpenWithCompletion = std::function<void(const std::string&, std::function<void(bool)>)>;
  void setURLHandlers(URLCanOpen canOpen, URLOpenWithCompletion open) {
    canOpen_ = std::move(canOpen);
    open_ = std::move(open);
  }
  // Whether some program takes the address: `answer` runs later on the main run loop (asking
  // the desktop runs a program, which never holds the main thread).
  void canOpenURL(const std::string& url, std::function<void(bool)> answer) const;
  void openURL(const std::string& url, std::function<void(bool)> completion = nullptr);

  // Ignoring touches while a transition runs.
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() { if (ignoring_ > 0) --ignoring_; }
  bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

  // Drops the delegate, windows and state (tests).
  void reset();

  void registerWindow(const Ref<Window>& w);

 private:
  Application() = default;
  void post(const char* name);
  Ref<ApplicationDelegate> delegate_;
  Weak<Window> keyWindow_;
  std::vector<Weak<Window>> windows_;
  ApplicationState state_ = ApplicationState::Inactive;
  URLOpener opener_;
  URLCanOpen canOpen_;
  URLOpenWithCompletion open_;
  QuitHandler quitHandler_;
  int ignoring_ = 0;
  bool idleTimerDisabled_ = false;
};

}  // namespace kit
