// quillmark [--device NAME] [--home DIR] [--screenshot FILE --after SECONDS]
//
// Opens the application's window. With --screenshot it runs the run loop for SECONDS on the
// real clock, writes what the window shows as PNG and exits; without a display it does the
// same headless.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillmark/app/QKAppDelegate.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/resources/FontMapData.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/backend/sdl/SDLBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/HomeLock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/services/Pasteboard.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"

namespace {

struct Options {
  std::string device;
  std::vector<std::string> args;  // for the home look-up
  std::optional<std::string> screenshot;
  std::optional<double> after;
};

void usage(FILE* to) {
  std::fprintf(to,
               "usage: quillmark [--device NAME] [--home DIR] [--screenshot FILE --after SECONDS]\n"
               "devices:");
  for (const auto& p : kit::Device::profiles()) std::fprintf(to, " %s", p.name.c_str());
  std::fprintf(to, "\n");
}

// Parses the command line; on an error says why and returns nothing.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) o.args.emplace_back(argv[i]);
  for (size_t i = 0; i < o.args.size(); ++i) {
    const std::string& a = o.args[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      std::string prefix = std::string(name) + "=";
      if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
      if (a == name && i + 1 < o.args.size()) return o.args[++i];
      return std::nullopt;
    };
    auto is = [&](const char* name) { return a == name || a.rfind(std::string(name) + "=", 0) == 0; };
    if (a == "-h" || a == "--help") {
      usage(stdout);
      std::exit(0);
    } else if (is("--device")) {
      auto v = value("--device");
      if (!v) return std::nullopt;
      o.device = *v;
    } else if (is("--home")) {
      if (!value("--home")) return std::nullopt;  // read again by the home look-up
    } else if (is("--screenshot")) {
      auto v = value("--screenshot");
      if (!v || v->empty()) return std::nullopt;
      o.screenshot = *v;
    } else if (is("--after")) {
      auto v = value("--after");
      if (!v) return std::nullopt;
      char* end = nullptr;
      double s = std::strtod(v->c_str(), &end);
      if (end == v->c_str() || *end || !std::isfinite(s) || s < 0 || s > 24 * 3600) {
        std::fprintf(stderr, "quillmark: --after needs a number of seconds\n");
        return std::nullopt;
      }
      o.after = s;
    } else {
      std::fprintf(stderr, "quillmark: unknown argument %s\n", a.c_str());
      return std::nullopt;
    }
  }
  if (o.after && !o.screenshot) {
    std::fprintf(stderr, "quillmark: --after goes with --screenshot\n");
    return std::nullopt;
  }
  return o;
}

bool writeScreenshot(const kit::Ref<kit::Image>& image, const std::string& path) {
  if (!image || !image->writePNG(path)) {
    std::fprintf(stderr, "quillmark: could not write %s\n", path.c_str());
    return false;
  }
  return true;
}

// No display: the headless backend's window, with the real clock in place of its virtual
// one so that the run lasts as long as it would on screen (and background work gets its
// time); then a picture of the window at one pixel per point.
int runHeadless(const kit::Ref<kit::ApplicationDelegate>& delegate, double seconds, const std::string& path) {
  kit::HeadlessBackend backend;
  auto& loop = kit::RunLoop::main();
  loop.setClock(std::make_shared<kit::SteadyClock>());
  kit::URLOpener::installInApplication();  // the backend starts from a fresh application
  backend.launch(delegate, quillmark::Storyboards::kMain);
  const double deadline = loop.now() + seconds;
  for (;;) {
    loop.runDue();
    double left = deadline - loop.now();
    if (left <= 0) break;
    loop.waitForWork(left);
  }
  bool ok = backend.screenshot(path, 1.0);
  if (!ok) std::fprintf(stderr, "quillmark: could not write %s\n", path.c_str());
  kit::Application::shared().terminate();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) {
    usage(stderr);
    return 2;
  }
  if (!options->device.empty()) {
    const kit::DeviceProfile* profile = kit::Device::profileNamed(options->device);
    if (!profile) {
      std::fprintf(stderr, "quillmark: unknown device %s\n", options->device.c_str());
      usage(stderr);
      return 2;
    }
    kit::Device::setCurrent(*profile);
  }
  kit::Paths::setHome(kit::Paths::resolveHome(options->args));
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  // Taken before anything reads or tidies the home, kept until the process ends.
  static kit::HomeLock homeLock(kit::Paths::home());
  if (homeLock.state() != kit::HomeLock::State::Held) {
    // Without the lock nothing would keep a second program from saving over this one's projects.
    const std::string message = homeLock.state() == kit::HomeLock::State::Busy
        ? "Quillmark is already running with the home " + kit::Paths::home() + "."
        : homeLock.error() + ".\nQuillmark does not start: without the lock, a second Quillmark on " +
              "this home could save over its projects.\nA home on a local disk (--home DIR) can be locked.";
    std::fprintf(stderr, "quillmark: %s\n", message.c_str());
    // A screenshot run is unattended: nobody would close the box.
    if (display && !options->screenshot) kit::SDLBackend::showMessage("Quillmark", message);
    return 1;
  }
  if (!kit::Paths::homeIsChosen(options->args))
    kit::Paths::setPhotoLibrary(kit::pathByAppendingComponent(kit::Paths::desktopPictures(), "Quillmark"));
  kit::GraphicsContext::setMainScreenScale(kit::Device::current().scale);

  // The desktop has no store to rate in: a review request shows nothing and is noted here.
  if (auto* prompt = dynamic_cast<kit::DesktopReviewPrompt*>(&kit::ReviewPrompt::shared()))
    prompt->onRequest = [] { kit::log("Review requested"); };
  quillmark::registerApplicationFonts();
  quillmark::Storyboards::registerAll();
  kit::ColorCoding::registerClass();
  // A project opens at the speed of the pictures in front; those they hide follow.
  quillmark::QKDrawingViewController::setDefersHiddenLayerPictures(true);
  auto delegate = std::make_shared<quillmark::QKAppDelegate>();

  std::unique_ptr<kit::SDLBackend> sdl;
  if (display) sdl = kit::SDLBackend::open("Quillmark");
  if (!sdl) {
    if (options->screenshot) return runHeadless(delegate, options->after.value_or(0), *options->screenshot);
    std::fprintf(stderr, "quillmark: no display to open a window on\n");
    return 1;
  }

  kit::URLOpener::installInApplication();
  // Copied text reaches the desktop's clipboard too.
  kit::Pasteboard::setDesktopClipboard({&kit::SDLBackend::setClipboardText, &kit::SDLBackend::clipboardText});
  kit::Application::shared().setDelegate(delegate);
  kit::Application::shared().launch(quillmark::Storyboards::kMain);
  int status = 0;
  if (options->screenshot) {
    sdl->run(options->after.value_or(0));
    if (!writeScreenshot(sdl->snapshot(), *options->screenshot)) status = 1;
  } else {
    status = sdl->run();
  }
  kit::Application::shared().terminate();
  kit::Pasteboard::setDesktopClipboard({});
  return status;
}
