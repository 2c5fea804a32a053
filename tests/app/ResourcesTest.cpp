// The generated resources: every manifest entry loads through the bundle, the catalogues the
// screens build names for are complete, the animations and the video play, and the generator
// is reproducible.
#include <gtest/gtest.h>
#include <rlottie_capi.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "kit/foundation/Bundle.h"
#include "kit/graphics/ImageNamed.h"

namespace fs = std::filesystem;

namespace {

// Blank lines are dropped. A file that can't be opened gives an empty list, which callers turn
// into a failure by asserting that the manifest is not empty.
std::vector<std::string> readLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Binary mode keeps the bytes as stored, which the byte-for-byte comparison of generated files
// relies on.
std::vector<uint8_t> resourceFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "dir/name@2x.png" -> ("dir/name", "png")
std::pair<std::string, std::string> baseAndType(const std::string& file) {
  auto dot = file.rfind('.');
  std::string base = file.substr(0, dot), type = file.substr(dot + 1);
  auto at = base.rfind('@');
  // The suffix must be exactly three characters ending in x. In "eye@2x" the sign is at 3 and the
  // length is 6, so "eye" remains, while "me@home" keeps its name.
  if (at != std::string::npos && base.size() - at == 3 && base.back() == 'x') base.erase(at);
  return {base, type};
}

// Reads the manifest afresh for each test. The fatal assertions in SetUp keep a test body from
// running with no folder or an empty manifest, where its loops would pass without checking a
// thing.
class GeneratedResources : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::Bundle::main().reset();
    dir_ = kit::Bundle::main().resourcePath();
    ASSERT_FALSE(dir_.empty()) << "no resource folder found; is QM_RESOURCE_DIR set?";
    manifest_ = readLines(fs::path(dir_) / "manifest.txt");
    ASSERT_FALSE(manifest_.empty());
  }
  std::string dir_;
  std::vector<std::string> manifest_;
};

TEST_F(GeneratedResources, EveryPictureInTheManifestDecodesByNameWithAndWithoutType) {
  for (const auto& file : manifest_) {
    auto [base, type] = baseAndType(file);
    // Animations and the video are listed too, but they don't decode as pictures and have tests of
    // their own.
    if (type != "png" && type != "jpg") continue;
    SCOPED_TRACE(file);
    auto byName = kit::imageNamed(base);
    ASSERT_TRUE(byName) << "imageNamed(\"" << base << "\") found nothing";
    EXPECT_GT(byName->pixelWidth(), 0);
    EXPECT_GT(byName->pixelHeight(), 0);
    // The lookup used the name without its suffix, so this shows that the scale is taken from the
    // file found: 2 for an "@2x" file.
    EXPECT_EQ(byName->scale(), kit::Bundle::scaleOfPath(file));
    // The same file by name and type, and by name with its extension ("row.png").
    auto path = kit::Bundle::main().pathForResource(base, type);
    ASSERT_TRUE(path);
    // The lookup must lead back to this very entry, not to a file of the same name at another
    // scale or in another folder.
    EXPECT_EQ(fs::path(*path), fs::path(dir_) / file);
    EXPECT_EQ(kit::Bundle::main().pathForResource(base + "." + type), path);
  }
}

TEST_F(GeneratedResources, CataloguesHoldEveryNameTheScreensForm) {
  // One numbered series of names: a printf format taking one int, and the first and last numbers,
  // both included.
  struct Family {
    const char* format;
    int first, last;
    const char* type;
  };
  const Family families[] = {
      {"wp_%d", 1, 103, "jpg"},          {"prew-wp_%d", 1, 103, "jpg"},
      {"brandDesign%d", 1, 78, "png"},   {"prew-brandDesign%d", 1, 78, "jpg"},
      {"projectGroup%d", 0, 4, "png"},   {"mode0template%d", 0, 11, "jpg"},
      {"mode1template%d", 0, 7, "jpg"},  {"mode2template%d", 0, 7, "jpg"},
      {"mode3template%d", 0, 7, "jpg"},  {"mode4template%d", 0, 7, "jpg"},
  };
  for (const auto& f : families) {
    for (int n = f.first; n <= f.last; ++n) {
      // The longest name formed here, "prew-brandDesign78", has 18 characters, well within the
      // buffer.
      char name[64];
      std::snprintf(name, sizeof name, f.format, n);
      EXPECT_TRUE(kit::Bundle::main().pathForResource(name, f.type)) << name << "." << f.type;
    }
  }
  // One past the end does not exist: the pickers' counts are the catalogues' sizes.
  EXPECT_FALSE(kit::Bundle::main().pathForResource("wp_104", "jpg"));
  EXPECT_FALSE(kit::Bundle::main().pathForResource("brandDesign79", "png"));
}

