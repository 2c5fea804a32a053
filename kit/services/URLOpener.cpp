/*
 * Decides whether an address may leave the application and starts a desktop program for it.
 * openURL goes through canOpenURL first, which answers web and mail addresses without a lookup,
 * refuses unknown schemes and looks up app schemes on the background queue, remembering the result
 * as long as the opener's shared state lives. Answers return through the main queue, where that
 * state is changed without a lock.
 */
#include "kit/services/URLOpener.h"

#include <cctype>

#include "kit/foundation/Process.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"

namespace kit {

namespace {

Ref<URLOpener>& sharedOpenerSlot() {
  static Ref<URLOpener> opener;
  return opener;
}

// Posts the answer instead of calling it, so a caller on the main thread does not see its callback
// run before its own call has returned.
void finish(std::function<void(bool)> completion, bool ok) {
  if (completion) MainQueue::async([completion = std::move(completion), ok] { completion(ok); });
}

bool isWebOrMail(const std::string& scheme) { return scheme == "http" || scheme == "https" || scheme == "mailto"; }

}  // namespace

URLOpener& URLOpener::shared() {
  auto& slot = sharedOpenerSlot();
  if (!slot) slot = std::make_shared<DesktopURLOpener>();
  return *slot;
}

Ref<URLOpener> URLOpener::setShared(Ref<URLOpener> opener) {
  auto previous = sharedOpenerSlot();
  sharedOpenerSlot() = std::move(opener);
  return previous;
}

void URLOpener::installInApplication() {
  // Both handlers look up shared() on each call, so an opener set later with setShared is used
  // without installing again.
  Application::shared().setURLHandlers(
      [](const std::string& url, std::function<void(bool)> answer) {
        URLOpener::shared().canOpenURL(url, std::move(answer));
      },
      [](const std::string& url, std::function<void(bool)> completion) {
        URLOpener::shared().openURL(url, std::move(completion));
      });
}

bool URLOpener::isWellFormed(const std::string& text) {
  size_t colon = text.find(':');
  // Needs something on both sides of the first colon: "mailto:a" passes, ":a" and "mailto:" do
  // not.
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  // Bytes from 0x80 up pass, so UTF-8 text in an address is accepted unescaped.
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

// What the desktop said about each app scheme, and who waits for an answer still coming. Only
// the main thread touches it; a query on the background queue keeps it alive.
struct DesktopURLOpener::Schemes {
  HandlerQuery query;
  std::map<std::string, bool> installed;
  std::map<std::string, std::vector<std::function<void(bool)>>> waiting;
};

DesktopURLOpener::DesktopURLOpener() : DesktopURLOpener(&DesktopURLOpener::launchDetached, &DesktopURLOpener::queryHandler) {}

DesktopURLOpener::DesktopURLOpener(Launcher launcher, HandlerQuery query)
    : launcher_(std::move(launcher)), schemes_(std::make_shared<Schemes>()) {
  schemes_->query = std::move(query);
}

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
  // A failed run and output of nothing but white space both end as an empty string, which callers
  // read as no handler.
  if (run({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme}, &out) != 0) return {};
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

void DesktopURLOpener::canOpenURL(const std::string& url, std::function<void(bool)> answer) {
  const std::string s = scheme(url);
  // Settled without asking the desktop: "https" yields true, while a malformed address or a scheme
  // outside appSchemes() yields false.
  if (s.empty() || isWebOrMail(s) || !appSchemes().count(s)) {
    finish(std::move(answer), isWebOrMail(s));
    return;
  }
  auto state = schemes_;
  if (auto known = state->installed.find(s); known != state->installed.end()) {
    finish(std::move(answer), known->second);
    return;
  }
  if (!state->query) {
    state->installed[s] = false;
    finish(std::move(answer), false);
    return;
  }
  // The first caller for a scheme starts the query and later ones only join the list, so three
  // quick calls run one query and get three answers.
  auto& waiting = state->waiting[s];
  waiting.push_back(std::move(answer));
  if (waiting.size() > 1) return;  // already being asked
  // The worker gets its own copy of the query and only keeps the shared state alive until the
  // result is back on the main thread.
  DispatchQueue::global().async([state, s, query = state->query] {
    const bool found = !query(s).empty();
    MainQueue::async([state, s, found] {
      state->installed[s] = found;
      // Taken out before the calls, because an answer may ask about another scheme and change the
      // map while the loop runs.
      auto answers = std::move(state->waiting[s]);
      state->waiting.erase(s);
      for (auto& a : answers)
        if (a) a(found);
    });
  });
}

void DesktopURLOpener::openURL(const std::string& url, std::function<void(bool)> completion) {
  // Copied because the answer comes later, when this opener may have been replaced and destroyed.
  auto launcher = launcher_;
  canOpenURL(url, [url, launcher, completion = std::move(completion)](bool allowed) mutable {
    if (!allowed || !launcher) {
      finish(std::move(completion), false);
      return;
    }
    launcher({"xdg-open", url}, [completion = std::move(completion)](int status) mutable {
      finish(std::move(completion), status == 0);
    });
  });
}

// ---- recording stand-in

RecordingURLOpener::RecordingURLOpener() : installedSchemes{"http", "https", "mailto"} {}

void RecordingURLOpener::canOpenURL(const std::string& url, std::function<void(bool)> answer) {
  finish(std::move(answer), installedSchemes.count(scheme(url)) > 0);
}

void RecordingURLOpener::openURL(const std::string& url, std::function<void(bool)> completion) {
  // Recorded at once, so a test can check the lists before the completion has run.
  bool ok = installedSchemes.count(scheme(url)) > 0;
  (ok ? opened : refused).push_back(url);
  finish(std::move(completion), ok);
}

}  // namespace kit
