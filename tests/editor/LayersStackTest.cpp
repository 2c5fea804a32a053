/*
 * Checks that the editor's layer list, the container's views and the active index stay in step
 * while layers are added, moved, hidden, tapped, drawn as thumbnails and removed. The list runs
 * front to back, with index 0 in front, while the container's subviews run back to front, so the
 * two read as each other's reverse. A parked layer, centred at (4400, 4400), keeps its place in
 * the list, but the strip, taps and thumbnails pass over it. Some of the editor's work happens
 * later on the backend's clock, so tests call advance() before checking its results.
 */
#include <algorithm>
#include <filesystem>
#include <map>

#include "LayersTestFixture.h"
#include "Quillmark/canvas/OrvelDrawingView.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/RunLoop.h"

namespace layers_test {
namespace {

// Lets a test write a stack as a string and read it back the same way: build() makes the layers
// and returns their names, and order() and viewOrder() turn the list and the container into
// strings through that map.
class LayersStackTest : public EditorFixture {
 protected:
  // Layers named by letters, front first; 'P' layers are parked, 'T' layers are text layers.
  std::map<const QKDrawingLayer*, std::string> build(const std::string& letters) {
    // The views are detached while the list can still reach them; once it is cleared, nothing here
    // leads to them any more.
    for (auto& l : editor_->layers())
      if (auto v = l->imageView()) v->removeFromSuperview();
    editor_->layers().clear();
    std::map<const QKDrawingLayer*, std::string> names;
    // A new layer goes in at index 0, so the letters are added last to first: "ABC" adds C, then
    // B, then A, and the list then reads A, B, C.
    for (auto it = letters.rbegin(); it != letters.rend(); ++it) {
      char c = *it;
      // Letters other than 'T', 'P' included, give a layer named "Extra".
      auto layer = addImageLayer(kit::Rect(100, 100, 200, 200), kit::Color::black(), c == 'T' ? "Text" : "Extra");
      if (c == 'P') layer->imageView()->setCenter({4400, 4400});
      // The key is a plain pointer that does not keep the layer alive. viewOrder() follows it, so
      // the map is good only while the layers from this build() still exist.
      names[layer.get()] = std::string(1, c);
    }
    return names;
  }

  // Front first, as the list is kept. Layers that are not in the map are passed over, so a layer
  // the editor adds by itself does not show in the string.
  std::string order(const std::map<const QKDrawingLayer*, std::string>& names) {
    std::string s;
    for (auto& l : editor_->layers()) {
      auto it = names.find(l.get());
      if (it != names.end()) s += it->second;
    }
    return s;
  }

  // The named layers' views, back to front as the container draws them.
  std::string viewOrder(const std::map<const QKDrawingLayer*, std::string>& names) {
    std::string s;
    // Subviews that belong to no named layer, such as stickers, add nothing. With the list at
    // "ABC" and the views in step, the result is "CBA".
    for (auto& sub : editor_->layerContainerView()->subviews())
      for (auto& [layer, name] : names)
        if (layer->imageView() == sub) s += name;
    return s;
  }

