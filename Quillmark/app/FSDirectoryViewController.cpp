/*
 * Lists one folder per screen and goes deeper by handing a path to the next screen, which must
 * have it before its view loads. Loading first fills in missing paths, then reads the entry names,
 * then adds up the totals. Cells are built on demand from those names, with the row number as the
 * index into them. Links are not followed when telling folders from files, and the two kinds use
 * different cell prototypes. Segues turn the chosen row back into a path and pass the root path
 * and title along, so a deeper screen can still open the top folder.
 */
#include "Quillmark/app/FSDirectoryViewController.h"

#include <algorithm>
#include <cmath>

#include "Quillmark/app/FSFileStatistics.h"
#include "Quillmark/app/FSFileViewController.h"
#include "Quillmark/app/Item.h"  // the browser's record type; compiled here so that it stays whole
#include "Quillmark/resources/Storyboards.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/StoryboardSegue.h"

namespace quillmark {

namespace {

// Draws its image stretched over its bounds the way a stretchable image with a left cap of 0
// and a top cap of 5 points does: the top 5 points and everything below the sixth point keep
// their height, the row in between takes up the rest; across, the whole image stretches.
class RowBackgroundView : public kit::View {
 public:
  static constexpr double kTopCap = 5;
  explicit RowBackgroundView(kit::Ref<kit::Image> image) : image_(std::move(image)) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
  }
  // Works in points and cuts the picture into three slices, the stretched one being a single pixel
  // high. For a picture 20 points high at scale 2 the slices are 5, 0.5 and 14.5 points; in a row
  // of 44 points the middle grows to 44 - 5 - 14.5 = 24.5.
  void draw(kit::GraphicsContext& ctx, const kit::Rect&) override {
    const kit::Rect b = bounds();
    if (!image_ || b.isEmpty()) return;
    const double scale = image_->scale();
    const double imageH = image_->size().height;
    const double top = std::min(kTopCap, imageH);
    const double bottom = std::max(0.0, imageH - top - 1 / scale);
    const double middle = std::max(0.0, b.height() - top - bottom);
    // Takes y and h in image points and turns them into pixels for the crop, with at least one
    // pixel so that rounding cannot empty a slice. Slices without height in the picture or in the
    // row are skipped.
    auto slice = [&](double y, double h, double destY, double destH) {
      if (h <= 0 || destH <= 0) return;
      auto part = image_->croppedToPixelRect(kit::Rect(0, std::round(y * scale), image_->pixelWidth(),
                                                       std::max(1.0, std::round(h * scale))));
      if (part) ctx.drawImage(*part, kit::Rect(0, destY, b.width(), destH));
    };
    slice(0, top, 0, std::min(top, b.height()));
    slice(top, 1 / scale, top, middle);
    // In a row too low for both caps the bottom slice is squeezed into what the top leaves: at 10
    // points high, with the picture above, 14.5 points are drawn into 5.
    slice(top + 1 / scale, bottom, top + middle, std::min(bottom, b.height() - top));
  }

 private:
  kit::Ref<kit::Image> image_;
};

// The row picture, read once.
const kit::Ref<kit::Image>& rowImage() {
  static const kit::Ref<kit::Image> image = kit::imageNamed("row.png");
  return image;
}

// Whether a path names a folder itself (a link to a folder is not one: the browser never
// leaves the folder it was given).
bool isFolder(const std::string& path) {
  auto attributes = kit::FileManager::defaultManager().linkAttributesOfItemAtPath(path);
  return attributes && attributes->isDirectory;
}

// Walks the whole tree below the folder on every call, so the cost grows with its contents. With 3
// files totalling 1536 bytes and "Total: " before, the text is "Total: 3 files, 1.5 KB".
std::string statisticsText(const std::string& folder, const char* before, const char* after) {
  int64_t count = 0, size = 0;
  subFileCountAndSubFileSizeForDirectory(&count, &size, folder);
  return before + std::to_string(count) + " files, " + stringWithFileSize(size) + after;
}

}  // namespace

void FSDirectoryViewController::viewDidLoad() {
  kit::TableViewController::viewDidLoad();
  // The paths must be settled first, because both the entry list and the summary read
  // startingPath_.
  initializePropertyDefaults();
  populateDirectoryContents();
  // Done closes a presented browser; a pushed one goes back with the back button instead.
  if (!presentingViewController()) navigationItem()->setRightBarButtonItem(nullptr);
  populateSummaryView();
}

void FSDirectoryViewController::initializePropertyDefaults() {
  // The root comes first, since the starting path falls back to it. The root title is used only
  // when no starting path was set; a screen opened for a subfolder arrives with one and so takes
  // the folder's name below.
  if (rootPath_.empty()) rootPath_ = kit::Paths::documents();
  if (startingPath_.empty()) {
    startingPath_ = rootPath_;
    if (!rootPathTitle_.empty()) setTitle(rootPathTitle_);
  }
  // A folder screen without a title of its own names its folder.
  if (title().empty()) setTitle(kit::lastPathComponent(startingPath_));
}

void FSDirectoryViewController::populateDirectoryContents() {
  auto names = kit::FileManager::defaultManager().contentsOfDirectoryAtPath(startingPath_);
  // A folder that cannot be read gives an empty list, just like an empty folder.
  directoryContents_ = names ? *names : std::vector<std::string>();
  if (isViewLoaded()) tableView()->reloadData();
}

