#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/OwnedFolder.h"
#include "kit/foundation/Paths.h"

using namespace kit;

namespace {

// Sets or clears an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Paths, HomeComesFromArgumentsThenEnvironment) {
  EnvVar home("HOME", "/home/someone");
  struct Case {
    std::vector<std::string> args;
    const char* quillmarkHome;
    const char* xdg;
    std::string expected;
  } cases[] = {
      {{"prog", "--home", "/h/arg"}, "/h/env", "/x", "/h/arg"},
      {{"prog", "--home=/h/eq"}, "/h/env", "/x", "/h/eq"},
      {{"prog", "--home"}, "/h/env", "/x", "/h/env"},  // no value: ignored
      {{"prog"}, "/h/env", "/x", "/h/env"},
      {{"prog"}, "", "/x", "/x/quillmark"},  // empty variable counts as unset
      {{"prog"}, nullptr, "/x", "/x/quillmark"},
      {{"prog"}, nullptr, "relative", "/home/someone/.local/share/quillmark"},
      {{"prog"}, nullptr, nullptr, "/home/someone/.local/share/quillmark"},
  };
  for (const auto& c : cases) {
    EnvVar q("QUILLMARK_HOME", c.quillmarkHome);
    EnvVar x("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(Paths::resolveHome(c.args), c.expected) << c.expected;
    // Only a home the user named keeps the photo library inside it.
    bool chosen = c.expected.rfind("/h/", 0) == 0;
    EXPECT_EQ(Paths::homeIsChosen(c.args), chosen) << c.expected;
  }
}

TEST(Paths, PhotoLibraryIsInTheHomeUntilSet) {
  std::string base = std::string(QM_BINARY_DIR) + "/test-tmp/paths-photos";
  Paths::setHome(base);
  EXPECT_EQ(Paths::photoLibrary(), base + "/Pictures");
  Paths::setPhotoLibrary("/somewhere/Pictures/Quillmark/");
  EXPECT_EQ(Paths::photoLibrary(), "/somewhere/Pictures/Quillmark");
  Paths::setPhotoLibrary("");
  EXPECT_EQ(Paths::photoLibrary(), base + "/Pictures");
  EXPECT_EQ(Paths::desktopPictures().front(), '/');
  std::filesystem::remove_all(base);
}

TEST(Paths, SetHomeCreatesItsFoldersInsideIt) {
  std::string base = std::string(QM_BINARY_DIR) + "/test-tmp/paths-home";
  std::filesystem::remove_all(base);
  Paths::setHome(base + "/");
  EXPECT_EQ(Paths::home(), base);
  EXPECT_EQ(Paths::documents(), base + "/Documents");
  EXPECT_EQ(Paths::library(), base + "/Library");
  EXPECT_EQ(Paths::preferences(), base + "/Library/Preferences");
  EXPECT_EQ(Paths::temporary(), base + "/tmp/quillmark");
  for (const auto& dir : {Paths::documents(), Paths::preferences(), Paths::temporary()}) {
    EXPECT_TRUE(FileManager::defaultManager().isDirectory(dir)) << dir;
  }
  std::filesystem::remove_all(base);
}

// The home's tmp/ may be a user's: the program's temporary files go into a folder of its own
// there, one it marked when it made it. A folder of the usual name that someone else made is
// left alone, and another name is taken; the program's folder is found again next time.
TEST(Paths, TheTemporaryFolderIsAFolderOfTheProgramsOwn) {
  std::string base = std::string(QM_BINARY_DIR) + "/test-tmp/paths-temporary";
  std::filesystem::remove_all(base);
  auto& fm = FileManager::defaultManager();
  ASSERT_TRUE(fm.createDirectoryAtPathWithIntermediateDirectories(base + "/tmp/quillmark"));
  ASSERT_TRUE(fm.writeAtomically(base + "/tmp/quillmark/notes.txt", std::string("the user's")));
  Paths::setHome(base);
  const std::string tmp = Paths::temporary();
  EXPECT_EQ(tmp, base + "/tmp/quillmark-1");
  EXPECT_TRUE(OwnedFolder::isOwned(tmp));
  EXPECT_FALSE(OwnedFolder::isOwned(base + "/tmp/quillmark"));
  EXPECT_FALSE(OwnedFolder::empty(base + "/tmp/quillmark"));
  EXPECT_FALSE(OwnedFolder::remove(base + "/tmp/quillmark"));
  EXPECT_TRUE(fm.fileExistsAtPath(base + "/tmp/quillmark/notes.txt"));
  // Emptying the program's folder keeps its marker.
  ASSERT_TRUE(fm.writeAtomically(tmp + "/left.png", std::string("x")));
  EXPECT_TRUE(OwnedFolder::empty(tmp));
  EXPECT_TRUE(OwnedFolder::isOwned(tmp));
  EXPECT_FALSE(fm.fileExistsAtPath(tmp + "/left.png"));
  Paths::setHome(base);
  EXPECT_EQ(Paths::temporary(), tmp);
  std::filesystem::remove_all(base);
}

}  // namespace
