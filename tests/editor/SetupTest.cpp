#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/QKToolSettings.h"
#include "Quillmark/editor/QKLayerPictureBudget.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "SetupTestFixture.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/UndoManager.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/graphics/Image.h"
#include "kit/media/ImagePickerController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/SwipeGestureRecognizer.h"

namespace {

using qmtest::EditorSession;
using quillmark::QKDrawingLayer;
using quillmark::QKDrawingViewController;

TEST(SetupTest, SelectionBorderFollowsProjectSize) {
  struct Case {
    uint64_t w, h;
    double border;
    bool shadow;
  };
  for (const Case c : {Case{1000, 1000, 1, false}, Case{10, 1000, 1, false}, Case{1001, 10, 4, true},
                       Case{1080, 1920, 4, true}, Case{3000, 2, 4, true}, Case{3001, 3000, 2, true},
                       Case{4000, 4000, 2, true}, Case{4001, 1, 3, true}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EditorSession s;
    s.opener->width = c.w;
    s.opener->height = c.h;
    auto e = s.open();
    auto& layer = e->resizingBorderView()->layer();
    EXPECT_EQ(layer.borderWidth(), c.border);
    EXPECT_EQ(layer.shadowOpacity(), c.shadow ? 0.8 : 0.0);
    if (c.shadow) {
      EXPECT_EQ(layer.shadowRadius(), 2);
    }
  }
}

// Expected values worked out by hand from the screen, the bars and the project size.
TEST(SetupTest, ZoomLimitsAndCanvasFit) {
  struct Case {
    const char* device;
    uint64_t w, h;
    double minimumZoom, fitZoom;
  };
  // iPhone6Plus: 414x736, top inset 20: viewport 414 x 586. iPadProDevice11: 834x1194, top 24,
  // bottom 20: bar 100 high at 1094, viewport 834 x 1030.
  for (const Case c : {
           Case{"iPhone6Plus", 1080, 1920, 0.5 * 736 / 1920, 586.0 / 1920},   // portrait: height decides
           Case{"iPhone6Plus", 1920, 1080, 0.5 * 414 / 1920, 414.0 / 1920},   // landscape: min(sw, sh) / mw
           Case{"iPhone6Plus", 1080, 1080, 0.5 * 414 / 1080, 414.0 / 1080},   // square: the width
           Case{"iPhone6Plus", 1080, 1350, 0.5 * 736 / 1350, 414.0 / 1080},   // tall, but the width is tighter
           Case{"iPadProDevice11", 1080, 1920, 0.5 * 1194 / 1920, (1030.0 - 100 - 24) / 1920},  // tablet with inset
           Case{"iPadSmallDevice", 1080, 1920, 0.5 * 1024 / 1920, (874.0 - 90 - 20) / 1920},  // tablet: 768x1024, top 20
       }) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    EditorSession s(c.device);
    s.opener->width = c.w;
    s.opener->height = c.h;
    auto e = s.open();
    EXPECT_NEAR(e->minimumZoomScale(), c.minimumZoom, 1e-9);
    EXPECT_NEAR(e->originalZoomScale(), c.fitZoom, 1e-9);
    EXPECT_NEAR(e->projectScrollView()->zoomScale(), c.fitZoom, 1e-9);
    // The canvas shows at the fitted size.
    const kit::Rect canvas = e->layerContainerViewMain()->frame();
    EXPECT_NEAR(canvas.width(), c.w * c.fitZoom, 1e-6);
    // Centred in the viewport along the side that has room.
    const kit::Size port = e->projectScrollView()->bounds().size;
    if (canvas.width() < port.width - 1e-9) {
      EXPECT_NEAR(canvas.midX(), port.width / 2, 1e-6);
    }
    if (canvas.height() < port.height - 1e-9) {
      EXPECT_NEAR(canvas.midY(), port.height / 2, 1e-6);
    }
    EXPECT_EQ(e->layerContainerView()->bounds().size, (kit::Size{double(c.w), double(c.h)}));
    EXPECT_EQ(e->viewFrameRect(), kit::Rect(0, 0, c.w, c.h));
    EXPECT_EQ(e->viewCenterPoint(), (kit::Point{c.w / 2.0, c.h / 2.0}));
    EXPECT_EQ(e->maximumZoomScale(), 10);
  }
}

TEST(SetupTest, LoadSeesTheOpenersModeThenBlankProject) {
  EditorSession s;
  s.opener->mode = "Template";
  s.opener->number = 7;
  auto e = s.open();
  EXPECT_EQ(e->modeName(), "BlankProject");
  EXPECT_TRUE(s.loggedLine("Project Mode Name: Template"));
  EXPECT_TRUE(s.loggedLine("PROJECT SIZE: 1080 1920 "));
}

// What the user finds once the editor has loaded: nothing to undo, the brush ready at the size
// its slider shows, the bottom panel closed, the brush sliders standing upright, and corner
// handles a fingertip wide on screen. A camera prompt the gallery asked for opens once.
TEST(SetupTest, LoadedEditorIsReadyToUse) {
  EditorSession s;
  kit::UserDefaults::standard().setBool("openCameraScreen", true);
  auto e = s.open();
  s.backend().advance(0.5);
  EXPECT_TRUE(std::dynamic_pointer_cast<kit::ImagePickerController>(e->presentedViewController()))
      << "the camera prompt";

  EXPECT_FALSE(e->undoButton()->isEnabled());
  EXPECT_FALSE(e->redoButton()->isEnabled());
  EXPECT_TRUE(e->textBlackOverview()->isHidden());

  EXPECT_EQ(e->toolTitleLabel()->text(), "Brush");
  auto dv = e->drawingView();
  ASSERT_TRUE(dv);
  EXPECT_EQ(dv->lineWidth(), e->sizeToolsSlider()->value()) << "the slider shows the width drawn with";
  EXPECT_EQ(double(e->toolSettings()->lineWidth()), e->sizeToolsSlider()->value());
  EXPECT_EQ(dv->frame(), e->layerContainerView()->frame()) << "strokes land where the layers are";
  for (auto& sl : {e->sizeToolsSlider(), e->transparencyToolsSlider()}) {
    const kit::Rect onScreen = sl->convertRectToView(sl->bounds(), nullptr);
    EXPECT_GT(onScreen.height(), onScreen.width()) << "upright";
  }

  for (auto& handle : {e->resizingCircleLeftDownButton(), e->resizingCircleRightDownButton()}) {
    ASSERT_TRUE(handle);
    const kit::Rect onScreen = handle->convertRectToView(handle->bounds(), nullptr);
    EXPECT_GE(onScreen.width(), 44 - 1e-9);
    EXPECT_GE(onScreen.height(), 44 - 1e-9);
  }
  EXPECT_EQ(e->resizingCircleLeftDown()->superview(), e->resizingBorderView()) << "the dots go with the border";

  // The prompt was for that editor only.
  auto again = s.open();
  s.backend().advance(0.5);
  EXPECT_FALSE(again->presentedViewController());
}

// The set-up's own values: the brush at 20 and fully opaque, every slider on the thick track
// (5 points high, 13 below the top), the text panel's bubbles light with dark text and the
// brush sliders' dark with light text, and editing noted as started.
TEST(SetupTest, SlidersAndTheEditingMarkAtLoad) {
  EditorSession s;
  kit::UserDefaults::standard().setBool("isStartedEditing", false);
  auto e = s.open();
  EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("isStartedEditing"));
  EXPECT_EQ(e->sizeToolsSlider()->value(), 20);
  EXPECT_EQ(e->transparencyToolsSlider()->value(), 1);
  EXPECT_EQ(e->drawingView()->lineWidth(), 20);
  EXPECT_EQ(e->drawingView()->alpha(), 1);
  struct Case {
    const char* name;
    kit::Ref<kit::ValueBubbleSlider> slider;
    uint32_t bubble, text;
  };
  for (const Case& c : {Case{"text", e->textSlider(), 0xBDBDBD, 0x212121},
                        Case{"offset x", e->offsetXSlider(), 0xBDBDBD, 0x212121},
                        Case{"offset y", e->offsetYSlider(), 0xBDBDBD, 0x212121},
                        Case{"transparency", e->transparencyToolsSlider(), 0x212121, 0xFAFAFA},
                        Case{"size", e->sizeToolsSlider(), 0x212121, 0xFAFAFA}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.slider);
    EXPECT_TRUE(c.slider->isThickTrack());
    const kit::Rect track = c.slider->trackRectForBounds(c.slider->bounds());
    EXPECT_EQ(track.height(), 5);
    EXPECT_EQ(track.y(), c.slider->bounds().y() + 13);
    EXPECT_EQ(c.slider->bubbleColor(), kit::Color::fromRGB24(c.bubble, 0.9));
    EXPECT_EQ(c.slider->bubbleTextColor(), kit::Color::fromRGB24(c.text, 1));
  }
}

