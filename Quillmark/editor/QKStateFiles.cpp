/*
 * Decodes a batch of keyed-archive files from one folder and gives one State per requested name,
 * at the same index. A serial pass first picks the files and charges their sizes to the budget in
 * the order of the names, so thread timing can't change which ones fit. The picked files are then
 * read and decoded in parallel, and a last pass fills in the repeated names.
 */
#include "Quillmark/editor/QKStateFiles.h"

#include <algorithm>
#include <unordered_map>

#include "Quillmark/editor/QKProjectStore.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/ParallelBands.h"

namespace quillmark {

const kit::ArchiveValue::Dictionary* QKStateFiles::State::dictionary() const {
  return root && root->kind() == kit::ArchiveValue::Kind::Dictionary ? &root->dictionary() : nullptr;
}

std::vector<QKStateFiles::State> QKStateFiles::read(const std::string& folder, const std::vector<std::string>& names,
                                                    int threads, uint64_t budget) {
  auto& fm = kit::FileManager::defaultManager();
  std::vector<State> states(names.size());
  // Each name once: the first place it is asked for reads it, the others copy the outcome.
  std::unordered_map<std::string, size_t> first;
  std::vector<size_t> toRead;
  std::vector<uint64_t> sizes(names.size(), 0);
  uint64_t left = budget;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // A name refused here keeps its default State, as does one with nothing on disk.
    if (name.empty() || !QKProjectStore::isPlainIdentifier(name)) continue;
    if (!first.try_emplace(name, i).second) continue;
    const std::string path = kit::pathByAppendingComponent(folder, name);
    // A link to nothing is something there all the same.
    if (!fm.linkAttributesOfItemAtPath(path)) continue;
    auto attrs = fm.attributesOfItemAtPath(path);
    if (!attrs || attrs->isDirectory || attrs->size > kit::KeyedUnarchiver::kMaxArchiveFileSize) {
      states[i].outcome = Outcome::Unopened;
      continue;
    }
    // A file that doesn't fit uses up nothing, so a later, smaller one may: with a budget of 100,
    // sizes 60, 50 and 30 load the first and third.
    if (attrs->size > left) {
      states[i].outcome = Outcome::OverBudget;
      continue;
    }
    left -= attrs->size;
    sizes[i] = attrs->size;
    toRead.push_back(i);
  }
  // The indices in toRead are distinct, so each task writes only its own State and needs no lock.
  kit::parallelFor(int(toRead.size()), std::max(1, threads), [&](int k) {
    const size_t i = toRead[size_t(k)];
    // Never more than was counted: a file that grew since is not read.
    auto bytes = fm.contentsAtPath(kit::pathByAppendingComponent(folder, names[i]), sizes[i]);
    if (!bytes) {
      states[i].outcome = Outcome::Unopened;
      return;
    }
    kit::KeyedUnarchiver unarchiver(std::move(*bytes));
    auto root = std::make_shared<kit::ArchiveValue>(unarchiver.decodeObjectForKey("root"));
    if (!unarchiver.isValid() || root->kind() == kit::ArchiveValue::Kind::Null) {
      states[i].outcome = Outcome::Unreadable;
      return;
    }
    states[i].outcome = Outcome::Read;
    states[i].root = std::move(root);
  });
  // Must follow the parallel pass, which sets the outcomes copied here; a repeat shares the
  // decoded root.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    auto it = first.find(names[i]);
    if (it != first.end() && it->second != i) states[i] = states[it->second];
  }
  return states;
}

}  // namespace quillmark
