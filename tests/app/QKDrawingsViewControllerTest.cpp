// The projects gallery on the headless backend: listing, pages and thumbnails, opening (with
// the size the editor gets when "flat.png" is missing, and a project that cannot be opened),
// the clean-up that never removes a project, working copies, share and delete on the visible
// page, and the editor's reports.
#include <cmath>

#include "tests/app/GalleryTestFixture.h"

#include "Quillmark/editor/QKLayerPictureBudget.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "kit/components/AlertDialog.h"
#include "kit/foundation/OwnedFiles.h"
#include "kit/foundation/OwnedFolder.h"
#include "kit/services/ActivityViewController.h"
#include "kit/services/TemporaryFiles.h"
#include "kit/ui/Button.h"

#include <atomic>
#include <future>

namespace {

using namespace gallerytest;
using quillmark::QKDrawingsViewController;

TEST_F(GalleryTest, ListsProjectsNewestFirstAfterTheTile) {
  launch();
  EXPECT_FALSE(fs::exists(drawings()));
  EXPECT_EQ(gallery_->carousel()->numberOfItems(), 1) << "no drawings folder: the tile alone";
  EXPECT_FALSE(gallery_->addButton()->isHidden());

  makeProject({"OLD", 1.6e9, kit::Size{1080, 1920}, kit::Color(1, 0, 0, 1)});
  makeProject({"NEW", 1.8e9, kit::Size{1080, 1920}, kit::Color(0, 0, 1, 1)});
  fs::create_directories(drawings() / "NOLAYERS");
  writeText(drawings() / "NOLAYERS" / "notes.txt", "not a project yet");
  gallery_->viewDidAppear(false);
  settle();
  ASSERT_EQ(gallery_->drawings().size(), 2u);
  EXPECT_EQ(fs::path(gallery_->drawings()[0]).filename(), "NEW");
  EXPECT_EQ(fs::path(gallery_->drawings()[1]).filename(), "OLD");
  EXPECT_EQ(gallery_->carousel()->numberOfItems(), 3);

  // Pages show their project's picture; the tile shows the new-project card.
  for (auto [index, blue] : {std::pair{1, true}, std::pair{2, false}}) {
    auto picture = gallery_->pictureOfPage(index);
    ASSERT_TRUE(picture && picture->image()) << "page " << index;
    auto image = picture->image();
    const kit::RGBA8 c = image->colorAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
    EXPECT_EQ(c.b > 200, blue) << "page " << index;
    EXPECT_EQ(c.r > 200, !blue) << "page " << index;
    EXPECT_EQ(image->colorAt(0, 0).a, 0) << "rounded corners";
  }
  ASSERT_TRUE(gallery_->pictureOfPage(0)->image());

  // The folder is listed once it holds a layer list.
  makeProject({"NOLAYERS", 1.9e9});
  gallery_->viewDidAppear(false);
  settle();
  ASSERT_EQ(gallery_->drawings().size(), 3u);
  EXPECT_EQ(fs::path(gallery_->drawings()[0]).filename(), "NOLAYERS");
}

TEST_F(GalleryTest, StartButtonOnlyOnTheTile) {
  makeProject({"A"});
  launch();
  gallery_->carousel()->setCurrentItemIndex(1);
  settle();
  EXPECT_TRUE(gallery_->addButton()->isHidden());
  EXPECT_TRUE(gallery_->newProjectOptions()->isHidden());
  gallery_->startNewProject();
  settle(1.5);
  EXPECT_FALSE(visibleEditor()) << "the start button does nothing away from the tile";
  gallery_->carousel()->setCurrentItemIndex(0);
  settle();
  EXPECT_FALSE(gallery_->addButton()->isHidden());
  tapView(gallery_->addButton());
  settle(1.5);
  auto editor = visibleEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isNewDrawing());
  EXPECT_EQ(gallery_->projectModeName(), "BlankProject");
  EXPECT_EQ(editor->layerContainerView()->bounds().size, kit::Size(1080, 1920));
}