TEST(SetupTest, WorkspaceTakesTheStoredColour) {
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored);
    EditorSession s;
    if (stored)
      kit::UserDefaults::standard().setData("projectBackgroundColor",
                                            kit::ColorCoding::archivedData(kit::Color::fromRGB24(0x336699)));
    auto e = s.open();
    s.backend().step();
    // Right of the canvas (which starts at the viewport's left edge).
    auto px = s.backend().pixelAt({405, 300});
    if (stored)
      EXPECT_EQ(px, (kit::RGBA8{0x33, 0x66, 0x99, 255}));
    else
      EXPECT_EQ(px, (kit::RGBA8{85, 85, 85, 255}));
  }
}

TEST(SetupTest, DeferredPhasesRunAtTheirTimes) {
  EditorSession s;
  auto e = s.open();
  // Layers added while loading: two without a picture, a text layer, one with a picture.
  auto addLayer = [&](const std::string& name, bool withImage) {
    auto layer = std::make_shared<QKDrawingLayer>();
    layer->setLayerName(name);
    auto iv = kit::ImageView::create(kit::Rect(0, 0, 100, 100));
    iv->setCenter({300, 400});
    if (withImage) iv->setImage(kit::Image::fromPixels(kit::PixelBuffer(4, 4)));
    e->layerContainerView()->addSubview(iv);
    layer->setImageView(iv);
    e->layers().push_back(layer);
    return iv;
  };
  auto emptyWallpaper = addLayer("Wallpaper", false);
  auto emptyExtra = addLayer("Extra", false);
  auto text = addLayer("Text", false);
  auto picture = addLayer("Brand", true);

  EXPECT_TRUE(e->disableTapGestures());
  EXPECT_EQ(e->projectScrollView()->minimumZoomScale(), e->minimumZoomScale());
  s.backend().advance(0.09);
  EXPECT_TRUE(e->disableTapGestures());
  s.backend().advance(0.02);  // 0.1 s
  EXPECT_FALSE(e->disableTapGestures());
  EXPECT_EQ(e->projectScrollView()->minimumZoomScale(), 0);
  EXPECT_EQ(e->projectScrollView()->maximumZoomScale(), 0);
  EXPECT_FALSE(e->projectScrollView()->isScrollEnabled());

  EXPECT_EQ(e->currentTextAligment(), 1) << "new text starts centred from the load on";
  s.backend().advance(0.9);  // 1 s

  EXPECT_NE(emptyWallpaper->center().x, 4400);
  s.backend().advance(0.98);
  EXPECT_NE(emptyWallpaper->center().x, 4400);
  s.backend().advance(0.02);  // 2 s: image-less non-text layers are parked
  EXPECT_EQ(emptyWallpaper->center(), (kit::Point{4400, 4400}));
  EXPECT_EQ(emptyExtra->center(), (kit::Point{4400, 4400}));
  EXPECT_EQ(text->center(), (kit::Point{300, 400}));
  EXPECT_EQ(picture->center(), (kit::Point{300, 400}));
}

