/*
 * Checks the table row classes: how a cell class's type description becomes a reuse identifier,
 * and how tap, navigation, switch and option rows derive their style, accessory, selectability and
 * equality from what they are built with. The small cell structs feed the identifiers through
 * typeDescription(). Rows report back through an action that appends their title to the fixture's
 * list. Switch and option rows queue that action on the main run loop, so their tests drain the
 * loop before reading the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quillmark/app/NavigationRow.h"
#include "Quillmark/app/OptionRow.h"
#include "Quillmark/app/Reusable.h"
#include "Quillmark/app/SwitchRow.h"
#include "Quillmark/app/TapActionRow.h"
#include "kit/foundation/RunLoop.h"

namespace quillmark {
namespace {

// A cell class that can be built from a style and an identifier, as tables do.
struct TapActionCell {
  static std::string typeDescription() { return "TapActionCell"; }
  TapActionCell(TableCellStyle s, const std::string& id) : style(s), reuseIdentifier(id) {}
  TableCellStyle style;
  std::string reuseIdentifier;
  // Written by the customisation closure in TapActionRowStyle, as proof that the closure got the
  // cell as this class.
  std::string customizedWith;
};

// Its description is already a bare name, so the identifiers built from it start with
// "TableViewCell" unchanged.
struct PlainCell {
  static std::string typeDescription() { return "TableViewCell"; }
};

// A cell class private to its file, as the platform describes those.
struct HiddenCell {
  static std::string typeDescription() { return "(SwitchCell in _9F8E7D6C)"; }
};

// The main run loop is shared by the whole process, so it is reset on both sides of a test; a task
// left queued by one test cannot run in the next.
class RowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::RunLoop::main().reset();
    // With a virtual clock, time moves by the amounts a test asks for, not with the machine.
    kit::RunLoop::main().setClock(std::make_shared<kit::VirtualClock>());
  }
  void TearDown() override { kit::RunLoop::main().reset(); }
  // Advancing by zero runs what is already queued without moving the clock.
  static void drain() { kit::RunLoop::main().advance(0); }

  // The action holds a pointer to the fixture, so it must not be called after the test has ended.
  Row::Action record() {
    return [this](Row& row) { calls.push_back(row.title()); };
  }
  std::vector<std::string> calls;
};

TEST(TypeReuseIdentifierTest, StripsThePrivateTypeForm) {
  struct Case {
    const char* description;
    const char* expected;
  };
  // The wrapper is stripped when the whole text matches, with a single-word name and hexadecimal
  // digits after the underscore. "(Cell2 in _F)" gives "Cell2", while one trailing space is enough
  // for the text to come back as it was.
  const Case cases[] = {
      {"TapActionCell", "TapActionCell"},
      {"(TapActionCell in _0123ABCD)", "TapActionCell"},
      {"(TapActionCell in _0123abcd)", "TapActionCell"},  // case-insensitive
      {"(Cell2 in _F)", "Cell2"},
      {"(TapActionCell in _XYZ)", "(TapActionCell in _XYZ)"},     // not hexadecimal
      {"(TapActionCell in 0123)", "(TapActionCell in 0123)"},     // no underscore
      {"x(TapActionCell in _01)", "x(TapActionCell in _01)"},     // whole text only
      {"(TapActionCell in _01) ", "(TapActionCell in _01) "},
      {"(Tap Action in _01)", "(Tap Action in _01)"},
      {"(TapActionCell IN\t_ab)", "TapActionCell"},
      {"(TapActionCell in _01)x", "(TapActionCell in _01)x"},
      {"( in _01)", "( in _01)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(typeReuseIdentifier(c.description), c.expected) << c.description;
  // The template form takes its text from the class's own typeDescription() and strips it the same
  // way.
  EXPECT_EQ(typeReuseIdentifier<TapActionCell>(), "TapActionCell");
  EXPECT_EQ(typeReuseIdentifier<HiddenCell>(), "SwitchCell");
}

TEST_F(RowTest, TapActionRowStyle) {
  // Built without an action, which is what makes the row unselectable; the identifier is
  // HiddenCell's description with the private form stripped.
  TapActionRow<HiddenCell> plain("Rate us");
  EXPECT_EQ(plain.cellReuseIdentifier(), "SwitchCell");
  EXPECT_FALSE(plain.isSelectable());
  EXPECT_EQ(plain.subtitle(), std::nullopt);
  EXPECT_EQ(plain.accessoryType(), TableCellAccessoryType::None);
  EXPECT_EQ(plain.cellStyle(), TableCellStyle::Default);
  EXPECT_TRUE(plain.cellType().is<HiddenCell>());
  EXPECT_FALSE(plain.cellType().make);  // cannot be built from a style and an identifier

  auto row = std::make_shared<TapActionRow<TapActionCell>>(
      "Share", [](TapActionCell& cell, StyledRow& r) { cell.customizedWith = r.title(); }, Icon("share"),
      record());
  EXPECT_TRUE(row->isSelectable());
  EXPECT_EQ(row->accessoryType(), TableCellAccessoryType::None);
  EXPECT_EQ(row->icon(), Icon("share"));

  // The cell type builds a cell that the customisation then receives as its own class.
  auto cell = row->cellType().make(row->cellStyle(), row->cellReuseIdentifier());
  ASSERT_TRUE(cell);
  row->customize()(cell, *row);
  // The cell is type-erased, so this cast is valid only because cellType() above built a
  // TapActionCell.
  auto* typed = static_cast<TapActionCell*>(cell.get());
  EXPECT_EQ(typed->reuseIdentifier, "TapActionCell");
  EXPECT_EQ(typed->customizedWith, "Share");

  // Called directly rather than through the run loop, so the title is recorded at once and no
  // drain is needed.
  row->action()(*row);
  EXPECT_EQ(calls, std::vector<std::string>{"Share"});

  // Default equality: title and subtitle only.
  EXPECT_TRUE(TapActionRow<PlainCell>("A", {}, Icon("x")) == TapActionRow<PlainCell>("A", {}, Icon("y")));
  EXPECT_FALSE(TapActionRow<PlainCell>("A") == TapActionRow<PlainCell>("B"));
}

TEST_F(RowTest, NavigationRowReuseIdentifierStyleAndAccessory) {
  struct Case {
    std::optional<Subtitle> subtitle;
    const char* id;
    TableCellStyle style;
  };
  // A subtitle of kind none and an absent subtitle both use the Default style, but their
  // identifiers differ: the first adds ".default", the second adds nothing.
  const Case cases[] = {
      {Subtitle::belowTitle("b"), "TableViewCell.subtitle", TableCellStyle::Subtitle},
      {Subtitle::rightAligned("r"), "TableViewCell.value1", TableCellStyle::Value1},
      {Subtitle::leftAligned("l"), "TableViewCell.value2", TableCellStyle::Value2},
      {Subtitle::none(), "TableViewCell.default", TableCellStyle::Default},
      {std::nullopt, "TableViewCell", TableCellStyle::Default},
  };
  for (const auto& c : cases) {
    NavigationRow<PlainCell> row("Title", c.subtitle);
    EXPECT_EQ(row.cellReuseIdentifier(), c.id);
    EXPECT_EQ(row.cellStyle(), c.style) << c.id;
    EXPECT_EQ(row.accessoryType(), TableCellAccessoryType::None);
    EXPECT_FALSE(row.isSelectable());
  }
  // The action alone turns on the disclosure indicator and selection; the rows in the loop above
  // have none and show neither.
  NavigationRow<PlainCell> withAction("Title", Subtitle::rightAligned("v"), std::nullopt, {}, record());
  EXPECT_EQ(withAction.accessoryType(), TableCellAccessoryType::DisclosureIndicator);
  EXPECT_TRUE(withAction.isSelectable());
  EXPECT_FALSE(withAction.customize());

  using N = NavigationRow<PlainCell>;
  // The action takes no part in equality, but icon and subtitle do. A below-title subtitle with
  // empty text still differs from none, and none differs from an absent one.
  EXPECT_TRUE(N("A", Subtitle::none(), Icon("i")) == N("A", Subtitle::none(), Icon("i"), {}, record()));
  EXPECT_FALSE(N("A", Subtitle::none()) == N("A", Subtitle::belowTitle("")));
  EXPECT_FALSE(N("A", Subtitle::none()) == N("A", std::nullopt));
  EXPECT_FALSE(N("A", Subtitle::none(), Icon("i")) == N("A", Subtitle::none()));
}

TEST_F(RowTest, SwitchRowQueuesItsActionOnlyOnChange) {
  auto row = std::make_shared<SwitchRow<PlainCell>>("Sound", false, std::nullopt, nullptr, record());
  EXPECT_FALSE(row->isSelectable());
  EXPECT_EQ(row->cellReuseIdentifier(), "TableViewCell");

  row->setSwitchValue(true);
  EXPECT_TRUE(row->switchValue());
  EXPECT_TRUE(calls.empty());  // never inside the assignment
  // The value is already true, so this queues nothing, and the drain yields one call for two
  // assignments.
  row->setSwitchValue(true);
  drain();
  EXPECT_EQ(calls, std::vector<std::string>{"Sound"});

  // Each change queues its own task even though the value ends where it began: one earlier call
  // plus two makes three.
  row->setSwitchValue(false);
  row->setSwitchValue(true);
  drain();
  EXPECT_EQ(calls.size(), 3u);

  // The queued task keeps the row alive after its owner let go.
  row->setSwitchValue(false);
  row.reset();
  drain();
  EXPECT_EQ(calls.size(), 4u);

  // A row without an action queues a task that does nothing.
  auto silent = std::make_shared<SwitchRow<PlainCell>>("Quiet", true);
  silent->setSwitchValue(false);
  drain();
  EXPECT_EQ(calls.size(), 4u);

  using S = SwitchRow<PlainCell>;
  // Equality here also weighs the switch value and the icon, while TapActionRow ignores the icon.
  EXPECT_TRUE(S("A", true) == S("A", true));
  EXPECT_FALSE(S("A", true) == S("A", false));
  EXPECT_FALSE(S("A", true, Icon("i")) == S("A", true));
}

TEST_F(RowTest, OptionRowCheckmarkAndActions) {
  auto row = std::make_shared<OptionRow<PlainCell>>("Large", false, std::nullopt, nullptr, record());
  EXPECT_TRUE(row->isSelectable());
  EXPECT_EQ(row->accessoryType(), TableCellAccessoryType::None);
  // The checkmark follows the assignment at once; only the action waits for the run loop.
  row->setIsSelected(true);
  EXPECT_EQ(row->accessoryType(), TableCellAccessoryType::Checkmark);
  // Repeats the current value, so a single entry is expected after the drain.
  row->setIsSelected(true);
  drain();
  EXPECT_EQ(calls, std::vector<std::string>{"Large"});

  using O = OptionRow<PlainCell>;
  EXPECT_TRUE(O("A", true, Icon("i")) == O("A", true, Icon("i")));
  EXPECT_FALSE(O("A", true) == O("A", false));
}

}  // namespace
}  // namespace quillmark
