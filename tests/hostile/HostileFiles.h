#pragma once
// Small files that once made the application abort, hang, lose a picture or use gigabytes,
// made with the project's own writers (patched where a writer of ours would never write them),
// so that the tests, the end-to-end home and the fuzz regression corpus use the same ones.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../robust/HostilePlist.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "kit/foundation/Geometry.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/graphics/Image.h"

namespace hostile {

using Bytes = std::vector<uint8_t>;

// A preference file with a key of UTF-16 text holding U+0000 (libplist asserted on it), built
// byte by byte.
inline Bytes preferencesWithNulKey() {
  return build({dict({1, 2}, {3, 4}), utf16(std::u16string(u"\u00e9\0x", 3)), ascii("HasLaunchedOnce"), integer(1),
                Bytes{0x09}});
}

inline kit::Ref<quillmark::QKDrawingLayer> layerRecord(const std::string& id) {
  auto l = std::make_shared<quillmark::QKDrawingLayer>();
  l->setLayerID(id);
  l->setLayerName("Extra");
  l->setVisible(true);
  l->setLayerAnimationName("None");
  return l;
}

// A layer list of records with these identifiers, each stored as an ASCII-typed string of
// exactly its bytes: NUL and bytes of 0x80 and up included (our writer would store the latter
// as UTF-16, so they are patched in after writing).
inline Bytes layerList(const std::vector<std::string>& ids) {
  std::vector<kit::Ref<quillmark::QKDrawingLayer>> layers;
  std::vector<std::string> placeholders;
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string p = ids[i];
    for (char& c : p) {
      if (uint8_t(c) >= 0x80) c = char('A' + i % 26);
    }
    placeholders.push_back(p);
    layers.push_back(layerRecord(p));
  }
  Bytes bytes = quillmark::QKDrawingLayer::archivedDataWithLayers(layers);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == placeholders[i]) continue;
    auto at = std::search(bytes.begin(), bytes.end(), placeholders[i].begin(), placeholders[i].end());
    if (at != bytes.end()) std::copy(ids[i].begin(), ids[i].end(), at);
  }
  return bytes;
}

// `n` references to one record (the archive holds the record once).
inline Bytes layerListRepeating(size_t n) {
  std::vector<kit::Ref<quillmark::QKDrawingLayer>> layers(n, layerRecord("One"));
  return quillmark::QKDrawingLayer::archivedDataWithLayers(layers);
}

// `n` distinct records.
inline Bytes layerListOfRecords(size_t n) {
  std::vector<kit::Ref<quillmark::QKDrawingLayer>> layers;
  layers.reserve(n);
  for (size_t i = 0; i < n; ++i) layers.push_back(layerRecord("L" + std::to_string(i)));
  return quillmark::QKDrawingLayer::archivedDataWithLayers(layers);
}