TEST(SetupTest, AppearanceCallbacks) {
  EditorSession s;
  kit::UserDefaults::standard().setInteger("BrushTagValue", 3);
  auto e = s.open();
  kit::StatusOverlay::setOffsetFromCenter({0, 0});
  kit::StatusOverlay::setDefaultStyle(kit::StatusOverlayStyle::Dark);
  s.backend().advance(0.5);
  EXPECT_EQ(kit::StatusOverlay::defaultStyle(), kit::StatusOverlayStyle::Light);
  EXPECT_EQ(kit::StatusOverlay::offsetFromCenter(), (kit::Point{0, 50}));

  e->toolSettings()->setLineWidth(33);
  e->viewWillDisappear(false);
  EXPECT_EQ(kit::UserDefaults::standard().integerForKey("BrushTagValue"), 0);
  quillmark::QKToolSettings reread;
  reread.loadFromUserDefaults();
  EXPECT_EQ(reread.lineWidth(), 33u);

  // Already 0: the key is left alone (not written).
  kit::UserDefaults::standard().removeObjectForKey("BrushTagValue");
  e->viewWillDisappear(false);
  EXPECT_FALSE(kit::UserDefaults::standard().hasKey("BrushTagValue"));
}

TEST(SetupTest, HexColours) {
  struct Case {
    const char* text;
    double alpha;
    kit::Color expected;
  };
  EditorSession s;
  auto e = s.open();
  for (const Case c : {Case{"#fafafa", 1, kit::Color::fromRGB24(0xFAFAFA)}, Case{"fafafa", 0.5, kit::Color::fromRGB24(0xFAFAFA, 0.5)},
                       Case{"212121", 0.9, kit::Color::fromRGB24(0x212121, 0.9)}, Case{"", 1, kit::Color::rgba(0, 0, 0, 1)},
                       Case{"zz", 1, kit::Color::rgba(0, 0, 0, 1)}, Case{"#9d9d9d", 1, kit::Color::fromRGB24(0x9D9D9D)}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(e->getUIColorObjectFromHexStringAlpha(c.text, c.alpha), c.expected);
  }
}

TEST(SetupTest, ReviewPromptResetsTheCounterAfterTwoSeconds) {
  EditorSession s;
  auto e = s.open();
  kit::UserDefaults::standard().setInteger("rateValueCounter", 5);
  e->displayReviewControllerX();
  s.backend().advance(1.9);
  EXPECT_EQ(kit::UserDefaults::standard().integerForKey("rateValueCounter"), 5);
  s.backend().advance(0.2);
  EXPECT_EQ(kit::UserDefaults::standard().integerForKey("rateValueCounter"), 0);
}

TEST(SetupTest, ClearCacheTempReleasesEverythingOnce) {
  EditorSession s;
  auto e = s.open();
  s.backend().advance(2.5);
  ASSERT_FALSE(e->layers().empty());
  auto firstImageView = e->layers().front()->imageView();
  e->undoManager()->registerUndo(e.get(), [] {});
  auto picker = kit::View::create();
  picker->setTag(QKDrawingViewController::kDesignPickerViewTag);
  e->view()->addSubview(picker);

  e->clearCacheTemp();
  EXPECT_TRUE(e->isClearingCash());
  EXPECT_TRUE(e->layers().empty());
  EXPECT_TRUE(e->labels().empty());
  EXPECT_TRUE(e->view()->subviews().empty());
  EXPECT_TRUE(e->layerContainerViewMain()->subviews().empty());
  EXPECT_TRUE(e->projectScrollView()->subviews().empty());
  EXPECT_FALSE(picker->superview());
  EXPECT_FALSE(e->undoManager()->canUndo());
  EXPECT_FALSE(e->drawingView());
  EXPECT_FALSE(e->toolSettings());
  EXPECT_FALSE(e->textBlackOverview());
  EXPECT_FALSE(e->pan());
  if (firstImageView) {
    EXPECT_FALSE(firstImageView->image());
  }
  EXPECT_TRUE(s.loggedLine("Old Views released from memory"));
  s.backend().runDue();
  EXPECT_FALSE(e->presentingViewController()) << "the editor dismisses itself";

  // A later load on this instance builds nothing; pending load phases find nothing to do.
  const size_t lines = s.logLines.size();
  e->viewDidLoad();
  s.backend().advance(3);
  EXPECT_TRUE(e->view()->subviews().empty());
  EXPECT_TRUE(e->layers().empty());
  for (size_t i = lines; i < s.logLines.size(); ++i) EXPECT_EQ(s.logLines[i].rfind("PROJECT SIZE", 0), std::string::npos);
}

TEST(SetupTest, SwipeDownAndViewDidUnload) {
  EditorSession s;
  auto e = s.open();
  bool hasSwipe = false;
  for (auto& g : e->textBlackOverview()->gestureRecognizers())
    if (std::dynamic_pointer_cast<kit::SwipeGestureRecognizer>(g)) hasSwipe = true;
  EXPECT_TRUE(hasSwipe);
  e->viewDidUnload();
  EXPECT_TRUE(e->layers().empty());
  EXPECT_FALSE(e->layerContainerView()->superview());
  EXPECT_FALSE(e->touchView()->superview());
}

// ---------------------------------------------------------------------------------------------
// Leaving the editor

// A store whose every file write fails.
class FailingWrites : public quillmark::QKProjectStore::FileOperations {
 public:
  kit::FileStatus writeFile(const std::string&, const kit::Bytes&) override {
    return kit::FileStatus::failure("injected write failure");
  }
};

TEST(SetupTest, LeavingWithSave) {
  struct Case {
    const char* name;
    const char* device;
    bool changes;
    bool existing;
    bool failing;
    const char* report;   // expected report, or "" for none
    double reportAt;      // seconds after saveMenuActionSave
    double releaseAfter;  // seconds after the report
    bool folderAfter;     // the project folder exists at the end
  };
  for (const Case c : {
           Case{"phone, changes, new", "iPhone6Plus", true, false, false, "save", 0.01, 2, true},
           Case{"phone, changes, existing", "iPhoneX", true, true, false, "save", 0.01, 2, true},
           Case{"tablet, changes, new", "iPadProDevice11", true, false, false, "save", 1.01, 3, true},
           Case{"phone, no changes, new", "iPhone6Plus", false, false, false, "cancel", 0.01, 2, false},
           Case{"phone, no changes, existing", "iPhone6Plus", false, true, false, "cancel", 0.01, 2, true},
           Case{"tablet, no changes, new", "iPadProDevice", false, false, false, "cancel", 0.01, 2, false},
           Case{"phone, save fails", "iPhone6Plus", true, false, true, "", 0, 0, false},
           Case{"tablet, save fails on an existing project", "iPadProDevice11", true, true, true, "", 0, 0, true},
       }) {
    SCOPED_TRACE(c.name);
    EditorSession s(c.device);
    std::string id;
    if (c.existing) {
      // A project saved earlier by another editor.
      auto first = s.open();
      first->setDidUserMakeChanges(true);
      id = first->drawingID();
      ASSERT_TRUE(first->saveCurrentDrawing());
      s.backend().advance(5);
    }
    auto e = s.open(id);
    s.opener->reports.clear();
    s.backend().advance(2.5);
    id = e->drawingID();
    e->setDidUserMakeChanges(c.changes);
    if (c.failing) quillmark::QKProjectStore::setDefaultFileOperations(std::make_shared<FailingWrites>());
    const double t0 = s.backend().now();
    e->saveMenuActionSave();
    s.backend().advance(c.reportAt > 0 ? c.reportAt - 0.005 : 0.005);
    if (c.reportAt > 0.02) {
      EXPECT_TRUE(s.opener->reports.empty()) << "reported early";
    }
    s.backend().advance(6);
    quillmark::QKProjectStore::setDefaultFileOperations(nullptr);

    if (*c.report) {
      ASSERT_EQ(s.opener->reports.size(), 1u);
      EXPECT_EQ(s.opener->reports[0].what, c.report);
      EXPECT_NEAR(s.opener->reports[0].at - t0, c.reportAt, 1e-6);
      EXPECT_TRUE(e->isClearingCash());
      EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("isStartedEditing"));
    } else {
      EXPECT_TRUE(s.opener->reports.empty()) << "a failed save must not be reported";
      EXPECT_FALSE(e->isClearingCash()) << "the editor stays open";
      ASSERT_TRUE(e->activeDialog());
      EXPECT_TRUE(e->activeDialog()->isShowing());
      EXPECT_EQ(e->activeDialog()->title(), "Save failed");
      EXPECT_FALSE(e->activeDialog()->subtitle().empty());
      EXPECT_TRUE(e->didUserMakeChanges());
      EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("isStartedEditing"));
    }
    EXPECT_EQ(std::filesystem::exists(s.projectFolder(id)), c.folderAfter);
    if (c.existing || (!c.failing && c.changes)) {
      EXPECT_EQ(std::filesystem::exists(s.projectFolder(id) + "/layers.txt"), c.folderAfter);
    }
  }
}