void FSDirectoryViewController::populateSummaryView() {
  if (auto label = summaryLabel()) label->setText(statisticsText(startingPath_, "Total: ", ""));
}

std::string FSDirectoryViewController::pathOfEntry(size_t index) const {
  // An index past the end gives an empty path, which the cell method takes as a row without a
  // cell.
  if (index >= directoryContents_.size()) return {};
  return kit::pathByAppendingComponent(startingPath_, directoryContents_[index]);
}

void FSDirectoryViewController::populateDirectoryCellForPath(kit::TableViewCell& cell, const std::string& path) {
  cell.textLabel()->setText(kit::lastPathComponent(path));
  if (auto detail = cell.detailTextLabel()) detail->setText(statisticsText(path, "", " total"));
}

void FSDirectoryViewController::populateFileCellForPath(kit::TableViewCell& cell, const std::string& path) {
  cell.textLabel()->setText(kit::lastPathComponent(path));
  auto attributes = kit::FileManager::defaultManager().linkAttributesOfItemAtPath(path);
  if (auto detail = cell.detailTextLabel())
    detail->setText(attributes ? stringWithFileSize(int64_t(attributes->size)) : std::string());
  // A reused cell may already have these backgrounds; checking the type avoids making new views
  // each time a row scrolls in.
  if (!dynamic_cast<RowBackgroundView*>(cell.backgroundView().get())) {
    cell.setBackgroundView(std::make_shared<RowBackgroundView>(rowImage()));
    cell.setSelectedBackgroundView(std::make_shared<RowBackgroundView>(rowImage()));
  }
}

int64_t FSDirectoryViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
  return section == 0 ? int64_t(directoryContents_.size()) : 0;
}

kit::Ref<kit::TableViewCell> FSDirectoryViewController::tableViewCellForRowAtIndexPath(kit::TableView& tableView,
                                                                                       const kit::IndexPath& ip) {
  const std::string path = pathOfEntry(size_t(std::max<int64_t>(0, ip.row())));
  if (path.empty()) return nullptr;
  const bool folder = isFolder(path);
  // Separate identifiers keep the reuse pools apart, so a folder row does not get a cell that
  // carries the file background.
  auto cell = tableView.dequeueReusableCellWithIdentifierForIndexPath(folder ? kDirectoryCell : kFileCell, ip);
  if (!cell) return nullptr;
  if (folder)
    populateDirectoryCellForPath(*cell, path);
  else
    populateFileCellForPath(*cell, path);
  return cell;
}

void FSDirectoryViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& ip) {
  tableView.deselectRowAtIndexPath(ip, true);
}

void FSDirectoryViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(kit::TableView&,
                                                                                  const kit::IndexPath& ip) {
  // The row number travels as the sender, and prepareForSegue reads it back as int64_t. any_cast
  // wants exactly that type; with another one it gives null and no file path is set.
  performSegueWithIdentifier(kFileSegue, std::any(ip.row()));
}

void FSDirectoryViewController::prepareForSegue(kit::StoryboardSegue& segue, const std::any& sender) {
  if (segue.identifier() == kDirectorySegue) {
    auto next = kit::cast<FSDirectoryViewController>(segue.destinationViewController());
    if (!next) return;
    // The selected row decides; without a selection the sender is tried as the tapped cell. If
    // neither gives a row, no starting path is set and the next screen falls back to the root.
    auto selected = tableView()->indexPathForSelectedRow();
    if (!selected)
      if (auto cell = std::any_cast<kit::Ref<kit::TableViewCell>>(&sender); cell && *cell)
        selected = tableView()->indexPathForCell(**cell);
    if (selected) next->setStartingPath(pathOfEntry(size_t(std::max<int64_t>(0, selected->row()))));
    next->setRootPath(rootPath_);
    next->setRootPathTitle(rootPathTitle_);
  } else if (segue.identifier() == kFileSegue) {
    auto details = kit::cast<FSFileViewController>(segue.destinationViewController());
    const int64_t* row = std::any_cast<int64_t>(&sender);
    if (details && row && *row >= 0) details->setFilePath(pathOfEntry(size_t(*row)));
  }
}

void FSDirectoryViewController::doneTapped() { dismissViewControllerAnimated(true); }

// Pushes a fresh screen for the top folder instead of popping back, so the back button still
// returns to the folder left here.
void FSDirectoryViewController::rootDirectoryTapped() {
  auto board = kit::Storyboard::named(Storyboards::kFileSystem);
  auto top = kit::cast<FSDirectoryViewController>(
      board ? board->instantiateViewControllerWithIdentifier(Storyboards::kFileSystemRoot) : nullptr);
  auto nav = navigationController();
  if (!top || !nav) return;
  top->setRootPath(rootPath_);
  top->setRootPathTitle(rootPathTitle_);
  top->setStartingPath(rootPath_);
  // Because the starting path is set above, the defaults on load will not apply the root title, so
  // it is applied here. When it is empty, the screen takes the folder's name.
  if (!rootPathTitle_.empty()) top->setTitle(rootPathTitle_);
  nav->pushViewController(top, true);
}

}  // namespace quillmark