// The wheel (a notch a page, either way, also sideways) and Left and Right turn the pages as a
// swipe does, within the row's ends; not while the templates panel covers them.
TEST_F(GalleryTest, TheWheelAndTheArrowKeysTurnThePages) {
  makeProject({"A", 1.5e9});
  makeProject({"B", 1.6e9});
  makeProject({"C", 1.7e9});
  launch();
  settle();
  auto carousel = gallery_->carousel();
  ASSERT_EQ(carousel->numberOfItems(), 4);
  ASSERT_EQ(carousel->currentItemIndex(), 0);
  const kit::Point middle = carousel->convertRectToView(carousel->bounds(), nullptr).center();
  struct Step {
    const char* what;
    std::function<void()> act;
    int64_t page;
  };
  const Step steps[] = {
      {"a notch down", [&] { EXPECT_TRUE(backend_->wheel(middle, 1)); }, 1},
      {"two notches down", [&] { backend_->wheel(middle, 2); }, 3},
      {"past the last page", [&] { backend_->wheel(middle, 1); }, 3},
      {"a notch up", [&] { backend_->wheel(middle, -1); }, 2},
      {"half a notch twice", [&] { backend_->wheel(middle, 2, -24); }, 1},
      {"sideways", [&] { backend_->wheel(middle, 1, 48, true); }, 2},
      {"Left", [&] { backend_->pressKey(kit::KeyCode::Left); }, 1},
      {"Left again", [&] { backend_->pressKey(kit::KeyCode::Left); }, 0},
      {"Left on the tile", [&] { backend_->pressKey(kit::KeyCode::Left); }, 0},
      {"Right", [&] { backend_->pressKey(kit::KeyCode::Right); }, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    settle(1);
    EXPECT_EQ(carousel->currentItemIndex(), step.page);
    EXPECT_DOUBLE_EQ(carousel->scrollOffset(), double(step.page)) << "at rest on the page";
    EXPECT_EQ(gallery_->addButton()->isHidden(), step.page != 0) << "the gallery follows the page";
  }

  backend_->pressKey(kit::KeyCode::Left);
  settle(1);
  ASSERT_EQ(carousel->currentItemIndex(), 0);
  gallery_->showTemplatesPanel();
  settle(1);
  backend_->pressKey(kit::KeyCode::Right);
  settle(1);
  EXPECT_EQ(carousel->currentItemIndex(), 0) << "the panel covers the pages";
}

// The wheel over what the tile lays on the carousel (the invisible add button over its card,
// its Templates button) turns the page as over the rest of the carousel; not while the
// templates panel covers them.
TEST_F(GalleryTest, TheWheelOverTheTilesButtonsTurnsThePage) {
  makeProject({"A", 1.5e9});
  makeProject({"B", 1.6e9});
  launch();
  settle();
  auto carousel = gallery_->carousel();
  ASSERT_EQ(carousel->numberOfItems(), 3);
  const auto centreOf = [](const kit::Ref<kit::View>& v) { return v->convertRectToView(v->bounds(), nullptr).center(); };
  struct Case {
    const char* what;
    kit::Ref<kit::View> under;
    bool panel;
    int64_t page;
  };
  const Case cases[] = {
      {"the carousel itself", carousel, false, 1},
      {"the add button", gallery_->addButton(), false, 1},
      {"the Templates button", gallery_->templatesButton(), false, 1},
      {"the add button under the templates panel", gallery_->addButton(), true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    carousel->setCurrentItemIndex(0);
    settle(1);
    if (c.panel) {
      gallery_->showTemplatesPanel();
      settle(1);
    }
    const kit::Point at = centreOf(c.under);
    auto hit = backend_->hitTest(at);
    ASSERT_TRUE(hit);
    if (!c.panel) {
      EXPECT_TRUE(hit->isDescendantOfView(c.under.get())) << "the pointer is over it";
    }
    backend_->wheel(at, 1);
    settle(1);
    EXPECT_EQ(carousel->currentItemIndex(), c.page);
    EXPECT_DOUBLE_EQ(carousel->scrollOffset(), double(c.page)) << "at rest on the page";
    if (c.panel) gallery_->closeProjectSizePicker();
  }
}

TEST_F(GalleryTest, OpensAProjectAtItsRealSize) {
  struct Case {
    const char* what;
    ProjectRecipe recipe;
    bool breakFlat;
    kit::Size expected;
  };
  const Case cases[] = {
      {"flat picture", {"P", 1.7e9, kit::Size{800, 600}}, false, {800, 600}},
      {"no flat picture: the layer over the whole canvas", {"P", 1.7e9, std::nullopt, {}, kit::Size{720, 1280}}, false,
       {720, 1280}},
      {"unreadable flat picture: the layers", {"P", 1.7e9, kit::Size{10, 10}, {}, kit::Size{640, 640}}, true, {640, 640}},
      {"nothing to go by: a new project's size", {"P", 1.7e9, std::nullopt}, false, {1080, 1920}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    makeProject({"OTHER", 1.9e9});
    const fs::path folder = makeProject(c.recipe);
    if (c.breakFlat) writeText(folder / "flat.png", "not a picture");
    launch();
    ASSERT_EQ(gallery_->drawings().size(), 2u);
    gallery_->setProjectModeName("BlankProject");
    tapPage(2);
    EXPECT_TRUE(kit::StatusOverlay::isVisible()) << "the spinner shows while the project opens";
    EXPECT_FALSE(visibleEditor()) << "the editor comes a second later";
    settle(1.2);
    auto editor = visibleEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->drawingID(), "P");
    EXPECT_EQ(gallery_->projectWidthValue(), uint64_t(c.expected.width));
    EXPECT_EQ(gallery_->projectHeightValue(), uint64_t(c.expected.height));
    EXPECT_EQ(gallery_->projectModeName(), "");
    EXPECT_EQ(editor->layerContainerView()->bounds().size, c.expected);
  }
}

// A state file whose decoding is counted: it holds an object of a class the test registers.
class CountedState : public kit::Coding {
 public:
  static constexpr const char* kClassName = "QKTestCountedState";
  std::string archiveClassName() const override { return kClassName; }
  void encodeWithCoder(kit::KeyedArchiver&) const override {}
};

kit::Bytes countedState(kit::Size canvas, size_t padding) {
  kit::ArchiveValue::Dictionary state{
      {"bounds", kit::stringFromRect(kit::Rect(0, 0, canvas.width, canvas.height))},
      {"center", kit::stringFromPoint(kit::Point(canvas.width / 2, canvas.height / 2))},
      {"transform", kit::stringFromAffineTransform(kit::AffineTransform::identity())},
      {"counted", kit::ArchiveValue(std::make_shared<CountedState>())},
      {"padding", kit::ArchiveValue(kit::Bytes(padding, 0x5A))}};
  return kit::KeyedArchiver::archivedDataWithRootObject(kit::ArchiveValue(std::move(state)));
}

// A project without "flat.png" whose list holds 4,000 references to one record and 200 layers
// whose state files are links to one 1 MB archive: opening it reads the repeated state once
// and the linked ones within one budget, off the main thread (the window goes on while the
// reading waits), and the editor opens at the size they give.
TEST_F(GalleryTest, OpeningReadsAProjectsStateFilesOnceWithinABudgetOffTheMainThread) {
  static std::atomic<int> decoded{0};
  decoded = 0;
  kit::KeyedUnarchiver::registerClass(CountedState::kClassName, [](kit::KeyedUnarchiver&) -> kit::Ref<kit::Coding> {
    ++decoded;
    return std::make_shared<CountedState>();
  });
  makeProject({"OTHER", 1.9e9});
  const fs::path folder = drawings() / "P";
  fs::create_directories(folder);
  auto one = std::make_shared<quillmark::QKDrawingLayer>();
  one->setLayerID("One");
  std::vector<kit::Ref<quillmark::QKDrawingLayer>> layers(4000, one);
  writeBytes(folder / "One", countedState({640, 640}, 0));
  writeBytes(folder / "big", countedState({640, 640}, 1 << 20));
  for (int i = 0; i < 200; ++i) {
    auto layer = std::make_shared<quillmark::QKDrawingLayer>();
    layer->setLayerID("L" + std::to_string(i));
    layers.push_back(layer);
    fs::create_hard_link(folder / "big", folder / layer->layerID());
  }
  writeBytes(folder / "layers.txt", quillmark::QKDrawingLayer::archivedDataWithLayers(layers));
  setModified(folder / "layers.txt", 1.7e9);
  launch();
  ASSERT_EQ(gallery_->drawings().size(), 2u);

  // The background queue is held up: the tap returns, and the window keeps going, without
  // having read a state file.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  kit::DispatchQueue::global().async([released] { released.wait(); });
  gallery_->carousel()->setCurrentItemIndex(2);
  backend_->step(0.05);
  tapView(gallery_->pictureOfPage(2));
  bool ticked = false;
  kit::MainQueue::after(0.3, [&ticked] { ticked = true; });
  for (int i = 0; i < 30; ++i) backend_->step(0.05);
  EXPECT_TRUE(ticked) << "the main thread runs on";
  EXPECT_EQ(decoded.load(), 0);
  EXPECT_FALSE(visibleEditor()) << "not before the project was looked at";
  release.set_value();
  kit::DispatchQueue::global().waitIdle();
  // Once for "One", and at most 32 MB of the linked archive.
  EXPECT_GE(decoded.load(), 2);
  EXPECT_LE(decoded.load(), 1 + 32);
  const int byGallery = decoded.load();
  settle(1.2);
  auto editor = visibleEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(gallery_->projectWidthValue(), 640u);
  EXPECT_EQ(gallery_->projectHeightValue(), 640u);
  // The editor reads them within the same budget; what it did not read is kept as it is.
  EXPECT_LE(decoded.load() - byGallery, 1 + 32);
  EXPECT_EQ(editor->layers().size() + editor->keptLayerCount(), 201u);
}

TEST_F(GalleryTest, ProjectThatCannotBeOpenedStaysListedAndUntouched) {
  makeProject({"GOOD", 1.9e9});
  const fs::path broken = makeProject({"BROKEN", 1.5e9, kit::Size{1080, 1920}, kit::Color(0, 1, 0, 1), {}, true});
  const auto before = folderBytes(broken);
  launch();
  ASSERT_EQ(gallery_->drawings().size(), 2u);
  tapPage(2);
  settle(1.5);
  EXPECT_FALSE(visibleEditor());
  auto dialogs = kit::AlertDialog::visibleDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]->title(), QKDrawingsViewController::kCannotOpenTitle);
  EXPECT_FALSE(kit::StatusOverlay::isVisible());
  dialogs[0]->pressButton("OK");
  // The clean-up and the next listing keep it as it was.
  gallery_->cleanupOrphanedDrawings();
  gallery_->viewDidAppear(false);
  settle();
  EXPECT_EQ(gallery_->drawings().size(), 2u);
  EXPECT_EQ(folderBytes(broken), before);
}