// The release comes exactly 2 s (phone) or 3 s (tablet) after the save report.
TEST(SetupTest, ReleaseTimingAfterSave) {
  for (const auto& [device, release] : {std::pair{"iPhone6", 2.0}, std::pair{"iPadProDevice11", 3.0}}) {
    SCOPED_TRACE(device);
    EditorSession s(device);
    auto e = s.open();
    s.backend().advance(2.5);
    e->setDidUserMakeChanges(true);
    e->saveMenuActionSave();
    s.backend().advance(0.01);
    while (s.opener->reports.empty() && s.backend().now() < 20) s.backend().advance(0.01);
    ASSERT_EQ(s.opener->reports.size(), 1u);
    s.backend().advance(release - 0.02);
    EXPECT_FALSE(e->isClearingCash());
    s.backend().advance(0.04);
    EXPECT_TRUE(e->isClearingCash());
  }
}

TEST(SetupTest, LeavingWithoutSaving) {
  struct Case {
    const char* name;
    bool existing;
    const char* press;  // button of the "Canceling Changes" dialog
    const char* report;
    bool folderAfter;
  };
  for (const Case c : {Case{"don't save a new project", false, "Don't Save", "cancel", false},
                       Case{"don't save an existing project", true, "Don't Save", "cancel", true},
                       Case{"cancel the dialog", true, "Cancel", "", true},
                       Case{"save from the dialog", false, "Save", "save", true}}) {
    SCOPED_TRACE(c.name);
    EditorSession s;
    std::string id;
    if (c.existing) {
      auto first = s.open();
      first->setDidUserMakeChanges(true);
      id = first->drawingID();
      ASSERT_TRUE(first->saveCurrentDrawing());
      s.backend().advance(5);
    }
    auto e = s.open(id);
    s.opener->reports.clear();
    s.backend().advance(2.5);
    id = e->drawingID();
    const auto before = c.existing ? std::filesystem::last_write_time(s.projectFolder(id) + "/layers.txt")
                                   : std::filesystem::file_time_type{};
    e->setDidUserMakeChanges(true);
    ASSERT_TRUE(e->backSoloButton());
    e->backSoloButton()->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
    auto dialog = e->activeDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), "Canceling Changes");
    EXPECT_EQ(dialog->subtitle(), "Are you sure you want to exit without saving?");
    EXPECT_FALSE(dialog->showCircularIcon());
    EXPECT_EQ(dialog->buttonTitles(), (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
    EXPECT_TRUE(s.opener->reports.empty());
    ASSERT_TRUE(dialog->pressButton(c.press));
    s.backend().advance(6);
    if (*c.report) {
      ASSERT_EQ(s.opener->reports.size(), 1u);
      EXPECT_EQ(s.opener->reports[0].what, c.report);
      EXPECT_TRUE(e->isClearingCash());
    } else {
      EXPECT_TRUE(s.opener->reports.empty());
      EXPECT_FALSE(e->isClearingCash());
    }
    EXPECT_EQ(std::filesystem::exists(s.projectFolder(id)), c.folderAfter);
    if (c.existing && std::string(c.press) != "Save") {
      EXPECT_EQ(std::filesystem::last_write_time(s.projectFolder(id) + "/layers.txt"), before) << "left as last saved";
    }
  }
}

