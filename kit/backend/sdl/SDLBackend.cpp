#include "kit/backend/sdl/SDLBackend.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Application.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// An OpenGL renderer that runs on the processor (no graphics card, as on a virtual display)
// costs several times more per frame than handing the finished frame to X directly.
bool rendererRunsOnProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!name) return false;
  const char* n = reinterpret_cast<const char*>(name);
  return std::strstr(n, "llvmpipe") || std::strstr(n, "softpipe") || std::strstr(n, "Software Rasterizer");
}
// Frame interval while something animates.
constexpr double kFrameInterval = 1.0 / 60;
}  // namespace

double SDLBackend::chooseDensity(double dpi, const char* override, Size points, Size usable) {
  double density = 1;
  bool overridden = false;
  if (override && *override) {
    char* end = nullptr;
    double v = std::strtod(override, &end);
    if (end != override && !*end && std::isfinite(v) && v > 0) {
      density = v;
      overridden = true;
    }
  }
  if (!overridden && std::isfinite(dpi) && dpi > 0) {
    // 96 dots per inch is one pixel per point. Half steps, as desktops offer them: a 109 dpi
    // monitor stays at 1, a 163 dpi one gets 1.5, a 282 dpi laptop 3.
    density = std::max(1.0, std::round(dpi / 96.0 * 2) / 2);
  }
  density = std::clamp(density, 0.25, 4.0);
  if (points.width > 0 && points.height > 0 && usable.width > 0 && usable.height > 0) {
    double fit = std::min(usable.width / points.width, usable.height / points.height);
    if (fit < density) density = std::max(0.25, fit);
  }
  return density;
}

std::unique_ptr<SDLBackend> SDLBackend::open(const std::string& title) {
  // Real touch devices send finger events; the mouse events SDL would make up from them
  // would count every tap twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // The close button asks the application first (handled below); a quit signal still quits.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Only video: a joystick or sensor subsystem would make SDL poll instead of sleeping.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log(std::string("No window: ") + SDL_GetError());
    return nullptr;
  }
  // With no display SDL falls back to drivers that draw nowhere (and poll instead of sleeping).
  auto drawsNowhere = [] {
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  };
  // A display that is named but refuses the connection for a moment (a busy X server's queue
  // of new clients is full) is asked again for up to two seconds before giving up on it.
  const char* display = std::getenv("DISPLAY");
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  for (int attempt = 0; drawsNowhere() && display && *display && !(forced && *forced) && attempt < 10; ++attempt) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Delay(200);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) break;
  }
  if (drawsNowhere()) {
    const char* why = SDL_GetError();
    log(std::string("No window: no display") + (why && *why ? std::string(" (") + why + ")" : std::string()));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  std::unique_ptr<SDLBackend> b(new SDLBackend());
  b->points_ = Device::current().points;

  float ddpi = 0, hdpi = 0, vdpi = 0;
  if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) != 0) hdpi = 0;  // Xvfb answers 0 or fails
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
  // Leave room for the window frame.
  Size room{double(usable.w), std::max(0.0, double(usable.h) - 40)};
  const char* override = std::getenv("QUILLMARK_SCALE");
  if (!override || !*override) override = std::getenv("GDK_SCALE");  // the desktop's own scale
  double density = chooseDensity(hdpi, override, b->points_, room);
  int w = std::max(1, int(std::lround(b->points_.width * density)));
  int h = std::max(1, int(std::lround(b->points_.height * density)));

  b->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!b->window_) {
    log(std::string("No window: ") + SDL_GetError());
    return nullptr;
  }
  b->renderer_ = SDL_CreateRenderer(b->window_, -1, 0);
  if (b->renderer_ && rendererRunsOnProcessor(b->renderer_)) {
    SDL_DestroyRenderer(b->renderer_);
    b->renderer_ = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (!b->renderer_) {
    // The window's own pixels when they are the frame's kind (32-bit, native order): nothing is
    // copied on the way to the display.
    SDL_Surface* surface = SDL_GetWindowSurface(b->window_);
    b->direct_ = surface && surface->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(surface) &&
                 (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                  surface->format->format == SDL_PIXELFORMAT_ARGB8888);
  }
  if (!b->renderer_ && !b->direct_) b->renderer_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!b->renderer_ && !b->direct_) {
    log(std::string("No renderer: ") + SDL_GetError());
    return nullptr;
  }
  if (!b->createTarget()) return nullptr;

  b->wakeEvent_ = SDL_RegisterEvents(1);
  b->input_.onTouches = [raw = b.get()](const std::vector<TouchChange>& c) { raw->deliverTouches(c); };
  b->input_.onText = [raw = b.get()](const std::string& text) {
    if (auto win = raw->window()) win->sendText(text);
  };
  b->input_.onKey = [raw = b.get()](const KeyEvent& key) {
    if (auto win = raw->window()) win->sendKey(key);
  };
  b->input_.onScroll = [raw = b.get()](Point at, Point delta) {
    if (auto win = raw->window()) win->scrollWheel(at, delta);
  };
  SDL_StartTextInput();
  return b;
}