  std::string layerIndexName(const std::map<const QKDrawingLayer*, std::string>& names, size_t i) {
    auto it = names.find(editor_->layers().at(i).get());
    return it == names.end() ? "?" : it->second;
  }
};

// The open tab picks the new layer's name. A sticker being edited matters only under the Text tab,
// where it turns "Extra" into "Text"; under Layers the name is "Wallpaper" even with a sticker.
TEST_F(LayersStackTest, NewLayerIsFrontMostAndNamedByOpenTool) {
  struct Case {
    std::string tab;
    bool editingSticker;
    std::string name;
  };
  auto sticker = quillmark::VelaStickerLabelView::initWithFrame(kit::Rect(0, 0, 100, 40));
  for (const Case& c : {Case{"", false, "Wallpaper"}, Case{"Wallpaper", false, "Wallpaper"},
                        Case{"Brand", false, "Brand"}, Case{"Text", false, "Extra"}, Case{"Text", true, "Text"},
                        Case{"Layers", true, "Wallpaper"}}) {
    SCOPED_TRACE(c.tab + (c.editingSticker ? " editing" : ""));
    editor_->setActiveTabName(c.tab);
    editor_->setCurrentlyEditingLabel(c.editingSticker ? sticker : nullptr);
    // Starts away from 0, so that the 0 expected below must come from addNewLayer() and not from
    // the pass before.
    editor_->setActiveLayerIndex(3);
    editor_->addNewLayer();
    auto layer = editor_->layers().front();
    EXPECT_EQ(layer->layerName(), c.name);
    EXPECT_EQ(editor_->activeLayerIndex(), 0u);
    EXPECT_EQ(editor_->activeImageView(), layer->imageView());
    // 36 characters is the length of a UUID written out: 32 hex digits and 4 hyphens.
    EXPECT_EQ(layer->layerID().size(), 36u);
    EXPECT_EQ(layer->layerAnimationName(), "Copy Last EFX");
    EXPECT_TRUE(layer->visible());
    auto view = layer->imageView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), editor_->layerContainerView());
    EXPECT_EQ(view->frame(), editor_->layerContainerView()->bounds());
  }
  // Every layer got its own identifier.
  std::vector<std::string> ids;
  for (auto& l : editor_->layers()) ids.push_back(l->layerID());
  // std::unique only finds equal neighbours, hence the sort. It returns the end of the range just
  // when no identifier occurs twice.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST_F(LayersStackTest, ImageViewTakesGeometryFromStateFileAndFirstLayerSetsBackground) {
  std::string id = "1D7D9F1C-5A44-4F0B-9E3B-6B0E5D7C2A10";
  editor_->setDrawingID(id);
  std::string folder = editor_->photoDirectory();
  ASSERT_FALSE(folder.empty());
  std::filesystem::create_directories(folder);
  // Writes one layer's state as an archived dictionary in the project's folder, with the layer ID
  // as the file name. A failed ASSERT here leaves only the lambda, not the test, though the test
  // is still marked as failed.
  auto writeState = [&](const std::string& layerID, const std::string& color) {
    kit::ArchiveValue::Dictionary d{{"bounds", kit::stringFromRect(kit::Rect(0, 0, 300, 150))},
                                    {"center", kit::stringFromPoint({400, 500})},
                                    {"transform", kit::stringFromAffineTransform(kit::AffineTransform::scale(2, 2))}};
    if (!color.empty()) d["layerBackgroundColor"] = color;
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObjectToFile(kit::ArchiveValue(d), folder + "/" + layerID));
  };
  writeState("LAYER-A", "#FF0000");
  writeState("LAYER-B", "#00FF00");

  auto makeLayer = [&](const std::string& layerID) {
    auto layer = std::make_shared<QKDrawingLayer>();
    // The ID has to be set before the view is made, because it names the state file the geometry
    // is read from.
    layer->setLayerID(layerID);
    editor_->setupImageViewForLayer(layer);
    return layer;
  };
  // The order counts: A is set up before B, so A's red is the colour the background must take.
  auto a = makeLayer("LAYER-A");
  auto b = makeLayer("LAYER-B");
  auto missing = makeLayer("LAYER-MISSING");
  auto unsafe = makeLayer("../escape");

  auto view = a->imageView();
  ASSERT_TRUE(view);
  // Bounds, centre and transform are compared one by one because the frame mixes them: 300 x 150
  // scaled by 2 about (400, 500) covers 600 x 300 from (100, 350).
  EXPECT_EQ(view->bounds(), kit::Rect(0, 0, 300, 150));
  EXPECT_EQ(view->center(), kit::Point(400, 500));
  EXPECT_EQ(view->transform(), kit::AffineTransform::scale(2, 2));
  // A later zeroing of the bounds (a template load) is undone 0.3 s later.
  view->setBounds(kit::Rect());
  backend_->advance(0.31);
  EXPECT_EQ(view->bounds(), kit::Rect(0, 0, 300, 150));

  // Without a state file, or with an ID that steps out of the folder, the view fills the container
  // instead.
  EXPECT_EQ(missing->imageView()->frame(), editor_->layerContainerView()->bounds());
  EXPECT_EQ(unsafe->imageView()->frame(), editor_->layerContainerView()->bounds());
  // The first layer read sets the project background; later layers' colours are ignored.
  auto bg = editor_->layerContainerViewMain()->backgroundColor();
  ASSERT_TRUE(bg);
  // Red 1 and green 0 are A's #FF0000; had B's #00FF00 won, the two would be swapped.
  EXPECT_DOUBLE_EQ(bg->r, 1.0);
  EXPECT_DOUBLE_EQ(bg->g, 0.0);
  EXPECT_TRUE(editor_->userDidChangeBackgroundColor());
  // B loses only its colour; its geometry is still taken from its file.
  EXPECT_EQ(b->imageView()->center(), kit::Point(400, 500));
}

