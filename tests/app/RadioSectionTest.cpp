/*
 * Tests a section of option rows in which at most one is selected, and the plain section it builds
 * on. The tests drive the section through toggle, setRows and the always-select-one switch, then
 * look at the rows' own selected state and at the returned set of changed indices. Row callbacks
 * don't run inside toggle: they wait on the main run loop, so a test must call drain before it
 * reads the titles collected in the fixture.
 */
#include "Quillmark/app/RadioSection.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "Quillmark/app/OptionRow.h"
#include "Quillmark/app/TapActionRow.h"
#include "kit/foundation/RunLoop.h"

namespace quillmark {
namespace {

struct OptionCell {
  static std::string typeDescription() { return "OptionCell"; }
};

using Option = OptionRow<OptionCell>;

// A radio section cannot be made from plain rows.
static_assert(!std::is_constructible_v<RadioSection, std::optional<std::string>, std::vector<kit::Ref<StyledRow>>,
                                       std::optional<std::string>>);
// The base section accepts the very argument types refused above, which shows that the refusal
// belongs to RadioSection and not to a mistake in the argument list.
static_assert(std::is_constructible_v<Section, std::optional<std::string>, std::vector<kit::Ref<StyledRow>>,
                                      std::optional<std::string>>);

class RadioSectionTest : public ::testing::Test {
 protected:
  // The main run loop is shared by the whole process, so it is reset on both sides of a test to
  // keep queued callbacks from reaching the next one.
  void SetUp() override {
    kit::RunLoop::main().reset();
    kit::RunLoop::main().setClock(std::make_shared<kit::VirtualClock>());
  }
  void TearDown() override { kit::RunLoop::main().reset(); }
  // Runs what is already due without moving the virtual clock forward.
  static void drain() { kit::RunLoop::main().advance(0); }

  // The callback holds a pointer to the fixture and records the row's title, so the order of
  // entries in calls is the order in which callbacks ran.
  kit::Ref<Option> option(const std::string& title, bool selected) {
    return std::make_shared<Option>(title, selected, std::nullopt, nullptr,
                                    [this](Row& r) { calls.push_back(r.title()); });
  }
  std::vector<std::string> calls;
};

TEST_F(RadioSectionTest, ToggleSelectsOneAndReportsChanges) {
  auto a = option("a", false), b = option("b", true), c = option("c", false);
  RadioSection section("Size", {a, b, c}, "footer");
  EXPECT_EQ(section.indexOfSelectedOption(), 1u);
  EXPECT_EQ(section.selectedOption(), b);

  // Index 1 is b being switched off and index 2 is c being switched on; a was off already, so 0 is
  // not reported.
  EXPECT_EQ(section.toggle(c), (std::set<size_t>{1, 2}));
  EXPECT_FALSE(a->isSelected());
  EXPECT_FALSE(b->isSelected());
  EXPECT_TRUE(c->isSelected());
  EXPECT_TRUE(calls.empty());
  drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "c"}));  // deselected first

  // Toggling the selected option deselects it.
  calls.clear();
  EXPECT_EQ(section.toggle(c), (std::set<size_t>{2}));
  EXPECT_EQ(section.selectedOption(), nullptr);
  EXPECT_EQ(section.indexOfSelectedOption(), std::nullopt);
  drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"c"}));
}

TEST_F(RadioSectionTest, AlwaysSelectsOneOption) {
  auto a = option("a", false), b = option("b", false);
  RadioSection section(std::nullopt, {a, b});
  section.setAlwaysSelectsOneOption(true);
  EXPECT_TRUE(a->isSelected());
  EXPECT_FALSE(b->isSelected());

  // The only selected option cannot be toggled off.
  EXPECT_TRUE(section.toggle(a).empty());
  EXPECT_TRUE(a->isSelected());
  drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"a"}));  // only the selection made by the setter

  // Turning it off changes nothing; an empty section is left alone.
  section.setAlwaysSelectsOneOption(false);
  EXPECT_TRUE(a->isSelected());
  RadioSection empty(std::nullopt, {});
  empty.setAlwaysSelectsOneOption(true);
  EXPECT_EQ(empty.selectedOption(), nullptr);
}

TEST_F(RadioSectionTest, TogglingAnOptionOutsideTheSection) {
  auto a = option("a", true), stranger = option("x", true);
  RadioSection section(std::nullopt, {a});
  // The stranger is switched off, yet the result is empty because the row has no index here.
  EXPECT_TRUE(section.toggle(stranger).empty());
  EXPECT_FALSE(stranger->isSelected());
  auto other = option("y", false);
  // Index 0 is a losing its selection. The newly selected row is outside the section and so adds
  // no index.
  EXPECT_EQ(section.toggle(other), (std::set<size_t>{0}));
  EXPECT_FALSE(a->isSelected());
  EXPECT_TRUE(other->isSelected());
  EXPECT_TRUE(section.toggle(nullptr).empty());
}

TEST_F(RadioSectionTest, RowsAreTheOptions) {
  auto a = option("a", false), b = option("b", false);
  RadioSection section("t", {a});
  ASSERT_EQ(section.rows().size(), 1u);
  EXPECT_EQ(section.rows()[0], a);

  section.setRows({a, b});
  EXPECT_EQ(section.options().size(), 2u);

  // A list with any row that is not an option is ignored.
  auto tap = std::make_shared<TapActionRow<OptionCell>>("tap");
  // The refusal covers the whole list: had b alone been taken over, the size would be 1 and the
  // first option b.
  section.setRows({b, tap});
  ASSERT_EQ(section.options().size(), 2u);
  EXPECT_EQ(section.options()[0], a);

  // Replacing rows through the base type must still update the options.
  Section& base = section;
  base.setRows({b});
  ASSERT_EQ(section.options().size(), 1u);
  EXPECT_EQ(section.options()[0], b);
  EXPECT_EQ(section.title(), "t");
}

TEST(SectionTest, HoldsRowsAndFooter) {
  auto tap = std::make_shared<TapActionRow<OptionCell>>("tap");
  Section section("General", {tap}, std::nullopt);
  EXPECT_EQ(section.title(), "General");
  EXPECT_EQ(section.rows().size(), 1u);
  EXPECT_EQ(section.footer(), std::nullopt);
  section.setFooter("v1.0");
  EXPECT_EQ(section.footer(), "v1.0");
  section.setRows({});
  EXPECT_TRUE(section.rows().empty());
}

}  // namespace
}  // namespace quillmark