SDLBackend::Letterbox SDLBackend::letterbox(Size points, int outputWidth, int outputHeight) {
  Letterbox box;
  if (outputWidth <= 0 || outputHeight <= 0 || !(points.width > 0) || !(points.height > 0)) return box;
  box.scale = std::min(outputWidth / points.width, outputHeight / points.height);
  box.width = std::clamp(int(std::lround(points.width * box.scale)), 1, outputWidth);
  box.height = std::clamp(int(std::lround(points.height * box.scale)), 1, outputHeight);
  box.x = (outputWidth - box.width) / 2;
  box.y = (outputHeight - box.height) / 2;
  return box;
}

bool SDLBackend::createTarget() {
  int pw = 0, ph = 0;
  SDL_Surface* surface = direct_ ? SDL_GetWindowSurface(window_) : nullptr;
  if (direct_ && !surface) {
    log(std::string("No window surface: ") + SDL_GetError());
    return false;
  }
  if (surface) pw = surface->w, ph = surface->h;
  else SDL_GetRendererOutputSize(renderer_, &pw, &ph);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  if (pw <= 0 || ph <= 0 || ww <= 0 || wh <= 0) return false;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  // A window of another shape than the device (resized, maximised) shows the whole screen in
  // the device's shape, with bars beside it: no control is cut off.
  letterbox_ = letterbox(points_, pw, ph);
  pixelWidth_ = letterbox_.width;
  pixelHeight_ = letterbox_.height;
  pixelScale_ = letterbox_.scale;
  const double unitsPerPixel = double(ww) / pw;
  input_.setScale(letterbox_.scale * unitsPerPixel);
  input_.setOrigin({letterbox_.x * unitsPerPixel, letterbox_.y * unitsPerPixel});
  input_.setWindowSize({double(ww), double(wh)});
  input_.setPointSize(points_);
  toUpload_ = Rect();
  if (surface) {
    // The bars black, the screen's picture drawn in place among them.
    SDL_FillRect(surface, nullptr, 0);
    uint8_t* pixels = static_cast<uint8_t*>(surface->pixels) + size_t(letterbox_.y) * size_t(surface->pitch) +
                      size_t(letterbox_.x) * 4;
    if (!frame_.resetOver(pixels, surface->pitch, pixelWidth_, pixelHeight_, points_)) {
      log("No frame buffer over the window's pixels");
      return false;
    }
    exposed_ = true;
    return true;
  }
  // cairo's ARGB32 and SDL's ARGB8888 are the same native-endian 32-bit pixels.
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pixelWidth_,
                               pixelHeight_);
  if (!frame_.reset(pixelWidth_, pixelHeight_, points_) || !texture_) {
    log(std::string("No frame buffer: ") + SDL_GetError());
    return false;
  }
  exposed_ = true;
  return true;
}

SDLBackend::~SDLBackend() {
  RunLoop::main().setWakeHandler(nullptr);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Ref<Window> SDLBackend::window() const { return Application::shared().keyWindow(); }

bool SDLBackend::needsFrame() const {
  return exposed_ || View::renderGeneration() != drawnGeneration_ || View::anyAnimationRunning();
}

void SDLBackend::drawFrame() {
  Rect drawn;
  if (auto win = window()) {
    if (frame_.draw(*win)) drawn = frame_.lastDrawn();
  } else if (auto* surface = frame_.surface()) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    drawn = Rect(0, 0, frame_.pixelWidth(), frame_.pixelHeight());
  }
  if (!drawn.isNull() && !drawn.isEmpty()) toUpload_ = toUpload_.isNull() || toUpload_.isEmpty() ? drawn : toUpload_.unionWith(drawn);
  // What layout and drawing changed is on screen now.
  drawnGeneration_ = View::renderGeneration();
}

