// Keyed archives and the layer archive fed truncated, random and hostile input. Built with
// AddressSanitizer and UBSan; every case must end without a report, a crash or a hang.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <random>

#include "HostilePlist.h"
#include "hostile/HostileFiles.h"
#include "kit/foundation/BinaryPlist.h"
#include "kit/foundation/KeyedArchiver.h"

// The layer record is compiled into this binary from its source so that it runs under the
// sanitizers too.
#include "Quillmark/canvas/QKDrawingLayer.cpp"

using kit::ArchiveValue;
using kit::Bytes;
using kit::KeyedUnarchiver;
using quillmark::QKDrawingLayer;

namespace {

Bytes layerArchive() {
  std::vector<kit::Ref<QKDrawingLayer>> layers;
  for (int i = 0; i < 3; ++i) {
    auto l = std::make_shared<QKDrawingLayer>();
    l->setLayerID("ID-" + std::to_string(i));
    l->setLayerName(i ? "Extra" : "Text");
    l->setVisible(i % 2);
    l->setTransparency(10 * i);
    l->setLayerAnimationName("Copy Last EFX");
    l->setLayerAnimationDelay(i);
    layers.push_back(l);
  }
  return QKDrawingLayer::archivedDataWithLayers(layers);
}

// Serialised by libplist, a writer independent of ours.
Bytes toBinary(plist_t root) {
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  Bytes out(bytes, bytes + length);
  plist_to_bin_free(bytes);
  return out;
}

// A keyed archive assembled node by node with libplist, for structures our archiver never
// writes. `objects` is consumed.
Bytes keyedArchive(plist_t objects, uint64_t rootUID) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_dict_set_item(root, "$version", plist_new_uint(100000));
  plist_t top = plist_new_dict();
  plist_dict_set_item(top, "root", plist_new_uid(rootUID));
  plist_dict_set_item(root, "$top", top);
  plist_dict_set_item(root, "$objects", objects);
  Bytes out = toBinary(root);
  plist_free(root);
  return out;
}

plist_t classEntry(const char* name) {
  plist_t c = plist_new_dict();
  plist_dict_set_item(c, "$classname", plist_new_string(name));
  plist_t chain = plist_new_array();
  plist_array_append_item(chain, plist_new_string(name));
  plist_dict_set_item(c, "$classes", chain);
  return c;
}

plist_t arrayEntry(uint64_t classUID, const std::vector<uint64_t>& refs) {
  plist_t a = plist_new_dict();
  plist_t list = plist_new_array();
  for (uint64_t r : refs) plist_array_append_item(list, plist_new_uid(r));
  plist_dict_set_item(a, "NS.objects", list);
  plist_dict_set_item(a, "$class", plist_new_uid(classUID));
  return a;
}

TEST(KeyedArchiveRobust, EveryTruncationGivesAnEmptyList) {
  Bytes good = layerArchive();
  ASSERT_EQ(QKDrawingLayer::layersFromData(good).size(), 3u);
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + n);
    EXPECT_TRUE(QKDrawingLayer::layersFromData(cut).empty()) << n;
  }
}

TEST(KeyedArchiveRobust, RandomAndMutatedBytesNeverCrash) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    Bytes r(rng() % 600);
    for (auto& b : r) b = uint8_t(rng());
    if (round % 2 && r.size() > 8) std::copy_n("bplist00", 8, r.begin());  // get past the magic
    EXPECT_TRUE(QKDrawingLayer::layersFromData(r).empty());
  }
  // Single-byte changes of a real archive: any result is fine as long as it is bounded.
  Bytes good = layerArchive();
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t x : {0x01, 0x80, 0xFF}) {
      Bytes m = good;
      m[i] ^= x;
      EXPECT_LE(QKDrawingLayer::layersFromData(m).size(), 3u);
    }
  }
}

TEST(KeyedArchiveRobust, BrokenPropertyListStructuresAreRefused) {
  using namespace hostile;
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"reference out of range", build({array({7})})});
  cases.push_back({"dictionary with a key out of range", build({dict({9}, {0})})});
  cases.push_back({"unknown marker", build({Bytes{0x70}})});
  cases.push_back({"string longer than the file", build({Bytes{0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})});
  cases.push_back({"array count longer than the file", build({Bytes{0xAF, 0x12, 0x7F, 0xFF, 0xFF, 0xFF}})});
  {
    Bytes b = build({ascii("x")});
    b[b.size() - 9] = 0xFF;  // offset table beyond the end
    cases.push_back({"offset table out of range", b});
    Bytes c = build({ascii("x")});
    c[c.size() - 17] = 0x40;  // many more objects than the table holds
    cases.push_back({"object count too large", c});
    Bytes d = build({ascii("x")});
    d[d.size() - 26] = 0;  // offset size 0
    cases.push_back({"offset size zero", d});
  }
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(kit::detail::validateBinaryPlist(c.bytes.data(), c.bytes.size(), &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(c.bytes).isNull()) << c.what;
  }
  // A sound list made the same way passes the checks.
  Bytes fine = build({array({1, 2}), integer(1), ascii("ok")});
  EXPECT_TRUE(kit::detail::validateBinaryPlist(fine.data(), fine.size(), nullptr));
}

