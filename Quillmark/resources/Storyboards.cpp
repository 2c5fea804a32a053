#include "Quillmark/resources/Storyboards.h"

#include "Quillmark/app/AppSettingsViewController.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/panels/QKBrushSettingsViewController.h"
#include "Quillmark/panels/QKLayersViewController.h"
#include "Quillmark/panels/TavikSampleColorPickerViewController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Storyboard.h"

namespace quillmark {

namespace {

// A scene whose screen is not built yet: an empty controller, so look-ups by identifier work.
kit::Ref<kit::ViewController> placeholderScene() { return std::make_shared<kit::ViewController>(); }

void registerMain() {
  using kit::Storyboard;
  const std::string main = Storyboards::kMain;
  Storyboard::registerScene(main, Storyboards::kMainNavigation, [main] {
    auto board = Storyboard::named(main);
    auto gallery = board ? board->instantiateViewControllerWithIdentifier(QKDrawingsViewController::kStoryboardIdentifier)
                         : nullptr;
    auto nav = kit::NavigationController::create(gallery);
    // The gallery and the editor run without the navigation bar; the settings screen shows it.
    nav->setNavigationBarHidden(true);
    return kit::Ref<kit::ViewController>(nav);
  });
  Storyboard::setInitialScene(main, Storyboards::kMainNavigation);

  Storyboard::registerScene(main, QKDrawingsViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<QKDrawingsViewController>(); });
  Storyboard::registerScene(main, QKDrawingViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<QKDrawingViewController>(); });
  Storyboard::registerScene(main, AppSettingsViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<AppSettingsViewController>(); });

  Storyboard::registerSegue(main, QKDrawingsViewController::kStoryboardIdentifier, "ShowDrawingModalSegue",
                            QKDrawingViewController::kStoryboardIdentifier, kit::SegueKind::Modal);
  Storyboard::registerSegue(main, QKDrawingsViewController::kStoryboardIdentifier, "ShowDrawingInNavSegue",
                            QKDrawingViewController::kStoryboardIdentifier, kit::SegueKind::Push);

  // The editor's panels.
  Storyboard::registerScene(main, QKLayersViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<QKLayersViewController>(); });
  Storyboard::registerScene(main, TavikSampleColorPickerViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<TavikSampleColorPickerViewController>(); });
  Storyboard::registerScene(main, QKBrushSettingsViewController::kStoryboardIdentifier,
                            [] { return std::make_shared<QKBrushSettingsViewController>(); });
}

void registerFileSystem() {
  using kit::Storyboard;
  const std::string fs = Storyboards::kFileSystem;
  Storyboard::registerScene(fs, Storyboards::kFileSystemRoot, placeholderScene);
  Storyboard::registerScene(fs, Storyboards::kFileSystemNavigation, [fs] {
    auto board = Storyboard::named(fs);
    auto root = board ? board->instantiateViewControllerWithIdentifier(Storyboards::kFileSystemRoot) : nullptr;
    return kit::Ref<kit::ViewController>(kit::NavigationController::create(root));
  });
  Storyboard::setInitialScene(fs, Storyboards::kFileSystemNavigation);
}

}  // namespace

void Storyboards::registerAll() {
  registerMain();
  registerFileSystem();
}

}  // namespace quillmark
