/*
 * Checks the shared image loader with small JPEG files written into the test's own folder:
 * background reading, scaling, joined requests, rereading of changed files and the cache limit.
 * Tests ask for a picture, let finishLoading() deliver the answer, and compare the number of files
 * read. The loader lives on between tests, so reads are counted from the start of each test and a
 * changed cache limit is put back.
 */
#include "Quillmark/panels/QKImageLoader.h"

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "kit/foundation/FileManager.h"

namespace panels_test {
namespace {

using quillmark::QKImageLoader;

class ImageLoaderTest : public PanelFixture {
 protected:
  std::string write(const std::string& name, kit::Color c, kit::Size size = {400, 200}) {
    std::string path = (home_ / name).string();
    // JPEG is lossy, so the tests check that a colour channel is above 200 and not that it is
    // exact. Writing to the same name replaces the file.
    kit::FileManager::defaultManager().createFileAtPathContents(path, solidImage(size, c)->jpegData(0.9));
    return path;
  }
  // Asks for a picture and waits for the answer.
  kit::Ref<kit::Image> load(const std::string& path, int maxSide, int* calls = nullptr) {
    // The callback writes to these locals by reference, which works because finishLoading()
    // delivers the answer before the function returns.
    kit::Ref<kit::Image> got;
    bool done = false;
    loader().loadImageAtPath(path, maxSide, [&](kit::Ref<kit::Image> image) {
      got = image;
      done = true;
      if (calls) ++*calls;
    });
    finishLoading();
    EXPECT_TRUE(done);
    return got;
  }
  QKImageLoader& loader() { return QKImageLoader::shared(); }
  // Files read since the test began.
  uint64_t reads() const { return QKImageLoader::shared().readCount() - readsBefore_; }
  // Set when the fixture is built, before the test body runs, so reads made by earlier tests are
  // left out.
  uint64_t readsBefore_ = QKImageLoader::shared().readCount();
};

TEST_F(ImageLoaderTest, ReadsInTheBackgroundScalesDownAndCaches) {
  const std::string path = write("a.jpg", kit::Color::red());
  bool answered = false;
  loader().loadImageAtPath(path, 100, [&](kit::Ref<kit::Image>) { answered = true; });
  EXPECT_FALSE(answered);  // never on the caller's turn for a file not read yet
  finishLoading();
  EXPECT_TRUE(answered);
  auto image = load(path, 100);
  ASSERT_NE(image, nullptr);
  // The longer side is brought down to the limit: 400 by 200 with a limit of 100 becomes 100 by
  // 50.
  EXPECT_EQ(image->pixelWidth(), 100);
  EXPECT_EQ(image->pixelHeight(), 50);
  EXPECT_EQ(image->size(), (kit::Size{400, 200}));  // the same size in points, fewer pixels
  EXPECT_GT(image->colorAt(50, 25).r, 200);
  // The second request had the same path and limit and was answered from the cache.
  EXPECT_EQ(reads(), 1u);
}

TEST_F(ImageLoaderTest, OneReadServesEveryWaitingRequest) {
  const std::string path = write("b.jpg", kit::Color::blue());
  int calls = 0;
  // All three requests are made before any answer is delivered, so they wait on the same read.
  // Only answers with a picture are counted.
  for (int i = 0; i < 3; ++i)
    loader().loadImageAtPath(path, 0, [&](kit::Ref<kit::Image> image) { calls += image ? 1 : 0; });
  finishLoading();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(reads(), 1u);
}

TEST_F(ImageLoaderTest, AFileWrittenAgainIsReadAgainAndBadFilesGiveNothing) {
  const std::string path = write("c.jpg", kit::Color::red());
  EXPECT_GT(load(path, 0)->colorAt(10, 10).r, 200);
  write("c.jpg", kit::Color::green(), {300, 300});
  auto again = load(path, 0);
  EXPECT_GT(again->colorAt(10, 10).g, 200);
  EXPECT_EQ(reads(), 2u);
  // Missing and unreadable files: a null picture, remembered until the file changes.
  EXPECT_EQ(load((home_ / "missing.jpg").string(), 0), nullptr);
  kit::FileManager::defaultManager().createFileAtPathContents((home_ / "bad.jpg").string(), {'n', 'o'});
  EXPECT_EQ(load((home_ / "bad.jpg").string(), 0), nullptr);
  int calls = 0;
  EXPECT_EQ(load((home_ / "bad.jpg").string(), 0, &calls), nullptr);
  EXPECT_EQ(calls, 1);
  // Two reads for the two versions of c.jpg, one for the missing file and one for the bad one; the
  // repeated request for the bad file adds none.
  EXPECT_EQ(reads(), 4u);
}

TEST_F(ImageLoaderTest, TheCacheStaysWithinItsLimit) {
  // Room for three pictures: 100 * 50 pixels at 4 bytes is 20,000 bytes each, 60,000 in all. Six
  // are loaded, so the older ones have to make way.
  loader().setCacheLimit(3 * 100 * 50 * 4);
  for (int i = 0; i < 6; ++i) load(write("d" + std::to_string(i) + ".jpg", kit::Color::red()), 100);
  EXPECT_EQ(loader().cachedCount(), 3u);
  EXPECT_LE(loader().cachedBytes(), size_t(3 * 100 * 50 * 4));
  // The most recent stay.
  kit::Ref<kit::Image> out;
  EXPECT_TRUE(loader().cachedImage((home_ / "d5.jpg").string(), 100, out));
  EXPECT_FALSE(loader().cachedImage((home_ / "d0.jpg").string(), 100, out));
  loader().setCacheLimit(QKImageLoader::kDefaultCacheBytes);
}

}  // namespace
}  // namespace panels_test
