/*
 * Installs a bundled project in stages, where a later stage starts only if the one before it
 * worked. The name, the source folder and its layer list are checked before anything is written.
 * An identifier is then drawn until both its project path and its staging path are free. The
 * entries are copied to the staging path and synced, and a rename makes them a project.
 */
#include "Quillmark/app/PremadeProjectControll.h"

#include "Quillmark/canvas/UUIDString.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

namespace quillmark {

std::optional<std::string> uuidString() {
  std::string id = UUIDString();
  if (id.empty()) return std::nullopt;
  return id;
}

std::string PremadeProjectControll::drawingsFolderURL() {
  return kit::pathByAppendingComponent(kit::Paths::documents(), "drawings");
}

kit::Result<std::string> PremadeProjectControll::copyPremadeLogoToDirectoryWithLogoName(const std::string& name) {
  using R = kit::Result<std::string>;
  auto& fm = kit::FileManager::defaultManager();
  // One path component only: a name never reaches outside the premade folder.
  if (!QKProjectStore::isPlainIdentifier(name)) return R::failure("Not a premade project name: \"" + name + "\"");
  auto premade = kit::Bundle::main().pathForResource(kResourceFolderName);
  const std::string source = premade ? kit::pathByAppendingComponent(*premade, name) : std::string();
  if (source.empty() || !fm.isDirectory(source)) return R::failure("No premade project \"" + name + "\" among the resources");
  // The layer list is read with a size limit and test-decoded, so a damaged resource is refused
  // while the documents folder is still untouched.
  auto archive = fm.contentsAtPath(kit::pathByAppendingComponent(source, QKProjectStore::kLayersFileName),
                                   QKProjectStore::kLayersFileMaxSize);
  if (!archive || !QKProjectStore::isDecodableLayersArchive(*archive)) {
    return R::failure("The premade project \"" + name + "\" has no readable layer list");
  }
  auto entries = fm.contentsOfDirectoryAtPath(source);
  if (!entries) return R::failure(entries.error());

  const std::string drawings = drawingsFolderURL();
  if (auto made = fm.createDirectoryAtPathWithIntermediateDirectories(drawings); !made) return R::failure(made.error());
  QKProjectStore store(drawings);
  std::optional<std::string> id = uuidString();
  if (!id) return R::failure("No project identifier could be made");
  std::string output = store.projectPath(*id);
  kit::log("xcodeResourceFolderPath " + source);
  kit::log("outputFolderPath " + output);
  // Both paths must be free, because a leftover staging folder would mix its files with the new
  // copy. Ten identifiers are tested at most: the first one and the replacements drawn at tries 0
  // to 8. At tries 9 the install gives up.
  for (int tries = 0; fm.fileExistsAtPath(output) || fm.fileExistsAtPath(store.stagingPath(*id)); ++tries) {
    kit::log("Documents Directory exists! " + output);
    id = uuidString();
    if (!id || tries > 8) return R::failure("No free project identifier");
    output = store.projectPath(*id);
  }

  // The clean-up keeps away from the staging folder while it fills.
  QKProjectStore::WriteClaim claim;
  const std::string staging = store.stagingPath(*id);
  auto fail = [&](const std::string& why) {
    // A staging folder that stays is the clean-up's to remove later.
    if (fm.fileExistsAtPath(staging)) kit::logIfFailed(fm.removeItemAtPath(staging));
    return R::failure(why);
  };
  if (auto made = fm.createDirectoryAtPathWithIntermediateDirectories(staging); !made) return fail(made.error());
  for (const auto& entry : *entries) {
    const std::string to = kit::pathByAppendingComponent(staging, entry);
    // An entry already present in the staging folder is kept and skipped, and does not fail the
    // install.
    if (fm.fileExistsAtPath(to)) {
      kit::log("File exists: " + to);
      continue;
    }
    if (auto copied = fm.copyItemAtPathToPath(kit::pathByAppendingComponent(source, entry), to); !copied) {
      return fail(copied.error());
    }
  }
  // The order matters: the staging folder is synced before the rename, so that a project folder
  // found after a crash has its entries. The sync of the parent folder below then secures the
  // rename itself.
  if (auto synced = fm.syncDirectory(staging); !synced) return fail(synced.error());
  if (auto moved = fm.moveItemAtPathToPath(staging, output); !moved) return fail(moved.error());
  // A project that may not outlive a crash is not handed out: it goes again.
  if (auto synced = fm.syncDirectory(drawings); !synced) {
    kit::logIfFailed(fm.removeItemAtPath(output));
    return R::failure(synced.error());
  }
  return *id;
}

}  // namespace quillmark
