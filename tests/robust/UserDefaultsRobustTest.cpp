// Preference files fed truncated, random and hostile content, under AddressSanitizer and
// UBSan: the store starts empty (or with the readable keys) and says so in one line.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <random>

#include "HostilePlist.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"

using kit::Bytes;
using kit::FileManager;
using kit::UserDefaults;

namespace {

class UserDefaultsRobust : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = std::string(QM_BINARY_DIR) + "/test-tmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/robust-defaults-XXXXXX";
    dir = mkdtemp(templ.data());
    file = dir + "/quillmark.plist";
    previous = kit::setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    kit::setLogSink(previous);
    std::filesystem::remove_all(dir);
  }
  // Loads `bytes` as the preference file; returns the number of keys read.
  size_t load(const Bytes& bytes) {
    // A plain write: hundreds of files need no flush to disk.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   std::streamsize(bytes.size()));
    lines.clear();
    UserDefaults d(file);
    return d.dictionaryRepresentation().size();
  }
  std::string dir, file;
  std::vector<std::string> lines;
  kit::LogSink previous;
};

TEST_F(UserDefaultsRobust, TruncatedFilesAreIgnoredWithOneLine) {
  Bytes good;
  {
    UserDefaults d(file);
    d.setString("s", std::string(300, 'x'));
    d.setInteger("i", -1);
    d.setDouble("r", 0.5);
    d.setBool("b", true);
    d.setData("d", Bytes(100, 3));
    ASSERT_TRUE(d.synchronize());
    good = *FileManager::defaultManager().contentsAtPath(file);
  }
  EXPECT_EQ(load(good), 5u);
  EXPECT_TRUE(lines.empty());
  for (size_t n = 1; n < good.size(); ++n) {
    EXPECT_EQ(load(Bytes(good.begin(), good.begin() + n)), 0u) << n;
    EXPECT_EQ(lines.size(), 1u) << n;
  }
}

TEST_F(UserDefaultsRobust, RandomAndHostileFilesNeverCrash) {
  using namespace hostile;
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    Bytes r(1 + rng() % 400);
    for (auto& b : r) b = uint8_t(rng());
    if (round % 2 && r.size() > 8) std::copy_n("bplist00", 8, r.begin());
    EXPECT_EQ(load(r), 0u);
    EXPECT_EQ(lines.size(), 1u);
  }
  std::vector<Bytes> objs;
  for (uint16_t i = 0; i < 40; ++i) objs.push_back(array({uint16_t(i + 1), uint16_t(i + 1)}));
  objs.push_back(integer(1));
  EXPECT_EQ(load(build(objs)), 0u);  // expands exponentially
  EXPECT_EQ(load(build({array({0})})), 0u);  // holds itself
  EXPECT_EQ(load(build({array({1}), integer(3)})), 0u);  // not a dictionary
  EXPECT_EQ(lines.size(), 1u);
  // Values of kinds a preference never holds are skipped, the rest is kept.
  EXPECT_EQ(load(build({dict({1, 2}, {3, 4}), ascii("a"), ascii("b"), array({}), integer(5)})), 1u);
  EXPECT_TRUE(lines.empty());
}

}  // namespace

namespace {

// A preference file that cannot be read whole is moved aside with one console line, and the
// store starts empty; the next write makes a fresh file. A key holding U+0000 made libplist
// abort at every launch.
TEST_F(UserDefaultsRobust, UnreadableFilesAreMovedAsideAndTheStoreStartsEmpty) {
  using namespace hostile;
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"UTF-16 key holding U+0000", build({dict({1}, {2}), utf16(std::u16string(u"\u00e9\0x", 3)), integer(1)})},
      {"ASCII key holding NUL", build({dict({1}, {2}), asciiBytes(std::string("a\0b", 3)), integer(1)})},
      {"key that is not UTF-8", build({dict({1}, {2}), asciiBytes("caf\xE9"), integer(1)})},
      {"key that is not a string", build({dict({1}, {2}), integer(7), integer(1)})},
      {"not a dictionary", build({array({1}), integer(3)})},
      {"not a property list", Bytes{'h', 'e', 'l', 'l', 'o'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.bytes), 0u) << c.what;
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_NE(lines[0].find("Preferences could not be read"), std::string::npos) << lines[0];
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(file)) << c.what;
    auto aside = FileManager::defaultManager().contentsAtPath(file + ".unreadable");
    ASSERT_TRUE(aside) << c.what;
    EXPECT_EQ(*aside, c.bytes) << c.what;
  }
  UserDefaults d(file);
  d.setBool("HasLaunchedOnce", true);
  ASSERT_TRUE(d.synchronize());
  EXPECT_TRUE(UserDefaults(file).boolForKey("HasLaunchedOnce"));
}

// What the store writes it reads back as it was: NUL inside values, text beyond ASCII, long
// strings, extreme numbers; text that is not UTF-8 comes back with U+FFFD in place of the bad
// bytes (never cut short, never unwritable). libplist, a reader independent of ours, agrees.
TEST_F(UserDefaultsRobust, ValuesRoundTripExactly) {
  const std::string nul("x\0y", 3), emoji = "\xF0\x9F\x98\x80 caf\xC3\xA9", longText(5000, 'q');
  {
    UserDefaults d(file);
    d.setString("nul", nul);
    d.setString("emoji", emoji);
    d.setString("long", longText);
    d.setString("bad", "caf\xE9");
    d.setString("\xC3\xA9t\xC3\xA9", "key beyond ASCII");
    d.setInteger("min", INT64_MIN);
    d.setInteger("max", INT64_MAX);
    d.setInteger("mid", 70000);
    d.setDouble("tiny", 5e-324);
    d.setData("data", Bytes(300, 0xAB));
    ASSERT_TRUE(d.synchronize());
  }
  UserDefaults back(file);
  EXPECT_EQ(back.stringForKey("nul"), nul);
  EXPECT_EQ(back.stringForKey("emoji"), emoji);
  EXPECT_EQ(back.stringForKey("long"), longText);
  EXPECT_EQ(back.stringForKey("bad"), "caf\xEF\xBF\xBD");
  EXPECT_EQ(back.stringForKey("\xC3\xA9t\xC3\xA9"), "key beyond ASCII");
  EXPECT_EQ(back.integerForKey("min"), INT64_MIN);
  EXPECT_EQ(back.integerForKey("max"), INT64_MAX);
  EXPECT_EQ(back.integerForKey("mid"), 70000);
  EXPECT_EQ(back.doubleForKey("tiny"), 5e-324);
  EXPECT_EQ(back.dataForKey("data"), Bytes(300, 0xAB));
  EXPECT_TRUE(lines.empty());

  auto bytes = *FileManager::defaultManager().contentsAtPath(file);
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &root);
  ASSERT_TRUE(root);
  auto str = [&](const char* key) {
    char* s = nullptr;
    plist_get_string_val(plist_dict_get_item(root, key), &s);
    std::string out = s ? s : "<none>";
    free(s);
    return out;
  };
  EXPECT_EQ(str("emoji"), emoji);
  EXPECT_EQ(str("long"), longText);
  EXPECT_EQ(str("\xC3\xA9t\xC3\xA9"), "key beyond ASCII");
  uint64_t min = 0;
  plist_get_uint_val(plist_dict_get_item(root, "min"), &min);
  EXPECT_EQ(int64_t(min), INT64_MIN);
  plist_free(root);
}

}  // namespace