// Sharing, cycles and deep nesting are well-formed; the reader never expands or recurses, so
// they cost nothing (a few hundred bytes that would expand to 2^40 nodes are read in place).
TEST(KeyedArchiveRobust, SharedCyclicAndDeepStructuresAreReadInPlace) {
  using namespace hostile;
  std::vector<Bytes> sharing;
  for (uint16_t i = 0; i < 40; ++i) sharing.push_back(array({uint16_t(i + 1), uint16_t(i + 1)}));
  sharing.push_back(integer(1));
  std::vector<Bytes> deep;
  for (uint16_t i = 0; i < 5000; ++i) deep.push_back(array({uint16_t(i + 1)}));
  deep.push_back(integer(1));
  for (const Bytes& b : {build(sharing), build({array({0})}), build({array({1}), array({0})}), build(deep)}) {
    kit::detail::PlistReader r(b.data(), b.size());
    ASSERT_TRUE(r.ok()) << r.error();
    // Walking down the first elements ends at the integer, or goes round a cycle.
    auto node = r.top();
    for (int step = 0; step < 6000 && r.type(node) == kit::detail::PlistReader::Type::Array; ++step)
      node = r.element(node, 0);
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(b).isNull());
  }
}

TEST(KeyedArchiveRobust, HostileArchiveReferencesGiveNullOrDefaults) {
  QKDrawingLayer::registerCodingClass();
  struct Case {
    const char* what;
    Bytes bytes;
    bool expectNull;
  };
  std::vector<Case> cases;
  {
    // $objects: 0 $null, 1 NSArray class, 2 an array holding itself.
    plist_t o = plist_new_array();
    plist_array_append_item(o, plist_new_string("$null"));
    plist_array_append_item(o, classEntry("NSArray"));
    plist_array_append_item(o, arrayEntry(1, {2, 2}));
    cases.push_back({"array holding itself", keyedArchive(o, 2), false});
  }
  {
    // Arrays sharing the next array twice, 60 levels: the decoder's budget stops it.
    plist_t o = plist_new_array();
    plist_array_append_item(o, plist_new_string("$null"));
    plist_array_append_item(o, classEntry("NSArray"));
    for (uint64_t i = 0; i < 60; ++i) plist_array_append_item(o, arrayEntry(1, {i + 3, i + 3}));
    plist_array_append_item(o, plist_new_string("leaf"));
    cases.push_back({"exponential sharing of entries", keyedArchive(o, 2), true});
  }
  {
    // A chain of 3000 arrays, each holding the next: cut off at the depth limit.
    plist_t o = plist_new_array();
    plist_array_append_item(o, plist_new_string("$null"));
    plist_array_append_item(o, classEntry("NSArray"));
    for (uint64_t i = 0; i < 3000; ++i) plist_array_append_item(o, arrayEntry(1, {i + 3}));
    plist_array_append_item(o, plist_new_string("leaf"));
    cases.push_back({"entries nested 3000 deep", keyedArchive(o, 2), false});
  }
  {
    // A layer whose every key has the wrong kind, and whose class refers to itself.
    plist_t o = plist_new_array();
    plist_array_append_item(o, plist_new_string("$null"));
    plist_array_append_item(o, classEntry("QKDrawingLayer"));
    plist_t l = plist_new_dict();
    plist_dict_set_item(l, "$class", plist_new_uid(1));
    plist_dict_set_item(l, "layerID", plist_new_uid(2));         // itself
    plist_dict_set_item(l, "layerName", plist_new_uid(999999));  // out of range
    plist_dict_set_item(l, "visible", plist_new_string("YES"));
    plist_dict_set_item(l, "transparency", plist_new_uint(uint64_t(1) << 40));
    plist_dict_set_item(l, "layerAnimationName", plist_new_uint(5));
    plist_dict_set_item(l, "layerAnimationDelay", plist_new_real(NAN));
    plist_dict_set_item(l, "layerAnimationDuration", plist_new_real(1e300));
    plist_array_append_item(o, l);
    plist_t bad = plist_new_dict();
    plist_dict_set_item(bad, "$class", plist_new_uid(3));  // a class entry that is not a class
    plist_array_append_item(o, bad);
    plist_t weird = plist_new_dict();
    plist_dict_set_item(weird, "$class", plist_new_uid(0));
    plist_array_append_item(o, weird);
    plist_t list = plist_new_dict();
    plist_t refs = plist_new_array();
    for (uint64_t r : {2, 3, 4, 0, 77}) plist_array_append_item(refs, plist_new_uid(r));
    plist_array_append_item(refs, plist_new_string("inline"));
    plist_dict_set_item(list, "NS.objects", refs);
    plist_dict_set_item(list, "$class", plist_new_uid(6));
    plist_array_append_item(o, list);  // 5
    plist_array_append_item(o, classEntry("NSMutableArray"));  // 6
    cases.push_back({"wrong kinds everywhere", keyedArchive(o, 5), false});
  }
  cases.push_back({"root UID out of range", keyedArchive(plist_new_array(), 12345678901ull), true});
  {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$objects", plist_new_string("not an array"));
    plist_dict_set_item(root, "$top", plist_new_array());
    Bytes b = toBinary(root);
    plist_free(root);
    cases.push_back({"containers of the wrong kind", b, true});
  }
  for (const auto& c : cases) {
    ArchiveValue v = KeyedUnarchiver::unarchiveObjectWithData(c.bytes);
    if (c.expectNull) {
      EXPECT_TRUE(v.isNull()) << c.what;
    }
  }
  // The layer with broken keys decodes to defaults, and nothing else in its list does.
  auto layers = QKDrawingLayer::layersFromData(cases[3].bytes);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0]->layerID(), "");
  EXPECT_EQ(layers[0]->layerName(), "");
  EXPECT_FALSE(layers[0]->visible());
  EXPECT_EQ(layers[0]->transparency(), 0);
  EXPECT_EQ(layers[0]->layerAnimationName(), "");
  EXPECT_EQ(layers[0]->layerAnimationDelay(), 0);
  EXPECT_EQ(layers[0]->layerAnimationDuration(), 0);
}