TEST_F(LayersStackTest, VisibilityAndTransparencyOfLayer) {
  auto layer = addImageLayer(kit::Rect(0, 0, 100, 100));
  layer->setVisible(false);
  layer->setTransparency(25);
  // The two setters change the layer's record; this call carries it to the view. Transparency is a
  // percentage taken off full opacity: 25 gives an alpha of 1 - 0.25 = 0.75.
  editor_->setupLayerVisibility(layer);
  EXPECT_TRUE(layer->imageView()->isHidden());
  EXPECT_DOUBLE_EQ(layer->imageView()->alpha(), 0.75);
}

TEST_F(LayersStackTest, SendFrontAndBackMoveOneStepInListAndViews) {
  auto names = build("ABC");
  // B at index 1 changes places with A, and the active index follows it to 0. A second step
  // forward finds it in front already and changes nothing.
  editor_->setActiveLayerIndex(1);
  editor_->sendLayerFront();
  EXPECT_EQ(order(names), "BAC");
  EXPECT_EQ(viewOrder(names), "CAB");
  EXPECT_EQ(editor_->activeLayerIndex(), 0u);
  editor_->sendLayerFront();
  EXPECT_EQ(order(names), "BAC");

  // Index 1 is now A, as the list reads "BAC"; one step back puts it behind C, at index 2.
  editor_->setActiveLayerIndex(1);
  editor_->sendLayerBack();
  EXPECT_EQ(order(names), "BCA");
  EXPECT_EQ(viewOrder(names), "ACB");
  EXPECT_EQ(editor_->activeLayerIndex(), 2u);
  editor_->sendLayerBack();  // already the back-most
  EXPECT_EQ(order(names), "BCA");
  EXPECT_EQ(editor_->activeLayerIndex(), 2u);
}