// The clean-up with --home at a real home: it removes only what the program can show it made
// (its marked temporary folder's contents, its marked thumbnail and staging folders, working
// copies it noted), never a user's tmp/ files, Documents/video.mov or VoiceOver.aif, or a
// folder in drawings that merely ends in "_tmp" (all of which it used to delete).
TEST_F(GalleryTest, CleanUpRemovesOnlyTheApplicationsLeftovers) {
  makeProject({"A", 1.9e9});
  makeProject({"NOFLAT", 1.8e9, std::nullopt});  // its flat picture failed to write
  // The user's own files, named like the program's.
  fs::create_directories(drawings() / "Holiday ideas");
  writeText(drawings() / "Holiday ideas" / "notes.txt", "someone else's folder");
  writeText(drawings() / "readme.txt", "a loose file");
  writeText(drawings() / "Holiday_tmp" / "beach.jpg", "the user's holiday");
  writeText(drawings() / "Holiday" / "plan.txt", "the user's plan");
  writeText(documents() / "VoiceOver.aif", "the user's voice memo");
  writeText(documents() / "video.mov", "the user's video");
  writeText(home_ / "tmp" / "share.png", "the user's temporary file");
  writeText(home_ / "tmp" / "work" / "draft.txt", "the user's");
  std::map<std::string, std::map<std::string, std::vector<uint8_t>>> kept;
  for (const char* name : {"A", "NOFLAT", "Holiday ideas", "Holiday_tmp", "Holiday"}) {
    kept[name] = folderBytes(drawings() / name);
  }
  std::map<fs::path, std::vector<uint8_t>> keptFiles;
  for (const auto& file : {documents() / "VoiceOver.aif", documents() / "video.mov", home_ / "tmp" / "share.png",
                           home_ / "tmp" / "work" / "draft.txt", drawings() / "readme.txt"}) {
    keptFiles[file] = readBytes(file);
  }

  // The program's own leftovers, as its writers leave them: a save cut off while writing (its
  // staging folder marked when made), the layer thumbnails, a hand-off folder of a session that
  // ended without tidying up, an older version's staging folder beside its project.
  ASSERT_TRUE(kit::OwnedFolder::make((drawings() / "A_tmp").string()));
  writeText(drawings() / "A_tmp" / "layers.txt", "cut off");
  ASSERT_TRUE(quillmark::QKDrawingViewController::makeLayerPreviewDirectory());
  writeText(drawings() / "layerPreview" / "L-A.jpg", "thumbnail");
  writeText(kit::Paths::temporary() + "/viewer-leftover/Picture.png", "made by the program");
  writeText(drawings() / "NOFLAT_tmp" / "layers.txt", "an older version's interrupted write");
  kit::HeadlessBackend backend;  // the clean-up alone, without the screen

  {
    // While a project is written the clean-up leaves everything alone.
    quillmark::QKProjectStore::WriteClaim writing;
    EXPECT_FALSE(QKDrawingsViewController::cleanupOrphanedDrawingsNow());
    EXPECT_TRUE(fs::exists(drawings() / "A_tmp"));
    EXPECT_TRUE(fs::exists(kit::Paths::temporary() + "/viewer-leftover"));
  }
  // A hand-off still under way keeps its folder.
  auto current = kit::TemporaryFiles::makeFolder("viewer");
  ASSERT_TRUE(current);
  EXPECT_TRUE(QKDrawingsViewController::cleanupOrphanedDrawingsNow());
  QKDrawingsViewController::removeWorkingCopies();
  for (auto& [name, bytes] : kept) EXPECT_EQ(folderBytes(drawings() / name), bytes) << name;
  for (auto& [file, bytes] : keptFiles) EXPECT_EQ(readBytes(file), bytes) << file;
  EXPECT_FALSE(fs::exists(drawings() / "layerPreview"));
  EXPECT_FALSE(fs::exists(drawings() / "A_tmp"));
  EXPECT_FALSE(fs::exists(drawings() / "NOFLAT_tmp"));
  EXPECT_FALSE(fs::exists(kit::Paths::temporary() + "/viewer-leftover"));
  EXPECT_TRUE(fs::exists(*current));
  EXPECT_EQ(fs::path(kit::Paths::temporary()).parent_path(), home_ / "tmp");
  kit::TemporaryFiles::removeAll();

  // Working copies the program made go; once changed by someone else they are no longer its.
  fs::remove(documents() / "VoiceOver.aif");
  fs::copy_file(drawings() / "A" / "flat.png", documents() / "VoiceOver.aif");
  kit::OwnedFiles::noteWritten((documents() / "VoiceOver.aif").string());
  QKDrawingsViewController::removeWorkingCopies();
  EXPECT_FALSE(fs::exists(documents() / "VoiceOver.aif"));
  fs::copy_file(drawings() / "A" / "flat.png", documents() / "VoiceOver.aif");
  kit::OwnedFiles::noteWritten((documents() / "VoiceOver.aif").string());
  writeText(documents() / "VoiceOver.aif", "recorded over by the user");
  QKDrawingsViewController::removeWorkingCopies();
  EXPECT_TRUE(fs::exists(documents() / "VoiceOver.aif"));
}

