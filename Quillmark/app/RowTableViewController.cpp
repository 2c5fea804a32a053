/*
 * Shows a list of sections in a table and turns user input back into changes on the rows. The data
 * source answers and the tap handling read the same tableContents_, so replacing or editing that
 * list is followed by a reload. Loading the view places the table, then the header band, then the
 * animation, which takes its size from the stored band height. A cell is filled in layers, from
 * row defaults to the row's own customisation. Taps either change an option's state or queue the
 * row's action, and switch changes are traced from the cell back to its row.
 */
#include "Quillmark/app/RowTableViewController.h"

#include "Quillmark/app/HeaderAnimationView.h"
#include "Quillmark/app/HexColor.h"
#include "Quillmark/app/OptionSelectable.h"
#include "Quillmark/app/RadioSection.h"
#include "Quillmark/app/SwitchCell.h"
#include "Quillmark/app/Switchable.h"
#include "Quillmark/app/Tappable.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableViewHeaderFooterView.h"

namespace quillmark {

namespace {

kit::Color hexColor(const char* hex, double alpha = 1) { return kit::Color::fromRGB24(hexColorValue(hex), alpha); }

}  // namespace

// Cells are reused, so values left by an earlier row have to be overwritten even when this row has
// nothing to show there.
void fillDefaults(kit::TableViewCell& cell, StyledRow& row) {
  cell.textLabel()->setText(row.title());
  // Some cell styles have no detail label. Where there is one, a missing subtitle is written as an
  // empty string, which clears the text of the row shown before.
  if (auto detail = cell.detailTextLabel()) {
    auto subtitle = row.subtitle();
    detail->setText(subtitle && subtitle->text() ? *subtitle->text() : std::string());
  }
  // An accessory view takes precedence over the accessory type, so a leftover view is removed
  // first or the type would not show.
  cell.setAccessoryView(nullptr);
  cell.setAccessoryType(row.accessoryType());
  auto icon = row.icon();
  if (!icon) {
    // No icon: no image (the image view is only made when there is one to clear).
    if (auto iv = cell.imageViewIfLoaded()) {
      iv->setImage(nullptr);
      iv->setHighlightedImage(nullptr);
    }
    return;
  }
  if (auto image = icon->image()) cell.imageView()->setImage(image);
  if (auto highlighted = icon->highlightedImage()) cell.imageView()->setHighlightedImage(highlighted);
}

RowTableViewController::RowTableViewController() : RowTableViewController(kit::TableViewStyle::Grouped) {}

RowTableViewController::RowTableViewController(kit::TableViewStyle style)
    : tableView_(kit::TableView::create(kit::Rect(), style)) {}

// The table is shared through tableView() and can outlive this controller, so it is detached here
// from its data source and delegate.
RowTableViewController::~RowTableViewController() {
  if (tableView_) {
    tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>());
    tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>());
  }
}

// ---- model ----

void RowTableViewController::setTableContents(std::vector<kit::Ref<Section>> contents) {
  tableContents_ = std::move(contents);
  reload();
}

// The callback edits the stored list in place. The reload follows even when the callback is empty
// or changes nothing.
void RowTableViewController::modifyTableContents(const std::function<void(std::vector<kit::Ref<Section>>&)>& change) {
  if (change) change(tableContents_);
  reload();
}

void RowTableViewController::reload() {
  if (tableView_) tableView_->reloadData();
}

// Turns an index path into its row, or null when the section or row is out of range or the section
// itself is null. Callers rely on that null instead of checking indices themselves.
kit::Ref<StyledRow> RowTableViewController::rowAt(const kit::IndexPath& ip) const {
  if (ip.section < 0 || size_t(ip.section) >= tableContents_.size() || !tableContents_[size_t(ip.section)])
    return nullptr;
  auto rows = tableContents_[size_t(ip.section)]->rows();
  if (ip.row() < 0 || size_t(ip.row()) >= rows.size()) return nullptr;
  return rows[size_t(ip.row())];
}

// ---- view ----

void RowTableViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  auto v = view();
  v->addSubview(tableView_);
  const kit::Rect bounds = v->bounds();
  double h = bounds.width() * 0.5;
  if (kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Pad) h = bounds.width() / 2.8;

  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setShowsHorizontalScrollIndicator(false);
  // The table starts a little above the band's lower edge. With a width of 390 and bounds at the
  // origin, h is 195 and the table begins at 162.5, so its top 32.5 points lie under the band,
  // which is added later and therefore drawn above it.
  tableView_->setFrame(kit::Rect(bounds.x(), bounds.y() + h / 1.2, bounds.width(), bounds.height() - h / 1.2));
  tableView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);

  tableView_->setRowHeight(kit::TableView::kAutomaticDimension);
  tableView_->setEstimatedRowHeight(44);
  // The controller must already be held by a shared pointer when its view loads, because
  // shared_from_this needs an owner.
  auto me = shared_from_this();
  tableView_->setDataSource(std::dynamic_pointer_cast<kit::TableViewDataSource>(me));
  tableView_->setDelegate(std::dynamic_pointer_cast<kit::TableViewDelegate>(me));

  tableView_->setBackgroundColor(hexColor("000000"));
  tableView_->setSeparatorColor(kit::Color::whiteColor());
  v->setBackgroundColor(hexColor("f5f5f5"));

  headerBand_ = kit::ImageView::create(kit::Rect(0, 0, v->frame().width(), h));
  headerBand_->setBackgroundColor(hexColor("212121"));
  headerBand_->layer().setShadowOffset({0, 2});
  headerBand_->layer().setShadowRadius(2);
  headerBand_->layer().setShadowOpacity(0.45);
  v->addSubview(headerBand_);

  // The height has to be stored before the animation is set up, since setupBGAnimation derives the
  // animation's side and centre from it.
  animationHeight_ = h;
  setupBGAnimation();
}

kit::Ref<HeaderAnimationView> RowTableViewController::makeAnimationView() { return HeaderAnimationView::create(); }

std::vector<kit::Ref<HeaderAnimationView>> RowTableViewController::animationViews() const {
  std::vector<kit::Ref<HeaderAnimationView>> out;
  // Entries are weak, so views already destroyed are skipped, as are views that are still alive
  // but have been taken off screen.
  for (const auto& w : animations_)
    if (auto a = w.lock(); a && a->superview()) out.push_back(a);
  return out;
}

void RowTableViewController::setupBGAnimation() {
  auto v = view();
  const double side = animationHeight_ / 1.2;
  auto animation = makeAnimationView();
  if (!animation) return;
  animation->setFrame(kit::Rect(0, 0, side, side));
  animation->setCenter({v->center().x, animationHeight_ * 0.5});
  animation->setLoopMode(kit::LottieLoopMode::Loop);
  animation->setAnimation(kit::LottieAnimation::named(kAnimationName));
  v->addSubview(animation);
  // Drops entries whose views are gone, so repeated calls do not make the list grow without end.
  animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                   [](const kit::Weak<HeaderAnimationView>& w) { return w.expired(); }),
                    animations_.end());
  animations_.push_back(animation);

  kit::Weak<HeaderAnimationView> weak = animation;
  // The callback refers to the view weakly and does nothing if it has already gone. The fade's own
  // closures hold it strongly, so it lives until it is removed.
  animation->play([weak](bool) {
    auto a = weak.lock();
    if (!a) return;
    kit::View::animate(0.2, [a] { a->setAlpha(0); }, [a](bool) { a->removeFromSuperview(); });
  });

  if (kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Pad) {
    // Below the animation, down to the bottom of the view.
    const kit::Rect bounds = v->bounds();
    // On the pad this replaces the frame chosen in viewDidLoad. For a band height of 420 the side
    // is 350 and the centre is at 210, so the table starts at 210 + 175 = 385. The height is
    // clamped to zero if the animation reaches past the bottom.
    const double top = animation->frame().maxY();
    tableView_->setFrame(kit::Rect(bounds.x(), top, bounds.width(), std::max(0.0, bounds.maxY() - top)));
  }
}

void RowTableViewController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  if (!clearsSelectionOnViewWillAppear_) return;
  if (auto selected = tableView_->indexPathForSelectedRow()) tableView_->deselectRowAtIndexPath(*selected, true);
}

// ---- data source ----

int64_t RowTableViewController::numberOfSectionsInTableView(kit::TableView&) { return int64_t(tableContents_.size()); }

// A null section still counts as a section but has no rows, which agrees with rowAt returning null
// for it.
int64_t RowTableViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
  if (section < 0 || size_t(section) >= tableContents_.size() || !tableContents_[size_t(section)]) return 0;
  return int64_t(tableContents_[size_t(section)]->rows().size());
}

std::optional<std::string> RowTableViewController::tableViewTitleForHeaderInSection(kit::TableView&,
                                                                                   int64_t section) {
  if (section < 0 || size_t(section) >= tableContents_.size() || !tableContents_[size_t(section)]) return {};
  return tableContents_[size_t(section)]->title();
}

std::optional<std::string> RowTableViewController::tableViewTitleForFooterInSection(kit::TableView&,
                                                                                   int64_t section) {
  if (section < 0 || size_t(section) >= tableContents_.size() || !tableContents_[size_t(section)]) return {};
  return tableContents_[size_t(section)]->footer();
}

