// video_window [--home DIR]: a real window, titled as the application's, showing only the
// gallery's moving background (the resource clip, played by QKBackgroundVideo as the gallery
// plays it: sound on, looping, ambient) until it is closed. Then prints how many pictures were
// shown and how many frames the window drew. Exits with 77 when there is no display. The home
// is accepted for the end-to-end helpers and not used.
#include <cstdio>
#include <memory>

#include "Quillmark/panels/QKBackgroundVideo.h"
#include "kit/backend/sdl/SDLBackend.h"
#include "kit/foundation/Device.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

int main() {
  kit::GraphicsContext::setMainScreenScale(kit::Device::current().scale);
  auto sdl = kit::SDLBackend::open("Quillmark");
  if (!sdl) return 77;
  auto delegate = std::make_shared<kit::ApplicationDelegate>();
  auto controller = std::make_shared<kit::ViewController>();
  auto window = kit::Window::createForScreen();
  window->setRootViewController(controller);
  delegate->setWindow(window);
  kit::Application::shared().setDelegate(delegate);
  kit::Application::shared().launch();
  auto view = controller->view();
  view->setBackgroundColor(kit::Color::black());
  auto video = quillmark::QKBackgroundVideo::shared();
  video->play(view, "video", "mp4", false, 0, true, true, true);
  if (!video->player()->currentItem()) {
    std::fprintf(stderr, "video_window: no video resource\n");
    return 1;
  }
  int status = sdl->run();
  std::printf("pictures %llu frames %llu\n", static_cast<unsigned long long>(video->player()->framesShown()),
              static_cast<unsigned long long>(sdl->framesDrawn()));
  return status;
}