// A save whose flattened image cannot be made (here: a canvas too large to render) fails as a
// whole: the user is told, the editor stays, nothing is reported and the previous version of
// the project stays on disk.
TEST(SetupTest, ASaveWithoutItsFlatImageFailsAndKeepsThePreviousVersion) {
  EditorSession s;
  auto first = s.open();
  s.backend().advance(2.5);
  first->setDidUserMakeChanges(true);
  ASSERT_TRUE(first->saveCurrentDrawing());
  const std::string id = first->drawingID();
  const std::string folder = s.projectFolder(id);
  auto read = [](const std::string& path) { return *kit::FileManager::defaultManager().contentsAtPath(path); };
  const kit::Bytes layers = read(folder + "/layers.txt"), flat = read(folder + "/flat.png");

  // The flattened image cannot be written (a full disk, a refused file).
  struct RefuseFlat : quillmark::QKProjectStore::FileOperations {
    kit::FileStatus writeFile(const std::string& p, const kit::Bytes& b) override {
      if (kit::lastPathComponent(p) == quillmark::QKProjectStore::kFlatFileName) return kit::FileStatus::failure("refused");
      return FileOperations::writeFile(p, b);
    }
  };
  quillmark::QKProjectStore::setDefaultFileOperations(std::make_shared<RefuseFlat>());
  struct Restore {
    ~Restore() { quillmark::QKProjectStore::setDefaultFileOperations(nullptr); }
  } restore;
  auto e = s.open(id);
  s.backend().advance(2.5);
  s.opener->reports.clear();
  e->addNewLayer();
  e->setDidUserMakeChanges(true);
  e->saveMenuActionSave();
  s.backend().advance(4);
  EXPECT_TRUE(s.opener->reports.empty()) << "a failed save is not reported as a save";
  EXPECT_FALSE(e->isClearingCash());
  ASSERT_TRUE(e->activeDialog());
  EXPECT_TRUE(e->activeDialog()->isShowing());
  EXPECT_EQ(e->activeDialog()->title(), "Save failed");
  EXPECT_EQ(read(folder + "/layers.txt"), layers);
  EXPECT_EQ(read(folder + "/flat.png"), flat);
  std::set<std::string> names;
  for (auto& f : std::filesystem::directory_iterator(s.projectFolder(""))) names.insert(f.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{id}) << "nothing left beside the project";
}