// The from and to positions count only the layers the strip shows, while the active index counts
// the whole list. In "ABPC" the strip is [A, B, C], so 0 to 2 takes A behind C: the list becomes
// "BPCA" and A, now active, is at index 3.
TEST_F(LayersStackTest, ReorderFromStripSkipsParkedLayers) {
  struct Case {
    std::string layers;
    int64_t from, to;
    std::string expected;
    uint64_t active;
  };
  for (const Case& c : {
           Case{"PBC", 0, 1, "PCB", 2},   // the strip shows [B, C]
           Case{"ABC", 0, 2, "BCA", 2},
           Case{"ABC", 2, 0, "CAB", 0},
           Case{"APBC", 2, 0, "CAPB", 0},
           Case{"ABPC", 0, 2, "BPCA", 3},
           Case{"ABC", 0, 5, "ABC", 0},  // beyond the list: nothing moves
       }) {
    SCOPED_TRACE(c.layers + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
    auto names = build(c.layers);
    // The moved layer becomes the active one; in the case where nothing moves, this 0 must be left
    // as it is.
    editor_->setActiveLayerIndex(0);
    size_t before = editor_->layers().size();
    editor_->reorderLayersFromTo(c.from, c.to);
    EXPECT_EQ(editor_->layers().size(), before);
    EXPECT_EQ(order(names), c.expected);
    EXPECT_EQ(editor_->activeLayerIndex(), c.active);
    // The views that are shown keep the list's order (back-most first).
    std::string shown, expectedViews;
    // Parked views are dropped from both strings, so where they lie among the subviews is not
    // checked. The expected list is read backwards to match the views' order.
    for (char ch : viewOrder(names))
      if (ch != 'P') shown += ch;
    for (auto it = c.expected.rbegin(); it != c.expected.rend(); ++it)
      if (*it != 'P') expectedViews += *it;
    EXPECT_EQ(shown, expectedViews);
    backend_->advance(0.4);  // the strip refresh
  }
}

TEST_F(LayersStackTest, StripSectionCountsParkedLayersOut) {
  auto names = build("PAB");
  editor_->setActiveLayerIndex(2);
  // B is at list index 2, but with P left out the strip is [A, B], so its section is 1. Toggling a
  // layer's visibility below does not change that: a hidden layer keeps its section, a parked one
  // has none.
  EXPECT_EQ(editor_->stripSectionOfActiveLayer(), 1);
  editor_->changeVisabilityAtIndex(1);
  EXPECT_EQ(editor_->activeLayerIndex(), 2u);
  EXPECT_EQ(editor_->stripSectionOfActiveLayer(), 1);
  (void)names;
}

TEST_F(LayersStackTest, VisibilityToggleFlipsViewAndRecordAndStickerFollows) {
  parkAll();
  auto image = addImageLayer(kit::Rect(10, 10, 100, 100));
  auto text = addImageLayer(kit::Rect(300, 300, 200, 80), kit::Color::clear(), "Text");
  text->imageView()->setImage(nullptr);
  auto sticker = quillmark::VelaStickerLabelView::initWithFrame(kit::Rect(300, 300, 200, 80));
  sticker->setCenter(text->imageView()->center());
  // The sticker is tied in at three places: the layer that owns the text, the container that shows
  // it and the editor's list of labels.
  text->setTextSticker(sticker);
  editor_->layerContainerView()->addSubview(sticker);
  editor_->labels().push_back(sticker);
  // The text layer was added last and is at 0, the image layer at 1. The active index must still
  // be 1 at the end, after layer 0 has been toggled too.
  editor_->setActiveLayerIndex(1);

  editor_->changeVisabilityAtIndex(1);  // the image layer
  EXPECT_TRUE(image->imageView()->isHidden());
  EXPECT_FALSE(image->visible()) << "the record follows, so a save keeps it hidden";
  EXPECT_EQ(editor_->activeLayerIndex(), 1u);
  editor_->changeVisabilityAtIndex(1);
  EXPECT_FALSE(image->imageView()->isHidden());
  EXPECT_TRUE(image->visible());

  editor_->changeVisabilityAtIndex(0);  // the text layer
  EXPECT_TRUE(text->imageView()->isHidden());
  EXPECT_TRUE(sticker->isHidden());
  editor_->changeVisabilityAtIndex(0);
  EXPECT_FALSE(text->imageView()->isHidden());
  EXPECT_FALSE(sticker->isHidden());
  EXPECT_FALSE(editor_->resizingBorderView()->isHidden()) << "showing it again opens the border";

  editor_->changeVisabilityAtIndex(7);  // not an index: nothing happens
  EXPECT_EQ(editor_->activeLayerIndex(), 1u);
}

TEST_F(LayersStackTest, TapSelectsTopLayerUnderFingerButNeverAParkedOne) {
  parkAll();
  auto back = addImageLayer(kit::Rect(100, 100, 400, 400));
  auto front = addImageLayer(kit::Rect(100, 100, 400, 400));
  editor_->updateLayerTapGestures();
  backend_->advance(1.1);

  // Both layers cover the same square from 100 to 500, so (300, 300) hits both and only their
  // order in the stack decides.
  backend_->tap(toWindow({300, 300}));
  backend_->advance(0.3);
  EXPECT_EQ(editor_->activeLayerIndex(), 0u);
  EXPECT_FALSE(editor_->resizingBorderView()->isHidden());
  EXPECT_EQ(editor_->resizingBorderView()->frame(), front->imageView()->frame());

  // With the front one parked, a tap on the same place selects nothing new.
  editor_->resizeOKButtonPressed();
  backend_->advance(0.3);
  front->imageView()->setCenter({4400, 4400});
  editor_->setActiveLayerIndex(1);
  editor_->setIsDrawingVectors(true);
  // A brush stroke is drawn through the drag recogniser: the drawing view takes no touches.
  editor_->drawingView()->setUserInteractionEnabled(false);
  backend_->tap(toWindow({300, 300}));
  backend_->advance(0.3);
  EXPECT_EQ(editor_->activeLayerIndex(), 1u) << "ignored while a stroke is drawn";
  // The same tap now counts, and with the front layer parked elsewhere it reaches the one behind.
  editor_->setIsDrawingVectors(false);
  backend_->tap(toWindow({300, 300}));
  backend_->advance(0.3);
  EXPECT_EQ(editor_->layers()[editor_->activeLayerIndex()], back);
}

TEST_F(LayersStackTest, ThumbnailsAreJpegsNamedByLayerAndSkipParkedOnes) {
  parkAll();
  auto image = addImageLayer(kit::Rect(0, 0, 120, 80), kit::Color(1, 0, 0, 1));
  auto parked = addImageLayer(kit::Rect(0, 0, 120, 80));
  parked->imageView()->setCenter({4400, 4400});
  editor_->addNewLayer();  // empty: gets the blank picture
  auto empty = editor_->layers().front();
  empty->setLayerName("Extra");

  editor_->updateLayerViewPreviews();
  // The previews are given time on the backend's clock before their files are read.
  backend_->advance(0.6);
  std::string dir = QKDrawingViewController::layerPreviewDirectory();
  EXPECT_EQ(dir, kit::Paths::documents() + "/drawings/layerPreview");

  auto read = [&](const kit::Ref<QKDrawingLayer>& l) {
    return kit::Image::contentsOfFile(dir + "/" + l->layerID() + ".jpg");
  };
  auto img = read(image);
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img.value()->pixelWidth(), 120);
  EXPECT_EQ(img.value()->pixelHeight(), 80);
  auto bytes = kit::FileManager::defaultManager().contentsAtPath(dir + "/" + image->layerID() + ".jpg");
  ASSERT_TRUE(bytes.ok());
  ASSERT_GE(bytes.value().size(), 2u);
  // FF D8 is the marker that opens a JPEG file.
  EXPECT_EQ(bytes.value()[0], 0xFF);
  EXPECT_EQ(bytes.value()[1], 0xD8);
  EXPECT_TRUE(read(empty).ok()) << "an empty layer shows the blank picture";
  EXPECT_FALSE(std::filesystem::exists(dir + "/" + parked->layerID() + ".jpg"));

  // A layer identifier that is not a plain name is never used in a path.
  image->setLayerID("../../outside");
  editor_->savePreviewLayers2();
  backend_->advance(0.1);
  EXPECT_FALSE(std::filesystem::exists(kit::Paths::documents() + "/outside.jpg"));
  EXPECT_EQ(QKDrawingViewController::layerPreviewPath("../x"), "");
}