TEST_F(GeneratedResources, PicturesHaveTheShapeTheirUseNeeds) {
  // Wallpapers fill a 1080 x 1920 canvas and are opaque; brand designs are stickers with
  // transparent surroundings (the editor crops them to their opaque pixels).
  auto wallpaper = kit::imageNamed("wp_57", "jpg");
  ASSERT_TRUE(wallpaper);
  EXPECT_EQ(wallpaper->pixelWidth(), 1080);
  EXPECT_EQ(wallpaper->pixelHeight(), 1920);
  auto preview = kit::imageNamed("prew-wp_57", "jpg");
  ASSERT_TRUE(preview);
  // Only the proportions of a preview are fixed, not its size; the tolerance leaves room for
  // rounding to whole pixels.
  EXPECT_NEAR(double(preview->pixelWidth()) / preview->pixelHeight(), 9.0 / 16, 0.01);
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 78}) {
    auto design = kit::imageNamed("brandDesign" + std::to_string(n), "png");
    ASSERT_TRUE(design);
    EXPECT_EQ(design->colorAt(0, 0).a, 0) << n;
    bool inked = false;
    // Looks at every ninth pixel both ways, about one in 81, and stops at the first nearly opaque
    // one. That is enough to tell a drawn design from an empty one.
    for (int y = 0; y < design->pixelHeight() && !inked; y += 9)
      for (int x = 0; x < design->pixelWidth() && !inked; x += 9) inked = design->colorAt(x, y).a > 200;
    EXPECT_TRUE(inked) << "brandDesign" << n << " is empty";
  }
  // The brush's default pattern is a stamp: opaque middle, clear corners.
  auto brush = kit::imageNamed("color_brush9.png");
  ASSERT_TRUE(brush);
  EXPECT_GT(brush->colorAt(brush->pixelWidth() / 2, brush->pixelHeight() / 2).a, 200);
  EXPECT_EQ(brush->colorAt(0, 0).a, 0);
}

TEST_F(GeneratedResources, AnimationsLoadInThePlayerAndDrawSomething) {
  for (const char* name : {"ChevronArrowBlue", "LoadingSuccess", "RateAppAnimation"}) {
    SCOPED_TRACE(name);
    auto path = kit::Bundle::main().pathForResource(name, "json");
    ASSERT_TRUE(path);
    // The handle is a plain C pointer owned by this test, so each one loaded has to be destroyed
    // at the end of the loop body.
    Lottie_Animation* anim = lottie_animation_from_file(path->c_str());
    ASSERT_NE(anim, nullptr);
    size_t frames = lottie_animation_get_totalframe(anim);
    EXPECT_GT(frames, 10u);
    const int side = 128;
    // Starts fully transparent, so pixels counted as visible below come from the rendering.
    std::vector<uint32_t> pixels(side * side, 0);
    // The middle frame is used because an animation may show little at its very start or end. The
    // last argument is the length of a row in bytes, four per pixel.
    lottie_animation_render(anim, frames / 2, pixels.data(), side, side, side * 4);
    int visible = 0;
    // The top byte of a pixel is its alpha.
    for (uint32_t p : pixels) visible += (p >> 24) > 128;
    // 128 * 128 / 100 is 163 in whole numbers, so at least 164 pixels must be more than half
    // opaque.
    EXPECT_GT(visible, side * side / 100);
    lottie_animation_destroy(anim);
  }
}

// Decodes the video's frames as grey planes.
std::vector<std::vector<uint8_t>> decodeLuma(const std::string& path, AVCodecID& codecId,
                                             double& seconds) {
  // Stays empty when the file can't be opened or has no video stream. In both cases codecId and
  // seconds keep the values the caller gave them.
  std::vector<std::vector<uint8_t>> frames;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return frames;
  avformat_find_stream_info(fmt, nullptr);
  int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) {
    avformat_close_input(&fmt);
    return frames;
  }
  AVStream* st = fmt->streams[stream];
  codecId = st->codecpar->codec_id;
  // The stream counts its duration in units of its time base; the product is in seconds.
  seconds = st->duration * av_q2d(st->time_base);
  const AVCodec* codec = avcodec_find_decoder(codecId);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, st->codecpar);
  avcodec_open2(dec, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Takes every frame the decoder has ready. One packet may yield no frame or several, so the loop
  // ends only when the decoder reports that it needs more input or has finished.
  auto take = [&]() {
    while (avcodec_receive_frame(dec, frame) >= 0) {
      std::vector<uint8_t> luma(size_t(frame->width) * frame->height);
      // A decoded row may be padded, making linesize larger than the width. Copying row by row
      // leaves the padding out, so that equal positions in two planes are the same pixel.
      for (int y = 0; y < frame->height; ++y)
        std::copy_n(frame->data[0] + y * frame->linesize[0], frame->width, &luma[size_t(y) * frame->width]);
      frames.push_back(std::move(luma));
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == stream) avcodec_send_packet(dec, pkt);
    // Each packet read holds a reference to its data, which must be released for packets of other
    // streams as well.
    av_packet_unref(pkt);
    take();
  }
  // A null packet tells the decoder that the input is over, and it then hands out the frames it
  // still holds back. Without this the clip's last frames could be missing and the seam would be
  // measured on the wrong one.
  avcodec_send_packet(dec, nullptr);
  take();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return frames;
}

