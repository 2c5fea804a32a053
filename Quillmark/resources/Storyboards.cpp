/*
 * Describes the application's screens in code: each scene is a name with a factory, and segues
 * join scenes by name. registerAll runs the three registration functions, which store closures,
 * and a controller is made only when its scene is asked for. Two local subclasses add to the file
 * browser's controllers the views their scenes need, built in loadView on top of what the base
 * class sets up. The navigation scenes look up their root scene by name when they are
 * instantiated, so the order of registration within a storyboard doesn't matter to them.
 */
#include "Quillmark/resources/Storyboards.h"

#include "Quillmark/app/AppSettingsViewController.h"
#include "Quillmark/app/FSDirectoryViewController.h"
#include "Quillmark/app/FSFileViewController.h"
#include "Quillmark/app/Icon.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/canvas/QKBrushTool.h"
#include "Quillmark/panels/QKBrushSettingsViewController.h"
#include "Quillmark/panels/QKLayersViewController.h"
#include "Quillmark/panels/TavikSampleColorPickerViewController.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Storyboard.h"

namespace quillmark {

namespace {

void registerMain() {
  using kit::Storyboard;
  const std::string main = Storyboards::kMain;
  // The closure outlives this function, so it keeps its own copy of the storyboard name.
  Storyboard::registerScene(main, Storyboards::kMainNavigation, [main] {
    // Looked up when the scene is made, by which time the gallery scene registered further down is
    // there. Without a storyboard the navigation controller gets a null root.
    auto board = Storyboard::named(main);
    auto gallery = board ? board->instantiateViewControllerWithIdentifier(QKDrawingsViewController::kStoryboardIdentifier)
                         : nullptr;
    auto nav = kit::NavigationController::create(gallery);
    // The gallery and the editor run without the navigation bar; the settings screen shows it.
    nav->setNavigationBarHidden(true);
    return kit::Ref<kit::ViewController>(nav);
  });
  // Starting from the navigation scene puts the gallery inside a navigation controller, which the
  // push segues below depend on.
  Storyboard::setInitialScene(main, Storyboards::kMainNavigation);

  Storyboard::registerScene(main, QKDrawingsViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<QKDrawingsViewController>(); });
  Storyboard::registerScene(main, QKDrawingViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<QKDrawingViewController>(); });
  Storyboard::registerScene(main, AppSettingsViewController::kStoryboardIdentifier, [] {
    auto settings = std::make_shared<AppSettingsViewController>();
    // The title is set here because this is the screen on which the navigation bar shows.
    settings->setTitle("Settings");
    return kit::Ref<kit::ViewController>(settings);
  });

  // The editor can be opened in two ways from the gallery, and the segue's name picks which: this
  // one presents it modally, the next pushes it on the gallery's stack.
  Storyboard::registerSegue(main, QKDrawingsViewController::kStoryboardIdentifier, "ShowDrawingModalSegue",
                            QKDrawingViewController::kStoryboardIdentifier, kit::SegueKind::Modal);
  Storyboard::registerSegue(main, QKDrawingsViewController::kStoryboardIdentifier, "ShowDrawingInNavSegue",
                            QKDrawingViewController::kStoryboardIdentifier, kit::SegueKind::Push);
  Storyboard::registerSegue(main, QKDrawingsViewController::kStoryboardIdentifier, Storyboards::kShowSettingsSegue,
                            AppSettingsViewController::kStoryboardIdentifier, kit::SegueKind::Push);

  // The editor's panels.
  Storyboard::registerScene(main, QKLayersViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<QKLayersViewController>(); });
  // The identifier is "ToolSettingsBarView", not the class name, so a lookup has to go through the
  // constant.
  Storyboard::registerScene(main, TavikSampleColorPickerViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<TavikSampleColorPickerViewController>(); });
  // The same controller class is registered once more in registerBrushSettings, under its own
  // interface name, so a change to how it is made belongs in both factories.
  Storyboard::registerScene(main, QKBrushSettingsViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<QKBrushSettingsViewController>(); });
}

