// qm_fuzz_seeds OUT            writes the seed corpus of every fuzz target into OUT/<target>/,
//                              made by the application's own writers (archiver, preferences,
//                              encoders, the editor's save);
// qm_fuzz_seeds --regressions OUT
//                              writes the files of the hostile-input findings, as kept in
//                              fuzz/regressions/<target>/.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "FuzzEditor.h"
#include "kit/foundation/FileManager.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "tests/hostile/HostileFiles.h"

namespace fs = std::filesystem;
using qmfuzz::Bytes;
using quillmark::QKDrawingLayer;

namespace {

// Makes the target's folder when needed and replaces a file of the same name. A file that cannot
// be written ends the program in writeFile.
void put(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  qmfuzz::writeFile((dir / name).string(), bytes.data(), bytes.size());
}

// A file whose contents cannot be had comes back as empty bytes, so callers cannot tell it from an
// empty file.
Bytes readAll(const fs::path& p) {
  auto b = kit::FileManager::defaultManager().contentsAtPath(p.string());
  return b ? *b : Bytes();
}

// Red grows to the right and green downwards while blue stays level; with alpha, the opacity grows
// to the right too, from 0 in the first column to 255 in the last. The divisors are kept at 1 or
// more for pictures one pixel wide: there a = 255 * 0 / 1 = 0, so a 1x1 picture with alpha is a
// single clear pixel.
kit::Ref<kit::Image> gradient(int w, int h, bool alpha) {
  kit::PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t a = alpha ? uint32_t(255 * x / std::max(1, w - 1)) : 255;
      // The colours are multiplied by the alpha before they are stored. At x = 8 of 16, a = 255 *
      // 8 / 15 = 136, and red is 127 * 136 / 255 = 67 instead of 127.
      const uint32_t r = (x * 255 / std::max(1, w)) * a / 255, g = (y * 255 / std::max(1, h)) * a / 255, b = 128 * a / 255;
      px.row(y)[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  return kit::Image::fromPixels(std::move(px));
}

// Returns a copy of the JPEG with an Exif segment that holds nothing but the orientation, written
// in the byte order asked for. The input must have at least its two-byte start marker.
Bytes withOrientation(const Bytes& jpeg, int o, bool bigEndian) {
  Bytes tiff = bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(o), 0, 0, 0, 0, 0, 0}
                         : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(o), 0, 0, 0, 0, 0, 0, 0};
  // The segment's length counts its own two bytes, the six of "Exif" with its two zeros, and the
  // block, but not the marker: 26 + 8 = 34. Its high byte is fixed at 0, so the block has to stay
  // below 248 bytes.
  Bytes seg = {0xFF, 0xE1, 0, uint8_t(tiff.size() + 8), 'E', 'x', 'i', 'f', 0, 0};
  seg.insert(seg.end(), tiff.begin(), tiff.end());
  Bytes out = jpeg;
  // Offset 2 is just behind the start-of-image marker, which has to remain first in the file.
  out.insert(out.begin() + 2, seg.begin(), seg.end());
  return out;
}

