#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/backend/sdl/SDLInputMapper.h"
#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"
#include "kit/ui/WindowFrame.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace kit {

class Window;

// The real window: the application's key window drawn by the renderer into a cairo image
// surface at the display's resolution and presented through an SDL texture, redrawn only
// when the view tree changed or an animation runs. Mouse, touch, wheel and keyboard input
// become touches, text and keys (see SDLInputMapper). Between frames the loop sleeps until
// the next due run-loop task or the next event, so an idle window uses no CPU.
class SDLBackend {
 public:
  // Opens a window of the current device profile's size in points at the desktop's pixel
  // density. Null when there is no display or SDL cannot open a window (the reason is logged).
  static std::unique_ptr<SDLBackend> open(const std::string& title);
  // Pixels per point for a desktop of `dpi` dots per inch (0 = unknown) and an optional
  // override ($QUILLMARK_SCALE, else $GDK_SCALE), limited so that `points` fit in `usable`
  // pixels.
  static double chooseDensity(double dpi, const char* override, Size points, Size usable);
  // Where the screen of `points` goes in a window whose drawable is `output` pixels: as large
  // as fits whole, in the device's shape, centred (black bars on the other sides).
  struct Letterbox {
    int x = 0, y = 0, width = 0, height = 0;  // pixels of the drawable
    double scale = 1;                         // pixels per point
  };
  static Letterbox letterbox(Size points, int outputWidth, int outputHeight);
  // A message box of its own, without a window of the program's, until the user closes it.
  // False when the desktop cannot show one.
  static bool showMessage(const std::string& title, const std::string& text);

  ~SDLBackend();
  SDLBackend(const SDLBackend&) = delete;
  SDLBackend& operator=(const SDLBackend&) = delete;

  // Runs the main run loop with the window until it is closed, or until `seconds` have passed
  // on the real clock. Returns the exit status.
  int run(std::optional<double> seconds = std::nullopt);
  // Ends `run` after the current turn of the loop.
  void quit() { running_ = false; }

  // What the window shows: the last frame drawn (drawn now if the tree changed since).
  Ref<Image> snapshot();

  // The desktop's clipboard text (through SDL; works while the window is open).
  static void setClipboardText(const std::string& text);
  static std::string clipboardText();

  double pixelScale() const { return pixelScale_; }
  Size pointSize() const { return points_; }
  // Frames shown (a frame in which nothing changed is not).
  uint64_t framesDrawn() const { return frames_; }

 private:
  SDLBackend() = default;
  bool createTarget();
  void drawFrame();
  void present();
  bool needsFrame() const;
  void handle(const union SDL_Event& e);
  void deliverTouches(const std::vector<TouchChange>& changes);
  Ref<Window> window() const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // Without a graphics card the frame is drawn straight into the window's own pixels and only
  // what changed goes to the display; else it goes through a texture of the renderer.
  bool direct_ = false;
  WindowFrame frame_;
  Rect toUpload_;  // pixels of the frame drawn since the texture last took them
  int pixelWidth_ = 0, pixelHeight_ = 0;  // the screen's picture, letterboxed in the window
  Letterbox letterbox_;
  Size points_;
  double pixelScale_ = 1;
  uint32_t wakeEvent_ = 0;
  SDLInputMapper input_;
  bool running_ = false;
  bool exposed_ = true;        // the window needs a repaint whatever the tree says
  bool mapped_ = false;        // exposed at least once
  bool backgrounded_ = false;  // minimised or hidden: the next restore enters the foreground
  uint64_t drawnGeneration_ = ~uint64_t(0);
  uint64_t frames_ = 0;
};

}  // namespace kit
