/*
 * Holds the application's state and drives the delegate through launch, background, foreground and
 * termination. Each transition calls the delegate first and then posts the matching notification,
 * where there is one. Windows are held weakly, so something else, normally the delegate, has to
 * own them. URL requests go to the installed handlers, with the simple opener as the fallback.
 */
#include "kit/ui/Application.h"

#include <algorithm>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Storyboard.h"

namespace kit {

Application& Application::shared() {
  static Application app;
  return app;
}

void Application::setKeyWindow(const Ref<Window>& w) {
  keyWindow_ = w;
  if (w) registerWindow(w);
}

void Application::registerWindow(const Ref<Window>& w) {
  // Expired entries are removed first, so the list does not grow as windows come and go; the loop
  // after it keeps a window from being listed twice.
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const Weak<Window>& x) { return x.expired(); }),
                 windows_.end());
  for (auto& x : windows_)
    if (x.lock() == w) return;
  windows_.push_back(w);
}

bool Application::launch(const std::string& mainStoryboard, const LaunchOptions& options) {
  state_ = ApplicationState::Inactive;
  // The local reference keeps the delegate alive through the whole launch, even if a callback
  // replaces it.
  auto d = delegate_;
  if (d && !d->window()) {
    if (auto sb = Storyboard::named(mainStoryboard)) {
      if (auto root = sb->instantiateInitialViewController()) {
        auto w = Window::createForScreen();
        w->setRootViewController(root);
        // The window is stored before didFinishLaunching runs, so the delegate can already reach
        // it there.
        d->setWindow(w);
      }
    }
  }
  bool ok = true;
  // A false result does not stop the launch; it is only handed back to the caller.
  if (d) ok = d->applicationDidFinishLaunchingWithOptions(*this, options);
  if (d && d->window() && !d->window()->isKeyWindow()) d->window()->makeKeyAndVisible();
  state_ = ApplicationState::Active;
  if (d) d->applicationDidBecomeActive(*this);
  post(ApplicationDidBecomeActiveNotification);
  return ok;
}

void Application::enterBackground() {
  // A repeated call does nothing, so the delegate does not hear of the same transition twice.
  if (state_ == ApplicationState::Background) return;
  if (delegate_) delegate_->applicationWillResignActive(*this);
  post(ApplicationWillResignActiveNotification);
  state_ = ApplicationState::Background;
  if (delegate_) delegate_->applicationDidEnterBackground(*this);
  post(ApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
  if (state_ != ApplicationState::Background) return;
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->applicationWillEnterForeground(*this);
  post(ApplicationWillEnterForegroundNotification);
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->applicationDidBecomeActive(*this);
  post(ApplicationDidBecomeActiveNotification);
}

bool Application::requestQuit() { return !delegate_ || delegate_->applicationShouldQuit(*this); }

void Application::quit() {
  if (quitHandler_) quitHandler_();
}

void Application::post(const char* name) { NotificationCenter::defaultCenter().postNotificationName(name, this); }

void Application::terminate() {
  if (delegate_) delegate_->applicationWillTerminate(*this);
}

void Application::canOpenURL(const std::string& url, std::function<void(bool)> answer) const {
  if (!answer) return;
  if (!url.empty() && canOpen_) {
    canOpen_(url, std::move(answer));
    return;
  }
  const bool ok = !url.empty() && opener_ != nullptr;
  // The answer is posted rather than called here, so on this path it cannot run before canOpenURL
  // returns.
  RunLoop::main().post([answer = std::move(answer), ok] { answer(ok); });
}

void Application::openURL(const std::string& url, std::function<void(bool)> completion) {
  if (open_ && !url.empty()) {
    // The wrapper always gives the handler something to call, even when the caller passed no
    // completion.
    open_(url, [completion = std::move(completion)](bool ok) {
      if (completion) completion(ok);
    });
    return;
  }
  // The opener itself runs at once; just the completion waits for the run loop. An empty URL or a
  // missing opener reports false.
  bool ok = opener_ && !url.empty() ? opener_(url) : false;
  if (completion) RunLoop::main().post([completion, ok] { completion(ok); });
}

// Returns to the initial state without any delegate callback or notification.
void Application::reset() {
  delegate_.reset();
  keyWindow_.reset();
  windows_.clear();
  state_ = ApplicationState::Inactive;
  opener_ = nullptr;
  canOpen_ = nullptr;
  open_ = nullptr;
  quitHandler_ = nullptr;
  ignoring_ = 0;
  idleTimerDisabled_ = false;
}

}  // namespace kit