TEST_F(GalleryTest, WorkingCopiesNeverReachAnotherProjectsSave) {
  makeProject({"MINE", 1.9e9});
  const fs::path withVoice = makeProject({"VOICED", 1.8e9});
  writeText(withVoice / "VoiceOver.aif", "voice of VOICED");
  launch();
  // Working copies the program left behind from some other project.
  auto leaveCopy = [this](const char* name, const std::string& text) {
    writeText(documents() / name, text);
    kit::OwnedFiles::noteWritten((documents() / name).string());
  };
  leaveCopy("VoiceOver.aif", "voice of another project");
  leaveCopy("video.mov", "video of another project");

  for (int64_t page : {1, 2}) {
    SCOPED_TRACE("page " + std::to_string(page));
    tapPage(page);
    settle(3.5);
    auto editor = visibleEditor();
    ASSERT_TRUE(editor);
    editor->setDidUserMakeChanges(true);
    editor->saveMenuActionSave();
    settle(3.5);
    EXPECT_EQ(nav_->visibleViewController(), gallery_);
    EXPECT_FALSE(fs::exists(documents() / "VoiceOver.aif"));
    EXPECT_FALSE(fs::exists(documents() / "video.mov"));
    leaveCopy("VoiceOver.aif", "voice of another project");
  }
  EXPECT_FALSE(fs::exists(drawings() / "MINE" / "VoiceOver.aif"));
  EXPECT_FALSE(fs::exists(drawings() / "MINE" / "video.mov"));
  EXPECT_EQ(readBytes(drawings() / "VOICED" / "VoiceOver.aif"), readBytes(withVoice / "VoiceOver.aif"));
  const auto voice = readBytes(drawings() / "VOICED" / "VoiceOver.aif");
  EXPECT_EQ(std::string(voice.begin(), voice.end()), "voice of VOICED");
}