// The identifiers (upper-case UUIDs) in bytes, each once, in the order they first appear.
std::vector<std::string> identifiersIn(const Bytes& bytes) {
  // Lower-case digits do not count, so an identifier written in lower case is not found.
  auto hex = [](uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  std::vector<std::string> ids;
  // Adding 36 to i, rather than taking it from the size, keeps input shorter than an identifier
  // from wrapping round below zero.
  for (size_t i = 0; i + 36 <= bytes.size(); ++i) {
    bool uuid = true;
    for (size_t k = 0; k < 36 && uuid; ++k)
      uuid = (k == 8 || k == 13 || k == 18 || k == 23) ? bytes[i + k] == '-' : hex(bytes[i + k]);
    if (!uuid) continue;
    std::string id(bytes.begin() + long(i), bytes.begin() + long(i) + 36);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    // Together with the loop's own step this moves on by 36, to the byte after the identifier.
    i += 35;
  }
  return ids;
}

// Overwrites in place and never changes the container's size, so lengths and offsets recorded
// inside an archive still hold. That needs `to` to be as long as `from`; both are 36 characters
// here. It serves file names and file contents alike.
template <class Container>
void replaceAll(Container& in, const std::string& from, const std::string& to) {
  auto at = std::search(in.begin(), in.end(), from.begin(), from.end());
  while (at != in.end()) {
    std::copy(to.begin(), to.end(), at);
    // The search goes on behind the text just written, so a replacement is not itself searched.
    at = std::search(at + long(to.size()), in.end(), from.begin(), from.end());
  }
}

// A small project saved by the editor: pictures, a hidden layer, a text layer with its sticker,
// a title. Returns the folder's files.
std::vector<qmfuzz::PackedFile> savedProject() {
  auto& harness = qmfuzz::EditorHarness::shared();
  harness.clear();
  auto e = harness.open();

  // Counts on addNewLayer() putting the new layer first in the list, which is where it is picked
  // up to be named.
  auto add = [&](const std::string& name) {
    e->addNewLayer();
    auto l = e->layers().front();
    l->setLayerName(name);
    return l;
  };
  auto photo = add("Extra");
  photo->imageView()->setImage(gradient(40, 30, true));
  photo->imageView()->setFrame({10, 20, 40, 30});
  auto hidden = add("Wallpaper");
  hidden->imageView()->setImage(gradient(24, 24, false));
  hidden->setVisible(false);
  hidden->setTransparency(25);
  hidden->setLayerAnimationDelay(2);
  auto text = add("Text");
  auto sticker = quillmark::VelaStickerLabelView::initWithFrame({0, 0, 100, 60});
  e->layerContainerView()->addSubview(sticker);
  e->labels().push_back(sticker);
  auto tv = sticker->labelTextView();
  // The accented letters take two bytes each in UTF-8, so the number of bytes and the number of
  // characters differ in this seed.
  tv->setText("Hi \xC3\xA9t\xC3\xA9");
  tv->setFontName("Helvetica");
  tv->setFont(kit::Font::named("Helvetica", 24));
  tv->setFontSize(24);
  tv->setForegroundColor(kit::Color::rgba(0, 0, 1));
  tv->setStrokeColor(kit::Color::rgba(1, 0, 0, 0.5));
  tv->setStrokeWidth(-3);
  tv->setUnderline(1);
  sticker->layer().setShadowOpacity(0.75);
  sticker->layer().setShadowRadius(2);
  sticker->layer().setShadowOffset({1, 2});
  sticker->updateFont();
  sticker->setCenter({60, 120});
  text->imageView()->setCenter(sticker->center());
  text->imageView()->setBounds(tv->bounds());
  e->setDrawingTitle("Seed");
  e->setDidUserMakeChanges(true);
  // A failed save is only reported; the seed is then made of whatever the folder holds.
  if (!e->saveCurrentDrawing()) std::fprintf(stderr, "qm_fuzz_seeds: the editor's save failed\n");
  std::vector<qmfuzz::PackedFile> files;
  for (const auto& f : fs::directory_iterator(harness.folder())) files.push_back({f.path().filename().string(), readAll(f.path())});
  harness.close();
  // The same seed on every run, so that a fixed-seed fuzz run of a commit always does the same:
  // the layers' random identifiers become fixed ones of the same length.
  std::vector<std::string> ids;
  // The order in the layer list decides the numbering. Without that file, ids stays empty and
  // nothing is renamed.
  for (const auto& f : files)
    if (f.name == "layers.txt") ids = identifiersIn(f.bytes);
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string fixed = std::to_string(i + 1);
    // The number is padded to twelve digits: the first layer's ends in 000000000001. With the 24
    // characters before it that makes 36, the length replaceAll() needs.
    fixed = "5EED0000-0000-4000-8000-" + std::string(12 - fixed.size(), '0') + fixed;
    for (auto& f : files) {
      // A layer's files are named after its identifier, so names and contents have to change
      // together, or the list would point to files that are not in the pack.
      replaceAll(f.name, ids[i], fixed);
      replaceAll(f.bytes, ids[i], fixed);
    }
  }
  // A directory is listed in no particular order, and the names were random until now. Sorting
  // after the renaming gives the pack the same order on every run.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return files;
}