// A thumbnail shows its layer as the strip's white cell would: transparent parts are the cell's
// white, a half-transparent colour is that colour over white, and white text stays readable
// against its outline, never on black.
TEST_F(LayersStackTest, ThumbnailsShowTransparentPartsOverTheCellBackground) {
  parkAll();
  // A 50 % purple square inside a transparent margin.
  auto purple = addImageLayer(kit::Rect(0, 0, 120, 120), kit::Color::clear());
  {
    // The image is not opaque, so what the fill leaves out stays transparent: the square runs from
    // 30 to 90, with a margin of 30 on each side.
    auto ctx = kit::GraphicsContext::createImage({120, 120}, false, 1);
    ctx->setFillColor(kit::Color(0.5, 0, 0.5, 0.5));
    ctx->fillRect(kit::Rect(30, 30, 60, 60));
    purple->imageView()->setImage(ctx->makeImage());
  }
  // White text with a black outline on a text layer.
  editor_->addNewLayer();
  auto text = editor_->layers().front();
  text->setLayerName("Text");
  auto sticker = quillmark::VelaStickerLabelView::initWithFrame(kit::Rect(0, 0, 300, 300));
  sticker->setCenter(text->imageView()->center());
  text->setTextSticker(sticker);
  editor_->layerContainerView()->addSubview(sticker);
  editor_->labels().push_back(sticker);
  auto tv = sticker->labelTextView();
  tv->setText("HI");
  tv->setFontSize(80);
  tv->setForegroundColor(kit::Color::whiteColor());
  tv->setStrokeColor(kit::Color::black());
  tv->setStrokeWidth(-3);
  sticker->updateFont();

  editor_->updateLayerViewPreviews();
  backend_->advance(0.6);
  auto read = [&](const kit::Ref<QKDrawingLayer>& l) {
    auto img = kit::Image::contentsOfFile(QKDrawingViewController::layerPreviewPath(l->layerID()));
    return img.ok() ? img.value() : nullptr;
  };
  auto near = [](kit::RGBA8 c, int r, int g, int b) {
    return std::abs(c.r - r) <= 14 && std::abs(c.g - g) <= 14 && std::abs(c.b - b) <= 14;
  };
  auto p = read(purple);
  ASSERT_TRUE(p);
  EXPECT_TRUE(near(p->colorAt(5, 5), 255, 255, 255)) << "the transparent margin is the cell's white";
  // (The thumbnails are JPEGs of the lowest quality: colours come back roughly.)
  const kit::RGBA8 mid = p->colorAt(60, 60);
  // Over white, red and blue come to 0.5 x 0.5 + 0.5 = 0.75, or 191, and green to 0.5, or 128.
  // Over black they would be 64, 0 and 64, far outside the tolerance.
  EXPECT_TRUE(std::abs(mid.r - 191) < 30 && std::abs(mid.g - 128) < 30 && std::abs(mid.b - 191) < 40)
      << "half purple over white, not navy: " << int(mid.r) << " " << int(mid.g) << " " << int(mid.b);
  auto t = read(text);
  ASSERT_TRUE(t);
  EXPECT_TRUE(near(t->colorAt(2, 2), 255, 255, 255)) << "around the text is the cell's white";
  // White letters on white leave only the black outline to count. Some pixels must be marked for
  // the text to be seen at all, while a black background would push the dark ones past a quarter
  // of the picture. Red alone is enough, since the colours involved are greys.
  int dark = 0, marked = 0;
  for (int y = 0; y < t->pixelHeight(); ++y)
    for (int x = 0; x < t->pixelWidth(); ++x) {
      const kit::RGBA8 c = t->colorAt(x, y);
      if (c.r < 90) ++dark;
      if (c.r < 200) ++marked;
    }
  EXPECT_GT(marked, 20) << "the outlined text shows";
  EXPECT_LT(dark, t->pixelWidth() * t->pixelHeight() / 4) << "the text does not sit on black";
}