kit::Ref<kit::TableViewCell> RowTableViewController::tableViewCellForRowAtIndexPath(kit::TableView& tableView,
                                                                                    const kit::IndexPath& ip) {
  auto row = rowAt(ip);
  if (!row) return nullptr;
  // The row's type decides which cell class is made. A type without a factory falls back to the
  // plain table cell, and a cell is only made when none with this identifier can be reused.
  const CellType type = row->cellType();
  const std::string identifier = row->cellReuseIdentifier();
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  if (!cell)
    cell = type.makeTableCell ? type.makeTableCell(row->cellStyle(), identifier)
                              : kit::TableViewCell::create(row->cellStyle(), identifier);

  fillDefaults(*cell, *row);
  if (auto configurable = std::dynamic_pointer_cast<Configurable>(cell)) configurable->configure(*row);
  // Set on each fill, so new and reused switch cells alike report their changes to this
  // controller.
  if (auto switchCell = std::dynamic_pointer_cast<SwitchCell>(cell))
    switchCell->setDelegate(std::dynamic_pointer_cast<SwitchCellDelegate>(shared_from_this()));

  // Applied after configure, so these colours win over those a cell sets for itself there.
  cell->textLabel()->setTextColor(kit::Color::whiteColor());
  cell->setBackgroundColor(hexColor("424242", 0.25));
  tableView.setTintColor(kit::Color::whiteColor());

  // Runs last so that the row can override everything above. It receives a null cell when the type
  // offers no exactCell conversion.
  if (auto customize = row->customize()) customize(type.exactCell ? type.exactCell(cell) : nullptr, *row);
  return cell;
}

// ---- delegate ----

void RowTableViewController::tableViewWillDisplayHeaderViewForSection(kit::TableView&, kit::View& view, int64_t) {
  if (auto* header = dynamic_cast<kit::TableViewHeaderFooterView*>(&view))
    header->textLabel()->setTextColor(kit::Color::whiteColor());
}

void RowTableViewController::tableViewWillDisplayFooterViewForSection(kit::TableView&, kit::View& view, int64_t) {
  if (auto* footer = dynamic_cast<kit::TableViewHeaderFooterView*>(&view))
    footer->textLabel()->setTextColor(kit::Color::whiteColor());
}

bool RowTableViewController::tableViewShouldHighlightRowAtIndexPath(kit::TableView&, const kit::IndexPath& ip) {
  auto row = rowAt(ip);
  return row && row->isSelectable();
}

void RowTableViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& ip) {
  auto row = rowAt(ip);
  if (!row) return;
  // Indexing directly is fine here because rowAt has just found a row in this section.
  auto section = tableContents_[size_t(ip.section)];
  // The action runs after the selection handling, from the main queue.
  auto queueAction = [row] {
    // The task owns the row, so it survives even if the table contents are replaced before the
    // task runs. The action is read at that point, not at the tap.
    kit::MainQueue::async([row] {
      if (auto action = row->action()) action(*row);
    });
  };
  if (auto option = std::dynamic_pointer_cast<OptionSelectable>(row)) {
    if (auto radio = std::dynamic_pointer_cast<RadioSection>(section)) {
      // An empty result from toggle means there is nothing to redraw, so only the tap's selection
      // is undone. Otherwise the whole table reloads, because other options of the section may
      // have changed too.
      if (radio->toggle(option).empty())
        tableView.deselectRowAtIndexPath(ip, false);
      else
        tableView.reloadData();
    } else {
      // Outside a radio section an option flips independently of its neighbours. Neither option
      // branch queues the action here.
      option->setIsSelected(!option->isSelected());
      tableView.reloadData();
    }
  } else if (std::dynamic_pointer_cast<Tappable>(row)) {
    tableView.deselectRowAtIndexPath(ip, true);
    queueAction();
  } else if (row->isSelectable()) {
    // Unlike a tappable row, this one stays selected after the tap; viewWillAppear clears the
    // selection later if that is enabled.
    queueAction();
  }
}

void RowTableViewController::switchCell(SwitchCell& cell, bool value) {
  if (!tableView_) return;
  // The row is looked up from the cell's present position, since a reused cell has no fixed row. A
  // cell not in the table, or a row that is not switchable, leaves the model unchanged.
  auto ip = tableView_->indexPathForCell(cell);
  if (!ip) return;
  if (auto switchable = std::dynamic_pointer_cast<Switchable>(rowAt(*ip))) switchable->setSwitchValue(value);
}

}  // namespace quillmark
