/*
 * Runs the preference store against a real file in a throwaway home folder. The fixture points the
 * paths at a fresh folder and then resets the shared store, so a test begins with nothing saved. A
 * restart is played by calling synchronize, then resetStandard, then standard again, which makes
 * the values come back from disk. Log lines are collected in a list, so a test can check that
 * loading was silent or complained just once.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"

using namespace kit;

namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = std::string(QM_BINARY_DIR) + "/test-tmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/defaults-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable buffer that ends in them.
    home = mkdtemp(templ.data());
    Paths::setHome(home);
    // Comes after setHome, so that the next store is built with the new home's path.
    UserDefaults::resetStandard();
    previousSink = setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be taken out before the fixture is destroyed.
    setLogSink(previousSink);
    UserDefaults::resetStandard();
    std::filesystem::remove_all(home);
  }
  std::string file() const { return Paths::preferences() + "/quillmark.plist"; }
  std::string home;
  std::vector<std::string> lines;
  LogSink previousSink;
};

TEST_F(UserDefaultsTest, ValuesSurviveARestartOfTheStore) {
  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.path(), file());
  d.setBool("HasLaunchedOnce", true);
  d.setInteger("rateValueCounter", -7);
  // Too large for 32 bits: a store that narrowed integers would lose it.
  d.setInteger("big", int64_t(1) << 40);
  d.setDouble("DRAWING_LINE_WIDTH", 12.5);
  d.setString("DESIGN_PATTERN_IMAGE_NAME", "stripes \xC3\xA9");
  // The leading zero byte would end the value early if data were handled as a C string.
  d.setData("projectBackgroundColor", {0, 1, 2, 255});
  d.setBool("gone", true);
  d.removeObjectForKey("gone");
  ASSERT_TRUE(d.synchronize());

  UserDefaults::resetStandard();
  auto& r = UserDefaults::standard();
  EXPECT_TRUE(r.boolForKey("HasLaunchedOnce"));
  EXPECT_EQ(r.integerForKey("rateValueCounter"), -7);
  EXPECT_EQ(r.integerForKey("big"), int64_t(1) << 40);
  EXPECT_EQ(r.doubleForKey("DRAWING_LINE_WIDTH"), 12.5);
  EXPECT_EQ(r.stringForKey("DESIGN_PATTERN_IMAGE_NAME"), "stripes \xC3\xA9");
  EXPECT_EQ(r.dataForKey("projectBackgroundColor"), (UserDefaults::Data{0, 1, 2, 255}));
  EXPECT_FALSE(r.hasKey("gone"));
  // Neither the first load, with no file there yet, nor the reload logs anything.
  EXPECT_TRUE(lines.empty());
  // The folder holds only the preference file: the temporary copy was renamed into place.
  EXPECT_EQ(*FileManager::defaultManager().contentsOfDirectoryAtPath(Paths::preferences()),
            std::vector<std::string>{"quillmark.plist"});
}

TEST_F(UserDefaultsTest, MissingKeysAndOtherKindsReadAsNothing) {
  auto& d = UserDefaults::standard();
  EXPECT_FALSE(d.boolForKey("none"));
  EXPECT_EQ(d.integerForKey("none"), 0);
  EXPECT_EQ(d.doubleForKey("none"), 0);
  EXPECT_EQ(d.stringForKey("none"), "");
  EXPECT_TRUE(d.dataForKey("none").empty());
  EXPECT_FALSE(d.objectForKey("none"));
  // Numbers convert among themselves; data is never a number or a string.
  d.setDouble("real", 2.9);
  // The fraction is cut off, not rounded: 2.9 reads as 2.
  EXPECT_EQ(d.integerForKey("real"), 2);
  EXPECT_TRUE(d.boolForKey("real"));
  d.setInteger("int", 3);
  EXPECT_EQ(d.doubleForKey("int"), 3.0);
  EXPECT_EQ(d.stringForKey("int"), "3");
  d.setData("data", {1});
  EXPECT_EQ(d.integerForKey("data"), 0);
  EXPECT_EQ(d.stringForKey("data"), "");
  d.setString("yes", "YES");
  EXPECT_TRUE(d.boolForKey("yes"));
  d.setString("word", "hello");
  EXPECT_EQ(d.integerForKey("word"), 0);
  EXPECT_TRUE(d.dataForKey("word").empty());
}

TEST_F(UserDefaultsTest, APreferenceFileCutInHalfIsIgnoredWithOneLine) {
  {
    auto& d = UserDefaults::standard();
    for (int i = 0; i < 20; ++i) d.setString("key" + std::to_string(i), "value" + std::to_string(i));
    ASSERT_TRUE(d.synchronize());
  }
  auto bytes = *FileManager::defaultManager().contentsAtPath(file());
  // The front half stays intact, so the file still begins like a good one and just its end is
  // missing.
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(FileManager::defaultManager().writeAtomically(file(), bytes));

  UserDefaults::resetStandard();
  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.stringForKey("key1"), "");
  // Loading is all or nothing: no pairs are salvaged from the half that is left.
  EXPECT_TRUE(d.dictionaryRepresentation().empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(file()), std::string::npos) << lines[0];
  // The store works on and its next synchronize replaces the broken file.
  d.setInteger("after", 5);
  ASSERT_TRUE(d.synchronize());
  UserDefaults::resetStandard();
  EXPECT_EQ(UserDefaults::standard().integerForKey("after"), 5);
  // Still the one line from before, so the rewritten file loaded without complaint.
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(UserDefaultsTest, SynchronizeReportsAFileThatCannotBeWritten) {
  // A file stands where the folder should be.
  std::string blocked = home + "/blocked";
  // A path below a regular file cannot be created even by root, which a test based on permissions
  // could not promise.
  ASSERT_TRUE(FileManager::defaultManager().writeAtomically(blocked, Bytes{1}));
  UserDefaults d(blocked + "/prefs.plist");
  d.setBool("a", true);
  EXPECT_FALSE(d.synchronize());
}

}  // namespace
