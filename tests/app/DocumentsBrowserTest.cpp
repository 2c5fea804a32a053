/*
 * Checks the documents browser at three levels: the size text and the creation date fallback as
 * plain functions, the folder totals against a real tree on disk, and the list and detail screens
 * driven by taps on a headless backend. The fixture gives each test a fresh home folder, from
 * which the Documents path is taken, so the home has to be set before that path is read. Tests
 * then build files, bring up the browser, step the backend after an action and read back cells,
 * labels and the navigation stack. Expected totals use the sizes the disk reports for folders and
 * links, because those differ between file systems.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PermissionsApply.h"
#include "Quillmark/app/FSDirectoryViewController.h"
#include "Quillmark/app/FSFileStatistics.h"
#include "Quillmark/app/FSFileViewController.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Storyboard.h"

namespace fs = std::filesystem;

namespace quillmark {
namespace {

// Pins where the unit changes: at 1023 of the smaller unit, not at 1024, while the divisor stays
// 1024. So 1022 stays in bytes, but 1023 / 1024 = 0.999 is already shown as "1.0 KB"; likewise
// 1047552 is 1023 KB and shows as "1.0 MB".
TEST(FileSizeTextTest, Units) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1022, "1022 bytes"},
      {1023, "1.0 KB"},
      {1536, "1.5 KB"},
      {1046528, "1022.0 KB"},     // 1022 x 1024
      {1047552, "1.0 MB"},        // 1023 x 1024
      {1072693248, "1.0 GB"},     // 1023 x 1024 x 1024
      {5368709120, "5.0 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(stringWithFileSize(bytes), text) << bytes;
}

class DocumentsBrowserTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running side by side apart, and the
  // removal clears what an earlier process with the same id may have left. The storyboard registry
  // is emptied before registering, so that a test starts from the same set whatever ran before it.
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("qk-documents-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    kit::Paths::setHome(home_.string());
    documents_ = kit::Paths::documents();
    backend_ = std::make_unique<kit::HeadlessBackend>();
    kit::Storyboard::resetRegistry();
    Storyboards::registerAll();
  }
  void TearDown() override {
    backend_.reset();
    kit::Storyboard::resetRegistry();
    // A test may leave a folder without permissions, which would stop the removal below from
    // emptying it. The owner's rights are put back before the iterator advances into that folder.
    // Links are skipped because is_directory() and fs::permissions both follow them: the link to
    // /usr would otherwise have the mode of /usr itself changed.
    for (auto& p : fs::recursive_directory_iterator(home_, fs::directory_options::skip_permission_denied))
      if (p.is_directory() && !p.is_symlink()) fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(home_);
  }

  static void write(const fs::path& path, size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'q');
  }
  // The size of the item itself, so a link gives its own size and not its target's; -1 when the
  // attributes cannot be had.
  static int64_t sizeOf(const fs::path& p) {
    auto a = kit::FileManager::defaultManager().linkAttributesOfItemAtPath(p.string());
    return a ? int64_t(a->size) : -1;
  }
  // Starts at -1 so that a call which leaves its outputs unwritten cannot pass for the {0, 0}
  // expected of an unreadable folder.
  struct Totals {
    int64_t count = -1, size = -1;
    bool operator==(const Totals&) const = default;
  };
  static Totals totals(const fs::path& folder) {
    Totals t;
    subFileCountAndSubFileSizeForDirectory(&t.count, &t.size, folder.string());
    return t;
  }

  // Documents: "folder" holding "sub" with two files of 100 bytes, and "notes.txt" of 1500.
  void makeTree() {
    folder_ = fs::path(documents_) / "folder";
    sub_ = folder_ / "sub";
    write(sub_ / "a.bin", 100);
    write(sub_ / "b.bin", 100);
    write(fs::path(documents_) / "notes.txt", 1500);
  }

  // The browser as the storyboard makes it, presented over an empty screen.
  std::pair<kit::Ref<kit::NavigationController>, kit::Ref<FSDirectoryViewController>> presentBrowser() {
    // Kept in the fixture so that a test can ask it afterwards whether the browser is still
    // presented.
    base_ = std::make_shared<kit::ViewController>();
    backend_->setRootViewController(base_);
    backend_->step();
    auto nav = kit::cast<kit::NavigationController>(
        kit::Storyboard::named(Storyboards::kFileSystem)->instantiateInitialViewController());
    // The empty pair leaves the list null, which the callers' ASSERT_TRUE(list) turns into a
    // failure.
    if (!nav) return {};
    base_->presentViewController(nav, false);
    backend_->step(1);
    return {nav, kit::cast<FSDirectoryViewController>(nav->topViewController())};
  }
  // Searches section 0 by the text of the cell's label, passing over rows that give no cell; null
  // when no row matches.
  kit::Ref<kit::TableViewCell> cellNamed(FSDirectoryViewController& list, const std::string& name) {
    auto table = list.tableView();
    for (int64_t r = 0; r < table->numberOfRowsInSection(0); ++r)
      if (auto cell = table->cellForRowAtIndexPath(kit::IndexPath::forRow(r, 0)); cell && cell->textLabel()->text() == name)
        return cell;
    return nullptr;
  }
  // Taps the middle of the view, converted to window coordinates, then steps the backend so that
  // the outcome can be checked on return. The view must not be null.
  void tapView(const kit::Ref<kit::View>& v) {
    backend_->tap(v->convertRectToView(v->bounds(), nullptr).center());
    backend_->step(1);
  }

  fs::path home_, folder_, sub_;
  std::string documents_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  kit::Ref<kit::ViewController> base_;
};

TEST_F(DocumentsBrowserTest, FolderStatisticsCountFilesAndSizesWithoutFollowingLinks) {
  // The count covers the two files, but the size also includes the sub-folder's own entry. The
  // folder passed in adds nothing for itself.
  makeTree();
  // A folder holding one sub-folder with two files of 100 bytes.
  EXPECT_EQ(totals(folder_), (Totals{2, 200 + sizeOf(sub_)}));

  // A link back up (a loop) and a link out of Documents are items of their own; neither is
  // followed, so the walk ends and counts nothing outside.
  fs::create_directory_symlink("..", sub_ / "loop");
  fs::create_directory_symlink("/usr", folder_ / "outside");
  // Each link raises the count by one and adds its own size: 2 files + 2 links = 4. From
  // Documents, notes.txt makes it 5 and the file bytes 200 + 1500 = 1700, and "folder" now adds
  // its own size too, being below the top.
  EXPECT_EQ(totals(folder_), (Totals{4, 200 + sizeOf(sub_) + sizeOf(sub_ / "loop") + sizeOf(folder_ / "outside")}));
  EXPECT_EQ(totals(documents_), (Totals{5, 1700 + sizeOf(folder_) + sizeOf(sub_) + sizeOf(sub_ / "loop") +
                                               sizeOf(folder_ / "outside")}));
  // The top folder itself may be reached through a link.
  fs::create_directory_symlink(folder_, home_ / "via-link");
  EXPECT_EQ(totals(home_ / "via-link"), totals(folder_));
}

TEST_F(DocumentsBrowserTest, UnreadablePathsGiveEmptyResults) {
  makeTree();
  EXPECT_EQ(totals(fs::path(documents_) / "missing"), (Totals{0, 0}));
  EXPECT_EQ(totals(fs::path(documents_) / "notes.txt"), (Totals{0, 0})) << "a file is no folder";
  EXPECT_EQ(totals(""), (Totals{0, 0}));

  // A sub-folder that cannot be opened adds its own size and nothing from inside; the walk
  // goes on with what follows it.
  write(folder_ / "z.bin", 10);
  // Taking the rights away does not hide the folder's size, since reading its attributes needs
  // access to the parent and not to the folder itself.
  fs::permissions(sub_, fs::perms::none);
  // Has to live until the end of the test: without it a run as root would open the folder despite
  // its mode.
  qmtest::PermissionsApply permissions;
  // Tries the open for real, as a file system may ignore modes even with the capabilities dropped.
  // Then the expectations below would fail for a reason unrelated to the walk, so the test is
  // skipped.
  if (const int probe = ::open(sub_.c_str(), O_RDONLY | O_DIRECTORY); probe >= 0 || !permissions.active()) {
    if (probe >= 0) ::close(probe);
    GTEST_SKIP() << "permissions cannot be made to apply";
  }
  // The one file counted is z.bin, with its 10 bytes; a.bin and b.bin are out of reach.
  EXPECT_EQ(totals(folder_), (Totals{1, sizeOf(sub_) + 10}));
  EXPECT_EQ(totals(sub_), (Totals{0, 0}));

  // Its list is empty, its totals zero.
  auto list = std::make_shared<FSDirectoryViewController>();
  // The path and the label are set before the view loads, and the results are read straight after
  // loading, with no backend step.
  list->setStartingPath(sub_.string());
  auto summary = kit::Label::create();
  list->setSummaryLabel(summary);
  list->loadViewIfNeeded();
  EXPECT_TRUE(list->directoryContents().empty());
  EXPECT_EQ(summary->text(), "Total: 0 files, 0 bytes");
}

TEST_F(DocumentsBrowserTest, PresentedBrowserListsOpensFoldersAndShowsFileDetails) {
  makeTree();
  fs::create_directory_symlink("/usr", folder_ / "outside");
  auto [nav, list] = presentBrowser();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->rootPath(), documents_);
  EXPECT_EQ(list->startingPath(), documents_);
  EXPECT_EQ(list->directoryContents(), (std::vector<std::string>{"folder", "notes.txt"}));
  int64_t count = 0, size = 0;
  // Worked out with the same function the browser's text is compared to, because folder sizes
  // vary; the exact arithmetic is pinned by the statistics tests above.
  subFileCountAndSubFileSizeForDirectory(&count, &size, documents_);
  EXPECT_EQ(list->summaryLabel()->text(), "Total: " + std::to_string(count) + " files, " + stringWithFileSize(size));
  EXPECT_TRUE(list->navigationItem()->rightBarButtonItem()) << "a presented browser keeps Done";

  auto folderCell = cellNamed(*list, "folder");
  ASSERT_TRUE(folderCell);
  EXPECT_EQ(folderCell->reuseIdentifier(), "DirectoryCell");
  subFileCountAndSubFileSizeForDirectory(&count, &size, folder_.string());
  // Three items: a.bin, b.bin and the link "outside", which counts as a file.
  EXPECT_EQ(folderCell->detailTextLabel()->text(), "3 files, " + stringWithFileSize(size) + " total");
  auto notesCell = cellNamed(*list, "notes.txt");
  ASSERT_TRUE(notesCell);
  EXPECT_EQ(notesCell->reuseIdentifier(), "FileCell");
  EXPECT_EQ(notesCell->detailTextLabel()->text(), "1.5 KB");

  // A folder row opens the folder in a new list.
  tapView(folderCell);
  auto inner = kit::cast<FSDirectoryViewController>(nav->topViewController());
  ASSERT_TRUE(inner);
  ASSERT_NE(inner, list);
  EXPECT_EQ(inner->startingPath(), folder_.string());
  EXPECT_EQ(inner->rootPath(), documents_);
  EXPECT_EQ(inner->directoryContents(), (std::vector<std::string>{"outside", "sub"}));
  EXPECT_FALSE(list->tableView()->indexPathForSelectedRow()) << "the row let go of its selection";
  // A link to a folder is shown as what it is, and is not entered.
  auto link = cellNamed(*inner, "outside");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->reuseIdentifier(), "FileCell");

  // A file's detail button shows its details.
  backend_->step(1);
  // Back to the first list, so that its cells are on screen for the tap on the row's accessory.
  nav->popViewControllerAnimated(false);
  backend_->step(1);
  tapView(cellNamed(*list, "notes.txt")->accessoryContainer());
  auto details = kit::cast<FSFileViewController>(nav->topViewController());
  ASSERT_TRUE(details);
  const std::string notes = (fs::path(documents_) / "notes.txt").string();
  EXPECT_EQ(details->filePath(), notes);
  EXPECT_EQ(details->nameCell()->detailTextLabel()->text(), "notes.txt");
  EXPECT_EQ(details->sizeCell()->detailTextLabel()->text(), "1.5 KB");
  auto attributes = kit::FileManager::defaultManager().linkAttributesOfItemAtPath(notes);
  ASSERT_TRUE(attributes);
  // The date depends on when the test ran and on whether the file system records creation, so the
  // expected text comes from the same helpers; the check after it makes sure that both are not
  // merely empty.
  EXPECT_EQ(details->createdCell()->detailTextLabel()->text(),
            FSFileViewController::dateText(FSFileViewController::shownCreationDate(*attributes)));
  EXPECT_FALSE(details->createdCell()->detailTextLabel()->text().empty());

  // Done closes the browser.
  nav->popViewControllerAnimated(false);
  backend_->step(1);
  auto done = nav->navigationBar()->rightButton();
  ASSERT_TRUE(done);
  tapView(done);
  EXPECT_FALSE(base_->presentedViewController());
}

// Here the browser is pushed onto a stack that already has a root screen, and it starts in
// "folder" while its root is Documents. Going to the top must therefore give a new list at the
// root, which carries the root title.
TEST_F(DocumentsBrowserTest, PushedBrowserHasNoDoneButtonAndTopGoesBackToTheRoot) {
  makeTree();
  auto host = std::make_shared<kit::ViewController>();
  auto nav = kit::NavigationController::create(host);
  backend_->setRootViewController(nav);
  backend_->step();
  auto board = kit::Storyboard::named(Storyboards::kFileSystem);
  auto list = kit::cast<FSDirectoryViewController>(board->instantiateViewControllerWithIdentifier(Storyboards::kFileSystemRoot));
  ASSERT_TRUE(list);
  list->setRootPathTitle("Documents");
  list->setStartingPath(folder_.string());
  list->setRootPath(documents_);
  nav->pushViewController(list, false);
  backend_->step(1);
  EXPECT_FALSE(list->navigationItem()->rightBarButtonItem());
  EXPECT_FALSE(nav->navigationBar()->rightButton());

  list->rootDirectoryTapped();
  backend_->step(1);
  auto top = kit::cast<FSDirectoryViewController>(nav->topViewController());
  ASSERT_TRUE(top);
  ASSERT_NE(top, list);
  EXPECT_EQ(top->startingPath(), documents_);
  EXPECT_EQ(top->title(), "Documents");
  EXPECT_EQ(top->directoryContents(), (std::vector<std::string>{"folder", "notes.txt"}));
}

// With both dates set the creation date wins (1000); left unset, the modification date (2000)
// stands in.
TEST(FileDetailsTest, CreationDateFallsBackToTheModificationDate) {
  kit::FileAttributes recorded;
  recorded.modificationDate = 2000;
  recorded.creationDate = 1000;
  EXPECT_EQ(FSFileViewController::shownCreationDate(recorded), 1000);
  kit::FileAttributes unrecorded;
  unrecorded.modificationDate = 2000;
  EXPECT_EQ(FSFileViewController::shownCreationDate(unrecorded), 2000);
}

}  // namespace
// The mouse wheel scrolls a long list of the browser.
TEST_F(DocumentsBrowserTest, TheWheelScrollsALongList) {
  // Forty rows are meant to overflow the table; the names run from file100 to file139. The check
  // on the maximum offset confirms there is room to scroll, without which the wheel could move
  // nothing.
  for (int i = 0; i < 40; ++i) write(fs::path(documents_) / ("file" + std::to_string(100 + i) + ".txt"), 10);
  auto [nav, list] = presentBrowser();
  ASSERT_TRUE(list);
  auto table = list->tableView();
  ASSERT_GT(table->maximumContentOffset().y, 0);
  const double before = table->contentOffset().y;
  // The wheel is turned over the table's centre, in window coordinates, and must be reported as
  // handled; the offset then has to grow by more than 100.
  EXPECT_TRUE(backend_->wheel(table->convertPointToView(table->bounds().center(), nullptr), 3));
  backend_->step(1);
  EXPECT_GT(table->contentOffset().y, before + 100);
}

}  // namespace quillmark