// The folder list's scene: the summary and a button back to the top folder above the rows,
// Done on the right of the bar, the two prototype cells.
class FSDirectoryScene : public FSDirectoryViewController {
 public:
  void loadView() override {
    // Must come first, as the code below works on the table the base class provides.
    FSDirectoryViewController::loadView();
    auto table = tableView();
    // The controller owns the table, the table its header and the header the button, so a strong
    // capture in the button's action would close a cycle.
    kit::Weak<kit::ViewController> weak = self();

    auto header = kit::View::create(kit::Rect(0, 0, table->bounds().width(), 44));
    header->setBackgroundColor(kit::Color::white(0.94));
    header->setAutoresizingMask(kit::FlexibleWidth);
    // In a table 375 wide the label runs from 15 to 290 and the button from 300 to 360, leaving 10
    // between them and 15 at the right edge.
    auto summary = kit::Label::create(kit::Rect(15, 0, header->bounds().width() - 100, 44));
    summary->setFont(kit::Font::systemFont(13));
    summary->setTextColor(kit::Color::white(0.35));
    summary->setAutoresizingMask(kit::FlexibleWidth);
    header->addSubview(summary);
    auto top = kit::Button::create(kit::ButtonType::System);
    top->setTitle("Top");
    top->titleLabel()->setFont(kit::Font::systemFont(15));
    top->setFrame(kit::Rect(header->bounds().width() - 75, 0, 60, 44));
    // When the width changes, the label stretches and the button keeps its width and its distance
    // from the right edge.
    top->setAutoresizingMask(kit::FlexibleLeftMargin);
    top->addTarget(
        [weak](kit::Control&) {
          if (auto list = kit::cast<FSDirectoryViewController>(weak.lock())) list->rootDirectoryTapped();
        },
        kit::ControlEventTouchUpInside);
    header->addSubview(top);
    table->setTableHeaderView(header);
    // Hands the label to the base class; no text is set here.
    setSummaryLabel(summary);

    table->registerCellFactory(kDirectoryCell, [](const std::string& id) {
      auto cell = kit::TableViewCell::create(kit::TableViewCellStyle::Subtitle, id);
      cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
      // Selecting a folder row runs the segue that leads from this scene to itself, so the
      // subfolder opens in a new list.
      cell->setSelectionSegueIdentifier(kDirectorySegue);
      return cell;
    });
    table->registerCellFactory(kFileCell, [](const std::string& id) {
      // Light text on the dark row picture.
      auto cell = kit::TableViewCell::create(kit::TableViewCellStyle::Subtitle, id);
      // Unlike a folder row, this one gets a detail button and no selection segue.
      cell->setAccessoryType(kit::TableViewCellAccessoryType::DetailButton);
      cell->textLabel()->setTextColor(kit::Color::whiteColor());
      cell->detailTextLabel()->setTextColor(kit::Color::white(0.75));
      cell->setTintColor(kit::Color::white(0.9));
      return cell;
    });
  }
};

// A file's details: three static cells, name, size and creation date.
class FSFileScene : public FSFileViewController {
 public:
  void loadView() override {
    FSFileViewController::loadView();
    // Value1 puts the title on the left and the value on the right; only the title is filled in
    // here.
    auto cell = [](const char* title) {
      auto c = kit::TableViewCell::create(kit::TableViewCellStyle::Value1);
      c->textLabel()->setText(title);
      // The rows just show values, so a tap shouldn't highlight them.
      c->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
      return c;
    };
    auto name = cell("Name"), size = cell("Size"), created = cell("Created");
    // The list gives the rows from top to bottom, and the same three cells follow singly so that
    // the base class can tell them apart. Keep both in the same order.
    setStaticCells({name, size, created}, name, size, created);
  }
};

void registerFileSystem() {
  using kit::Storyboard;
  const std::string fs = Storyboards::kFileSystem;
  Storyboard::registerScene(fs, Storyboards::kFileSystemRoot, [] {
    auto list = std::make_shared<FSDirectoryScene>();
    // The Done item belongs to the list's own navigation item, so its action holds the list
    // weakly. Being set in the factory, the item is there before the view loads, and every list
    // pushed for a subfolder has one too.
    kit::Weak<FSDirectoryViewController> weak = list;
    list->navigationItem()->setRightBarButtonItem(
        kit::BarButtonItem::systemItem(kit::BarButtonSystemItem::Done, [weak](kit::BarButtonItem&) {
          if (auto l = weak.lock()) l->doneTapped();
        }));
    return kit::Ref<kit::ViewController>(list);
  });
  Storyboard::registerScene(fs, Storyboards::kFileSystemFile, [] {
    auto details = std::make_shared<FSFileScene>();
    details->setTitle("File");
    return kit::Ref<kit::ViewController>(details);
  });
  Storyboard::registerScene(fs, Storyboards::kFileSystemNavigation, [fs] {
    // Resolved on instantiation, like the gallery's navigation scene, with a null root if the
    // storyboard isn't found.
    auto board = Storyboard::named(fs);
    auto root = board ? board->instantiateViewControllerWithIdentifier(Storyboards::kFileSystemRoot) : nullptr;
    return kit::Ref<kit::ViewController>(kit::NavigationController::create(root));
  });
  Storyboard::setInitialScene(fs, Storyboards::kFileSystemNavigation);
  // Source and target are the same scene: each folder level is a new list on the navigation stack,
  // and going back returns to the parent folder's list.
  Storyboard::registerSegue(fs, Storyboards::kFileSystemRoot, FSDirectoryViewController::kDirectorySegue,
                            Storyboards::kFileSystemRoot, kit::SegueKind::Push);
  Storyboard::registerSegue(fs, Storyboards::kFileSystemRoot, FSDirectoryViewController::kFileSegue,
                            Storyboards::kFileSystemFile, kit::SegueKind::Push);
}

// The brush's settings screen comes from an interface file of its own: one scene, its first.
void registerBrushSettings() {
  // One name serves as both the storyboard's and its scene's, so opening the file by name and
  // asking for its initial scene leads to the brush settings.
  const std::string file = QKBrushTool::kSettingsInterfaceName;
  kit::Storyboard::registerScene(file, file, [] { return std::make_shared<QKBrushSettingsViewController>(); });
  kit::Storyboard::setInitialScene(file, file);
}

}  // namespace

// Call before the first screen is opened, since a lookup finds only what is registered. The three
// calls may run in any order, as none of them uses another's scenes while registering.
void Storyboards::registerAll() {
  registerMain();
  registerFileSystem();
  registerBrushSettings();
  // Row icons name images of the application's asset catalogue.
  Icon::setImageLoader([](const std::string& name) { return kit::imageNamed(name); });
}

}  // namespace quillmark
