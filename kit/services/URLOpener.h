#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"

namespace kit {

// Opens addresses in other programs: web pages and mail in the desktop's handlers, app
// schemes in the program registered for them. The application asks through `shared()`;
// tests install a recording stand-in with `setShared`.
class URLOpener {
 public:
  virtual ~URLOpener() = default;

  static URLOpener& shared();
  // Replaces the shared opener (nullptr restores the desktop one). Returns the previous one.
  static Ref<URLOpener> setShared(Ref<URLOpener> opener);

  // Makes the shared application ask the shared opener whether an address can be opened, and
  // open addresses through it.
  static void installInApplication();

  // True when `text` is an absolute address: a scheme (letter, then letters, digits, "+", "-",
  // ".") followed by ":" and a non-empty rest without spaces or control characters. Text that
  // fails this yields no URL and is never handed on.
  static bool isWellFormed(const std::string& text);
  // The scheme in lower case, empty when the text is not well formed.
  static std::string scheme(const std::string& text);

  // Whether some program would take the address ("not installed" for a scheme nobody handles).
  // The answer runs on the main run loop, never inline: asking the desktop runs a program,
  // which must not hold the main thread.
  virtual void canOpenURL(const std::string& url, std::function<void(bool)> answer) = 0;
  // Hands the address on. The completion, when given, runs on the main run loop with
  // whether it was handed on successfully.
  virtual void openURL(const std::string& url, std::function<void(bool)> completion = {}) = 0;
};

// The desktop opener: `xdg-open URL`, started directly with an argument vector (no shell ever
// sees the address). Only http, https and mailto, and the app schemes in `appSchemes()`, are
// passed on; an app scheme counts as installed only when the desktop names a handler for it.
// The desktop is asked on the background queue, once per app scheme, and the programs are
// started off the main thread, so the window keeps drawing meanwhile.
class DesktopURLOpener : public URLOpener {
 public:
  // Starts a program with its arguments without waiting for it, and later calls `done` (on any
  // thread) with its exit status, -1 when it could not be started.
  using Launcher =
      std::function<void(const std::vector<std::string>& argv, std::function<void(int status)> done)>;
  // Answers the desktop's handler for a scheme (empty when there is none). Runs on the
  // background queue.
  using HandlerQuery = std::function<std::string(const std::string& scheme)>;

  DesktopURLOpener();
  DesktopURLOpener(Launcher launcher, HandlerQuery query);

  static const std::set<std::string>& appSchemes();
  // Runs argv (argv[0] looked up in PATH) without a shell; `output`, when given, receives what
  // it writes to its standard output. Waits for it and returns its exit status (-1 when it
  // could not be started).
  static int run(const std::vector<std::string>& argv, std::string* output = nullptr);
  // The default launcher: starts argv and waits for it on a thread of its own.
  static void launchDetached(const std::vector<std::string>& argv, std::function<void(int)> done);
  // The desktop's default handler for a URL scheme, from `xdg-mime query default`. Waits for
  // the program: never call it on the main thread.
  static std::string queryHandler(const std::string& scheme);

  void canOpenURL(const std::string& url, std::function<void(bool)> answer) override;
  void openURL(const std::string& url, std::function<void(bool)> completion = {}) override;

 private:
  struct Schemes;
  Launcher launcher_;
  std::shared_ptr<Schemes> schemes_;  // shared with the queries still running
};

// A stand-in for tests: records every address it is asked to open and answers from a set of
// schemes it treats as installed (http, https and mailto by default).
class RecordingURLOpener : public URLOpener {
 public:
  RecordingURLOpener();
  void canOpenURL(const std::string& url, std::function<void(bool)> answer) override;
  void openURL(const std::string& url, std::function<void(bool)> completion = {}) override;

  std::set<std::string> installedSchemes;
  std::vector<std::string> opened;     // addresses handed on
  std::vector<std::string> refused;    // addresses refused (malformed or not installed)
};

}  // namespace kit
