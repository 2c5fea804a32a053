#pragma once
#include <functional>
#include <map>
#include <string>

#include "kit/ui/StoryboardSegue.h"
#include "kit/ui/ViewController.h"

namespace kit {

// Scenes built in code: factories registered by storyboard name and scene identifier, an
// initial scene per storyboard, and segues per source scene.
class Storyboard : public std::enable_shared_from_this<Storyboard> {
 public:
  using Factory = std::function<Ref<ViewController>()>;

  static void registerScene(const std::string& storyboardName, const std::string& identifier, Factory factory);
  static void setInitialScene(const std::string& storyboardName, const std::string& identifier);
  // A segue from a source scene to a destination scene of the same storyboard.
  static void registerSegue(const std::string& storyboardName, const std::string& sourceIdentifier,
                            const std::string& segueIdentifier, const std::string& destinationIdentifier,
                            SegueKind kind, bool animated = true);
  // Removes everything registered (tests).
  static void resetRegistry();
  static bool hasStoryboard(const std::string& name);

  // Null when no scene of that storyboard was registered.
  static Ref<Storyboard> named(const std::string& name);
  static Ref<Storyboard> storyboardWithName(const std::string& name) { return named(name); }

  const std::string& name() const { return name_; }
  // Null for an unknown identifier (logged).
  Ref<ViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);
  Ref<ViewController> instantiateInitialViewController();
  bool hasScene(const std::string& identifier) const;

  // Looks up the segue of a source scene; null when there is none.
  std::unique_ptr<StoryboardSegue> makeSegue(const Ref<ViewController>& source, const std::string& segueIdentifier);

  explicit Storyboard(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

}  // namespace kit
