/*
 * Runs the file manager against a real folder on disk: each test gets a fresh temporary one,
 * builds its paths below it with at(), and has it removed at the end. Failures are expected as
 * returned values carrying a message, not as exceptions. The path helpers at the end are pure
 * string functions and touch no files.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "kit/foundation/FileManager.h"

using namespace kit;

namespace {

std::string makeTempDir() {
  std::string base = std::string(QM_BINARY_DIR) + "/test-tmp";
  std::filesystem::create_directories(base);
  std::string templ = base + "/fm-XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer. It returns a pointer
  // into that buffer, which is copied into the returned string before templ goes away.
  return mkdtemp(templ.data());
}

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = makeTempDir(); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string at(const std::string& name) const { return pathByAppendingComponent(dir, name); }
  // The manager is shared by all tests; what keeps them apart is the folder.
  FileManager& fm = FileManager::defaultManager();
  std::string dir;
};

TEST_F(FileManagerTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
  const std::string file = at("a.bin");
  ASSERT_TRUE(fm.writeAtomically(file, Bytes{1, 2, 3}));
  ASSERT_TRUE(fm.writeAtomically(file, Bytes{9, 8}));
  auto read = fm.contentsAtPath(file);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (Bytes{9, 8}));
  // Listing the whole folder, not just looking for the file, is what shows that no temporary was
  // left by either write.
  EXPECT_EQ(*fm.contentsOfDirectoryAtPath(dir), std::vector<std::string>{"a.bin"});
  // Empty content is a real, empty file.
  ASSERT_TRUE(fm.writeAtomically(file, Bytes{}));
  EXPECT_TRUE(fm.contentsAtPath(file)->empty());
}

TEST_F(FileManagerTest, FailuresAreValuesWithMessages) {
  auto missing = fm.contentsAtPath(at("nope"));
  EXPECT_FALSE(missing);
  // The message must name the path, so that it is of use without further context.
  EXPECT_NE(missing.error().find("nope"), std::string::npos);
  // Writing into a folder that does not exist fails and leaves nothing behind.
  auto w = fm.writeAtomically(at("no/such/folder/f"), Bytes{1});
  EXPECT_FALSE(w);
  EXPECT_FALSE(w.error().empty());
  EXPECT_FALSE(fm.removeItemAtPath(at("nope")));
  EXPECT_FALSE(fm.attributesOfItemAtPath(at("nope")));
  EXPECT_FALSE(fm.contentsOfDirectoryAtPath(at("nope")));
  // A folder is not readable as a file, and a size limit refuses larger files.
  EXPECT_FALSE(fm.contentsAtPath(dir));
  ASSERT_TRUE(fm.writeAtomically(at("big"), Bytes(100, 7)));
  // The limit is inclusive: a file of 100 bytes is refused at 99 and read at 100.
  EXPECT_FALSE(fm.contentsAtPath(at("big"), 99));
  EXPECT_TRUE(fm.contentsAtPath(at("big"), 100));
  // A folder cannot be made where a file is.
  EXPECT_FALSE(fm.createDirectoryAtPathWithIntermediateDirectories(at("big/sub")));
  // With false, only the last folder may be created, and its parent "x" does not exist.
  EXPECT_FALSE(fm.createDirectoryAtPathWithIntermediateDirectories(at("x/y"), false));
}

TEST_F(FileManagerTest, FoldersCopyMoveRemoveAndList) {
  ASSERT_TRUE(fm.createDirectoryAtPathWithIntermediateDirectories(at("p/q/r")));
  EXPECT_TRUE(fm.createDirectoryAtPathWithIntermediateDirectories(at("p/q/r")));  // already there
  ASSERT_TRUE(fm.writeAtomically(at("p/q/r/f.txt"), std::string("hello")));
  ASSERT_TRUE(fm.writeAtomically(at("p/b.txt"), std::string("b")));
  bool isDir = false;
  EXPECT_TRUE(fm.fileExistsAtPathIsDirectory(at("p/q"), &isDir));
  EXPECT_TRUE(isDir);
  EXPECT_TRUE(fm.fileExistsAtPathIsDirectory(at("p/b.txt"), &isDir));
  EXPECT_FALSE(isDir);
  // Names only, without the path, and only direct children: "r" and "f.txt" are absent. "q" was
  // created before "b.txt" but comes after it, so the order is by name.
  EXPECT_EQ(*fm.contentsOfDirectoryAtPath(at("p")), (std::vector<std::string>{"b.txt", "q"}));

  ASSERT_TRUE(fm.copyItemAtPathToPath(at("p"), at("copy")));
  EXPECT_EQ(*fm.contentsAtPath(at("copy/q/r/f.txt")), Bytes({'h', 'e', 'l', 'l', 'o'}));
  EXPECT_FALSE(fm.copyItemAtPathToPath(at("p"), at("copy")));  // destination exists

  ASSERT_TRUE(fm.moveItemAtPathToPath(at("copy"), at("moved")));
  EXPECT_FALSE(fm.fileExistsAtPath(at("copy")));
  EXPECT_TRUE(fm.fileExistsAtPath(at("moved/q/r/f.txt")));
  EXPECT_FALSE(fm.moveItemAtPathToPath(at("p/b.txt"), at("moved/q/r/f.txt")));  // destination exists
  // A refused move must leave the source where it was.
  EXPECT_TRUE(fm.fileExistsAtPath(at("p/b.txt")));

  ASSERT_TRUE(fm.removeItemAtPath(at("moved")));
  EXPECT_FALSE(fm.fileExistsAtPath(at("moved")));
  // The copy was independent of its source, so removing it leaves the original tree whole.
  EXPECT_TRUE(fm.fileExistsAtPath(at("p/q/r/f.txt")));
}

TEST_F(FileManagerTest, AttributesAndTemporarySiblings) {
  ASSERT_TRUE(fm.writeAtomically(at("f"), Bytes(1234, 1)));
  auto a = fm.attributesOfItemAtPath(at("f"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size, 1234u);
  EXPECT_FALSE(a->isDirectory);
  // Seconds since 1970: 1.5e9 falls in 2017, so a zero or a count from a much later epoch fails.
  EXPECT_GT(a->modificationDate, 1.5e9);
  EXPECT_TRUE(fm.attributesOfItemAtPath(dir)->isDirectory);

  // Only a name is made, no file. It lies in the same folder as the target, where a rename stays
  // within one file system.
  std::string t1 = fm.temporarySiblingPath(at("f")), t2 = fm.temporarySiblingPath(at("f"));
  EXPECT_NE(t1, t2);
  EXPECT_EQ(pathByDeletingLastComponent(t1), dir);
  EXPECT_FALSE(fm.fileExistsAtPath(t1));
}

// Joining puts exactly one slash between the parts. Unlike the / operator of std::filesystem, a
// component with a leading slash does not replace the base, and an empty one adds no trailing
// slash.
TEST(PathHelpers, JoinAndSplit) {
  struct Case {
    std::string base, component, joined;
  } cases[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"},
               {"", "b", "b"},      {"/", "b", "/b"},     {"a", "", "a"}};
  for (const auto& c : cases) EXPECT_EQ(pathByAppendingComponent(c.base, c.component), c.joined) << c.base;
  EXPECT_EQ(lastPathComponent("/x/y/z.png"), "z.png");
  // A trailing slash is ignored and does not count as an empty last component.
  EXPECT_EQ(lastPathComponent("/x/y/"), "y");
  EXPECT_EQ(pathByDeletingLastComponent("/x/y/z.png"), "/x/y");
  // The root stays as "/", while a bare name has no folder part and gives an empty string.
  EXPECT_EQ(pathByDeletingLastComponent("/x"), "/");
  EXPECT_EQ(pathByDeletingLastComponent("x"), "");
}

}  // namespace
