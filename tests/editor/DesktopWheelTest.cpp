// The editor under the desktop's mouse wheel. Scaling the selected layer: Ctrl + wheel comes
// as two fingers moving apart around the pointer, one move per notch, lifted when the wheel
// rests; the corner handles by a drag. Either scales the selected layer alike however it was
// selected, and a notch over the selection never zooms the canvas. The wheel alone scrolls the
// strips and panels under the pointer.
#include <cmath>

#include "LayersTestFixture.h"
#include "Quillmark/panels/QKBrushSettingsViewController.h"
#include "Quillmark/panels/QKLayersViewController.h"
#include "Quillmark/panels/SwatchColorPicker.h"
#include "kit/ui/ScrollView.h"

namespace layers_test {
namespace {

class DesktopWheelTest : public TwoLayersFixture {
 protected:
  // What the window backend makes of `notches` Ctrl + wheel notches at `at` (window points).
  void ctrlWheel(kit::Point at, int notches) {
    double spread = 60;
    backend_->touchDown(4, {at.x - spread, at.y});
    backend_->touchDown(5, {at.x + spread, at.y});
    for (int i = 0; i < std::abs(notches); ++i) {
      if (i > 0) backend_->advance(0.05);  // the first move comes with the fingers
      spread = spread * (notches > 0 ? 1.1 : 1 / 1.1);
      backend_->touchesMove({{4, {at.x - spread, at.y}}, {5, {at.x + spread, at.y}}});

    }
    backend_->advance(0.35);
    backend_->touchUp(4, {at.x - spread, at.y});
    backend_->touchUp(5, {at.x + spread, at.y});
    backend_->advance(0.3);
  }
  double scaleOf(const kit::Ref<kit::View>& v) {
    const auto t = v->transform();
    return std::hypot(t.a, t.b);
  }
  kit::Point onLayer() { return toWindow(layer_->imageView()->center()); }
};

TEST_F(DesktopWheelTest, TheSelectionScalesAlikeHoweverItWasSelected) {
  // A text layer beside the picture layer.
  const auto added = addTextLayer(kit::Rect(150, 250, 300, 100), "Scale me");
  const auto text = added.first;
  const auto sticker = added.second;

  struct Target {
    const char* name;
    kit::Ref<QKDrawingLayer> layer;
    kit::Ref<kit::View> scaled;  // what the gestures scale
  };
  struct Selection {
    const char* how;
    std::function<void(const kit::Ref<QKDrawingLayer>&)> select;
  };
  auto indexOf = [this](const kit::Ref<QKDrawingLayer>& l) {
    return int64_t(std::find(editor_->layers().begin(), editor_->layers().end(), l) - editor_->layers().begin());
  };
  auto at = [this](const kit::Ref<QKDrawingLayer>& l) { return toWindow(l->imageView()->center()); };
  const std::vector<Selection> selections = {
      {"tap", [&](const kit::Ref<QKDrawingLayer>& l) { backend_->tap(at(l)); }},
      {"strip", [&](const kit::Ref<QKDrawingLayer>& l) { editor_->setActiveLayerWithIndex(indexOf(l)); }},
      {"strip, from another selected layer", [&](const kit::Ref<QKDrawingLayer>& l) {
         editor_->setActiveLayerWithIndex(indexOf(l == layer_ ? text : layer_));
         backend_->advance(0.3);
         editor_->setActiveLayerWithIndex(indexOf(l));
       }},
      {"tap and drag", [&](const kit::Ref<QKDrawingLayer>& l) {
         backend_->tap(at(l));
         backend_->advance(0.3);
         const kit::Point p = at(l);
         backend_->drag(p, {p.x + 30, p.y + 20});
       }},
  };
  for (const Target& target : {Target{"picture", layer_, layer_->imageView()}, Target{"text", text, sticker}}) {
    std::optional<double> handleScale;
    for (const Selection& sel : selections) {
      SCOPED_TRACE(std::string(target.name) + ", " + sel.how);
      editor_->resizeOKButtonPressed();
      backend_->advance(0.5);
      target.scaled->setTransform(kit::AffineTransform::identity());
      sel.select(target.layer);
      backend_->advance(0.5);
      ASSERT_EQ(editor_->activeLayer(), target.layer);
      ASSERT_FALSE(editor_->resizingBorderView()->isHidden());
      const double zoom = editor_->projectScrollView()->zoomScale();
      ctrlWheel(at(target.layer), 1);
      EXPECT_NEAR(scaleOf(target.scaled), 1.1, 0.01) << "one notch";
      ctrlWheel(at(target.layer), 3);
      EXPECT_NEAR(scaleOf(target.scaled), std::pow(1.1, 4), 0.02) << "three more";
      ctrlWheel(at(target.layer), -2);
      EXPECT_NEAR(scaleOf(target.scaled), std::pow(1.1, 2), 0.02) << "two back";
      EXPECT_DOUBLE_EQ(editor_->projectScrollView()->zoomScale(), zoom) << "the canvas did not zoom";

      // The lower-right handle, dragged 30 points out.
      const double before = scaleOf(target.scaled);
      // Grabbed just outside the border's corner (inside, a small layer takes the drag).
      auto handle = editor_->resizingCircleRightDownButton();
      const kit::Rect square = handle->convertRectToView(handle->bounds(), nullptr);
      auto border = editor_->resizingBorderView();
      const kit::Rect corner = border->convertRectToView(border->bounds(), nullptr);
      const kit::Point grab{std::min(square.maxX() - 1, corner.maxX() + 3), std::min(square.maxY() - 1, corner.maxY() + 3)};
      backend_->drag(grab, {grab.x + 30, grab.y + 30});
      backend_->advance(0.3);
      const double grew = scaleOf(target.scaled) / before;
      EXPECT_GT(grew, 1.05) << "the handle scales";
      if (!handleScale) handleScale = grew;
      EXPECT_NEAR(grew, *handleScale, 0.02) << "as much as after the first selection";
    }
  }
}

// The layers strip, the design picker and the text panel's colour strip each scroll under the
// wheel; the canvas around them stays as it was.
TEST_F(DesktopWheelTest, TheWheelScrollsTheStripsUnderThePointer) {
  for (int i = 0; i < 10; ++i) addImageLayer(kit::Rect(50 + 20 * i, 100, 100, 100), kit::Color(0, 0.1 * i, 0, 1));
  auto tap = [&](const kit::Ref<kit::View>& v) {
    backend_->tap(v->convertPointToView(v->bounds().center(), nullptr));
    backend_->run(1.5);  // laid out as on screen
  };
  auto onScreen = [](const kit::Ref<kit::View>& v) { return v->convertPointToView(v->bounds().center(), nullptr); };
  auto wheelMoves = [&](const kit::Ref<kit::ScrollView>& list) {
    EXPECT_GT(list->maximumContentOffset().x + list->maximumContentOffset().y, 0) << "there is more to see";
    const kit::Point before = list->contentOffset();
    const double zoom = editor_->projectScrollView()->zoomScale();
    EXPECT_TRUE(backend_->wheel(onScreen(list), 2));
    backend_->run(2);
    const kit::Point after = list->contentOffset();
    EXPECT_GT(after.x + after.y, before.x + before.y);
    EXPECT_DOUBLE_EQ(editor_->projectScrollView()->zoomScale(), zoom);
  };
  {
    SCOPED_TRACE("layers strip");
    tap(editor_->layersButton());
    auto strip = editor_->layersViewController();
    ASSERT_TRUE(strip);
    wheelMoves(strip->collectionView());
    tap(editor_->layersButton());
  }
  {
    SCOPED_TRACE("wallpapers");
    tap(editor_->wallpaperSoloButton());
    auto pickerView = editor_->view()->viewWithTag(QKDrawingViewController::kDesignPickerViewTag);
    ASSERT_TRUE(pickerView);
    kit::Ref<kit::ScrollView> grid;
    std::function<void(const kit::Ref<kit::View>&)> find = [&](const kit::Ref<kit::View>& v) {
      if (auto s = std::dynamic_pointer_cast<kit::ScrollView>(v); s && !grid && s->maximumContentOffset().x + s->maximumContentOffset().y > 0)
        grid = s;
      for (auto& sub : v->subviews()) find(sub);
    };
    find(pickerView);
    ASSERT_TRUE(grid);
    wheelMoves(grid);
    backend_->pressKey(kit::KeyCode::Escape);  // the picker lies over its own button
    backend_->run(1);
  }
  {
    SCOPED_TRACE("text colours");
    tap(editor_->textSoloButton());
    ASSERT_EQ(editor_->activeTabName(), "Text");
    tap(editor_->textButtonAdd());
    ASSERT_FALSE(editor_->labels().empty());
    editor_->labels().front()->doneBtnFromKeyboardClicked();
    backend_->run(1);
    wheelMoves(editor_->pickerView()->collectionView());
  }
}

}  // namespace
}  // namespace layers_test