// A layer list of `records` entries that all refer to one record dictionary, whose own seven
// keys come after `wideKeys` others (built byte by byte: no writer shares one dictionary among
// entries). Every entry is decoded on its own, and each of its keys was found by walking the
// whole dictionary: 3,000 entries and 8,000 keys, 65 KB, took seconds.
inline Bytes layerListSharingOneWideRecord(size_t records = 3000, size_t wideKeys = 8000) {
  enum : uint16_t {
    kTop, kObjects, kTopDict, kArrayClass, kLayerClass, kRootArray, kList, kRecord,           // containers
    kObjectsKey, kTopKey, kArchiverKey, kVersionKey, kRootKey, kClassNameKey, kClassesKey,  // keys
    kClassKey, kNSObjectsKey, kLayerIDKey, kLayerNameKey, kVisibleKey, kJunkKey,
    kArchiver, kVersion, kNull, kNSArray, kNSObject, kLayerClassName, kArrayChain, kLayerChain,  // values
    kUid1, kUid2, kUid3, kId, kName, kTrue,
    kFirstRecordUID  // then one UID per record
  };
  auto put16 = [](Bytes& o, size_t v) { putBE(o, uint64_t(v), 2); };
  auto dictOf = [&](const std::vector<std::pair<uint16_t, uint16_t>>& entries) {
    Bytes o = marker(0xD0, entries.size());
    for (const auto& e : entries) put16(o, e.first);
    for (const auto& e : entries) put16(o, e.second);
    return o;
  };
  auto uid = [](uint16_t v) { return Bytes{0x81, uint8_t(v >> 8), uint8_t(v)}; };
  std::vector<Bytes> o(kFirstRecordUID + records);
  o[kTop] = dictOf({{kObjectsKey, kObjects}, {kTopKey, kTopDict}, {kArchiverKey, kArchiver}, {kVersionKey, kVersion}});
  // $objects: 0 $null, 1 the array class, 2 the root list, 3 the layer class, then the records.
  o[kObjects] = marker(0xA0, 4 + records);
  for (uint16_t r : {kNull, kArrayClass, kRootArray, kLayerClass}) put16(o[kObjects], r);
  for (size_t i = 0; i < records; ++i) put16(o[kObjects], kRecord);
  o[kTopDict] = dictOf({{kRootKey, kUid2}});
  o[kArrayClass] = dictOf({{kClassNameKey, kNSArray}, {kClassesKey, kArrayChain}});
  o[kLayerClass] = dictOf({{kClassNameKey, kLayerClassName}, {kClassesKey, kLayerChain}});
  o[kRootArray] = dictOf({{kClassKey, kUid1}, {kNSObjectsKey, kList}});
  o[kList] = marker(0xA0, records);
  for (size_t i = 0; i < records; ++i) put16(o[kList], kFirstRecordUID + i);
  std::vector<std::pair<uint16_t, uint16_t>> record(wideKeys, {kJunkKey, kTrue});
  for (auto e : std::initializer_list<std::pair<uint16_t, uint16_t>>{
           {kClassKey, kUid3}, {kLayerIDKey, kId}, {kLayerNameKey, kName}, {kVisibleKey, kTrue}})
    record.push_back(e);
  o[kRecord] = dictOf(record);
  const std::pair<uint16_t, const char*> texts[] = {
      {kObjectsKey, "$objects"}, {kTopKey, "$top"}, {kArchiverKey, "$archiver"}, {kVersionKey, "$version"},
      {kRootKey, "root"}, {kClassNameKey, "$classname"}, {kClassesKey, "$classes"}, {kClassKey, "$class"},
      {kNSObjectsKey, "NS.objects"}, {kLayerIDKey, "layerID"}, {kLayerNameKey, "layerName"},
      {kVisibleKey, "visible"}, {kJunkKey, "junk"}, {kArchiver, "NSKeyedArchiver"}, {kNull, "$null"},
      {kNSArray, "NSArray"}, {kNSObject, "NSObject"}, {kLayerClassName, quillmark::QKDrawingLayer::kClassName},
      {kId, "Wide"}, {kName, "Extra"}};
  for (const auto& [index, text] : texts) o[index] = ascii(text);
  o[kVersion] = {0x12, 0x00, 0x01, 0x86, 0xA0};  // 100000
  o[kArrayChain] = array({kNSArray, kNSObject});
  o[kLayerChain] = array({kLayerClassName, kNSObject});
  o[kUid1] = uid(1);
  o[kUid2] = uid(2);
  o[kUid3] = uid(3);
  o[kTrue] = {0x09};
  for (size_t i = 0; i < records; ++i) o[kFirstRecordUID + i] = uid(uint16_t(4 + i));
  return build(o);
}

// A JPEG of a few hundred bytes whose frame header says 32768 x 2048 and whose EXIF says
// "turn a quarter" (orientation 6): the data runs out after the first blocks.
inline Bytes jpegClaimingHugeRotated(uint16_t width = 32768, uint16_t height = 2048, int orientation = 6) {
  kit::PixelBuffer px(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px.row(y)[x] = 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30);
  Bytes j = kit::Image::fromPixels(std::move(px))->jpegData(0.5);
  for (size_t i = 2; i + 9 < j.size(); ++i) {
    if (j[i] == 0xFF && j[i + 1] == 0xC0) {
      j[i + 5] = uint8_t(height >> 8);
      j[i + 6] = uint8_t(height);
      j[i + 7] = uint8_t(width >> 8);
      j[i + 8] = uint8_t(width);
      break;
    }
  }
  // APP1 "Exif", big-endian TIFF, one entry: orientation.
  const uint8_t o = uint8_t(orientation);
  const Bytes exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                      0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0, 0, 0, 0, 0};
  j.insert(j.begin() + 2, exif.begin(), exif.end());
  return j;
}

