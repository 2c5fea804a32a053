/*
 * Keeps a process-wide registry of scene factories, initial scenes and segues, grouped by
 * storyboard name. A Storyboard object holds just its name and looks its board up on each call, so
 * scenes registered after the object was made are found too. makeSegue() goes from the source's
 * identifier to a segue entry, has the destination made by its factory, and returns the segue for
 * the caller to perform.
 */
#include "kit/ui/Storyboard.h"

#include "kit/foundation/Log.h"

namespace kit {

namespace {
struct SegueEntry {
  std::string destination;
  SegueKind kind;
  bool animated;
};
struct Board {
  std::map<std::string, Storyboard::Factory> scenes;
  std::string initial;
  // Keyed by source scene identifier, then segue identifier, so two scenes may use the same segue
  // name.
  std::map<std::pair<std::string, std::string>, SegueEntry> segues;
  Ref<Storyboard> instance;
};
// The map is built on first use, so registration can run during static initialisation in other
// source files.
std::map<std::string, Board>& boards() {
  static std::map<std::string, Board> b;
  return b;
}
}  // namespace

void Storyboard::registerScene(const std::string& name, const std::string& identifier, Factory factory) {
  // operator[] creates the board when the name is new, as the initial scene and segue
  // registrations do too. Registering an identifier again replaces its factory.
  boards()[name].scenes[identifier] = std::move(factory);
}

void Storyboard::setInitialScene(const std::string& name, const std::string& identifier) {
  boards()[name].initial = identifier;
}

void Storyboard::registerSegue(const std::string& name, const std::string& source, const std::string& segue,
                               const std::string& destination, SegueKind kind, bool animated) {
  boards()[name].segues[{source, segue}] = {destination, kind, animated};
}

// Storyboard objects still held elsewhere survive this, but their lookups find nothing until the
// name is registered again.
void Storyboard::resetRegistry() { boards().clear(); }

bool Storyboard::hasStoryboard(const std::string& name) { return boards().count(name) > 0; }

Ref<Storyboard> Storyboard::named(const std::string& name) {
  auto it = boards().find(name);
  if (it == boards().end()) return nullptr;
  // The object is made once and kept in the board, so later calls with this name return the same
  // one until the registry is reset.
  if (!it->second.instance) it->second.instance = std::make_shared<Storyboard>(name);
  return it->second.instance;
}

bool Storyboard::hasScene(const std::string& identifier) const {
  auto it = boards().find(name_);
  return it != boards().end() && it->second.scenes.count(identifier) > 0;
}

Ref<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
  auto it = boards().find(name_);
  if (it == boards().end()) return nullptr;
  auto sc = it->second.scenes.find(identifier);
  // An empty factory counts as a missing scene, since calling an empty std::function throws.
  if (sc == it->second.scenes.end() || !sc->second) {
    log("Storyboard '" + name_ + "' has no scene with identifier '" + identifier + "'");
    return nullptr;
  }
  auto vc = sc->second();
  if (vc) {
    // The identifier set here is what makeSegue() later uses to find the segues of this
    // controller. shared_from_this() needs the storyboard to be owned by a shared pointer, as the
    // one from named() is.
    vc->setStoryboard(shared_from_this());
    vc->setStoryboardIdentifier(identifier);
  }
  return vc;
}

Ref<ViewController> Storyboard::instantiateInitialViewController() {
  auto it = boards().find(name_);
  if (it == boards().end() || it->second.initial.empty()) return nullptr;
  return instantiateViewControllerWithIdentifier(it->second.initial);
}

std::unique_ptr<StoryboardSegue> Storyboard::makeSegue(const Ref<ViewController>& source, const std::string& id) {
  if (!source) return nullptr;
  auto it = boards().find(name_);
  if (it == boards().end()) return nullptr;
  auto sg = it->second.segues.find({source->storyboardIdentifier(), id});
  if (sg == it->second.segues.end()) return nullptr;
  // A new destination is made for each call, and an unknown one is logged there.
  auto dest = instantiateViewControllerWithIdentifier(sg->second.destination);
  if (!dest) return nullptr;
  auto segue = std::make_unique<StoryboardSegue>(id, source, dest, sg->second.kind);
  segue->setAnimated(sg->second.animated);
  return segue;
}

}  // namespace kit