TEST_F(GalleryTest, ShareAndDeleteActOnTheVisiblePage) {
  makeProject({"FIRST", 1.9e9, kit::Size{1080, 1920}, kit::Color(0, 0, 1, 1)});
  makeProject({"SECOND", 1.8e9, kit::Size{1080, 1920}, kit::Color(0, 1, 0, 1)});
  makeProject({"THIRD", 1.7e9, kit::Size{1080, 1920}, kit::Color(1, 0, 0, 1)});
  launch();
  ASSERT_EQ(gallery_->drawings().size(), 3u);

  // Share on page 2 shares the second project's picture.
  gallery_->carousel()->setCurrentItemIndex(2);
  settle();
  tapView(gallery_->carousel()->shareButtonAtIndex(2));
  settle(0.5);
  auto sheet = kit::cast<kit::ActivityViewController>(nav_->presentedViewController());
  ASSERT_TRUE(sheet);
  auto shared = std::get<kit::Ref<kit::Image>>(sheet->activityItems().at(0));
  const kit::RGBA8 c = shared->colorAt(540, 960);
  EXPECT_TRUE(c.g > 200 && c.r < 60 && c.b < 60);
  sheet->cancel();
  settle(0.5);

  // Delete on page 1 asks first, then removes the first project only.
  gallery_->carousel()->setCurrentItemIndex(1);
  settle();
  const auto second = folderBytes(drawings() / "SECOND");
  tapView(gallery_->carousel()->deleteButtonAtIndex(1));
  settle(0.5);
  EXPECT_TRUE(fs::exists(drawings() / "FIRST")) << "nothing goes before the answer";
  auto dialogs = kit::AlertDialog::visibleDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]->title(), "Deleting Project");
  dialogs[0]->pressButton("Delete");
  settle(0.6);
  EXPECT_FALSE(fs::exists(drawings() / "FIRST"));
  EXPECT_EQ(folderBytes(drawings() / "SECOND"), second);
  EXPECT_TRUE(fs::exists(drawings() / "THIRD"));
  ASSERT_EQ(gallery_->drawings().size(), 2u);
  EXPECT_EQ(fs::path(gallery_->drawings()[0]).filename(), "SECOND");
  EXPECT_EQ(gallery_->carousel()->numberOfItems(), 3);
  // The page that took its place shows the second project.
  EXPECT_EQ(gallery_->carousel()->currentItemIndex(), 1);
  auto picture = gallery_->pictureOfPage(1);
  ASSERT_TRUE(picture && picture->image());
  EXPECT_GT(picture->image()->colorAt(picture->image()->pixelWidth() / 2, picture->image()->pixelHeight() / 2).g, 200);
}

