/*
 * Checks the archived form of colours in both directions. Colours made by the kit are archived,
 * their layout is inspected with libplist, and the decoder must then give back an equal colour.
 * For input the kit's encoder would not write, RawObject puts a chosen class name and chosen keys
 * through the same archiver, and the decoder must either read the result or return nothing.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "kit/graphics/ColorCoding.h"

namespace {

using kit::Color;
using kit::ColorCoding;

// Writes an object of an arbitrary class with the given keys, to feed the decoder.
class RawObject : public kit::Coding {
 public:
  std::string cls;
  std::map<std::string, double> doubles;
  std::map<std::string, int64_t> ints;
  std::string archiveClassName() const override { return cls; }
  // Just the keys present in the maps are written, so a case leaves a key out of the archive by
  // not listing it.
  void encodeWithCoder(kit::KeyedArchiver& coder) const override {
    for (const auto& [k, v] : doubles) coder.encodeDouble(v, k);
    for (const auto& [k, v] : ints) coder.encodeInt64(v, k);
  }
};

kit::Bytes archiveRaw(std::string cls, std::map<std::string, double> doubles, std::map<std::string, int64_t> ints = {}) {
  auto o = std::make_shared<RawObject>();
  o->cls = std::move(cls);
  o->doubles = std::move(doubles);
  o->ints = std::move(ints);
  return kit::KeyedArchiver::archivedDataWithRootObject(kit::ArchiveValue(o));
}

// The class name and the keys of the one colour object in an archive, read with the
// property-list library so the layout is checked independently of our reader.
struct Layout {
  std::string className;
  std::set<std::string> keys;
};

// In a keyed archive the "$objects" array holds both instances and class records. A dictionary
// with "$classname" is a class record and gives the name; one with "$class" is an instance and
// gives the keys. Other entries, such as plain strings, are skipped. With several instances the
// keys would merge into one set, so this suits archives of a single object.
Layout layoutOf(const kit::Bytes& data) {
  Layout out;
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(data.data()), uint32_t(data.size()), &root);
  // Unreadable data gives an empty layout, which makes the caller's comparisons fail instead of
  // crashing here.
  if (!root) return out;
  plist_t objects = plist_dict_get_item(root, "$objects");
  for (uint32_t i = 0; objects && i < plist_array_get_size(objects); ++i) {
    plist_t o = plist_array_get_item(objects, i);
    if (plist_get_node_type(o) != PLIST_DICT) continue;
    if (plist_t name = plist_dict_get_item(o, "$classname")) {
      char* s = nullptr;
      plist_get_string_val(name, &s);
      out.className = s ? s : "";
      // The library hands out a copy of the string that the caller must free; free accepts null.
      free(s);
    } else if (plist_dict_get_item(o, "$class")) {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(o, &it);
      char* key = nullptr;
      plist_t val = nullptr;
      // The key is a copy to be freed in each round, while the value still belongs to the tree. A
      // null key marks the end.
      for (plist_dict_next_item(o, it, &key, &val); key; plist_dict_next_item(o, it, &key, &val)) {
        // "$class" is the link to the class record, not part of the colour.
        if (std::string(key) != "$class") out.keys.insert(key);
        free(key);
        key = nullptr;
      }
      free(it);
    }
  }
  // Frees the whole tree, including the nodes looked at above, so nothing may point into it
  // afterwards; the layout holds its own strings.
  plist_free(root);
  return out;
}

TEST(ColorCodingTest, RoundTripsKeepingGreyAndRGBApart) {
  struct Case {
    Color color;
    std::set<std::string> keys;
  };
  const std::set<std::string> greyKeys{"UIWhite", "UIAlpha", "UIColorComponentCount"};
  const std::set<std::string> rgbKeys{"UIRed", "UIGreen", "UIBlue", "UIAlpha", "UIColorComponentCount"};
  const Case cases[] = {
      {Color::darkGray(), greyKeys},
      {Color::white(0.75, 0.5), greyKeys},
      {Color::clear(), greyKeys},
      {Color::rgba(0.1, 0.2, 0.3, 0.4), rgbKeys},
      {Color::red(), rgbKeys},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color.hexString());
    kit::Bytes data = ColorCoding::archivedData(c.color);
    Layout layout = layoutOf(data);
    EXPECT_EQ(layout.className, "UIColor");
    EXPECT_EQ(layout.keys, c.keys);
    auto back = ColorCoding::colorFromArchivedData(data);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.color);
    // Checked apart from the equality above, so the test does not depend on whether == compares
    // the grey flag.
    EXPECT_EQ(back->grey, c.color.grey);
    EXPECT_EQ(back->numberOfComponents(), c.color.numberOfComponents());
  }
}

TEST(ColorCodingTest, ReadsPlatformSubclassesAndRejectsBrokenColours) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    kit::Bytes data;
    // Empty means that the decoder must refuse the data.
    std::optional<Color> expect;
  };
  // The count may be absent: white 0.5 alone still reads as a grey, with the default alpha. A
  // component that is missing is not filled in, so red and green without blue are refused, as is a
  // count of 2 without white.
  const Case cases[] = {
      {"device white", archiveRaw("UIDeviceWhiteColor", {{"UIWhite", 0.25}, {"UIAlpha", 1}}, {{"UIColorComponentCount", 2}}),
       Color::white(0.25)},
      {"device rgb", archiveRaw("UIDeviceRGBColor", {{"UIRed", 1}, {"UIGreen", 0.5}, {"UIBlue", 0}, {"UIAlpha", 1}}, {{"UIColorComponentCount", 4}}),
       Color::rgba(1, 0.5, 0)},
      {"no count, no alpha", archiveRaw("UIColor", {{"UIWhite", 0.5}}), Color::white(0.5)},
      {"missing blue", archiveRaw("UIColor", {{"UIRed", 1}, {"UIGreen", 1}, {"UIAlpha", 1}}, {{"UIColorComponentCount", 4}}),
       std::nullopt},
      {"grey count without white", archiveRaw("UIColor", {{"UIAlpha", 1}}, {{"UIColorComponentCount", 2}}), std::nullopt},
      {"NaN", archiveRaw("UIColor", {{"UIWhite", nan}, {"UIAlpha", 1}}), std::nullopt},
      {"infinite alpha", archiveRaw("UIColor", {{"UIRed", 0}, {"UIGreen", 0}, {"UIBlue", 0}, {"UIAlpha", inf}}), std::nullopt},
      {"other class", archiveRaw("NSFont", {{"UIWhite", 0.5}}), std::nullopt},
      {"not an archive", kit::Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}, std::nullopt},
      {"empty", kit::Bytes{}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = ColorCoding::colorFromArchivedData(c.data);
    // Stops the test on a mismatch, so that the expected colour is not read below when there is
    // none.
    ASSERT_EQ(got.has_value(), c.expect.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.expect);
    }
  }
}

}  // namespace
