// The home folder read on worker threads while the main thread sets it, under AddressSanitizer:
// every read is one of the homes that were set, whole.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/Paths.h"

namespace {

TEST(PathsRace, HomeReadWhileItIsSetIsAlwaysAWholeHome) {
  const std::string base = std::string(QM_BINARY_DIR) + "/test-tmp";
  std::filesystem::create_directories(base);
  std::string templ = base + "/robust-paths-XXXXXX";
  const std::string dir = mkdtemp(templ.data());
  // Of different lengths, so that setting one re-allocates the other's characters.
  const std::string homes[2] = {dir + "/a", dir + "/" + std::string(180, 'b') + "/" + std::string(180, 'c')};
  kit::Paths::setHome(homes[0]);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        const std::string home = kit::Paths::home();
        if (home != homes[0] && home != homes[1]) ++torn;
        const std::string documents = kit::Paths::documents();
        if (documents != homes[0] + "/Documents" && documents != homes[1] + "/Documents") ++torn;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) kit::Paths::setHome(homes[i % 2]);
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(torn, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