// A failed save's alert says that the work was not written; when the save made a picture
// smaller to keep the project within its size, it says that too, since the picture on the
// screen stays reduced.
TEST(SetupTest, AFailedSaveSaysWhetherItReducedPictures) {
  const std::string notWritten =
      "Your changes could not be written to the project folder. The last saved version is kept.";
  for (const bool overBudget : {false, true}) {
    SCOPED_TRACE(overBudget ? "a picture over a layer's budget" : "pictures within the budget");
    EditorSession s;
    auto e = s.open();
    s.backend().advance(2.5);
    e->addNewLayer();
    const int64_t each = quillmark::QKLayerPictureBudget::perLayer(e->layerContainerView()->bounds().size);
    const int side = overBudget ? int(std::ceil(std::sqrt(double(each)))) + 8 : 100;
    auto view = e->layers().front()->imageView();
    view->setImage(kit::Image::fromPixels(kit::PixelBuffer(side, side)));
    e->setDidUserMakeChanges(true);
    quillmark::QKProjectStore::setDefaultFileOperations(std::make_shared<FailingWrites>());
    struct Restore {
      ~Restore() { quillmark::QKProjectStore::setDefaultFileOperations(nullptr); }
    } restore;
    e->saveMenuActionSave();
    s.backend().advance(4);
    ASSERT_TRUE(e->activeDialog());
    EXPECT_TRUE(e->activeDialog()->isShowing());
    EXPECT_EQ(e->activeDialog()->title(), "Save failed");
    EXPECT_EQ(e->activeDialog()->subtitle(),
              overBudget ? notWritten + "\nSome pictures were reduced to fit the project's size limit." : notWritten);
    EXPECT_EQ(view->image()->pixelWidth() < side, overBudget);
  }
}