// A file system on which nothing can be removed.
class NothingRemoved : public quillmark::QKProjectStore::FileOperations {
 public:
  kit::FileStatus removeItem(const std::string&) override { return kit::FileStatus::failure("injected failure"); }
};

TEST_F(GalleryTest, AProjectThatCannotBeDeletedKeepsItsPageAndSaysSo) {
  makeProject({"FIRST", 1.9e9, kit::Size{1080, 1920}, kit::Color(0, 0, 1, 1)});
  makeProject({"SECOND", 1.8e9, kit::Size{1080, 1920}, kit::Color(0, 1, 0, 1)});
  launch();
  gallery_->carousel()->setCurrentItemIndex(1);
  settle();
  auto deleteFirst = [&] {
    tapView(gallery_->carousel()->deleteButtonAtIndex(1));
    settle(0.5);
    auto dialogs = kit::AlertDialog::visibleDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    dialogs[0]->pressButton("Delete");
    settle(0.6);
  };
  quillmark::QKProjectStore::setDefaultFileOperations(std::make_shared<NothingRemoved>());
  deleteFirst();
  quillmark::QKProjectStore::setDefaultFileOperations(nullptr);
  EXPECT_TRUE(fs::exists(drawings() / "FIRST" / "layers.txt"));
  ASSERT_EQ(gallery_->drawings().size(), 2u);
  EXPECT_EQ(gallery_->carousel()->numberOfItems(), 3) << "the page stays";
  auto picture = gallery_->pictureOfPage(1);
  ASSERT_TRUE(picture && picture->image());
  EXPECT_GT(picture->image()->colorAt(picture->image()->pixelWidth() / 2, picture->image()->pixelHeight() / 2).b, 200)
      << "and still shows the first project";
  EXPECT_TRUE(kit::StatusOverlay::isVisible());
  EXPECT_EQ(kit::StatusOverlay::shared()->kind(), kit::StatusOverlayKind::Error);
  EXPECT_EQ(kit::StatusOverlay::shared()->status(), "The project could not be deleted");

  // Once it can be removed, it goes with its page.
  kit::StatusOverlay::dismiss();
  settle(0.5);
  deleteFirst();
  EXPECT_FALSE(fs::exists(drawings() / "FIRST"));
  ASSERT_EQ(gallery_->drawings().size(), 1u);
  EXPECT_EQ(gallery_->carousel()->numberOfItems(), 2);
}