// Average absolute difference per pixel, from 0 for equal planes to 255. For {10, 20} and {13, 19}
// it is (3 + 1) / 2 = 2. Both planes must have the same size and not be empty.
double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / a.size();
}

TEST_F(GeneratedResources, BackgroundVideoIsAShortSeamlessH264Loop) {
  auto path = kit::Bundle::main().pathForResource("video", "mp4");
  ASSERT_TRUE(path);
  AVCodecID codec = AV_CODEC_ID_NONE;
  double seconds = 0;
  auto frames = decodeLuma(*path, codec, seconds);
  // Fatal, because the comparisons below index into the frames.
  ASSERT_GT(frames.size(), 24u);
  EXPECT_EQ(codec, AV_CODEC_ID_H264);
  EXPECT_GT(seconds, 1.0);
  EXPECT_LT(seconds, 10.0);
  // The last frame runs into the first as smoothly as any two neighbours do, and the clip
  // does move.
  double seam = meanDifference(frames.back(), frames.front());
  double step = meanDifference(frames[1], frames[0]);
  double across = meanDifference(frames[frames.size() / 2], frames[0]);
  // With a step of 2 between neighbours the seam must stay under 5. The added 1.0 keeps the limit
  // usable when the first two frames are almost equal.
  EXPECT_LT(seam, step * 2 + 1.0);
  // Guards against a still clip, which would pass the seam check trivially: with a seam of 1.5,
  // the middle frame must differ from the first by more than 3.
  EXPECT_GT(across, seam * 2);
}

TEST_F(GeneratedResources, GeneratorIsReproducible) {
  const fs::path resgen = fs::path(QM_BINARY_DIR) / "tools" / "resgen" / "resgen";
  ASSERT_TRUE(fs::exists(resgen));
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path out = fs::temp_directory_path() / ("qm-resgen-" + std::to_string(::getpid()));
  fs::remove_all(out);
  // One of each kind of painter, with text, JPEG, PNG, scale suffixes and the video.
  const std::vector<std::string> sample = {
      "wp_7", "wp_66", "prew-wp_50", "brandDesign13", "prew-brandDesign40", "template9",
      "mode0template0", "mode0template10", "projectGroup2", "Blueprint0", "Blueprint0BTN",
      "color_brush9", "text_underline_double_inactive", "saveSwitchFullHD_active",
      "blankLayer", "LoadingSuccess", "video"};
  std::string only;
  // Builds the comma-separated list for --only: "wp_7,wp_66,prew-wp_50" and so on.
  for (const auto& s : sample) only += (only.empty() ? "" : ",") + s;
  std::string cmd = resgen.string() + " --names " + QM_SOURCE_DIR "/tools/resgen/names.txt" +
                    " --animations " QM_SOURCE_DIR "/Quillmark/resources/animations --out " +
                    out.string() + " --jobs 3 --only " + only + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The manifest is expected in full even though --only limits the files written, so the loop
  // below has to skip entries with no file in the new folder.
  EXPECT_EQ(readLines(out / "manifest.txt"), manifest_) << "the build's resources are stale";
  int compared = 0;
  for (const auto& file : manifest_) {
    if (!fs::exists(out / file)) continue;
    ++compared;
    EXPECT_EQ(resourceFileBytes(out / file), resourceFileBytes(fs::path(dir_) / file)) << file << " differs";
  }
  // Each sample name must have given exactly one file. Without this count the loop could skip
  // every entry and still pass.
  EXPECT_EQ(compared, int(sample.size()));
  fs::remove_all(out);
}