// A transparent PNG of side x side pixels: for 8192, 260 KB that hold 256 MB of pixels.
inline Bytes pngOfZeros(uint32_t side = 8192) {
  static std::map<uint32_t, Bytes> made;
  if (auto it = made.find(side); it != made.end()) return it->second;
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto put32 = [](Bytes& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
  };
  auto chunk = [&](const char* type, const Bytes& data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
  };
  Bytes ihdr;
  put32(ihdr, side);
  put32(ihdr, side);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  // Rows of a zero filter byte and zero pixels, deflated as they are made.
  Bytes row(size_t(side) * 4 + 1, 0), idat, buffer(1 << 16);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE);  // runs of zeros: as small as level 9, faster
  for (uint32_t y = 0; y <= side; ++y) {
    const bool last = y == side;
    z.next_in = last ? nullptr : row.data();
    z.avail_in = last ? 0 : uInt(row.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.insert(idat.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", {});
  made[side] = out;
  return out;
}

// An object of a class the text state stores (a font, a shadow), with the keys given.
class ArchivedObject : public kit::Coding {
 public:
  ArchivedObject(std::string className, std::vector<std::pair<std::string, double>> numbers,
                 std::vector<std::pair<std::string, std::string>> strings = {})
      : className_(std::move(className)), numbers_(std::move(numbers)), strings_(std::move(strings)) {}
  std::string archiveClassName() const override { return className_; }
  void encodeWithCoder(kit::KeyedArchiver& coder) const override {
    for (const auto& [key, value] : strings_) coder.encodeString(value, key);
    for (const auto& [key, value] : numbers_) coder.encodeDouble(value, key);
  }

 private:
  std::string className_;
  std::vector<std::pair<std::string, double>> numbers_;
  std::vector<std::pair<std::string, std::string>> strings_;
};

// A text state whose style numbers are far beyond what the editor makes: a shadow blur of
// 1.5e9 overflowed the blur's margin and the mask was written out of bounds (SEGV when the
// canvas was drawn or saved). The sticker sits at `center`, on the canvas, unless
// `hugeGeometry` gives it sizes, a place and a transform beyond any canvas too.
inline Bytes textStateOfHugeNumbers(kit::Point center = {60, 120}, bool hugeGeometry = false) {
  const double huge = 1e300;
  kit::ArchiveValue::Dictionary S;
  if (hugeGeometry) {
    S["viewTransformView"] = kit::stringFromAffineTransform({huge, -huge, 3e38, huge, huge, -huge});
    S["viewCenterView"] = kit::stringFromPoint({huge, -3e38});
    S["viewFrameView"] = kit::stringFromRect(kit::Rect(-huge, huge, huge, huge));
    S["labelFrameView"] = kit::stringFromRect(kit::Rect(0, 0, huge, 3e38));
  } else {
    S["viewTransformView"] = kit::stringFromAffineTransform(kit::AffineTransform::identity());
    S["viewCenterView"] = kit::stringFromPoint(center);
    S["viewFrameView"] = kit::stringFromRect(kit::Rect(0, 0, 100, 60));
    S["labelFrameView"] = kit::stringFromRect(kit::Rect(0, 0, 62, 22));
  }
  S["labelText"] = std::string("Huge");
  S["labelTextColor"] = std::string("#FF8000");
  S["labelTextFont"] = kit::ArchiveValue(std::make_shared<ArchivedObject>(
      "UIFont", std::vector<std::pair<std::string, double>>{{"UIFontPointSize", huge}},
      std::vector<std::pair<std::string, std::string>>{{"UIFontName", "Helvetica"}}));
  S["labelTextAlignment"] = 3e38;
  S["labelTextFontName"] = std::string("Helvetica");
  S["labelTextShadow"] = kit::ArchiveValue(std::make_shared<ArchivedObject>(
      "NSShadow", std::vector<std::pair<std::string, double>>{
                      {"NSShadowHoriz", huge}, {"NSShadowVert", -huge}, {"NSShadowBlurRadius", 1.5e9}}));
  S["labelTextAlpha"] = std::string("1e30");
  S["labelTextFontSize"] = 3e38;
  S["labelShadowOffsetX"] = std::string("3e38");
  S["labelShadowOffsetY"] = std::string("-3e38");
  S["labelStrokeColor"] = std::string("#00FF00");
  S["labelStrokeTransparency"] = -7.0;
  S["labelStrokeSize"] = -3e38;
  S["labelShadowColor"] = std::string("#000000");
  S["labelShadowTransparency"] = 1e30;
  S["labelShadowSize"] = 1.5e9;
  S["labelTextUnderlineStyle"] = std::string("9223372036854775807");
  return kit::KeyedArchiver::archivedDataWithRootObject(kit::ArchiveValue(std::move(S)));
}

// A text state of the given text in a plain style (the sticker in the middle of `center`).
inline Bytes textStateOf(const std::string& text, kit::Point center = {60, 120}) {
  kit::ArchiveValue::Dictionary S;
  S["viewTransformView"] = kit::stringFromAffineTransform(kit::AffineTransform::identity());
  S["viewCenterView"] = kit::stringFromPoint(center);
  S["viewFrameView"] = kit::stringFromRect(kit::Rect(0, 0, 100, 60));
  S["labelFrameView"] = kit::stringFromRect(kit::Rect(0, 0, 62, 22));
  S["labelText"] = text;
  S["labelTextColor"] = std::string("#FF8000");
  S["labelTextFontName"] = std::string("Helvetica");
  S["labelTextFontSize"] = 40.0;
  return kit::KeyedArchiver::archivedDataWithRootObject(kit::ArchiveValue(std::move(S)));
}

// A letter followed by `marks` combining acute accents (U+0301), one cluster: 70,000 aborted the
// shaper as the text was laid out, 50,000 took 21 s.
inline std::string letterWithMarks(size_t marks) {
  std::string text = "a";
  for (size_t i = 0; i < marks; ++i) text += "\xCC\x81";
  return text;
}

// A layer state at the canvas's size, in the middle of it.
inline Bytes layerState(kit::Size canvas) {
  kit::ArchiveValue::Dictionary state;
  state["transform"] = kit::stringFromAffineTransform(kit::AffineTransform::identity());
  state["center"] = kit::stringFromPoint({canvas.width / 2, canvas.height / 2});
  state["bounds"] = kit::stringFromRect(kit::Rect(0, 0, canvas.width, canvas.height));
  state["layerBackgroundColor"] = std::string("#FAFAFA");
  return kit::KeyedArchiver::archivedDataWithRootObject(kit::ArchiveValue(std::move(state)));
}

}  // namespace hostile

#include <filesystem>
#include <fstream>

namespace hostile {

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A small opaque picture of one colour (0xRRGGBB), as PNG.
inline Bytes solidPng(int w, int h, uint32_t rgb) {
  kit::PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = 0xFF000000u | rgb;
  return kit::Image::fromPixels(std::move(px))->pngData();
}

struct HomeProject {
  std::string id, what;
};

// The files of a project whose layer identifiers name the files of others: "A.png" (its state
// file is A's picture), "flat" (its picture is the flattened image), "layers.txt" (its state
// file is the layer archive: every save failed), "title", "BLabel" (B's text state), and "a"
// beside "A". Each layer with a picture has its own colour (0xRRGGBB by identifier).
inline std::vector<std::pair<std::string, Bytes>> clashingProjectFiles(std::map<std::string, uint32_t>* colours = nullptr) {
  const std::vector<std::string> ids = {"A", "A.png", "flat", "layers.txt", "title", "B", "BLabel", "a"};
  const std::map<std::string, uint32_t> pictures = {
      {"A", 0xE02020}, {"A.png", 0x20E020}, {"B", 0x2020E0}, {"BLabel", 0xE0E020}, {"a", 0xE020E0}};
  if (colours) *colours = pictures;
  std::vector<std::pair<std::string, Bytes>> files = {{"layers.txt", layerList(ids)}};
  for (const auto& [id, rgb] : pictures) files.push_back({id + ".png", solidPng(12, 10, rgb)});
  files.push_back({"flat.png", solidPng(120, 200, 0x404040)});
  files.push_back({"title.txt", Bytes{'T', 'i', 't', 'l', 'e'}});
  return files;
}

// A home holding every file above: the preferences, and one project per finding, each with a
// small "flat.png" except the one whose "flat.png" is the huge PNG.
inline std::vector<HomeProject> writeHostileHome(const std::string& home) {
  const std::string drawings = home + "/Documents/drawings/";
  writeFile(home + "/Library/Preferences/quillmark.plist", preferencesWithNulKey());
  std::vector<HomeProject> projects = {
      {"0BAD0000-0000-4000-8000-000000000001", "identifiers that are not text, or repeat"},
      {"0BAD0000-0000-4000-8000-000000000002", "40,000 references to one layer"},
      {"0BAD0000-0000-4000-8000-000000000003", "10,000 layers"},
      {"0BAD0000-0000-4000-8000-000000000004", "eight layers of a tiny JPEG that says 32768 x 2048, turned"},
      {"0BAD0000-0000-4000-8000-000000000005", "a flattened image of 8192 x 8192 in 260 KB"},
      {"0BAD0000-0000-4000-8000-000000000006", "text states whose numbers are far beyond the editor's"},
      {"0BAD0000-0000-4000-8000-000000000007", "layer identifiers that name the files of others"},
      {"0BAD0000-0000-4000-8000-000000000008", "3,000 layer entries sharing one record of 8,000 keys"},
  };
  const std::string nonText = "caf\xE9", nulY("x\0y", 3), nulZ("x\0z", 3);
  std::string p = drawings + projects[0].id + "/";
  writeFile(p + "layers.txt", layerList({"Front", nonText, nulY, nulZ, "Front", "Back"}));
  writeFile(p + "Front.png", solidPng(300, 200, 0xE02020));
  writeFile(p + "Back.png", solidPng(1080, 1920, 0x2040E0));
  writeFile(p + nonText + ".png", solidPng(100, 100, 0x20E020));
  writeFile(p + "x.png", solidPng(100, 100, 0xE0E020));
  p = drawings + projects[1].id + "/";
  writeFile(p + "layers.txt", layerListRepeating(40000));
  writeFile(p + "One.png", solidPng(200, 200, 0x20E0E0));
  p = drawings + projects[2].id + "/";
  writeFile(p + "layers.txt", layerListOfRecords(10000));
  p = drawings + projects[3].id + "/";
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) ids.push_back("J" + std::to_string(i));
  writeFile(p + "layers.txt", layerList(ids));
  for (const auto& id : ids) writeFile(p + id + ".png", jpegClaimingHugeRotated());
  p = drawings + projects[4].id + "/";
  writeFile(p + "layers.txt", layerList({"Only"}));
  writeFile(p + "Only.png", solidPng(100, 100, 0xE020E0));
  writeFile(p + "flat.png", pngOfZeros(8192));
  for (size_t i = 0; i < 4; ++i) writeFile(drawings + projects[i].id + "/flat.png", solidPng(1080, 1920, 0x404040 + 0x202020 * uint32_t(i % 3)));
  p = drawings + projects[5].id + "/";
  {
    std::vector<kit::Ref<quillmark::QKDrawingLayer>> layers;
    for (const char* id : {"T", "G"}) {
      auto l = layerRecord(id);
      l->setLayerName("Text");
      l->setTransparency(1 << 30);
      layers.push_back(l);
    }
    writeFile(p + "layers.txt", quillmark::QKDrawingLayer::archivedDataWithLayers(layers));
  }
  for (const char* id : {"T", "G"}) writeFile(p + id, layerState({1080, 1920}));
  writeFile(p + "TLabel.txt", textStateOfHugeNumbers({540, 960}));
  writeFile(p + "GLabel.txt", textStateOfHugeNumbers({540, 960}, true));
  p = drawings + projects[6].id + "/";
  for (const auto& [name, bytes] : clashingProjectFiles()) writeFile(p + name, bytes);
  p = drawings + projects[7].id + "/";
  writeFile(p + "layers.txt", layerListSharingOneWideRecord());
  for (size_t i = 5; i < 8; ++i) {
    if (i != 6) writeFile(drawings + projects[i].id + "/flat.png", solidPng(1080, 1920, 0x406080));
  }
  return projects;
}

// What a user keeps in a real home, named like what the program makes: the program started
// with --home there must leave every one of them as it is. Returns their paths below the home.
inline std::vector<std::string> writeUsersOwnFiles(const std::string& home) {
  const std::vector<std::string> files = {"tmp/share.png", "tmp/work/draft.txt", "Documents/video.mov",
                                          "Documents/VoiceOver.aif", "Documents/drawings/Holiday_tmp/beach.jpg",
                                          "Documents/drawings/Holiday/plan.txt"};
  for (const auto& f : files) writeFile(home + "/" + f, Bytes(f.begin(), f.end()));
  return files;
}

}  // namespace hostile