// Each subfolder of `out` is one target's corpus. The editor is started only for the project, by
// savedProject(), whose files serve three seeds: the folder as saved, the one with the long title,
// and the text layer's states.
void seeds(const fs::path& out) {
  // The layer list.
  std::vector<kit::Ref<QKDrawingLayer>> layers;
  // The list is archived again after each layer, giving layers-1 to layers-5 with one to five
  // entries. The values follow the count before the layer is added: the third, "Wallpaper", gets
  // identifier digit 2, is visible, and has transparency 40 and delay 2.
  for (const char* name : {"Text", "Extra", "Wallpaper", "Brand", "VideoLayer"}) {
    auto l = hostile::layerRecord("5EED0000-0000-4000-8000-00000000000" + std::to_string(layers.size()));
    l->setLayerName(name);
    l->setVisible(layers.size() % 2 == 0);
    l->setTransparency(int32_t(layers.size() * 20));
    l->setLayerAnimationName(layers.empty() ? "Copy Last EFX" : "None");
    l->setLayerAnimationDelay(double(layers.size()));
    l->setLayerAnimationDuration(2);
    layers.push_back(l);
    put(out / "layer_list", "layers-" + std::to_string(layers.size()), QKDrawingLayer::archivedDataWithLayers(layers));
  }
  put(out / "layer_list", "empty", QKDrawingLayer::archivedDataWithLayers({}));

  // Preferences as the application writes them.
  {
    const fs::path file = out / "user_defaults" / "first-launch.plist";
    // The preferences object is given a path and does not go through put(), so its folder has to
    // be made here.
    fs::create_directories(file.parent_path());
    kit::UserDefaults d(file.string());
    d.setBool("HasLaunchedOnce", true);
    // The colour is an archive stored as data within the preferences, so this seed has one format
    // nested in the other.
    d.setData("projectBackgroundColor", kit::KeyedArchiver::archivedDataWithRootObject(
                                            kit::ArchiveValue(std::make_shared<kit::ColorCoding>(kit::Color::darkGray()))));
    d.setBool("openSimpleScreen", false);
    d.setInteger("rateValueCounter", 1);
    d.setInteger("moreAppsValue", 12);
    d.setDouble("DRAWING_LINE_WIDTH", 12.5);
    d.setString("DESIGN_PATTERN_IMAGE_NAME", "wp_7");
    d.synchronize();
  }

  // Pictures from our own encoders; JPEGs with every EXIF orientation in both byte orders.
  put(out / "png", "tiny", gradient(1, 1, true)->pngData());
  put(out / "png", "alpha", gradient(16, 12, true)->pngData(kit::PngLevel::Default));
  put(out / "png", "opaque", gradient(40, 24, false)->pngData(kit::PngLevel::Small));
  // The encoder's: choices, width, height, then the bytes of the pixels (see png_encode.cpp).
  auto encoderInput = [](uint8_t choices, uint16_t w, uint16_t h, const Bytes& bytes) {
    // Width and height go in high byte first: 199 becomes 0, 199, and 300 would become 1, 44.
    Bytes in = {choices, uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h)};
    in.insert(in.end(), bytes.begin(), bytes.end());
    return in;
  };
  const auto photo = gradient(48, 32, true);
  const Bytes photoBytes(photo->pixels().bytes.begin(), photo->pixels().bytes.end());
  put(out / "png_encode", "grain-fast", encoderInput(16 | 8, 199, 149, {3, 9, 12, 7, 8, 8, 6, 10, 11, 5}));
  put(out / "png_encode", "grain-default-alpha", encoderInput(16 | 4 | 1, 120, 90, {1, 15, 8, 9, 7, 3, 8, 8}));
  put(out / "png_encode", "picture-small", encoderInput(2, 47, 31, photoBytes));
  put(out / "png_encode", "banded-grain", encoderInput(0xE0 | 16 | 8, 100, 100, {8, 9, 7, 8, 10, 6, 8, 8, 12}));
  put(out / "png_encode", "banded-picture", encoderInput(0xE0 | 4 | 1, 0, 0, photoBytes));
  put(out / "jpeg", "plain-420", gradient(33, 17, false)->jpegData(0.5));
  const Bytes full = gradient(24, 16, false)->jpegData(0.95);
  put(out / "jpeg", "plain-444", full);
  // Odd orientations are written big-endian and even ones little-endian: 1 gives exif-1-mm, 2
  // gives exif-2-ii.
  for (int o = 1; o <= 8; ++o) put(out / "jpeg", "exif-" + std::to_string(o) + (o % 2 ? "-mm" : "-ii"), withOrientation(full, o, o % 2));

  // The editor's own project folder, whole, and its text layer's state files.
  const auto files = savedProject();
  put(out / "project", "saved", qmfuzz::pack(files));
  // The same with a title too long to read: every save keeps it as it is.
  auto longTitle = files;
  // pack() takes entries as they come, without looking for equal names, so the saved title is
  // removed before the long one is added.
  std::erase_if(longTitle, [](const qmfuzz::PackedFile& f) { return f.name == "title.txt"; });
  // One byte more than 1 MiB: 1,048,577.
  longTitle.push_back({"title.txt", Bytes((1 << 20) + 1, 'T')});
  put(out / "project", "title-too-long-to-read", qmfuzz::pack(longTitle));
  Bytes state, textState;
  for (const auto& f : files) {
    // A text layer has two files, its identifier alone and its identifier followed by "Label.txt".
    // Taking those nine characters off leads from the second to the first; asking for more than
    // nine leaves at least one for the identifier. If no such file was saved, both states stay
    // empty and the seed is just four zero bytes of length.
    if (f.name.size() > 9 && f.name.compare(f.name.size() - 9, 9, "Label.txt") == 0) {
      textState = f.bytes;
      const std::string id = f.name.substr(0, f.name.size() - 9);
      for (const auto& g : files)
        if (g.name == id) state = g.bytes;
    }
  }
  put(out / "state_files", "text-layer", qmfuzz::packStates(state, textState));
}