// The lookup rules on a folder of our own.
class BundleLookup : public ::testing::Test {
 protected:
  // Lays out two search folders that both hold row.png, plus a path that is never created. Each
  // file holds a single letter, since these tests check paths and never decode a picture.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qm-bundle-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "a" / "Logo Preview Projects" / "Template");
    fs::create_directories(root_ / "b");
    for (const char* f : {"a/row.png", "a/eye@2x.png", "a/wp_1.jpg", "a/anim.json", "b/row.png",
                          "b/only_b.png", "a/Logo Preview Projects/Template/flat.png"})
      std::ofstream(root_ / f) << "x";
    // The main bundle is shared with the other tests in this process, so its paths are kept here
    // and put back in TearDown.
    saved_ = kit::Bundle::main().searchPaths();
    kit::Bundle::main().setSearchPaths({(root_ / "a").string(), (root_ / "missing").string(),
                                        (root_ / "b").string()});
  }
  void TearDown() override {
    kit::Bundle::main().setSearchPaths(saved_);
    fs::remove_all(root_);
  }
  std::string in(const char* dir, const char* file) { return (root_ / dir / file).string(); }
  fs::path root_;
  std::vector<std::string> saved_;
};

TEST_F(BundleLookup, FindsNamesWithOrWithoutTypeAndScaleSuffix) {
  const kit::Bundle& b = kit::Bundle::main();
  EXPECT_EQ(b.searchPaths().size(), 2u) << "a missing folder is dropped";
  struct Case {
    const char* name;
    const char* type;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"row", "png", in("a", "row.png")},  // the first folder wins
      {"row.png", "", in("a", "row.png")},
      {"row.png", "png", in("a", "row.png")},
      {"row", "", in("a", "row.png")},
      {"row", ".png", in("a", "row.png")},
      {"eye", "png", in("a", "eye@2x.png")},
      {"eye", "", in("a", "eye@2x.png")},
      {"only_b", "png", in("b", "only_b.png")},
      {"wp_1", "jpg", in("a", "wp_1.jpg")},
      {"wp_1", "png", std::nullopt},  // the type asked for is the type found
      {"anim", "json", in("a", "anim.json")},
      {"Logo Preview Projects", "", in("a", "Logo Preview Projects")},
      {"nothing", "png", std::nullopt},
      {"", "png", std::nullopt},
      {"../a/row", "png", std::nullopt},  // names stay inside the folders
      {"/etc/passwd", "", std::nullopt},
  };
  // The expected path also tells which folder answered: "row" exists in both and must come from a,
  // while "only_b" must be found by going on to b.
  for (const auto& c : cases) {
    EXPECT_EQ(b.pathForResource(c.name, c.type), c.expected) << c.name << " / " << c.type;
  }
  EXPECT_EQ(b.resourcePath(), (root_ / "a").string());
}

// Only a suffix right before the extension of the file itself counts. Neither "me@home" nor a
// folder called "r@2x" changes the scale from 1.
TEST_F(BundleLookup, ScaleComesFromTheFileName) {
  EXPECT_EQ(kit::Bundle::scaleOfPath("/r/eye@2x.png"), 2.0);
  EXPECT_EQ(kit::Bundle::scaleOfPath("/r/eye@3x.png"), 3.0);
  EXPECT_EQ(kit::Bundle::scaleOfPath("/r/eye.png"), 1.0);
  EXPECT_EQ(kit::Bundle::scaleOfPath("/r/me@home.png"), 1.0);
  EXPECT_EQ(kit::Bundle::scaleOfPath("/r@2x/eye.png"), 1.0);
}

TEST_F(BundleLookup, SearchOrderIsEnvironmentThenBuildTreeThenInstalledTree) {
  // A build tree: <build>/tests/app/prog with <build>/resources/manifest.txt.
  fs::create_directories(root_ / "build" / "tests" / "app");
  fs::create_directories(root_ / "build" / "resources");
  std::ofstream(root_ / "build" / "resources" / "manifest.txt") << "row.png\n";
  // The program is only a path here and no such file is created; the search starts from the
  // folders around it.
  const std::string exe = (root_ / "build" / "tests" / "app" / "prog").string();
  auto paths = kit::Bundle::defaultSearchPaths(exe, "/custom/res");
  // Fatal, so that the indexing below stays within the list.
  ASSERT_GE(paths.size(), 3u);
  EXPECT_EQ(paths[0], "/custom/res");
  EXPECT_EQ(paths[1], (root_ / "build" / "resources").string());
  // The installed tree is looked for beside the program's folder: from tests/app one level up to
  // tests, then down into share.
  EXPECT_EQ(paths[2], (root_ / "build" / "tests" / "share" / "quillmark" / "resources").string());
  EXPECT_EQ(paths.back(), "/usr/share/quillmark/resources");
  // Without the environment value the build tree comes first; a "resources" folder without a
  // manifest is not taken for it.
  fs::create_directories(root_ / "build" / "tests" / "resources");
  // The new folder is nearer to the program than build/resources, so it would come first if the
  // name alone were enough.
  paths = kit::Bundle::defaultSearchPaths(exe, "");
  EXPECT_EQ(paths[0], (root_ / "build" / "resources").string());
}

}  // namespace