TEST_F(LayersStackTest, LayersButtonOpensStripOrRetriesAfterClosingPanels) {
  editor_->setIsChildViewShowing(true);
  // With another panel showing, the strip does not open at once. The button is not pressed again:
  // clearing the flag and letting 0.26 s pass is enough for the waiting retry to open it.
  editor_->layerAction(nullptr);
  EXPECT_NE(editor_->activeTabName(), "Layers");
  editor_->setIsChildViewShowing(false);
  backend_->advance(0.26);
  EXPECT_EQ(editor_->activeTabName(), "Layers");
  EXPECT_TRUE(editor_->isChildViewShowing());
  EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("AnimateView"));
  backend_->advance(0.01);
  EXPECT_TRUE(editor_->isLayerViewShowing());
}

TEST_F(LayersStackTest, EmptyListGetsAFreshLayerAfterRemoval) {
  parkAll();
  while (editor_->layers().size() > 1) editor_->removeActiveLayer(0);
  // Set to true so that the false checked at the end must come from the removal and the fresh
  // start after it.
  editor_->setDidUserMakeChanges(true);
  editor_->removeActiveLayer(0);
  // The list really is empty for a while; the replacement layer comes later on the clock, and
  // removing at a bad index in between neither fails nor brings a second one.
  EXPECT_TRUE(editor_->layers().empty());
  editor_->removeActiveLayer(4);  // not an index: nothing
  backend_->advance(0.6);
  ASSERT_EQ(editor_->layers().size(), 1u);
  EXPECT_FALSE(editor_->didUserMakeChanges());
}

}  // namespace
}  // namespace layers_test