// Only what changed goes to the texture, and a frame that changed nothing is not shown again
// (unless the window itself asks to be painted).
void SDLBackend::present() {
  const bool changed = !toUpload_.isNull() && !toUpload_.isEmpty();
  if (!changed && !exposed_) return;
  if (direct_) {
    SDL_Rect r{int(toUpload_.x()) + letterbox_.x, int(toUpload_.y()) + letterbox_.y, int(toUpload_.width()),
               int(toUpload_.height())};
    if (exposed_ || !changed) SDL_UpdateWindowSurface(window_);
    else SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    toUpload_ = Rect();
    exposed_ = false;
    ++frames_;
    return;
  }
  if (changed) {
    SDL_Rect r{int(toUpload_.x()), int(toUpload_.y()), int(toUpload_.width()), int(toUpload_.height())};
    const uint8_t* pixels = frame_.data() + size_t(r.y) * size_t(frame_.stride()) + size_t(r.x) * 4;
    SDL_UpdateTexture(texture_, &r, pixels, frame_.stride());
    toUpload_ = Rect();
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect screen{letterbox_.x, letterbox_.y, letterbox_.width, letterbox_.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &screen);
  SDL_RenderPresent(renderer_);
  exposed_ = false;
  ++frames_;
}

Ref<Image> SDLBackend::snapshot() {
  if (needsFrame()) {
    drawFrame();
    present();
  }
  PixelBuffer px;
  px.width = pixelWidth_;
  px.height = pixelHeight_;
  px.stride = frame_.stride();
  const uint8_t* data = frame_.data();
  px.bytes.assign(data, data + size_t(px.stride) * size_t(px.height));
  return Image::fromPixels(std::move(px), pixelScale_);
}

void SDLBackend::deliverTouches(const std::vector<TouchChange>& changes) {
  auto win = window();
  if (!win) return;
  const double t = RunLoop::main().now();
  std::vector<std::pair<int, Point>> moves;
  for (const auto& c : changes) {
    switch (c.phase) {
      case TouchPhase::Began:
        win->touchDown(c.id, c.location, t);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        moves.emplace_back(c.id, c.location);
        break;
      case TouchPhase::Ended:
        win->touchUp(c.id, c.location, t);
        break;
      case TouchPhase::Cancelled:
        win->touchCancel(c.id, t);
        break;
    }
  }
  if (moves.size() == 1)
    win->touchMove(moves[0].first, moves[0].second, t);
  else if (moves.size() > 1)
    win->touchesMoveTogether(moves, t);
}

void SDLBackend::handle(const SDL_Event& e) {
  if (e.type == wakeEvent_) return;  // a task was posted from another thread: the loop runs it
  switch (e.type) {
    case SDL_QUIT:
      running_ = false;
      return;
    case SDL_RENDER_TARGETS_RESET:
      // The texture's contents are gone: the whole frame goes up again.
      exposed_ = true;
      toUpload_ = Rect(0, 0, frame_.pixelWidth(), frame_.pixelHeight());
      return;
    case SDL_RENDER_DEVICE_RESET:
      createTarget();  // the texture itself is gone
      return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
          exposed_ = true;
          mapped_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          createTarget();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          // X11 reports the window hidden and shown again while it is first mapped; only
          // a window that was on screen can go to the background.
          if (mapped_ && !backgrounded_) {
            backgrounded_ = true;
            input_.cancelAll();
            Application::shared().enterBackground();
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          exposed_ = true;
          if (backgrounded_) {
            backgrounded_ = false;
            Application::shared().enterForeground();
          }
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          input_.cancelAll();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          if (Application::shared().requestQuit()) running_ = false;
          break;
        default:
          break;
      }
      return;
    default:
      input_.handle(e);
      return;
  }
}

int SDLBackend::run(std::optional<double> seconds) {
  RunLoop& loop = RunLoop::main();
  const uint32_t wake = wakeEvent_;
  loop.setWakeHandler([wake] {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = wake;
    SDL_PushEvent(&e);
  });
  const double inf = std::numeric_limits<double>::infinity();
  const double deadline = seconds ? loop.now() + std::max(0.0, *seconds) : inf;
  running_ = true;
  Application::shared().setQuitHandler([this] { running_ = false; });
  while (running_) {
    loop.runDue();
    if (!running_) break;  // a task asked to quit
    if (needsFrame()) {
      drawFrame();
      present();
    }
    double now = loop.now();
    if (now >= deadline) break;
    double wait = deadline - now;
    if (auto next = loop.nextDueTime()) wait = std::min(wait, std::max(0.0, *next - now));
    if (View::anyAnimationRunning()) wait = std::min(wait, kFrameInterval);
    SDL_Event e;
    int got;
    if (wait == inf) {
      got = SDL_WaitEvent(&e);
    } else {
      // Round up so a task is never woken for a millisecond before it is due.
      double ms = std::ceil(wait * 1000);
      got = SDL_WaitEventTimeout(&e, int(std::min(ms, 24.0 * 3600 * 1000)));
    }
    if (got) {
      handle(e);
      while (running_ && SDL_PollEvent(&e)) handle(e);
    }
  }
  loop.setWakeHandler(nullptr);
  Application::shared().setQuitHandler(nullptr);
  return 0;
}

bool SDLBackend::showMessage(const std::string& title, const std::string& text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

void SDLBackend::setClipboardText(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::string SDLBackend::clipboardText() {
  if (!SDL_HasClipboardText()) return {};
  char* text = SDL_GetClipboardText();
  std::string out = text ? text : "";
  SDL_free(text);
  return out;
}

}  // namespace kit
