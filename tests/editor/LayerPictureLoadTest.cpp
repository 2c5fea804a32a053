// The layer picture load of an open, on picture files whose header cannot be found: the headers
// are searched off the thread that starts the load, each for a bounded number of bytes, and all
// of them within one budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Quillmark/editor/QKLayerPictureLoad.h"
#include "TempDir.h"

namespace layer_picture_load_test {
namespace {

namespace fs = std::filesystem;
using quillmark::QKLayerPictureLoad;

// The bytes this thread has had read() give it so far.
uint64_t bytesReadByThisThread() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Past the bytes, a hole: the file costs no disk.
  if (size > bytes.size()) fs::resize_file(path, size);
}

TEST(LayerPictureLoad, HeaderSearchesAreBoundedTogetherAndOffTheThreadThatStartsTheLoad) {
  const std::string dir = qmtest::makeTempDir("qm-picture-load");
  ASSERT_FALSE(dir.empty());
  constexpr uint64_t kMB = 1 << 20;
  constexpr int kLinks = 20;
  std::vector<uint8_t> segments = {0xFF, 0xD8};
  for (int i = 0; i < 128; ++i) {
    segments.insert(segments.end(), {0xFF, 0xE2, 0xFF, 0xFF});
    segments.resize(segments.size() + 0xFFFD, 0x55);
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t size;
    uint64_t mostRead;  // by all the header searches of one load
  } cases[] = {
      // Each file is given up a megabyte or so in.
      {"twenty links to FF D8 and 64 MB of zeros", {0xFF, 0xD8}, 64 * kMB, kLinks * 2 * kMB},
      // Each file is read to its end: the load's budget stops the searches.
      {"twenty links to 8 MB of segments without a frame header", segments, segments.size(),
       QKLayerPictureLoad::kHeaderBytes + kMB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first = dir + "/picture.png";
    writeFile(first, c.bytes, c.size);
    std::vector<std::string> paths;
    for (int i = 0; i < kLinks; ++i) {
      paths.push_back(dir + "/layer" + std::to_string(i) + ".png");
      fs::create_hard_link(first, paths.back());
    }

    // Made and begun early, as the editor does while it builds its screen: the early thread
    // searches the headers.
    {
      const uint64_t before = bytesReadByThisThread();
      QKLayerPictureLoad load(paths, {1080, 1920});
      load.startEarly();
      // (Reading the count counts a hundred bytes or so.)
      EXPECT_LT(bytesReadByThisThread() - before, 4096u);
      for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(load.headerUnreadable(i)) << i;
    }
    // Searched on this thread, when nothing else has: what all the searches read.
    {
      const uint64_t before = bytesReadByThisThread();
      QKLayerPictureLoad load(paths, {1080, 1920});
      for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_TRUE(load.headerUnreadable(i)) << i;
        EXPECT_FALSE(load.hasPicture(i)) << i;
      }
      EXPECT_LE(bytesReadByThisThread() - before, c.mostRead);
    }
    for (const auto& p : paths) fs::remove(p);
    fs::remove(first);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace layer_picture_load_test
