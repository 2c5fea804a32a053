// realistic_project HOME LAYERS [photos] [PNG]: writes a realistic project of LAYERS layers into
// HOME/Documents/drawings through the editor's own paths and save, and prints
//   project <id>
// With a PNG path, the editor's window as it showed the project is written there too.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RealisticScene.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: realistic_project HOME LAYERS [photos] [PNG]\n");
    return 2;
  }
  const long layers = std::strtol(argv[2], nullptr, 10);
  if (layers < 1 || layers > 200) {
    std::fprintf(stderr, "realistic_project: LAYERS is 1 to 200\n");
    return 2;
  }
  int next = 3;
  auto kind = realistic::SceneKind::Mixed;
  if (argc > next && std::string(argv[next]) == "photos") kind = realistic::SceneKind::Photos, ++next;
  const std::string png = argc > next ? argv[next] : "";
  realistic::HeadlessEditor e(argv[1]);
  realistic::makeRealisticScene(e, size_t(layers), kind);
  e.editor->setDidUserMakeChanges(true);
  if (!e.editor->saveCurrentDrawing()) {
    std::fprintf(stderr, "realistic_project: the save failed\n");
    return 1;
  }
  if (!png.empty() && !e.backend->screenshot(png)) {
    std::fprintf(stderr, "realistic_project: no screenshot\n");
    return 1;
  }
  std::printf("project %s\n", e.editor->drawingID().c_str());
  return 0;
}
