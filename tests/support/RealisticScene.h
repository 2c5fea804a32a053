#pragma once
// Realistic projects for benchmarks and tests, made through the editor's own paths: full-canvas
// layers (photo-like pictures with real texture, the app's wallpapers and brand designs), text
// stickers with an outline and a shadow, pen strokes and shapes drawn by touches on the canvas.
// Everything is deterministic: the same call makes the same pictures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Ref.h"
#include "UserPictures.h"

namespace kit {
class HeadlessBackend;
class Image;
}  // namespace kit

namespace quillmark {
class QKDrawingViewController;
class QKPosterOpener;
}  // namespace quillmark

namespace realistic {

enum class SceneKind {
  // Back to front: a wallpaper; cut-out photos and brand designs over the whole canvas; then
  // text stickers, pen strokes, shapes and designs.
  Mixed,
  // Every layer a photo-like picture covering the canvas, each different (opaque).
  Photos,
};

// The editor on a 1080x1920 project as the product opens it (the shared opener), headless on the
// virtual clock at the device's scale, in `home` (made empty first unless it holds the project
// to open). Its log is kept quiet while it lives.
struct HeadlessEditor {
  explicit HeadlessEditor(const std::string& home, const std::string& drawingID = "");
  ~HeadlessEditor();
  HeadlessEditor(const HeadlessEditor&) = delete;
  HeadlessEditor& operator=(const HeadlessEditor&) = delete;
  // A canvas point in window coordinates (where a finger touches it).
  kit::Point onScreen(kit::Point canvas) const;

  std::string home;
  double scale = 1;
  std::unique_ptr<kit::HeadlessBackend> backend;
  std::shared_ptr<quillmark::QKPosterOpener> opener;
  std::shared_ptr<quillmark::QKDrawingViewController> editor;
  kit::LogSink previousLog;
};

// Fills the editor (a new project, load finished) up to `layerCount` layers, through the paths
// the user's actions take, and leaves it with nothing selected and no panel open.
void makeRealisticScene(HeadlessEditor& editor, size_t layerCount, SceneKind kind = SceneKind::Mixed);

// Writes a project of `layerCount` layers into home/Documents/drawings with the editor's own
// save; its identifier, or "" when the save failed.
std::string writeRealisticProject(const std::string& home, size_t layerCount, SceneKind kind = SceneKind::Mixed);

}  // namespace realistic