// A project whose layer list cannot be decoded is reported when it opens, in a dialog; its
// button leaves the editor and the folder is left untouched.
TEST(SetupTest, AProjectThatCannotBeOpenedIsReported) {
  EditorSession s;
  const std::string id = "0D0D0D0D-0000-4000-8000-00000000BEEF";
  const std::string folder = s.projectFolder(id);
  std::filesystem::create_directories(folder);
  const kit::Bytes junk = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(folder + "/layers.txt", junk).ok());
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(folder + "/flat.png", kit::Bytes{1, 2, 3}).ok());
  auto e = s.open(id);
  auto dialogs = kit::AlertDialog::visibleDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]->title(), "This project could not be opened");
  EXPECT_FALSE(dialogs[0]->subtitle().empty());
  EXPECT_EQ(dialogs[0]->style(), kit::AlertDialogStyle::Error);
  EXPECT_TRUE(s.opener->reports.empty());
  s.backend().advance(1);
  EXPECT_EQ(kit::AlertDialog::visibleDialogs().size(), 1u) << "shown once";
  // Its button, tapped, goes back to the projects.
  auto ok = dialogs[0]->buttonTitled("OK");
  ASSERT_TRUE(ok);
  s.backend().step(0.1);
  s.backend().tap(ok->convertRectToView(ok->bounds(), nullptr).center());
  s.backend().advance(3);
  ASSERT_EQ(s.opener->reports.size(), 1u);
  EXPECT_EQ(s.opener->reports[0].what, "cancel");
  EXPECT_TRUE(e->isClearingCash());
  EXPECT_EQ(*kit::FileManager::defaultManager().contentsAtPath(folder + "/layers.txt"), junk);
  std::set<std::string> names;
  for (auto& f : std::filesystem::directory_iterator(folder)) names.insert(f.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"layers.txt", "flat.png"}));
}

TEST(SetupTest, ExitWithoutChangesReportsCancelAtOnce) {
  EditorSession s;
  auto e = s.open();
  s.backend().advance(2.5);
  const std::string id = e->drawingID();
  e->backButtonPressed(nullptr);
  EXPECT_FALSE(e->activeDialog());
  ASSERT_EQ(s.opener->reports.size(), 1u);
  EXPECT_EQ(s.opener->reports[0].what, "cancel");
  s.backend().advance(1.9);
  EXPECT_FALSE(e->isClearingCash());
  s.backend().advance(0.2);
  EXPECT_TRUE(e->isClearingCash());
  EXPECT_FALSE(std::filesystem::exists(s.projectFolder(id)));
}