// Identifiers come back as the bytes stored: NUL inside (libplist cut "x\0y" and "x\0z" both
// to "x"), bytes that are not UTF-8 (the editor then refuses them as names), and "$null".
TEST(KeyedArchiveRobust, StringsComeBackAsStored) {
  // "$null" is an ordinary string: only the reference 0 is the archive's nil (a layer named
  // "$null" came back unnamed and was then dropped).
  const std::vector<std::string> ids = {"caf\xE9", std::string("x\0y", 3), std::string("x\0z", 3),
                                        "\xF0\x9F\x98\x80", std::string(300, 'L'), "$null"};
  auto layers = QKDrawingLayer::layersFromData(hostile::layerList(ids));
  ASSERT_EQ(layers.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(layers[i]->layerID(), ids[i]) << i;

  // Our writer stores every string so that it reads back: exactly, or, for bytes that are not
  // UTF-8, with U+FFFD in their place.
  ArchiveValue::Dictionary d;
  d["nul"] = std::string("a\0b", 3);
  d["emoji"] = std::string("\xF0\x9F\x98\x80");
  d["bad"] = std::string("caf\xE9");
  d[std::string("k\0ey", 4)] = 1;
  auto back = KeyedUnarchiver::unarchiveObjectWithData(kit::KeyedArchiver::archivedDataWithRootObject(ArchiveValue(d)));
  const auto& b = back.dictionary();
  EXPECT_EQ(b.at("nul").string(), std::string("a\0b", 3));
  EXPECT_EQ(b.at("emoji").string(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(b.at("bad").string(), "caf\xEF\xBF\xBD");
  EXPECT_EQ(b.at(std::string("k\0ey", 4)).integerValue(), 1);
}

// Long lists: every entry and reference is found by index, so 40,000 references to one record
// and 10,000 records decode at once (they took 7 s and 20 s when entries were looked up by
// walking the list).
TEST(KeyedArchiveRobust, LongListsDecodeWhole) {
  auto same = QKDrawingLayer::layersFromData(hostile::layerListRepeating(40000));
  ASSERT_EQ(same.size(), 40000u);
  EXPECT_EQ(same.front(), same.back());  // one record, referred to 40,000 times
  auto many = QKDrawingLayer::layersFromData(hostile::layerListOfRecords(10000));
  ASSERT_EQ(many.size(), 10000u);
  EXPECT_EQ(many[9999]->layerID(), "L9999");
  EXPECT_TRUE(many[5000]->visible());
}

// Entries that all refer to one dictionary of many keys: each entry is decoded on its own,
// and every key it looked up walked the whole dictionary without counting (65 KB took
// seconds, 300 KB over a minute). The keys compared now count against the work budget: such a
// list is refused at once, while a modest sharing still reads whole.
TEST(KeyedArchiveRobust, KeysComparedInLookupsCountAgainstTheBudget) {
  const Bytes wide = hostile::layerListSharingOneWideRecord(3000, 8000);
  EXPECT_LT(wide.size(), 70000u);
  KeyedUnarchiver unarchiver(wide);
  EXPECT_TRUE(unarchiver.isValid());
  unarchiver.decodeObjectForKey("root");
  EXPECT_FALSE(unarchiver.isValid());
  EXPECT_EQ(unarchiver.error(), "archive expands to too many values");
  EXPECT_TRUE(QKDrawingLayer::layersFromData(wide).empty());

  auto modest = QKDrawingLayer::layersFromData(hostile::layerListSharingOneWideRecord(100, 200));
  ASSERT_EQ(modest.size(), 100u);
  EXPECT_EQ(modest[99]->layerID(), "Wide");
  EXPECT_TRUE(modest[99]->visible());
}

}  // namespace
