/*
 * Checks keyed archiving by encoding values and objects to bytes and decoding them again, and by
 * reading the same bytes with libplist, so that a mistake made alike in both directions still
 * shows. Shape is the sample class: its encode method and its factory have to agree on keys, and
 * the fixture registers the factory before each test because decoding looks classes up by their
 * archived name. Two tests add local classes, whose factories record what they read or return
 * null. The last test drives an archiver and a reader by hand, with several top-level keys in
 * place of one root.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>

#include "kit/foundation/KeyedArchiver.h"

using namespace kit;

namespace {

// A small registered class with a child object, to show objects nested and shared.
struct Shape : Coding {
  std::string name;
  int64_t sides = 0;
  double angle = 0;
  bool filled = false;
  Bytes blob;
  // Shared ownership, so shapes that point at each other stay alive until one link is reset.
  Ref<Shape> child;
  ArchiveValue extra;

  // Has to match the name given to registerClass, or the object decodes as null.
  std::string archiveClassName() const override { return "TestShape"; }
  // Ordered from the class itself to the root and written to the archive as "$classes". TestBase
  // is only a name in this list; no C++ type stands behind it here.
  std::vector<std::string> archiveClassChain() const override { return {"TestShape", "TestBase", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& c) const override {
    c.encodeString(name, "name");
    c.encodeInteger(sides, "sides");
    c.encodeDouble(angle, "angle");
    c.encodeBool(filled, "filled");
    c.encodeData(blob, "blob");
    c.encodeObject(child, "child");
    // The format uses names that start with a dollar sign for itself, so this key is stored as
    // "$$extra". Callers pass the plain key both when encoding and when decoding.
    c.encodeObject(extra, "$extra");
  }
  // Reads back the keys that encodeWithCoder writes. A key spelled differently here would raise no
  // error: the field would just get the default for a missing key.
  static Ref<Coding> make(KeyedUnarchiver& c) {
    auto s = std::make_shared<Shape>();
    s->name = c.decodeStringForKey("name");
    s->sides = c.decodeIntegerForKey("sides");
    s->angle = c.decodeDoubleForKey("angle");
    s->filled = c.decodeBoolForKey("filled");
    s->blob = c.decodeDataForKey("blob");
    // Decoding a child that is a Shape runs this factory again before the outer call has returned
    // its object. A reference from the child back to the outer shape therefore has nothing
    // finished to point to.
    s->child = c.decodeObjectForKey("child").objectAs<Shape>();
    s->extra = c.decodeObjectForKey("$extra");
    return s;
  }
};

class KeyedArchiverTest : public ::testing::Test {
 protected:
  void SetUp() override { KeyedUnarchiver::registerClass("TestShape", &Shape::make); }
};

// A libplist view of archived bytes, for checking the layout.
struct Parsed {
  // Stays null when the bytes do not parse, so a test asserts on it first. This struct owns the
  // whole tree; nodes returned by the accessors are borrowed and go away with it.
  plist_t root = nullptr;
  explicit Parsed(const Bytes& b) { plist_from_bin(reinterpret_cast<const char*>(b.data()), uint32_t(b.size()), &root); }
  ~Parsed() { plist_free(root); }
  plist_t objects() const { return plist_dict_get_item(root, "$objects"); }
  // A reference in the archive is an index into "$objects", so following one is an array lookup.
  plist_t object(uint64_t uid) const { return plist_array_get_item(objects(), uint32_t(uid)); }
  static uint64_t uid(plist_t n) {
    uint64_t v = ~0ull;
    // A missing node or one of another kind leaves v at all ones. Zero would not do as the failure
    // value, because entry 0 is a real one, "$null".
    if (n && plist_get_node_type(n) == PLIST_UID) plist_get_uid_val(n, &v);
    return v;
  }
  static std::string str(plist_t n) {
    // The type check also protects the copy below: for a node that is not a string, s would stay
    // null, and std::string cannot be built from that.
    if (!n || plist_get_node_type(n) != PLIST_STRING) return "<not a string>";
    char* s = nullptr;
    plist_get_string_val(n, &s);
    std::string out = s;
    // libplist returns an allocated copy that the caller has to free, so the text is copied into
    // out first.
    free(s);
    return out;
  }
};

TEST_F(KeyedArchiverTest, ValuesOfEveryKindRoundTrip) {
  auto inner = std::make_shared<Shape>();
  inner->name = "inner";
  auto shape = std::make_shared<Shape>();
  shape->name = "hexagon";
  shape->sides = -6;
  // 0.25, like 1.5 and 2.5 below, is exact in binary, so comparing with plain equality is sound.
  shape->angle = 0.25;
  shape->filled = true;
  shape->blob = {0, 255, 7};
  shape->child = inner;
  shape->extra = ArchiveValue::Dictionary{{"k", 1.5}};
  // The values sit at the edges of their kinds: 2 to the 40th needs more than 32 bits, the text
  // holds a two-byte UTF-8 character, and the list nests an empty list and a null. The same shape
  // pointer appears under two keys to test sharing.
  ArchiveValue::Dictionary dict{{"int", int64_t(1) << 40}, {"neg", -3}, {"real", 2.5}, {"yes", true},
                                {"no", false}, {"text", "caf\xC3\xA9"}, {"empty", ""}, {"null", nullptr},
                                {"data", Bytes{1, 2}}, {"shape", shape}, {"same", shape},
                                {"list", ArchiveValue::Array{1, "two", ArchiveValue::Array{}, nullptr}}};
  Bytes bytes = KeyedArchiver::archivedDataWithRootObject(dict);
  ArchiveValue back = KeyedUnarchiver::unarchiveObjectWithData(bytes);
  const auto& d = back.dictionary();
  ASSERT_EQ(d.size(), dict.size());
  // "shape" and "same" are left out because decoding makes new instances, which are checked field
  // by field below.
  for (const char* key : {"int", "neg", "real", "yes", "no", "text", "empty", "null", "data", "list"}) {
    EXPECT_EQ(d.at(key), dict.at(key)) << key;
  }
  auto s = d.at("shape").objectAs<Shape>();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "hexagon");
  EXPECT_EQ(s->sides, -6);
  EXPECT_EQ(s->angle, 0.25);
  EXPECT_TRUE(s->filled);
  EXPECT_EQ(s->blob, (Bytes{0, 255, 7}));
  ASSERT_TRUE(s->child);
  EXPECT_EQ(s->child->name, "inner");
  // The inner shape had no child, so its null reference has to come back as null and not as a
  // blank Shape.
  EXPECT_FALSE(s->child->child);
  EXPECT_EQ(s->extra, shape->extra);
  // One object written twice decodes as one object.
  EXPECT_EQ(d.at("same").object(), d.at("shape").object());
}

TEST_F(KeyedArchiverTest, LayoutIsThePlatformsKeyedArchive) {
  auto shape = std::make_shared<Shape>();
  shape->name = "tri";
  // The shape's name and the second element are equal text, which gives the archive two references
  // that should meet in one entry.
  Bytes bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue::Array{shape, "tri"});
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
  Parsed p(bytes);
  ASSERT_TRUE(p.root);
  EXPECT_EQ(Parsed::str(plist_dict_get_item(p.root, "$archiver")), "NSKeyedArchiver");
  uint64_t version = 0;
  plist_get_uint_val(plist_dict_get_item(p.root, "$version"), &version);
  EXPECT_EQ(version, 100000u);
  EXPECT_EQ(Parsed::str(p.object(0)), "$null");

  // Goes from "$top" to the "root" reference, and from that index to the array's own entry in
  // "$objects".
  plist_t array = p.object(Parsed::uid(plist_dict_get_item(plist_dict_get_item(p.root, "$top"), "root")));
  // A class description is an entry of its own too, reached by reference like a value.
  plist_t arrayClass = p.object(Parsed::uid(plist_dict_get_item(array, "$class")));
  EXPECT_EQ(Parsed::str(plist_dict_get_item(arrayClass, "$classname")), "NSArray");
  plist_t refs = plist_dict_get_item(array, "NS.objects");
  ASSERT_EQ(plist_array_get_size(refs), 2u);
  plist_t obj = p.object(Parsed::uid(plist_array_get_item(refs, 0)));
  // Strings are stored as themselves, and equal strings share one entry.
  EXPECT_EQ(Parsed::uid(plist_dict_get_item(obj, "name")), Parsed::uid(plist_array_get_item(refs, 1)));
  EXPECT_EQ(Parsed::str(p.object(Parsed::uid(plist_array_get_item(refs, 1)))), "tri");
  // Plain numbers sit in the object's dictionary; "$"-keys are escaped.
  EXPECT_EQ(plist_get_node_type(plist_dict_get_item(obj, "sides")), PLIST_UINT);
  EXPECT_EQ(plist_get_node_type(plist_dict_get_item(obj, "filled")), PLIST_BOOLEAN);
  EXPECT_TRUE(plist_dict_get_item(obj, "$$extra"));
  // A missing key would give all ones here, so 0 shows that the key was written and points at
  // "$null".
  EXPECT_EQ(Parsed::uid(plist_dict_get_item(obj, "child")), 0u);  // nil
  plist_t cls = p.object(Parsed::uid(plist_dict_get_item(obj, "$class")));
  EXPECT_EQ(Parsed::str(plist_dict_get_item(cls, "$classname")), "TestShape");
  plist_t chain = plist_dict_get_item(cls, "$classes");
  ASSERT_EQ(plist_array_get_size(chain), 3u);
  EXPECT_EQ(Parsed::str(plist_array_get_item(chain, 1)), "TestBase");
  EXPECT_EQ(Parsed::str(plist_array_get_item(chain, 2)), "NSObject");
}

// Keys of the wrong kind, missing keys and numbers that do not fit read as defaults.
TEST_F(KeyedArchiverTest, DecodingDefaultsForMissingAndWrongKinds) {
  struct Probe : Coding {
    std::string archiveClassName() const override { return "Probe"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
      c.encodeString("text", "s");
      c.encodeInt64(int64_t(1) << 40, "big");
      // Read as an integer this gives 2: the fraction is cut off, where rounding would give 3.
      c.encodeDouble(2.9, "real");
      // NaN and the 1e300 below have no int64 counterpart, and a bare C++ cast of either is
      // undefined, so the reader has to catch them before converting. Both read as 0.
      c.encodeDouble(NAN, "nan");
      c.encodeDouble(1e300, "huge");
      c.encodeBool(true, "flag");
      c.encodeData({1}, "data");
    }
  };
  // Each field starts at a value other than the one expected, so a decode call that did not run
  // cannot pass unnoticed.
  struct Seen {
    int32_t sAsInt = -1, bigAsInt32 = -1;
    int64_t big = 0, realAsInt = 0, nanAsInt = -1, hugeAsInt = -1, flagAsInt = 0;
    bool sAsBool = true, missingBool = true, realAsBool = false;
    std::string intAsString = "x", dataAsString = "x", missingString = "x";
    double flagAsDouble = 0, missingDouble = -1;
    Bytes stringAsData{9};
    bool contains = false, containsMissing = true;
  };
  // Static because the registry may hold the factory after this test returns, and the factory
  // writes here.
  static Seen seen;
  KeyedUnarchiver::registerClass("Probe", [](KeyedUnarchiver& c) -> Ref<Coding> {
    seen.sAsInt = c.decodeInt32ForKey("s");
    seen.bigAsInt32 = c.decodeInt32ForKey("big");
    seen.big = c.decodeInt64ForKey("big");
    seen.realAsInt = c.decodeIntegerForKey("real");
    seen.nanAsInt = c.decodeIntegerForKey("nan");
    seen.hugeAsInt = c.decodeIntegerForKey("huge");
    seen.flagAsInt = c.decodeIntegerForKey("flag");
    seen.sAsBool = c.decodeBoolForKey("s");
    seen.missingBool = c.decodeBoolForKey("missing");
    seen.realAsBool = c.decodeBoolForKey("real");
    seen.intAsString = c.decodeStringForKey("big");
    seen.dataAsString = c.decodeStringForKey("data");
    seen.missingString = c.decodeStringForKey("missing");
    seen.flagAsDouble = c.decodeDoubleForKey("flag");
    seen.missingDouble = c.decodeDoubleForKey("missing");
    seen.stringAsData = c.decodeDataForKey("s");
    seen.contains = c.containsValueForKey("s");
    seen.containsMissing = c.containsValueForKey("missing");
    return std::make_shared<Probe>();
  });
  auto probe = std::make_shared<Probe>();
  // Unarchiving is what runs the factory and fills seen, so it has to come before the checks. A
  // null result would mean the probe was not made.
  ASSERT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(probe)).object());
  EXPECT_EQ(seen.sAsInt, 0);
  EXPECT_EQ(seen.bigAsInt32, 0);  // does not fit 32 bits
  EXPECT_EQ(seen.big, int64_t(1) << 40);
  EXPECT_EQ(seen.realAsInt, 2);
  EXPECT_EQ(seen.nanAsInt, 0);
  EXPECT_EQ(seen.hugeAsInt, 0);
  EXPECT_EQ(seen.flagAsInt, 1);
  EXPECT_FALSE(seen.sAsBool);
  EXPECT_FALSE(seen.missingBool);
  EXPECT_TRUE(seen.realAsBool);
  EXPECT_EQ(seen.intAsString, "");
  EXPECT_EQ(seen.dataAsString, "");
  EXPECT_EQ(seen.missingString, "");
  EXPECT_EQ(seen.flagAsDouble, 1.0);
  EXPECT_EQ(seen.missingDouble, 0.0);
  EXPECT_TRUE(seen.stringAsData.empty());
  EXPECT_TRUE(seen.contains);
  EXPECT_FALSE(seen.containsMissing);
}

// A class with no factory and a factory that returns null end the same way: the element becomes
// null but keeps its place, and the shape between them still decodes.
TEST_F(KeyedArchiverTest, UnknownClassesAndFailingFactoriesGiveNull) {
  struct Other : Coding {
    std::string archiveClassName() const override { return "NeverRegistered"; }
    void encodeWithCoder(KeyedArchiver&) const override {}
  };
  struct Refused : Coding {
    std::string archiveClassName() const override { return "Refused"; }
    void encodeWithCoder(KeyedArchiver&) const override {}
  };
  KeyedUnarchiver::registerClass("Refused", [](KeyedUnarchiver&) -> Ref<Coding> { return nullptr; });
  auto shape = std::make_shared<Shape>();
  ArchiveValue back = KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(
      ArchiveValue::Array{std::make_shared<Other>(), shape, std::make_shared<Refused>()}));
  ASSERT_EQ(back.array().size(), 3u);
  EXPECT_TRUE(back.array()[0].isNull());
  EXPECT_TRUE(back.array()[2].isNull());
  // Picks out the shapes and passes over the nulls, so three elements give one.
  EXPECT_EQ(back.objectsOfType<Shape>().size(), 1u);
}

TEST_F(KeyedArchiverTest, ObjectCyclesEncodeOnceAndDecodeWithoutLooping) {
  auto a = std::make_shared<Shape>();
  auto b = std::make_shared<Shape>();
  a->name = "a";
  b->name = "b";
  a->child = b;
  b->child = a;  // a cycle
  // Returns only if the archiver recognises a as already met when it reaches b's child; otherwise
  // it would go round the cycle for ever.
  Bytes bytes = KeyedArchiver::archivedDataWithRootObject(a);
  a->child.reset();  // break the test's own cycle
  auto back = KeyedUnarchiver::unarchiveObjectWithData(bytes).objectAs<Shape>();
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->child);
  EXPECT_EQ(back->child->name, "b");
  // The reference back to an object still being made reads as nil.
  EXPECT_FALSE(back->child->child);
}

TEST_F(KeyedArchiverTest, FilesAndTopLevelKeys) {
  std::string path = std::string(QM_BINARY_DIR) + "/test-tmp-archive.plist";
  ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(ArchiveValue::Array{"x", 2}, path));
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path), (ArchiveValue::Array{"x", 2}));
  std::remove(path.c_str());
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(path).isNull());

  KeyedArchiver archiver;
  archiver.setCollectionsMutable(true);
  // Values encoded directly on the archiver become top-level entries under their own keys. No
  // "root" is written this way, so asking for it below gives null.
  archiver.encodeInteger(7, "count");
  archiver.encodeObject(ArchiveValue::Array{1}, "list");
  KeyedUnarchiver reader(archiver.finishEncoding());
  ASSERT_TRUE(reader.isValid());
  EXPECT_EQ(reader.decodeIntegerForKey("count"), 7);
  // The list equals a plain array although it was written with mutable collections switched on.
  EXPECT_EQ(reader.decodeObjectForKey("list"), (ArchiveValue::Array{1}));
  EXPECT_TRUE(reader.decodeObjectForKey("root").isNull());

  // A reader over bytes that are no archive still answers with defaults, so only isValid tells a
  // stored 0 from bad input.
  KeyedUnarchiver junk(Bytes{'n', 'o'});
  EXPECT_FALSE(junk.isValid());
  EXPECT_FALSE(junk.error().empty());
  EXPECT_EQ(junk.decodeIntegerForKey("count"), 0);
}

}  // namespace