TEST(SetupTest, OpensWithoutAnOpener) {
  // The size falls back to a new poster's instead of dividing by zero.
  EditorSession s;
  auto e = std::make_shared<QKDrawingViewController>();
  e->loadViewIfNeeded();
  EXPECT_EQ(e->layerContainerView()->bounds().size, (kit::Size{1080, 1920}));
  EXPECT_GT(e->originalZoomScale(), 0);
  EXPECT_TRUE(std::isfinite(e->minimumZoomScale()));
  // A side of 0 and sizes no poster has (a damaged flat.png's header) fall back too; the
  // largest usable sizes are kept.
  struct Case {
    uint64_t w, h;
    kit::Size expected;
  } cases[] = {{0, 1920, {1080, 1920}},        {32768, 2048, {1080, 1920}}, {8193, 100, {1080, 1920}},
               {5000, 5000, {1080, 1920}},     {8192, 2048, {8192, 2048}},  {4096, 4096, {4096, 4096}}};
  for (const auto& c : cases) {
    EditorSession z;
    z.opener->width = c.w;
    z.opener->height = c.h;
    EXPECT_EQ(z.open()->layerContainerView()->bounds().size, c.expected) << c.w << "x" << c.h;
  }
}

}  // namespace

namespace {

// The editor as the user first sees it: the workspace, the white canvas and the bottom bar
// with its icons. QM_SCREENSHOT_DIR keeps a PNG of it for a look.
TEST(SetupTest, FirstFrameShowsCanvasAndBottomBar) {
  EditorSession s("iPhone6Plus");
  auto e = s.open();
  s.backend().run(2.5, 0.25);
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) s.backend().screenshot(std::string(dir) + "/editor.png", 2);
  auto& b = s.backend();
  EXPECT_EQ(b.pixelAt({405, 300}), (kit::RGBA8{85, 85, 85, 255})) << "workspace";
  const kit::Rect canvas = e->layerContainerViewMain()->convertRectToView(e->layerContainerViewMain()->bounds(), nullptr);
  EXPECT_EQ(b.pixelAt(canvas.center()), (kit::RGBA8{0xFA, 0xFA, 0xFA, 255})) << "canvas in its background colour";
  const kit::Rect bar = e->topTabView()->frame();
  EXPECT_EQ(b.pixelAt({bar.x() + 2, bar.maxY() - 4}), (kit::RGBA8{0xFA, 0xFA, 0xFA, 255})) << "bar";
  // Every bar button shows its icon: some dark pixels inside its frame.
  for (auto& button : {e->backSoloButton(), e->wallpaperSoloButton(), e->memeSoloButton(), e->textSoloButton(),
                       e->saveSoloButton()}) {
    const kit::Rect f = button->convertRectToView(button->bounds(), nullptr);
    int dark = 0;
    for (double y = f.y(); y < f.maxY(); y += 2)
      for (double x = f.x(); x < f.maxX(); x += 2)
        if (b.pixelAt({x, y}).r < 0x80) ++dark;
    EXPECT_GT(dark, 0) << "no icon at " << f.x();
  }
}

// The editor is drawn where it stays from its first frame on: the canvas does not slide into
// the middle, and once a sliding presentation is over the last frame shows it in place (no
// strip of the previous screen above it).
TEST(SetupTest, FirstFramesShowTheEditorInPlace) {
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "sliding in" : "at once");
    EditorSession s("iPhone6Plus");
    s.backend().window()->setBackgroundColor(kit::Color::red());
    auto e = s.open("", animated);
    auto& b = s.backend();
    // The left edge of the canvas (in its "#fafafa") along its middle row, in window points.
    auto canvasLeft = [&](const kit::Ref<kit::Image>& frame) {
      const int y = int(frame->pixelHeight() / 2);
      for (int x = 0; x < frame->pixelWidth(); ++x)
        if (frame->colorAt(x, y) == kit::RGBA8{0xFA, 0xFA, 0xFA, 255}) return x;
      return -1;
    };
    b.step(1.0 / 60);
    const int first = canvasLeft(b.lastFrame());
    b.run(3, 1.0 / 30);
    const auto last = b.lastFrame();
    EXPECT_EQ(last->colorAt(200, 1), (kit::RGBA8{85, 85, 85, 255})) << "the workspace reaches the top";
    const int settled = canvasLeft(last);
    EXPECT_GT(settled, 10);
    if (!animated) {
      EXPECT_EQ(first, settled) << "the canvas is centred from the first frame";
    }
    // What the window shows last is the editor as it now is.
    const auto now = b.render(1);
    EXPECT_EQ(canvasLeft(now), settled);
    EXPECT_EQ(now->colorAt(200, 1), last->colorAt(200, 1));
  }
}

}  // namespace
