// Preference files fed truncated, random and hostile content, under AddressSanitizer and
// UBSan: the store starts empty (or with the readable keys) and says so in one line.
#include <gtest/gtest.h>
#include <stdlib.h>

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
