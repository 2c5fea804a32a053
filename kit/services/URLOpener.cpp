#include "kit/services/URLOpener.h"

#include <cctype>

#include "kit/foundation/Process.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"

namespace kit {

namespace {

Ref<URLOpener>& sharedSlot() {
  static Ref<URLOpener> opener;
  return opener;
}

void finish(std::function<void(bool)> completion, bool ok) {
  if (completion) MainQueue::async([completion = std::move(completion), ok] { completion(ok); });
}

}  // namespace

URLOpener& URLOpener::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<DesktopURLOpener>();
  return *slot;
}

Ref<URLOpener> URLOpener::setShared(Ref<URLOpener> opener) {
  auto previous = sharedSlot();
  sharedSlot() = std::move(opener);
  return previous;
}

void URLOpener::installInApplication() {
  Application::shared().setURLOpener([](const std::string& url) {
    auto& opener = URLOpener::shared();
    if (!opener.canOpenURL(url)) return false;
    opener.openURL(url);
    return true;
  });
  Application::shared().setURLHandlers(
      [](const std::string& url) { return URLOpener::shared().canOpenURL(url); },
      [](const std::string& url, std::function<void(bool)> completion) {
        URLOpener::shared().openURL(url, std::move(completion));
      });
}

bool URLOpener::isWellFormed(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string URLOpener::scheme(const std::string& text) {
  if (!isWellFormed(text)) return {};
  std::string s = text.substr(0, text.find(':'));
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- desktop

DesktopURLOpener::DesktopURLOpener() : DesktopURLOpener(&DesktopURLOpener::launchDetached, &DesktopURLOpener::queryHandler) {}

DesktopURLOpener::DesktopURLOpener(Launcher launcher, HandlerQuery query)
    : launcher_(std::move(launcher)), query_(std::move(query)) {}

const std::set<std::string>& DesktopURLOpener::appSchemes() {
  // The other programs the application hands work to: the story composers and the
  // photo-messaging app.
  static const std::set<std::string> schemes{"instagram-stories", "facebook-stories", "instagram",
                                             "snapchat"};
  return schemes;
}

int DesktopURLOpener::run(const std::vector<std::string>& argv, std::string* output) {
  return Process::run(argv, output);
}

void DesktopURLOpener::launchDetached(const std::vector<std::string>& argv, std::function<void(int)> done) {
  Process::launchDetached(argv, std::move(done));
}

std::string DesktopURLOpener::queryHandler(const std::string& scheme) {
  std::string out;
  if (run({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme}, &out) != 0) return {};
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

bool DesktopURLOpener::allowed(const std::string& url) {
  std::string s = scheme(url);
  if (s.empty()) return false;
  if (s == "http" || s == "https" || s == "mailto") return true;
  if (!appSchemes().count(s)) return false;
  auto it = installed_.find(s);
  if (it == installed_.end()) it = installed_.emplace(s, query_ && !query_(s).empty()).first;
  return it->second;
}

bool DesktopURLOpener::canOpenURL(const std::string& url) { return allowed(url); }

void DesktopURLOpener::openURL(const std::string& url, std::function<void(bool)> completion) {
  if (!allowed(url) || !launcher_) {
    finish(std::move(completion), false);
    return;
  }
  launcher_({"xdg-open", url}, [completion = std::move(completion)](int status) mutable {
    finish(std::move(completion), status == 0);
  });
}

// ---- recording stand-in

RecordingURLOpener::RecordingURLOpener() : installedSchemes{"http", "https", "mailto"} {}

bool RecordingURLOpener::canOpenURL(const std::string& url) {
  return installedSchemes.count(scheme(url)) > 0;
}

void RecordingURLOpener::openURL(const std::string& url, std::function<void(bool)> completion) {
  bool ok = canOpenURL(url);
  (ok ? opened : refused).push_back(url);
  finish(std::move(completion), ok);
}

}  // namespace kit