// Built from the hostile fixtures and the archivers alone; of the editor harness only the canvas
// size is used, and no editor is opened.
void regressions(const fs::path& out) {
  put(out / "user_defaults", "key-holding-nul.plist", hostile::preferencesWithNulKey());
  put(out / "layer_list", "identifier-not-text.plist", hostile::layerList({"Front", "caf\xE9"}));
  // The lengths are given because a string made from a plain literal ends at its first NUL. The
  // two identifiers differ only behind the NUL, so code that treats them as C strings sees "x"
  // twice.
  put(out / "layer_list", "identifiers-with-nul.plist", hostile::layerList({std::string("x\0y", 3), std::string("x\0z", 3)}));
  put(out / "layer_list", "40000-references.plist", hostile::layerListRepeating(40000));
  put(out / "jpeg", "claims-32768x2048-turned.jpg", hostile::jpegClaimingHugeRotated());
  put(out / "png", "zeros-8192x8192.png", hostile::pngOfZeros(8192));
  // The list also names "Front" twice. There is one picture for each name that is left when an
  // identifier is cut at its NUL, so the last two of the different identifiers both lead to x.png.
  put(out / "project", "identifiers.pack",
      qmfuzz::pack({{"layers.txt", hostile::layerList({"Front", "caf\xE9", std::string("x\0y", 3), std::string("x\0z", 3), "Front"})},
                    {"Front.png", hostile::solidPng(20, 10, 0xE02020)},
                    {"caf\xE9.png", hostile::solidPng(10, 10, 0x20E020)},
                    {"x.png", hostile::solidPng(10, 10, 0xE0E020)}}));
  std::vector<qmfuzz::PackedFile> jpegLayers = {{"layers.txt", hostile::layerList({"J0", "J1", "J2"})}};
  // A layer's picture is looked for under its identifier with ".png", so the JPEG bytes go by that
  // name too.
  for (const char* id : {"J0.png", "J1.png", "J2.png"}) jpegLayers.push_back({id, hostile::jpegClaimingHugeRotated()});
  put(out / "project", "huge-claimed-pictures.pack", qmfuzz::pack(jpegLayers));
  kit::ArchiveValue::Dictionary text;
  // Nine bytes, with a NUL in the middle and another as the last character; without the length
  // only "Hi" would be stored.
  text["labelText"] = std::string("Hi\0there\0", 9);
  text["viewCenterView"] = std::string("{60, 120}");
  // The layer state is left empty: its length is written as 0, and unpackStates() hands all the
  // rest to the text state.
  put(out / "state_files", "text-holding-nul.states",
      qmfuzz::packStates({}, kit::KeyedArchiver::archivedDataWithRootObject(kit::ArchiveValue(text))));

  // Numbers beyond the editor's ranges (a shadow blur of 1.5e9 crashed the drawing), identifiers
  // that name the files of others (pictures lost, every save failed), and a layer list whose
  // entries share one record of 8,000 keys (seconds to decode).
  const kit::Size canvas{double(qmfuzz::EditorHarness::kWidth), double(qmfuzz::EditorHarness::kHeight)};
  // For the 120x200 canvas this is {60, 100}, so the text's centre lies within it however extreme
  // its other numbers are.
  const kit::Point middle{canvas.width / 2, canvas.height / 2};
  put(out / "state_files", "huge-shadow-and-style.states",
      qmfuzz::packStates(hostile::layerState(canvas), hostile::textStateOfHugeNumbers(middle)));
  put(out / "state_files", "huge-geometry.states",
      qmfuzz::packStates(hostile::layerState(canvas), hostile::textStateOfHugeNumbers(middle, true)));
  // One letter with 100,000 combining marks: the shaper aborted laying it out.
  put(out / "state_files", "letter-with-100000-marks.states",
      qmfuzz::packStates(hostile::layerState(canvas), hostile::textStateOf(hostile::letterWithMarks(100000), middle)));
  std::vector<kit::Ref<QKDrawingLayer>> textLayers;
  for (const char* id : {"T", "G"}) {
    auto l = hostile::layerRecord(id);
    l->setLayerName("Text");
    // 2,147,483,647, where the ordinary layer lists above go from 0 to 80.
    l->setTransparency(std::numeric_limits<int32_t>::max());
    textLayers.push_back(l);
  }
  // The one-letter identifiers are file names as well: T and G hold the layer states, TLabel.txt
  // and GLabel.txt the text states, one for each of the two variants of huge numbers.
  put(out / "project", "huge-numbers.pack",
      qmfuzz::pack({{"layers.txt", QKDrawingLayer::archivedDataWithLayers(textLayers)},
                    {"T", hostile::layerState(canvas)},
                    {"G", hostile::layerState(canvas)},
                    {"TLabel.txt", hostile::textStateOfHugeNumbers(middle)},
                    {"GLabel.txt", hostile::textStateOfHugeNumbers(middle, true)}}));
  std::vector<qmfuzz::PackedFile> clashing;
  for (auto& [name, bytes] : hostile::clashingProjectFiles()) clashing.push_back({name, bytes});
  put(out / "project", "identifiers-naming-others-files.pack", qmfuzz::pack(clashing));
  // The same list is used twice: alone for the list's reader, and below inside a project, where
  // opening it goes through the editor.
  put(out / "layer_list", "3000-entries-sharing-one-record-of-8000-keys.plist", hostile::layerListSharingOneWideRecord());
  put(out / "project", "entries-sharing-one-wide-record.pack",
      qmfuzz::pack({{"layers.txt", hostile::layerListSharingOneWideRecord()},
                    {"Wide.png", hostile::solidPng(10, 10, 0x808080)}}));
}

}  // namespace

int main(int argc, char** argv) {
  // Silences the kit's log in both modes. Messages of this program, such as a failed save, go
  // straight to stderr and still appear.
  kit::setLogSink([](const std::string&) {});
  if (argc == 3 && std::strcmp(argv[1], "--regressions") == 0) {
    regressions(argv[2]);
    return 0;
  }
  // Three arguments without the flag end here as well, with the usage and exit code 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: qm_fuzz_seeds OUT | qm_fuzz_seeds --regressions OUT\n");
    return 2;
  }
  seeds(argv[1]);
  return 0;
}
