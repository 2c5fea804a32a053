// The realistic project's shared picture is the same picture whatever the window drew before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "PixelDifference.h"
#include "RealisticScene.h"
#include "TempDir.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"

namespace {

struct Home {
  std::string path = qmtest::makeTempDir("qm-file-history");
  ~Home() { std::filesystem::remove_all(path); }
};

// The 30-layer mixed project exported after each history in turn (the window's frames, a zoom
// in and out, a scroll, a layer dragged away and back, then exported while still held), against
// the same project made anew and exported before any frame: byte for byte.
TEST(FilePictureHistoryTest, RealisticProjectExportsTheSamePictureWhateverTheWindowDrew) {
  Home freshHome, home;
  // Never drawn on the window.
  realistic::HeadlessEditor fresh(freshHome.path);
  realistic::makeRealisticScene(fresh, 30);
  kit::Ref<kit::Image> expected = fresh.editor->imagForBubbleShare();
  ASSERT_TRUE(expected);
  realistic::HeadlessEditor e(home.path);
  realistic::makeRealisticScene(e, 30);
  auto& b = *e.backend;
  auto expectSame = [&](const std::string& after) {
    SCOPED_TRACE(after);
    auto file = e.editor->imagForBubbleShare();
    ASSERT_TRUE(file);
    EXPECT_EQ(differingPixels(*file, *expected), 0);
  };
  expectSame("no frame");
  b.render();
  b.render();
  expectSame("frames");
  auto scroll = e.editor->projectScrollView();
  ASSERT_TRUE(scroll);
  const double zoom = scroll->zoomScale();
  for (double z : {zoom * 1.9, zoom * 0.7, zoom}) {
    scroll->setZoomScale(z);
    b.render();
    b.render();
  }
  expectSame("a zoom in and out");
  const kit::Point offset = scroll->contentOffset();
  for (double dy : {37.25, 90.5, 0.0}) {
    scroll->setContentOffset({offset.x + 0.5, offset.y + dy});
    b.render();
  }
  scroll->setContentOffset(offset);
  b.render();
  expectSame("a scroll");
  // The picture layer nearest the middle, dragged away and back while held.
  size_t index = e.editor->layers().size() / 2;
  while (index > 0 && !(e.editor->layers()[index]->imageView() && e.editor->layers()[index]->imageView()->image()))
    --index;
  e.editor->setActiveLayerWithIndex(int64_t(index));
  e.editor->triggerTransformAction();
  b.advance(0.5);
  b.render();
  auto moving = e.editor->layers()[index]->imageView();
  const kit::Point p = e.onScreen({moving->center().x, moving->center().y});
  b.touchDown(1, p);
  for (int i = 1; i <= 6; ++i) {
    b.advance(1.0 / 60);
    b.touchMove(1, {p.x + 7.5 * i, p.y + 2.25 * i});
    b.render();
  }
  b.advance(1.0 / 60);
  b.touchMove(1, p);
  b.render();
  // Selected and where the drag left it, on the project never drawn too.
  fresh.editor->setActiveLayerWithIndex(int64_t(index));
  fresh.editor->triggerTransformAction();
  fresh.backend->advance(0.5);
  fresh.editor->layers()[index]->imageView()->setCenter(moving->center());
  expected = fresh.editor->imagForBubbleShare();
  expectSame("a drag away and back, still held");
  b.touchUp(1, p);
  b.advance(0.5);
  b.render();
  expectSame("the drag let go");
}

}  // namespace