TEST_F(GalleryTest, ShareWithoutAPictureSaysSo) {
  makeProject({"BLANK", 1.9e9, std::nullopt});
  launch();
  struct Case {
    int64_t index;
    const char* message;
  };
  for (const Case c : {Case{5, "No drawing selected"}, Case{-1, "No drawing selected"}, Case{0, "Unable to load image"}}) {
    gallery_->setCurrentIndexEmoji(c.index);
    gallery_->shareTapped();
    EXPECT_TRUE(kit::StatusOverlay::isVisible());
    EXPECT_EQ(kit::StatusOverlay::shared()->kind(), kit::StatusOverlayKind::Error);
    EXPECT_EQ(kit::StatusOverlay::shared()->status(), c.message);
    EXPECT_FALSE(nav_->presentedViewController());
    kit::StatusOverlay::dismiss();
  }
}

TEST_F(GalleryTest, EditorReportsReturnToTheGallery) {
  makeProject({"A", 1.5e9});
  makeProject({"B", 1.6e9});
  launch();
  // Saved: the newest project is shown and confirmed half a second later.
  tapPage(2);
  settle(3.5);
  auto editor = visibleEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->drawingID(), "A");
  editor->setDidUserMakeChanges(true);
  editor->saveMenuActionSave();
  backend_->advance(0.1);
  EXPECT_EQ(nav_->visibleViewController(), gallery_);
  EXPECT_FALSE(kit::StatusOverlay::isVisible());
  backend_->advance(0.45);
  ASSERT_TRUE(kit::StatusOverlay::isVisible());
  EXPECT_EQ(kit::StatusOverlay::shared()->status(), "Project saved");
  settle(1);
  EXPECT_EQ(fs::path(gallery_->drawings()[0]).filename(), "A");
  EXPECT_EQ(gallery_->carousel()->currentItemIndex(), 1);
  settle(5);

  // Cancelled: back, and the clean-up ran (the thumbnail folder is gone, the projects stay).
  writeText(drawings() / "layerPreview" / "x.jpg", "thumbnail");
  tapPage(2);
  settle(3.5);
  editor = visibleEditor();
  ASSERT_TRUE(editor);
  editor->saveMenuActionExit();
  settle(3);
  EXPECT_EQ(nav_->visibleViewController(), gallery_);
  EXPECT_FALSE(fs::exists(drawings() / "layerPreview"));
  EXPECT_EQ(gallery_->drawings().size(), 2u);
  EXPECT_FALSE(kit::StatusOverlay::isVisible());
}

// A save that had to make a picture smaller to keep the project within its size says so on
// the card that confirms the save.
TEST_F(GalleryTest, ASaveThatReducesPicturesSaysSo) {
  makeProject({"A", 1.5e9});
  launch();
  tapPage(1);
  settle(3.5);
  auto editor = visibleEditor();
  ASSERT_TRUE(editor);
  ASSERT_FALSE(editor->layers().empty());
  const int64_t each = quillmark::QKLayerPictureBudget::perLayer(editor->layerContainerView()->bounds().size);
  const double side = std::ceil(std::sqrt(double(each))) + 8;
  auto view = editor->layers().front()->imageView();
  view->setImage(solidImage({side, side}, kit::Color::blue()));
  editor->setDidUserMakeChanges(true);
  editor->saveMenuActionSave();
  backend_->advance(0.55);
  ASSERT_TRUE(kit::StatusOverlay::isVisible());
  EXPECT_EQ(kit::StatusOverlay::shared()->kind(), kit::StatusOverlayKind::Success);
  EXPECT_EQ(kit::StatusOverlay::shared()->status(),
            "Project saved\nSome pictures were reduced to fit the project's size limit.");
  settle(6);
}

}  // namespace

