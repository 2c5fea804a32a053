/*
 * Drives the photo, video and camera pickers through a headless backend, from presenting one to
 * the report it makes, and checks what the user would see at each stage. PickerFiles gives each
 * test its own folder and home; the fixture points the library's search there and replaces the
 * camera list. Scans and decodes run on the global background queue, and their results reach the
 * screen only when the main loop is stepped, so tests alternate waiting for the queue with
 * stepping the backend. QueueGate stops that queue to make in-between states visible. The search
 * folders, camera list, home and thumbnail cache are process-wide, which is why set-up and
 * tear-down handle them around each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <future>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/media/ClipMaker.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/ImagePickerController.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/media/MediaPicker.h"
#include "kit/media/MediaPickerCamera.h"
#include "kit/media/MediaPickerCameraViewController.h"
#include "kit/media/MediaPickerLibrary.h"
#include "kit/media/MediaPickerThumbnails.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

using namespace kit;
namespace fs = std::filesystem;

namespace {

// ---- fixtures on disk ----

std::vector<uint8_t> solid(int w, int h, uint32_t left, uint32_t right, bool png) {
  PixelBuffer px(w, h);
  // The split is at w / 2, so a 40 wide picture has left in columns 0 to 19 and right in 20 to 39.
  // Passing one colour twice gives a plain picture.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = x < w / 2 ? left : right;
  auto image = Image::fromPixels(std::move(px));
  return png ? image->pngData() : image->jpegData(0.95);
}

// A JPEG whose EXIF block asks for a turn: orientation 6 shows it turned a quarter clockwise.
std::vector<uint8_t> withOrientation(std::vector<uint8_t> jpeg, uint16_t orientation) {
  // The block is little-endian ("II"), so the orientation's low byte comes first. Only that byte
  // is taken from the argument, which is enough for the EXIF values 1 to 8.
  const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0,                        // header, IFD at 8
                          1, 0,                                               // one entry
                          0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0,  // orientation
                          0, 0, 0, 0};                                        // no next IFD
  std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), std::begin(tiff), std::end(tiff));
  // A JPEG segment's length counts its own two bytes but not the FF E1 marker. Here app1 is 10 +
  // 26 = 36 bytes, so the length is 34, stored high byte first as 00 22, unlike the little-endian
  // block inside.
  const size_t length = app1.size() - 2;
  app1[2] = uint8_t(length >> 8);
  app1[3] = uint8_t(length & 0xFF);
  // The segment goes straight after the two-byte start-of-image marker, so the input must already
  // be a JPEG of at least two bytes.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// A PNG whose header claims 40000 x 40000 pixels, with no pixels behind it.
std::vector<uint8_t> claimedHugePng() {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one PNG chunk: length, type, data, checksum, with the numbers high byte first. The
  // length counts the data alone, while the checksum covers type and data; a wrong checksum could
  // get the file refused for that instead of for its size.
  auto chunk = [&](const char* type, std::vector<uint8_t> data) {
    uint32_t n = uint32_t(data.size());
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  };
  const uint32_t side = 40000;
  // The 13 header bytes are width, height, 8 bits per channel, colour type 6 (RGBA) and three zero
  // methods. Decoded in full this would take 40000 x 40000 x 4 bytes, about 6.4 GB, so a reader
  // has to refuse it from the header.
  chunk("IHDR", {uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side),
                 uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side), 8, 6, 0, 0, 0});
  chunk("IDAT", {0x78, 0x9C, 0x03, 0x00});
  chunk("IEND", {});
  return out;
}

// Holds the background queue until opened, so a test decides what has run there.
class QueueGate {
 public:
  // Work queued after the gate waits behind it, so build the gate before the step that queues the
  // work to be held. The job owns a copy of the shared future and never touches the gate object,
  // which may therefore be destroyed while the job is still returning.
  QueueGate() {
    auto f = open_.get_future().share();
    DispatchQueue::global().async([f] { f.wait(); });
  }
  // Opening at the end of the scope lets the queue go on even when a failed ASSERT leaves the test
  // early, before TearDown waits for the queue to be idle.
  ~QueueGate() { open(); }
  void open() {
    // A promise throws if its value is set twice. Tests open a gate by hand and the destructor
    // then opens it again, so the flag makes the second call do nothing.
    if (!opened_) open_.set_value();
    opened_ = true;
  }

 private:
  std::promise<void> open_;
  bool opened_ = false;
};

// Alpha is in the top byte, then red, green and blue.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// Owns a temporary folder for the length of one test and makes a folder inside it the
// application's home. Names passed to its methods are relative to that folder, and missing parent
// folders are created.
class PickerFiles {
 public:
  PickerFiles() {
    static int counter = 0;
    // The process id keeps test processes running side by side apart, and the counter keeps
    // successive tests within one process apart. Anything left under the same name by an earlier
    // process is removed next.
    root_ = fs::temp_directory_path() / ("qm-picker-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    fs::create_directories(root_);
    Paths::setHome((root_ / "home").string());
    UserDefaults::resetStandard();
  }
  ~PickerFiles() {
    UserDefaults::resetStandard();
    fs::remove_all(root_);
  }
  std::string root() const { return root_.string(); }
  std::string dir(const std::string& name) const {
    auto p = root_ / name;
    fs::create_directories(p);
    return p.string();
  }
  // Writes a file and dates it `age` seconds in the past, so the order is known.
  std::string write(const std::string& rel, const std::vector<uint8_t>& bytes, int age = 0) {
    auto p = root_ / rel;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // date must be set after that: a later flush would change the file's time again and upset the
    // order of the grid.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A larger age means an older file, hence a later place in the grid. The base of 1000 seconds
    // keeps even age 0 in the past.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(1000 + age));
    // Links in the temporary folder's path are resolved, so that the result can be compared with
    // the paths the picker lists.
    return fs::canonical(p).string();
  }
  // A movie whose pictures tell their number (cliptest::frameIndex).
  std::string movie(const std::string& rel, const cliptest::ClipSpec& spec = {}) {
    auto p = root_ / rel;
    fs::create_directories(p.parent_path());
    // writeClip returns an error text, empty on success. This is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_EQ(cliptest::writeClip(p.string(), spec), "");
    // The date equals that of a file written with age 0, so a movie sorts ahead of photos given an
    // age of 1 or more.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(1000));
    return fs::canonical(p).string();
  }
  std::string photo(const std::string& rel, int age, int w = 60, int h = 40, uint32_t color = kGreen) {
    // The length is tested first because size() - 4 would wrap round for shorter names. Names that
    // end in neither .png nor .PNG get JPEG bytes.
    bool png = rel.size() > 4 && (rel.substr(rel.size() - 4) == ".png" || rel.substr(rel.size() - 4) == ".PNG");
    return write(rel, solid(w, h, color, color, png), age);
  }

 private:
  fs::path root_;
};

// ---- the screen ----

class MediaPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache outlives a picker, so it is emptied here to make each test start by decoding its
    // own thumbnails.
    MediaPickerThumbnails::clearCache();
    library = files.dir("library");
    pictures = files.dir("pictures");
    MediaPickerLibrary::setSearchFolders({library, pictures});
    // An empty list means there are no cameras, whereas the nullopt in TearDown takes the
    // replacement list away altogether.
    MediaPickerCamera::setDevicesForTesting(std::vector<MediaPickerCameraDevice>{});  // no camera
    backend.setRootViewController(root);
  }
  void TearDown() override {
    // Jobs still running may be reading the test's files, and the folder is deleted when the
    // members are destroyed after TearDown. Waiting comes first for that reason.
    DispatchQueue::global().waitIdle();
    MediaPickerLibrary::setSearchFolders({});
    MediaPickerCamera::setDevicesForTesting(std::nullopt);
  }

  // Runs the main loop on the virtual clock until `done` holds, giving the camera's thread real
  // time in between.
  bool pumpUntil(const std::function<bool()>& done) {
    // Gives up after 400 rounds, which is at least two real seconds of sleeping. The limit turns a
    // camera that never delivers into a failed assertion rather than a hang.
    for (int i = 0; i < 400 && !done(); ++i) {
      DispatchQueue::global().waitIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Each round moves the virtual clock by one preview interval, so the camera screen gets a
      // chance to fetch a new picture every time.
      backend.step(MediaPickerCameraViewController::kPreviewInterval);
    }
    // The condition is asked once more because the last round may have fulfilled it.
    return done();
  }

  // Runs the background queue and the main loop until the picker has nothing left to do.
  void settle(const Ref<MediaPickerGridViewController>& grid) {
    // One round is not enough: a delivered scan makes the cells ask for thumbnails, which is new
    // background work. Reaching the limit is not reported here; the caller's own checks fail
    // instead. No QueueGate may be closed during this call, as waitIdle would then never return.
    for (int i = 0; i < 500; ++i) {
      DispatchQueue::global().waitIdle();
      backend.step();
      if (grid->isLoaded() && !grid->isBusy()) break;
    }
    backend.step();
  }

  // Presents the picker without animation and returns its grid once it has settled. The picker
  // must be one that shows a grid: settle() uses the pointer unchecked, so a picker that opens on
  // the camera screen has to be presented directly.
  Ref<MediaPickerGridViewController> show(const Ref<ViewController>& picker) {
    root->presentViewController(picker, false);
    backend.step();
    Ref<MediaPickerGridViewController> grid;
    if (auto p = std::dynamic_pointer_cast<MediaPicker>(picker)) grid = p->gridViewController();
    if (auto p = std::dynamic_pointer_cast<ImagePickerController>(picker)) grid = p->gridViewController();
    settle(grid);
    return grid;
  }

  Ref<MediaPicker> mediaPicker(MediaPickerConfiguration config) {
    auto picker = MediaPicker::create(std::move(config));
    // The callback writes to the fixture's members through this. The count is kept beside the
    // items so that a second report shows up even if it carries the same contents.
    picker->didFinishPicking([this](const std::vector<MediaPickerItem>& items, bool cancelled) {
      ++reports;
      picked = items;
      wasCancelled = cancelled;
    });
    return picker;
  }

  void tapItem(const Ref<MediaPickerGridViewController>& grid, size_t index) {
    auto frame = grid->frameOfItemInWindow(index);
    // An ASSERT in a helper leaves only the helper; the test itself goes on without the tap.
    ASSERT_TRUE(frame) << "item " << index;
    backend.tap({frame->midX(), frame->midY()});
  }
  // A tap on an item that cannot be read: an alert names the file, and nothing is reported.
  void expectRefused(const Ref<ViewController>& picker, const Ref<MediaPickerGridViewController>& grid, size_t i) {
    tapItem(grid, i);
    settle(grid);
    auto alert = std::dynamic_pointer_cast<AlertController>(picker->presentedViewController());
    ASSERT_TRUE(alert) << grid->assets()[i].path;
    EXPECT_NE(alert->message().find(fs::path(grid->assets()[i].path).filename().string()), std::string::npos);
    alert->triggerActionTitled("OK");
    // Gives the alert time to go away on the virtual clock, so that a following tap reaches the
    // grid.
    backend.run(0.5);
    // This holds only if nothing has been reported in the test so far, so check refusals before a
    // successful pick.
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(grid->isFinished());
  }
  void tapButton(const Ref<Button>& button) {
    // Pending layout is applied first; otherwise the tap could go to where the button used to be.
    backend.window()->layoutIfNeeded();
    // With no target view the conversion is to window coordinates, which tap() expects.
    Rect f = button->convertRectToView(button->bounds(), nullptr);
    backend.tap({f.midX(), f.midY()});
  }
  Ref<MediaPickerCell> cell(const Ref<MediaPickerGridViewController>& grid, size_t index) {
    // The cast gives null when there is no cell for the item or it is of another class, so tests
    // check the result where it may be missing.
    return std::dynamic_pointer_cast<MediaPickerCell>(grid->collectionView()->cellForItemAtIndexPath({0, int64_t(index)}));
  }
  std::vector<std::string> paths(const Ref<MediaPickerGridViewController>& grid) {
    std::vector<std::string> out;
    for (const auto& a : grid->assets()) out.push_back(a.path);
    return out;
  }

  // Declared first so that the temporary home is in place before the backend is built and is
  // deleted only after the backend and the controllers are gone.
  PickerFiles files;
  std::string library, pictures;
  HeadlessBackend backend;
  Ref<ViewController> root = std::make_shared<ViewController>();
  int reports = 0;
  std::vector<MediaPickerItem> picked;
  bool wasCancelled = false;
};

TEST_F(MediaPickerTest, ListsBothFoldersNewestFirstOneLevelDeepAndSkipsEverythingElse) {
  const auto a = files.photo("library/a.png", 50);
  const auto b = files.photo("library/Trip/b.jpg", 30);
  files.photo("library/Trip/Deeper/too-deep.png", 5);
  files.photo("library/.hidden.png", 1);
  files.photo("library/.cache/hidden-folder.png", 1);
  files.write("library/notes.txt", {'h', 'i'}, 2);
  files.write("library/clip.mp4", {0, 0, 0, 24}, 3);  // no videos in a photos-only picker
  const auto d = files.photo("pictures/d.JPEG", 40);
  const auto e = files.photo("pictures/e.png", 20);
  // The desktop's Pictures folder usually holds the photo library: its files appear once.
  const auto inside = files.photo("pictures/Quillmark/inside.png", 10);
  // The first folder also lies one level below pictures, so inside.png can be reached by two ways
  // and must still be listed once.
  MediaPickerLibrary::setSearchFolders({files.dir("pictures/Quillmark"), library, pictures});

  auto picker = mediaPicker({});
  // The gate enters the queue before the picker can start its scan. Once it is opened, waitIdle
  // lets the scan finish, but its result stays undelivered until the next step.
  auto scanGate = std::make_unique<QueueGate>();
  root->presentViewController(picker, false);
  backend.step();
  auto grid = picker->gridViewController();
  scanGate->open();
  DispatchQueue::global().waitIdle();
  {
    // Closed before the scan is delivered, this gate holds back the decodes that the cells are
    // about to request. The empty first cell below is therefore certain and not a matter of
    // timing.
    QueueGate thumbnailGate;
    backend.step();  // the scan arrives; the cells ask for their thumbnails
    ASSERT_TRUE(grid->isLoaded());
    EXPECT_EQ(paths(grid), (std::vector<std::string>{inside, e, b, d, a}));
    // Thumbnails are decoded on the background queue and handed over by the main loop.
    ASSERT_TRUE(cell(grid, 0));
    EXPECT_FALSE(cell(grid, 0)->imageView()->image());
    EXPECT_TRUE(grid->isBusy());
  }
  // Only now that the gate's scope has ended can settle() wait for the queue.
  settle(grid);
  for (size_t i = 0; i < 5; ++i) {
    auto c = cell(grid, i);
    ASSERT_TRUE(c && c->imageView()->image()) << i;
    // The photos are 60 x 40, so equal sides show that the thumbnails were cropped or fitted to a
    // square.
    EXPECT_EQ(c->imageView()->image()->pixelWidth(), c->imageView()->image()->pixelHeight()) << "square";
  }
  // The grid shows them row after row in that order.
  auto first = *grid->frameOfItemInWindow(0), second = *grid->frameOfItemInWindow(1);
  EXPECT_NEAR(second.minX() - first.maxX(), MediaPickerGridViewController::kSpacing, 0.01);
  EXPECT_DOUBLE_EQ(second.minY(), first.minY());
  EXPECT_DOUBLE_EQ(first.width(), first.height());

  // Opened again, the picker shows the thumbnails from the cache at once.
  picker->dismissViewControllerAnimated(false);
  backend.step();
  auto again = mediaPicker({});
  root->presentViewController(again, false);
  backend.step();
  DispatchQueue::global().waitIdle();
  // This single step delivers the scan. Thumbnails that needed decoding would take another round
  // of queue and loop, so images present now must come from the cache.
  backend.step();
  ASSERT_TRUE(cell(again->gridViewController(), 0));
  EXPECT_TRUE(cell(again->gridViewController(), 0)->imageView()->image());
  again->dismissViewControllerAnimated(false);
  backend.step();

  // The saved-photos source shows the application's photo library only.
  const auto saved = files.photo("home/Pictures/saved.jpg", 60);
  auto album = ImagePickerController::create();
  album->setSourceType(ImagePickerControllerSourceType::SavedPhotosAlbum);
  // The three search folders are still set and hold five photos, so a list with just this one
  // shows that they were not consulted.
  EXPECT_EQ(paths(show(album)), (std::vector<std::string>{saved}));
}

TEST_F(MediaPickerTest, BrokenFilesShowEmptyCellsAndCannotBePicked) {
  auto good = solid(80, 60, kRed, kRed, false);
  auto png = solid(80, 60, kBlue, kBlue, true);
  files.write("library/good.jpg", good, 1);
  // The first half keeps the header and loses the end, so the picture looks sound until its pixels
  // are read.
  files.write("library/truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)), 2);
  files.write("library/garbage.jpg", std::vector<uint8_t>(5000, 0x5A), 3);
  files.write("library/empty.jpeg", {}, 4);
  files.write("library/huge.png", claimedHugePng(), 5);
  files.write("library/cut.jpg", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() * 2 / 3)), 6);
  const auto gone = files.photo("library/gone.png", 7);
  // A pipe under a picture's name would block whoever opens it: it is not listed.
  ASSERT_EQ(::mkfifo((library + "/pipe.jpg").c_str(), 0600), 0);

  auto picker = mediaPicker({});
  QueueGate gate;
  root->presentViewController(picker, false);
  backend.step();
  auto grid = picker->gridViewController();
  // The scan finishes here with its result still undelivered, so the file removed two lines on is
  // in the list but gone when its thumbnail is decoded.
  gate.open();
  DispatchQueue::global().waitIdle();
  fs::remove(gone);  // listed, then removed before its thumbnail is asked for
  settle(grid);
  // Eight names were made in the folder; the pipe is the one left out. By age, the items are good,
  // truncated, garbage, empty, huge, cut and gone, numbered 0 to 6.
  ASSERT_EQ(grid->assets().size(), 7u);

  EXPECT_TRUE(cell(grid, 0)->imageView()->image()) << "good.jpg";
  // Item 5, the JPEG cut at two thirds, is left out on purpose of both this check and the taps:
  // the test does not settle whether a partial picture may be shown.
  for (size_t i : {1, 2, 3, 4, 6}) EXPECT_FALSE(cell(grid, i)->imageView()->image()) << grid->assets()[i].path;

  // A tap on a file that cannot be read says so and keeps the picker open.
  for (size_t i : {2, 6}) expectRefused(picker, grid, i);
  tapItem(grid, 0);
  settle(grid);
  ASSERT_EQ(reports, 1);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].image->pixelWidth(), 80);
}

TEST_F(MediaPickerTest, PickedPhotosStayWithinThePixelLimit) {
  const auto path = files.photo("library/big.jpg", 1, 120, 80);
  struct Case {
    int64_t maxPixels;
    int width, height;
  };
  // The photo has 120 x 80 = 9600 pixels. A limit of 0 means none, and a limit met exactly changes
  // nothing. For 2400 the sides shrink by sqrt(2400 / 9600) = 1/2, giving 60 x 40. For 100 the
  // factor is about 0.102, and 12.2 x 8.2 is cut to 12 x 8 = 96 pixels, still within the limit.
  for (const Case& c : {Case{0, 120, 80}, Case{9600, 120, 80}, Case{2400, 60, 40}, Case{100, 12, 8}}) {
    auto photo = MediaPickerLibrary::photo(path, c.maxPixels);
    ASSERT_TRUE(photo) << photo.error();
    EXPECT_EQ((*photo)->pixelWidth(), c.width) << c.maxPixels;
    EXPECT_EQ((*photo)->pixelHeight(), c.height) << c.maxPixels;
    EXPECT_EQ((*photo)->scale(), 1.0) << "one pixel per point, reduced or not";
  }
}

TEST_F(MediaPickerTest, ImagePickerReportsTheTappedPhotoUprightAtFullSize) {
  struct Recorder : ImagePickerControllerDelegate {
    int finished = 0, cancelled = 0;
    ImagePickerInfo info;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerInfo& i) override {
      ++finished;
      info = i;
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
  };
  // Stored 40 x 20, red on the left and blue on the right; shown turned: red on top.
  const auto turned = files.write("pictures/turned.jpg", withOrientation(solid(40, 20, kRed, kBlue, false), 6), 1);
  files.photo("pictures/older.png", 9);

  auto recorder = std::make_shared<Recorder>();
  auto picker = ImagePickerController::create();
  picker->setSourceType(ImagePickerControllerSourceType::PhotoLibrary);
  picker->setAllowsEditing(true);
  picker->setDelegate(recorder);
  auto grid = show(picker);
  ASSERT_EQ(grid->assets().size(), 2u);
  ASSERT_EQ(grid->assets()[0].path, turned);
  auto thumb = cell(grid, 0)->imageView()->image();
  // Samples the middle column near the top and then near the bottom. Had the turn been ignored,
  // the colours would differ from left to right instead.
  EXPECT_GT(thumb->colorAt(thumb->pixelWidth() / 2, 1).r, 200) << "the thumbnail is upright too";
  EXPECT_GT(thumb->colorAt(thumb->pixelWidth() / 2, thumb->pixelHeight() - 2).b, 200);

  tapItem(grid, 0);
  settle(grid);
  ASSERT_EQ(recorder->finished, 1);
  EXPECT_EQ(recorder->cancelled, 0);
  auto image = recorder->info.image("UIImagePickerControllerOriginalImage");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 20);
  EXPECT_EQ(image->pixelHeight(), 40);
  EXPECT_EQ(image->scale(), 1.0);
  // The border between the colours lies at y = 20, so both points are well inside one half. The
  // loose bounds of 200 and 60 allow for JPEG losses.
  EXPECT_GT(image->colorAt(10, 5).r, 200);
  EXPECT_LT(image->colorAt(10, 5).b, 60);
  EXPECT_GT(image->colorAt(10, 35).b, 200);
  EXPECT_LT(image->colorAt(10, 35).r, 60);
  EXPECT_EQ(recorder->info.string("UIImagePickerControllerMediaType"), "public.image");
  EXPECT_EQ(recorder->info.string("UIImagePickerControllerImageURL"), turned);
  // Editing allowed: the middle square as well.
  auto edited = recorder->info.image("UIImagePickerControllerEditedImage");
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->pixelWidth(), 20);
  EXPECT_EQ(edited->pixelHeight(), 20);
  // The square's side is the shorter one, 20, and it is centred along the longer: (40 - 20) / 2 =
  // 10. The rectangle is in the coordinates of the upright picture, not the stored one.
  EXPECT_EQ(*recorder->info.rect("UIImagePickerControllerCropRect"), Rect(0, 10, 20, 20));
}

TEST_F(MediaPickerTest, CancelReportsCancelOnceEvenWhileAPickIsDecoding) {
  files.photo("library/one.png", 1);

  // The media picker: nothing picked, cancelled.
  auto picker = mediaPicker({});
  auto grid = show(picker);
  tapButton(grid->cancelButton());
  backend.step();
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(wasCancelled);
  EXPECT_TRUE(picked.empty());
  picker->dismissViewControllerAnimated(false);
  backend.step();

  // A tap starts the decode; Cancel right after wins, and the late photo is dropped.
  reports = 0;
  picker = mediaPicker({});
  grid = show(picker);
  {
    // The gate keeps the decode from finishing between the two taps. It opens at the end of this
    // block, and settle() then gives the late photo every chance to arrive and be reported
    // wrongly.
    QueueGate gate;
    tapItem(grid, 0);
    EXPECT_TRUE(grid->isBusy());
    tapButton(grid->cancelButton());
  }
  settle(grid);
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(wasCancelled);
  EXPECT_TRUE(picked.empty());
  picker->dismissViewControllerAnimated(false);
  backend.step();

  // The image picker tells its delegate; without a delegate method it dismisses itself.
  struct Cancels : ImagePickerControllerDelegate {
    int cancelled = 0;
    void imagePickerControllerDidCancel(ImagePickerController& p) override {
      ++cancelled;
      // The base method is what dismisses the picker. An override that only counted would leave it
      // on screen, and the last check of this test would fail.
      ImagePickerControllerDelegate::imagePickerControllerDidCancel(p);
    }
  };
  auto delegate = std::make_shared<Cancels>();
  auto imagePicker = ImagePickerController::create();
  imagePicker->setDelegate(delegate);
  grid = show(imagePicker);
  tapButton(grid->cancelButton());
  backend.run(0.5);
  EXPECT_EQ(delegate->cancelled, 1);
  EXPECT_FALSE(root->presentedViewController());
}

TEST_F(MediaPickerTest, MultipleSelectionNumbersItemsAndStopsAtTheMaximum) {
  // The index serves twice: as the age it puts p0 first in the grid, and as the extra width it
  // lets a picked image be told from the others.
  for (int i = 0; i < 5; ++i) files.photo("library/p" + std::to_string(i) + ".png", i, 30 + i, 30);
  MediaPickerConfiguration config;
  config.maximumNumberOfItems = 3;
  config.multipleSelection = true;
  auto picker = mediaPicker(config);
  auto grid = show(picker);
  ASSERT_EQ(grid->assets().size(), 5u);
  EXPECT_FALSE(grid->doneButton()->isHidden());
  EXPECT_FALSE(grid->doneButton()->isEnabled()) << "nothing selected yet";
  EXPECT_EQ(cell(grid, 0)->number(), -1) << "an empty mark";

  // A cell's number is its place in the selection counted from 1, so item 3 gets 1, item 0 gets 2
  // and item 4 gets 3. With three chosen, the tap on item 1 is ignored and the unchosen cells dim.
  for (size_t i : {3, 0, 4, 1}) tapItem(grid, i);  // the fourth is one too many
  EXPECT_EQ(grid->selection(), (std::vector<size_t>{3, 0, 4}));
  EXPECT_EQ(cell(grid, 3)->number(), 1);
  EXPECT_EQ(cell(grid, 0)->number(), 2);
  EXPECT_EQ(cell(grid, 4)->number(), 3);
  EXPECT_TRUE(cell(grid, 1)->isDimmed());
  EXPECT_FALSE(cell(grid, 3)->isDimmed());

  tapItem(grid, 3);  // unselected: the others move up
  EXPECT_EQ(grid->selection(), (std::vector<size_t>{0, 4}));
  EXPECT_EQ(cell(grid, 0)->number(), 1);
  EXPECT_FALSE(cell(grid, 1)->isDimmed());
  // Room was made by the removal, so the item refused before is now added at the end: the
  // selection is 0, 4, 1.
  tapItem(grid, 1);
  EXPECT_EQ(reports, 0) << "taps only select";
  EXPECT_EQ(grid->doneButton()->currentTitle(), "Done (3)");

  tapButton(grid->doneButton());
  // The photos are decoded after Done is tapped, so the report comes only once the queue and the
  // loop have run.
  settle(grid);
  ASSERT_EQ(reports, 1);
  EXPECT_FALSE(wasCancelled);
  ASSERT_EQ(picked.size(), 3u);
  std::vector<int> widths;
  for (const auto& item : picked) {
    EXPECT_TRUE(item.isPhoto());
    widths.push_back(item.image->pixelWidth());
  }
  // Newest first in the grid: p0 (30 wide) is item 0, p4 (34) item 4, p1 (31) item 1.
  EXPECT_EQ(widths, (std::vector<int>{30, 34, 31})) << "in the order they were chosen";
}

TEST_F(MediaPickerTest, MediaKindsDecideWhetherVideosAreListed) {
  files.photo("library/photo.png", 2);
  // One byte is no movie, yet the file counts: listing goes by the extension, in either case. Of
  // the four, .avi is not taken as a video, which leaves three.
  files.write("library/a.mp4", {1}, 1);
  files.write("library/b.MOV", {1}, 3);
  files.write("library/c.m4v", {1}, 4);
  files.write("library/d.avi", {1}, 5);
  struct Case {
    MediaPickerMediaKind kind;
    size_t photos, videos;
  };
  for (const Case& c : {Case{MediaPickerMediaKind::Photos, 1, 0}, Case{MediaPickerMediaKind::PhotosAndVideos, 1, 3}}) {
    MediaPickerConfiguration config;
    config.mediaKind = c.kind;
    auto picker = mediaPicker(config);
    auto grid = show(picker);
    size_t photos = 0, videos = 0;
    for (const auto& a : grid->assets()) (a.kind == MediaPickerItem::Kind::Video ? videos : photos)++;
    EXPECT_EQ(photos, c.photos);
    EXPECT_EQ(videos, c.videos);
    EXPECT_EQ(grid->titleLabel()->text(), c.videos ? "Photos and Videos" : "Photos");
    picker->dismissViewControllerAnimated(false);
    // The same root presents the next case's picker, so this one has to be gone first.
    backend.step();
  }
}

TEST_F(MediaPickerTest, APickedVideoCarriesItsFileLengthAndThumbnail) {
  const auto clip = files.movie("library/clip.mp4");  // 48 pictures at 24 a second
  files.photo("library/photo.png", 1);
  files.write("library/broken.mov", std::vector<uint8_t>(2000, 7), 2);
  MediaPickerConfiguration config;  // as for a template: one photo or one video
  config.mediaKind = MediaPickerMediaKind::PhotosAndVideos;
  // Camera screens are offered too, but SetUp left no camera, so the picker opens on the library.
  config.screens = {MediaPickerScreenVideo, MediaPickerScreenLibrary, MediaPickerScreenPhoto};
  auto picker = mediaPicker(config);
  auto grid = show(picker);
  ASSERT_EQ(grid->assets().size(), 3u);
  ASSERT_EQ(grid->assets()[0].path, clip);
  auto c = cell(grid, 0);
  ASSERT_TRUE(c->isVideo());
  ASSERT_TRUE(c->imageView()->image());
  // 48 pictures at 24 a second last two seconds.
  EXPECT_EQ(c->durationLabel()->text(), "0:02");
  EXPECT_TRUE(cell(grid, 2)->isVideo());
  EXPECT_FALSE(cell(grid, 2)->imageView()->image()) << "a video that cannot be read shows an empty cell";

  // Comes before the good pick because the helper requires that nothing has been reported yet.
  expectRefused(picker, grid, 2);

  tapItem(grid, 0);
  settle(grid);
  ASSERT_EQ(reports, 1);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_TRUE(picked[0].isVideo());
  EXPECT_EQ(picked[0].path, clip);
  EXPECT_NEAR(picked[0].duration, 2.0, 0.05);
  ASSERT_TRUE(picked[0].image);
  EXPECT_EQ(picked[0].image->pixelWidth(), 96);
  EXPECT_EQ(picked[0].image->pixelHeight(), 64);
  EXPECT_GT(cliptest::frameIndex(*picked[0].image), 0) << "a picture a little way in";
}

TEST_F(MediaPickerTest, EmptyLibrarySaysWhereItLooked) {
  files.write("pictures/readme.txt", {'x'});
  auto picker = mediaPicker({});
  auto grid = show(picker);
  EXPECT_TRUE(grid->assets().empty());
  ASSERT_FALSE(grid->messageLabel()->isHidden());
  EXPECT_EQ(grid->messageLabel()->text(), "No photos");
  auto text = grid->detailsLabel()->text();
  EXPECT_NE(text.find(library), std::string::npos);
  EXPECT_NE(text.find(pictures), std::string::npos);
}

TEST_F(MediaPickerTest, WithoutACameraTheCameraSourceSaysSo) {
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::PhotoLibrary));
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::SavedPhotosAlbum));
  files.photo("library/there.png", 1);

  // A camera picker shows that there is none; Cancel still reports.
  struct Cancels : ImagePickerControllerDelegate {
    int cancelled = 0;
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
  };
  auto delegate = std::make_shared<Cancels>();
  auto camera = ImagePickerController::create();
  camera->setSourceType(ImagePickerControllerSourceType::Camera);
  camera->setDelegate(delegate);
  auto grid = show(camera);
  // With the camera as source and no device, the picker falls back on its grid controller to carry
  // the message and the Cancel button, which is why show() works here.
  EXPECT_TRUE(grid->collectionView()->isHidden());
  EXPECT_EQ(grid->messageLabel()->text(), "No Camera");
  tapButton(grid->cancelButton());
  EXPECT_EQ(delegate->cancelled, 1);
  // The delegate above only counts and does not call the base method, so the picker stays up until
  // it is dismissed by hand.
  camera->dismissViewControllerAnimated(false);
  backend.step();

  // The library's bar offers no camera either; a picker offered only camera screens says there is none.
  auto library = mediaPicker({});
  // In the rest of this test, library is this local picker and not the fixture's folder of the
  // same name.
  EXPECT_TRUE(show(library)->cameraButton()->isHidden());
  library->dismissViewControllerAnimated(false);
  backend.step();
  MediaPickerConfiguration config;
  config.screens = {MediaPickerScreenPhoto, MediaPickerScreenVideo};
  auto picker = mediaPicker(config);
  grid = show(picker);
  // There is a photo in the searched folder, so an empty list shows that the picker did not turn
  // to the library unasked.
  EXPECT_TRUE(grid->assets().empty());
  EXPECT_EQ(grid->messageLabel()->text(), "No Camera");
}

TEST_F(MediaPickerTest, CameraReadsPicturesOnItsOwnThreadAndRefusesWhatItCannotRead) {
  const auto clip = files.movie("clip.mp4");
  auto opened = MediaPickerCamera::open({clip, "test", ""});
  ASSERT_TRUE(opened) << opened.error();
  auto camera = *opened;
  // The clip stands in for a device, and its end is awaited so that the last picture is known
  // exactly.
  ASSERT_TRUE(pumpUntil([&] { return camera->hasEnded(); }));
  uint64_t number = 0;
  auto frame = camera->latestFrame(&number);
  ASSERT_TRUE(frame);
  // The number counts pictures from 1 while frameIndex counts from 0, so the 48th picture shows
  // index 47.
  EXPECT_EQ(number, 48u) << "every picture, those the decoder held at the end too";
  EXPECT_EQ(cliptest::frameIndex(*frame), 47);
  EXPECT_EQ(frame->pixelWidth(), 96);
  EXPECT_EQ(frame->pixelHeight(), 64);
  EXPECT_EQ(frame->colorAt(1, 1).a, 255);
  EXPECT_EQ(camera->error(), "");
  camera->stop();

  struct Case {
    MediaPickerCameraDevice device;
    const char* why;
  };
  const auto text = files.write("notes.mp4", std::vector<uint8_t>(300, 'x'));
  // The last case uses the good clip, so its failure can come only from the input format's name.
  for (const Case& bad : {Case{{"/dev/video-none", "gone", "video4linux2"}, "no such device"},
                          Case{{text, "text", ""}, "not a movie"},
                          Case{{files.root() + "/missing.mp4", "missing", ""}, "no file"},
                          Case{{clip, "odd", "no-such-format"}, "unknown input"}}) {
    auto r = MediaPickerCamera::open(bad.device);
    EXPECT_FALSE(r) << bad.why;
    if (!r) {
      EXPECT_FALSE(r.error().empty()) << bad.why;
    }
  }
}

TEST_F(MediaPickerTest, CameraScreenPreviewsAndItsShutterPicksThePicture) {
  cliptest::ClipSpec spec;
  spec.width = 80;
  spec.height = 60;
  const auto clip = files.movie("clip.mp4", spec);
  MediaPickerCamera::setDevicesForTesting(std::vector<MediaPickerCameraDevice>{{clip, "Test camera", ""}});
  ASSERT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));

  struct Recorder : ImagePickerControllerDelegate {
    int finished = 0, cancelled = 0;
    Ref<Image> image;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerInfo& i) override {
      ++finished;
      image = i.image("UIImagePickerControllerOriginalImage");
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
  };
  auto recorder = std::make_shared<Recorder>();
  auto picker = ImagePickerController::create();
  picker->setSourceType(ImagePickerControllerSourceType::Camera);
  picker->setDelegate(recorder);
  // Presented directly, not with show(), since this picker has a camera screen and no grid to
  // settle.
  root->presentViewController(picker, false);
  backend.step();
  auto screen = picker->cameraViewController();
  ASSERT_TRUE(screen);
  EXPECT_FALSE(picker->gridViewController());
  EXPECT_FALSE(screen->shutterButton()->isEnabled()) << "nothing to take before the first picture";
  ASSERT_TRUE(pumpUntil([&] { return screen->previewView()->image() != nullptr; }));
  EXPECT_TRUE(screen->shutterButton()->isEnabled());

  tapButton(screen->shutterButton());
  // Checked without running the loop in between: the shutter reports within the tap itself.
  ASSERT_EQ(recorder->finished, 1);
  ASSERT_TRUE(recorder->image);
  EXPECT_EQ(recorder->image->pixelWidth(), 80);
  EXPECT_EQ(recorder->image->pixelHeight(), 60);
  EXPECT_GE(cliptest::frameIndex(*recorder->image), 0) << "the picture showing";
  EXPECT_FALSE(screen->isOpen()) << "the camera closes once it has reported";
  // A tap on Cancel after the picture was reported must not produce a second, contradictory
  // report.
  tapButton(screen->cancelButton());
  EXPECT_EQ(recorder->cancelled, 0) << "one report only";
  picker->dismissViewControllerAnimated(false);
  backend.step();

  // The media picker: the library first, the camera from its bar; the camera's Cancel goes
  // back to the library, and a picture taken is reported and saved to the photo library.
  PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
  files.photo("library/one.png", 1);
  auto media = mediaPicker({});
  auto grid = show(media);
  ASSERT_FALSE(grid->cameraButton()->isHidden());
  tapButton(grid->cameraButton());
  ASSERT_TRUE(media->cameraViewController());
  tapButton(media->cameraViewController()->cancelButton());
  // Cancel on this screen closes the camera alone. The picker stays open and reports nothing, so
  // the camera can be opened again from the bar.
  EXPECT_FALSE(media->cameraViewController());
  EXPECT_EQ(reports, 0);
  tapButton(grid->cameraButton());
  auto camera = media->cameraViewController();
  ASSERT_TRUE(pumpUntil([&] { return camera->shutterButton()->isEnabled(); }));
  tapButton(camera->shutterButton());
  ASSERT_EQ(reports, 1);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_TRUE(picked[0].isPhoto());
  EXPECT_EQ(picked[0].image->pixelWidth(), 80);
  // Saving to the photo library may end later than the report, so the test waits for a file to
  // appear in it.
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(Paths::photoLibrary()) && !fs::is_empty(Paths::photoLibrary()); }));
}

}  // namespace
