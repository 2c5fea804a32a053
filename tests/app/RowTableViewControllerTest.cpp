/*
 * Builds a screen with a table of rows on the headless backend and checks how it looks and how it
 * answers touches. Rows go into sections, show() hands the sections to the screen, and the screen
 * fills the table's cells from them. A tap takes the way back, from the cell through the screen to
 * the row, whose action is queued rather than run inside the tap. Tests therefore call runDue()
 * before they expect an entry in calls_, the log that the recording rows of a test share. The last
 * two tests need no screen and examine a single cell directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Quillmark/app/FeatureTableViewCell.h"
#include "Quillmark/app/HeaderAnimationView.h"
#include "Quillmark/app/NavigationRow.h"
#include "Quillmark/app/OptionRow.h"
#include "Quillmark/app/RadioSection.h"
#include "Quillmark/app/RowTableViewController.h"
#include "Quillmark/app/SwitchCell.h"
#include "Quillmark/app/SwitchRow.h"
#include "Quillmark/app/TapActionCell.h"
#include "Quillmark/app/TapActionRow.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"

namespace quillmark {
namespace {

// Counts the table's reloads.
struct CountingTable : kit::TableView {
  using kit::TableView::TableView;
  int reloads = 0;
  // Counts first and then forwards, so the table still reloads for real and the cells read
  // afterwards are current. The total includes the reloads caused while the screen is being set
  // up, which is why tests compare with a reading taken after show() and not with zero.
  void reloadData() override {
    ++reloads;
    kit::TableView::reloadData();
  }
};

// Each call makes a new image object, so comparing the pointers tells which image a cell holds,
// even between two of the same colour.
kit::Ref<kit::Image> solidImage(uint32_t argb) {
  kit::PixelBuffer px(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px.row(y)[x] = argb;
  return kit::Image::fromPixels(std::move(px));
}

// Holds one screen per test, and with it the backend, the table and the log of actions. The device
// is a constructor argument because the backend needs it when it is built; a derived fixture picks
// another device by passing its profile name.
class RowTableViewControllerTest : public ::testing::Test {
 protected:
  explicit RowTableViewControllerTest(const char* device = "iPhone6") : backend_(options(device)) {}

  // Static because it runs in the constructor's initialiser list, before backend_ exists. The
  // profile is dereferenced unchecked, so the name has to be one that Device knows.
  static kit::HeadlessBackend::Options options(const char* device) {
    kit::HeadlessBackend::Options o;
    o.device = *kit::Device::profileNamed(device);
    return o;
  }

  // The screen on top of a navigation controller in the window, its table counting reloads.
  kit::Ref<RowTableViewController> show(std::vector<kit::Ref<Section>> contents = {}) {
    // The order matters: the counting table replaces the screen's own before the screen goes into
    // the window, and the contents come after the first step, so their reload is counted too. The
    // second step lets the filled table settle before a test reads frames or taps rows. Called
    // without contents, it leaves an empty table, which is enough for the header tests.
    screen_ = std::make_shared<RowTableViewController>();
    table_ = std::make_shared<CountingTable>(kit::Rect(), kit::TableViewStyle::Grouped);
    screen_->setTableView(table_);
    nav_ = kit::NavigationController::create(screen_);
    nav_->setNavigationBarHidden(true);
    backend_.setRootViewController(nav_);
    backend_.step();
    screen_->setTableContents(std::move(contents));
    backend_.step();
    return screen_;
  }
  // The centre of a row in the coordinates that the backend's tap() takes; the null target view
  // asks for window coordinates instead of those of another view. The table has to be laid out
  // already, as it is after show().
  kit::Point rowCenter(const kit::IndexPath& ip) {
    return table_->convertRectToView(table_->rectForRowAtIndexPath(ip), nullptr).center();
  }
  // The action captures the fixture and appends the row's title, so calls_ shows both which rows
  // acted and in what order.
  Row::Action record() {
    return [this](Row& row) { calls_.push_back(row.title()); };
  }
  kit::Ref<StyledRow> tapRow(const std::string& title, bool withAction = true) {
    return std::make_shared<TapActionRow<TapActionCell>>(title, nullptr, std::nullopt,
                                                         withAction ? record() : Row::Action());
  }

  // Declared first so that it is built before the views and destroyed after them; members go in
  // reverse order.
  kit::HeadlessBackend backend_;
  kit::Ref<RowTableViewController> screen_;
  kit::Ref<CountingTable> table_;
  kit::Ref<kit::NavigationController> nav_;
  std::vector<std::string> calls_;
};

struct TabletRowTableTest : RowTableViewControllerTest {
  TabletRowTableTest() : RowTableViewControllerTest("iPadProDevice") {}
};

TEST_F(RowTableViewControllerTest, PhoneHeaderBandAnimationAndTable) {
  show();
  // 375 points wide: the band is half as high, the animation 1/1.2 of it, the table starts
  // at the animation's height.
  EXPECT_EQ(screen_->animationHeight(), 187.5);
  // Half of 375 is 187.5, and 187.5 / 1.2 is 156.25 for the square animation. It is centred in the
  // band at 93.75, so it reaches from 15.625 down to 171.875.
  EXPECT_EQ(screen_->headerBand()->frame(), kit::Rect(0, 0, 375, 187.5));
  auto animations = screen_->animationViews();
  ASSERT_EQ(animations.size(), 1u);
  EXPECT_DOUBLE_EQ(animations[0]->frame().width(), 156.25);
  EXPECT_DOUBLE_EQ(animations[0]->frame().height(), 156.25);
  EXPECT_DOUBLE_EQ(animations[0]->center().y, 93.75);
  EXPECT_DOUBLE_EQ(animations[0]->center().x, 187.5);
  EXPECT_TRUE(animations[0]->animation()) << "RateAppAnimation is among the resources";
  EXPECT_TRUE(animations[0]->isAnimationPlaying());
  // The table starts 31.25 points above the band's lower edge at 187.5, and also above the
  // animation's lower edge at 171.875. Because they overlap, the stacking order checked below
  // decides what is seen.
  EXPECT_DOUBLE_EQ(table_->frame().y(), 156.25);
  EXPECT_EQ(table_->autoresizingMask(), unsigned(kit::FlexibleWidth | kit::FlexibleHeight));
  EXPECT_EQ(table_->rowHeight(), kit::TableView::kAutomaticDimension);
  // The band lies over the table, the animation over the band.
  const auto& subviews = screen_->view()->subviews();
  auto index = [&](const kit::Ref<kit::View>& v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
  EXPECT_LT(index(table_), index(screen_->headerBand()));
  EXPECT_LT(index(screen_->headerBand()), index(animations[0]));
}

TEST_F(TabletRowTableTest, TabletTableStartsBelowTheAnimation) {
  show();
  EXPECT_NEAR(screen_->animationHeight(), 365.714, 0.001);
  auto animation = screen_->animationViews().at(0);
  // Unlike on the phone, nothing of the animation overlaps the table here: the table begins
  // exactly at the animation's lower edge and fills the rest of the view.
  EXPECT_DOUBLE_EQ(table_->frame().y(), animation->frame().maxY());
  EXPECT_DOUBLE_EQ(table_->frame().maxY(), screen_->view()->bounds().maxY());
}

TEST_F(RowTableViewControllerTest, HeaderAnimationGoesInTheBackgroundAndComesBackOnRequest) {
  show();
  auto first = screen_->animationViews().at(0);
  backend_.advance(3);
  EXPECT_TRUE(first->isAnimationPlaying()) << "it loops";
  // Going to the background stops the animation at once, but the view leaves the list only after a
  // short fade, hence the time step between the two checks. The pointer in first keeps the view
  // alive, so its missing superview can still be checked.
  kit::Application::shared().enterBackground();
  EXPECT_FALSE(first->isAnimationPlaying());
  backend_.advance(0.3);
  EXPECT_TRUE(screen_->animationViews().empty()) << "the stopped view faded out and went";
  EXPECT_FALSE(first->superview());
  kit::Application::shared().enterForeground();
  screen_->setupBGAnimation();  // what the application delegate does on return
  // One view and not two shows that returning to the foreground adds none by itself:
  // setupBGAnimation() does not replace what is there, as the second call below proves.
  ASSERT_EQ(screen_->animationViews().size(), 1u);
  EXPECT_TRUE(screen_->animationViews()[0]->isAnimationPlaying());
  screen_->setupBGAnimation();
  EXPECT_EQ(screen_->animationViews().size(), 2u) << "each call adds one more";
}

TEST_F(RowTableViewControllerTest, EveryContentChangeReloadsOnce) {
  show();
  const int before = table_->reloads;
  screen_->setTableContents({std::make_shared<Section>(std::string("A"), std::vector<kit::Ref<StyledRow>>{tapRow("a")})});
  EXPECT_EQ(table_->reloads, before + 1);
  // The callback edits the screen's own list, which still holds section A, so the new section
  // becomes number 1. The reload follows without the callback asking for it.
  screen_->modifyTableContents([&](std::vector<kit::Ref<Section>>& sections) {
    sections.push_back(std::make_shared<Section>(std::nullopt, std::vector<kit::Ref<StyledRow>>{tapRow("b")}));
  });
  EXPECT_EQ(table_->reloads, before + 2);
  EXPECT_EQ(table_->numberOfSections(), 2);
  EXPECT_EQ(table_->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 1))->textLabel()->text(), "b");
}

TEST_F(RowTableViewControllerTest, CellsAreFilledFromTheirRows) {
  auto icon = solidImage(0xFF00FF00), highlighted = solidImage(0xFFFF0000);
  std::string customizedWith;
  // The callback notes the label's text next to the row's title. Getting "Custom" on both sides
  // proves that the label was filled before the callback ran. It writes to a local by reference,
  // so that string has to outlive every filling of the cell.
  auto customized = std::make_shared<TapActionRow<TapActionCell>>(
      "Custom", [&](TapActionCell& cell, StyledRow& row) { customizedWith = cell.textLabel()->text() + "/" + row.title(); },
      Icon(icon, highlighted), record());
  auto version = std::make_shared<NavigationRow<kit::TableViewCell>>("v1", Subtitle::rightAligned("build 7"));
  show({std::make_shared<Section>(std::string(), std::vector<kit::Ref<StyledRow>>{customized, version},
                                  std::string("Footer"))});

  auto cell = table_->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0));
  ASSERT_TRUE(std::dynamic_pointer_cast<TapActionCell>(cell));
  EXPECT_EQ(cell->textLabel()->text(), "Custom");
  EXPECT_EQ(cell->imageView()->image(), icon);
  EXPECT_EQ(cell->imageView()->highlightedImage(), highlighted);
  EXPECT_EQ(cell->textLabel()->textColor(), kit::Color::whiteColor());
  EXPECT_EQ(cell->backgroundColor(), kit::Color::fromRGB24(0x424242, 0.25));
  EXPECT_EQ(customizedWith, "Custom/Custom") << "customisation runs last, with the cell and the row";

  auto plain = table_->cellForRowAtIndexPath(kit::IndexPath::forRow(1, 0));
  EXPECT_EQ(plain->style(), kit::TableViewCellStyle::Value1);
  // The identifier names both the cell class and the style, so a cell made in one style is not
  // handed to a row that wants another.
  EXPECT_EQ(plain->reuseIdentifier(), "TableViewCell.value1");
  EXPECT_EQ(plain->detailTextLabel()->text(), "build 7");
  // Value-1: the detail on the right, the title on the left.
  backend_.step();
  const kit::Rect detail = plain->detailTextLabel()->convertRectToView(plain->detailTextLabel()->bounds(), plain.get());
  EXPECT_GT(detail.width(), 20);
  EXPECT_NEAR(detail.maxX(), plain->bounds().width() - kit::TableViewCell::kMargin, 1);
  EXPECT_LT(plain->textLabel()->frame().maxX(), detail.minX());
  // This navigation row was made without an action, so it gets no disclosure arrow; the row with
  // an action in the navigation test further down does.
  EXPECT_EQ(plain->accessoryType(), kit::TableViewCellAccessoryType::None);
  EXPECT_FALSE(plain->imageViewIfLoaded() && plain->imageViewIfLoaded()->image());

  auto footer = table_->footerViewForSection(0);
  ASSERT_TRUE(footer);
  EXPECT_EQ(footer->textLabel()->textColor(), kit::Color::whiteColor());
}

TEST_F(RowTableViewControllerTest, FillDefaultsKeepsOrClearsTheImage) {
  auto old = solidImage(0xFF0000FF);
  // Stands for a cell coming back from reuse with leftovers of its former row: an image, a detail
  // text and an accessory. The Subtitle style is chosen because the test needs a detail label to
  // write to.
  auto made = kit::TableViewCell::create(kit::TableViewCellStyle::Subtitle, "x");
  auto& cell = *made;
  cell.imageView()->setImage(old);
  cell.detailTextLabel()->setText("stale");
  cell.setAccessoryView(kit::View::create());

  // An icon whose image cannot be found leaves the image as it was.
  TapActionRow<TapActionCell> missing("Missing", nullptr, Icon(std::string("no-such-image")));
  fillDefaults(cell, missing);
  EXPECT_EQ(cell.imageView()->image(), old);
  EXPECT_EQ(cell.detailTextLabel()->text(), "") << "no subtitle clears the detail";
  EXPECT_FALSE(cell.accessoryView());

  // No icon at all clears it.
  NavigationRow<kit::TableViewCell> none("None", Subtitle::belowTitle("below"));
  fillDefaults(cell, none);
  EXPECT_FALSE(cell.imageView()->image());
  EXPECT_EQ(cell.detailTextLabel()->text(), "below");
}

TEST_F(RowTableViewControllerTest, TappedActionRowDeselectsWithAnimationAndActsAfterTheEvent) {
  show({std::make_shared<Section>(std::nullopt, std::vector<kit::Ref<StyledRow>>{tapRow("Tap")})});
  const auto ip = kit::IndexPath::forRow(0, 0);
  // Selecting and then calling the delegate method by hand stops short of the main queue, so the
  // state in between can be seen: the row is already deselected and fading, while its action has
  // not run.
  table_->selectRowAtIndexPath(ip, false);
  screen_->tableViewDidSelectRowAtIndexPath(*table_, ip);
  EXPECT_TRUE(calls_.empty()) << "the action waits for the main queue";
  EXPECT_FALSE(table_->indexPathForSelectedRow());
  EXPECT_TRUE(table_->cellForRowAtIndexPath(ip)->selectedBackgroundView()->hasRunningAnimations());
  backend_.runDue();
  EXPECT_EQ(calls_, std::vector<std::string>{"Tap"});

  // The same by touch.
  backend_.advance(1);
  backend_.tap(rowCenter(ip));
  backend_.runDue();
  EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(RowTableViewControllerTest, NavigationRowStaysSelectedUntilTheScreenReappears) {
  auto go = std::make_shared<NavigationRow<kit::TableViewCell>>("Go", std::nullopt, std::nullopt, nullptr, record());
  auto still = std::make_shared<NavigationRow<kit::TableViewCell>>("Still", Subtitle::none());
  show({std::make_shared<Section>(std::nullopt, std::vector<kit::Ref<StyledRow>>{go, still})});
  EXPECT_EQ(table_->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0))->accessoryType(),
            kit::TableViewCellAccessoryType::DisclosureIndicator);

  backend_.tap(rowCenter(kit::IndexPath::forRow(0, 0)));
  backend_.runDue();
  EXPECT_EQ(calls_, std::vector<std::string>{"Go"});
  EXPECT_EQ(table_->indexPathForSelectedRow(), kit::IndexPath::forRow(0, 0));

  // A row without an action is not selectable: a tap neither highlights nor selects it.
  backend_.advance(1);
  backend_.tap(rowCenter(kit::IndexPath::forRow(1, 0)));
  backend_.runDue();
  EXPECT_EQ(table_->indexPathForSelectedRow(), kit::IndexPath::forRow(0, 0));
  EXPECT_EQ(calls_.size(), 1u);

  // Covering the screen leaves the selection alone; it is the return that clears it, so the user
  // can see which row they came from.
  nav_->pushViewController(std::make_shared<kit::ViewController>(), false);
  backend_.step();
  EXPECT_EQ(table_->indexPathForSelectedRow(), kit::IndexPath::forRow(0, 0));
  nav_->popViewControllerAnimated(false);
  backend_.step();
  EXPECT_FALSE(table_->indexPathForSelectedRow()) << "cleared when the screen appears again";
}

TEST_F(RowTableViewControllerTest, OptionsInRadioAndPlainSections) {
  auto a = std::make_shared<OptionRow<kit::TableViewCell>>("A", true, std::nullopt, nullptr, record());
  auto b = std::make_shared<OptionRow<kit::TableViewCell>>("B", false, std::nullopt, nullptr, record());
  auto radio = std::make_shared<RadioSection>(std::nullopt, std::vector<kit::Ref<OptionSelectable>>{a, b});
  // With this set, tapping the selected option cannot leave the section without one, which the
  // first tap below relies on.
  radio->setAlwaysSelectsOneOption(true);
  auto loose = std::make_shared<OptionRow<kit::TableViewCell>>("Loose", false, std::nullopt, nullptr, record());
  show({radio, std::make_shared<Section>(std::nullopt, std::vector<kit::Ref<StyledRow>>{loose})});

  // The only selected option of a section that keeps one: deselected at once, nothing reloaded.
  int reloads = table_->reloads;
  backend_.tap(rowCenter(kit::IndexPath::forRow(0, 0)));
  backend_.runDue();
  EXPECT_TRUE(a->isSelected());
  EXPECT_FALSE(table_->indexPathForSelectedRow());
  // No fade here, unlike the action row, which deselects with an animation.
  EXPECT_FALSE(table_->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0))->selectedBackgroundView()->hasRunningAnimations());
  EXPECT_EQ(table_->reloads, reloads);
  EXPECT_TRUE(calls_.empty());

  // Another option moves the check and reloads.
  backend_.advance(1);
  backend_.tap(rowCenter(kit::IndexPath::forRow(1, 0)));
  backend_.runDue();
  EXPECT_EQ(table_->reloads, reloads + 1);
  // One tap runs two actions: A's because it was switched off, then B's because it was switched
  // on. Both changes share a single reload, so the counter rises by one and not by two. The
  // earlier tap on A changed nothing and so logged nothing.
  EXPECT_EQ(calls_, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(table_->cellForRowAtIndexPath(kit::IndexPath::forRow(1, 0))->accessoryType(),
            kit::TableViewCellAccessoryType::Checkmark);
  EXPECT_EQ(table_->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0))->accessoryType(),
            kit::TableViewCellAccessoryType::None);

  // In a plain section an option flips.
  backend_.advance(1);
  backend_.tap(rowCenter(kit::IndexPath::forRow(0, 1)));
  backend_.runDue();
  EXPECT_TRUE(loose->isSelected());
  EXPECT_EQ(table_->reloads, reloads + 2);
}

TEST_F(RowTableViewControllerTest, SwitchChangesReachTheRowWithoutReload) {
  auto row = std::make_shared<SwitchRow<SwitchCell>>("Sound", false, std::nullopt, nullptr, record());
  show({std::make_shared<Section>(std::nullopt, std::vector<kit::Ref<StyledRow>>{row})});
  auto cell = std::dynamic_pointer_cast<SwitchCell>(table_->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->accessoryView(), cell->switchControl());
  EXPECT_EQ(cell->textLabel()->numberOfLines(), 0);
  const int reloads = table_->reloads;
  auto toggle = cell->switchControl();
  // The tap lands on the switch itself, not on the row. The row's value is checked before the
  // queue is run, so it has to change during the touch; the action is looked for only afterwards.
  backend_.tap(toggle->convertRectToView(toggle->bounds(), nullptr).center());
  EXPECT_TRUE(row->switchValue());
  backend_.runDue();
  EXPECT_EQ(calls_, std::vector<std::string>{"Sound"});
  EXPECT_EQ(table_->reloads, reloads);
  EXPECT_FALSE(table_->indexPathForSelectedRow());

  // A cell that left the table is ignored.
  table_->reloadData();
  // Emptying the contents takes the row out of the screen while the test still holds both cell and
  // row. The row is on at this point, so passing false would show up as a change if the call still
  // reached it.
  screen_->setTableContents({});
  screen_->switchCell(*cell, false);
  EXPECT_TRUE(row->switchValue());
}

TEST(TapActionCellTest, AlwaysTheDefaultStyleInTheTintColour) {
  // Asks for the Subtitle style on purpose: the cell falls back to Default, which is why it has no
  // detail label.
  auto cell = std::make_shared<TapActionCell>(TableCellStyle::Subtitle, "id");
  EXPECT_EQ(cell->style(), kit::TableViewCellStyle::Default);
  EXPECT_FALSE(cell->detailTextLabel());
  EXPECT_EQ(cell->textLabel()->numberOfLines(), 0);
  cell->setTintColor(kit::Color::red());
  EXPECT_EQ(cell->textLabel()->textColor(), kit::Color::red());
}

TEST(FeatureTableViewCellTest, RoundIconPanelBesideTheLabels) {
  kit::HeadlessBackend backend;
  auto cell = std::make_shared<FeatureTableViewCell>(TableCellStyle::Subtitle, "feature");
  cell->setFrame(kit::Rect(0, 0, 320, 60));
  cell->textLabel()->setText("Title");
  cell->detailTextLabel()->setText("Detail");
  // Forces the layout now, since no window or time step does it for this cell.
  cell->layoutIfNeeded();
  auto panel = cell->imageContainer();
  // The cell is 60 high and the panel keeps 12 points clear on each side, which leaves 60 - 24 =
  // 36. A radius of 18, half of that, makes it a circle.
  EXPECT_EQ(panel->frame(), kit::Rect(12, 12, 36, 36));
  EXPECT_EQ(panel->layer().cornerRadius(), 18);
  EXPECT_EQ(panel->layer().borderWidth(), 4);
  EXPECT_EQ(cell->imageView()->superview(), panel);
  // Measured inside the panel, its superview: the border of 4 is left free all round, so 36 - 8 =
  // 28.
  EXPECT_EQ(cell->imageView()->frame(), kit::Rect(4, 4, 28, 28));
  // Both labels start at 12 + 36 + 12 = 60, the panel with its margin on either side. With 8
  // points kept free at the right, the title is 320 - 8 - 60 = 252 wide.
  EXPECT_EQ(cell->textLabel()->frame().x(), 60);
  EXPECT_EQ(cell->textLabel()->frame().width(), 320 - 8 - 60);
  EXPECT_EQ(cell->detailTextLabel()->frame().x(), 60);
}

}  // namespace
}  // namespace quillmark