namespace {

// Closing the window: nothing to lose quits at once; unsaved changes in the editor ask first,
// also from under a sheet the editor shows, and the project is kept as it was until answered.
TEST_F(GalleryTest, ClosingTheWindowAsksFirstWhenWorkIsUnsaved) {
  launch();
  EXPECT_TRUE(kit::Application::shared().requestQuit()) << "the gallery alone";
  tapView(gallery_->addButton());
  settle(1.5);
  auto editor = visibleEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(kit::Application::shared().requestQuit()) << "an untouched new project";
  EXPECT_TRUE(kit::AlertDialog::visibleDialogs().empty());

  editor->markChanged();
  editor->presentViewController(std::make_shared<kit::ViewController>(), false);
  settle();
  EXPECT_FALSE(kit::Application::shared().requestQuit());
  settle();
  auto dialogs = kit::AlertDialog::visibleDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]->title(), "Canceling Changes");
  EXPECT_FALSE(editor->presentedViewController()) << "the sheet made way for the question";
  EXPECT_EQ(visibleEditor(), editor) << "still editing";
  EXPECT_TRUE(editor->didUserMakeChanges());
}

// The answers to that question: Save and Don't Save end the program once the project is
// settled (saved, or left as it was); Cancel keeps everything open, and leaving the editor
// later by its own back button returns to the gallery as always.
TEST_F(GalleryTest, ClosingTheWindowEndsTheProgramAfterSaveOrDontSave) {
  struct Case {
    const char* answer;
    bool quits;
    bool saved;
  };
  for (const Case c : {Case{"Save", true, true}, Case{"Don't Save", true, false}, Case{"Cancel", false, false}}) {
    SCOPED_TRACE(c.answer);
    launch();
    int quits = 0;
    kit::Application::shared().setQuitHandler([&quits] { ++quits; });
    tapView(gallery_->addButton());
    settle(1.5);
    auto editor = visibleEditor();
    ASSERT_TRUE(editor);
    editor->addNewLayer();
    editor->markChanged();
    const std::string id = editor->drawingID();
    EXPECT_FALSE(kit::Application::shared().requestQuit());
    settle();
    auto dialogs = kit::AlertDialog::visibleDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_TRUE(dialogs[0]->pressButton(c.answer));
    settle(3);
    EXPECT_EQ(quits, c.quits ? 1 : 0);
    EXPECT_EQ(fs::exists(drawings() / id / "layers.txt"), c.saved);
    if (!c.quits) {
      EXPECT_EQ(visibleEditor(), editor) << "still editing";
      // Leaving by the back button afterwards is an ordinary leaving: back to the gallery.
      editor->saveMenuActionExit();
      settle();
      dialogs = kit::AlertDialog::visibleDialogs();
      ASSERT_EQ(dialogs.size(), 1u);
      ASSERT_TRUE(dialogs[0]->pressButton("Don't Save"));
      settle(3);
      EXPECT_EQ(quits, 0);
      EXPECT_EQ(nav_->visibleViewController(), gallery_);
    }
    TearDown();
    SetUp();
  }
}

// A save that fails keeps the program open with the editor and its work: nothing is lost by
// quitting over the failure.
TEST_F(GalleryTest, ClosingTheWindowWithAFailingSaveKeepsTheProgramOpen) {
  launch();
  int quits = 0;
  kit::Application::shared().setQuitHandler([&quits] { ++quits; });
  tapView(gallery_->addButton());
  settle(1.5);
  auto editor = visibleEditor();
  ASSERT_TRUE(editor);
  editor->markChanged();
  // The projects folder is a file: nothing can be written below it.
  fs::create_directories(documents());
  writeText(drawings(), "not a folder");
  EXPECT_FALSE(kit::Application::shared().requestQuit());
  settle();
  ASSERT_EQ(kit::AlertDialog::visibleDialogs().size(), 1u);
  ASSERT_TRUE(kit::AlertDialog::visibleDialogs()[0]->pressButton("Save"));
  settle(3);
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(visibleEditor(), editor);
  ASSERT_EQ(kit::AlertDialog::visibleDialogs().size(), 1u);
  EXPECT_EQ(kit::AlertDialog::visibleDialogs()[0]->title(), "Save failed");
  kit::AlertDialog::visibleDialogs()[0]->pressButton("OK");
  // A later leaving without saving is the back button's, not the window's.
  editor->saveMenuActionExit();
  settle();
  ASSERT_EQ(kit::AlertDialog::visibleDialogs().size(), 1u);
  kit::AlertDialog::visibleDialogs()[0]->pressButton("Don't Save");
  settle(3);
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(nav_->visibleViewController(), gallery_);
}

}  // namespace
