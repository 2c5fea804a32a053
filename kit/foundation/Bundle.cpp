#include "kit/foundation/Bundle.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kit/foundation/FileManager.h"

namespace fs = std::filesystem;

namespace kit {

namespace {

// Types tried, in order, when the caller gives none.
const char* const kKnownTypes[] = {"png", "jpg", "jpeg", "json", "mp4", "mov", "txt", "plist"};
// Scale suffixes tried after the plain name; the sharper file first.
const char* const kScaleSuffixes[] = {"", "@2x", "@3x", "@1x"};

bool isDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string executablePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

// Splits "name.ext" into ("name", "ext") when ext is one of the known types.
std::pair<std::string, std::string> splitKnownType(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  std::string ext = name.substr(dot + 1);
  for (const char* t : kKnownTypes) {
    if (ext == t) return {name.substr(0, dot), ext};
  }
  return {name, ""};
}

}  // namespace

Bundle& Bundle::main() {
  static Bundle bundle;
  return bundle;
}

Bundle::Bundle() { reset(); }

void Bundle::reset() {
  const char* env = std::getenv("QM_RESOURCE_DIR");
  setSearchPaths(defaultSearchPaths(executablePath(), env ? env : ""));
}

void Bundle::setSearchPaths(std::vector<std::string> paths) {
  info_.reset();
  paths_.clear();
  for (auto& p : paths) {
    if (!p.empty() && isDir(p)) paths_.push_back(std::move(p));
  }
}

std::vector<std::string> Bundle::defaultSearchPaths(const std::string& exePath,
                                                    const std::string& envDir) {
  std::vector<std::string> out;
  if (!envDir.empty()) out.push_back(envDir);
  if (!exePath.empty()) {
    fs::path dir = fs::path(exePath).parent_path();
    // The build tree: build/resources seen from build/<folder>/<program>, a few levels deep.
    // Only a folder holding the generator's manifest counts, so that a source folder named
    // "resources" on the way up is not taken for it.
    fs::path up = dir;
    for (int level = 0; level < 4 && !up.empty(); ++level) {
      fs::path candidate = up / "resources";
      if (present(candidate / "manifest.txt")) out.push_back(candidate.lexically_normal().string());
      if (up == up.parent_path()) break;
      up = up.parent_path();
    }
    // An installed tree: <prefix>/bin/quillmark with <prefix>/share/quillmark/resources.
    out.push_back((dir / ".." / "share" / "quillmark" / "resources").lexically_normal().string());
  }
  out.push_back("/usr/local/share/quillmark/resources");
  out.push_back("/usr/share/quillmark/resources");
  // The same folder may be reached twice; keep the first.
  std::vector<std::string> unique;
  for (auto& p : out) {
    bool seen = false;
    for (auto& u : unique) seen = seen || u == p;
    if (!seen) unique.push_back(p);
  }
  return unique;
}

std::string Bundle::resourcePath() const { return paths_.empty() ? std::string() : paths_.front(); }

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& type) const {
  // Names stay inside the resource folders.
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return std::nullopt;
  std::string wantedType = type;
  if (!wantedType.empty() && wantedType.front() == '.') wantedType.erase(0, 1);

  // Candidate (base, type) pairs: the name as given with the type, then the name with its own
  // known extension.
  std::vector<std::pair<std::string, std::string>> forms;
  auto [base, ownType] = splitKnownType(name);
  if (!wantedType.empty()) {
    forms.push_back({name, wantedType});
    if (!ownType.empty() && ownType == wantedType) forms.push_back({base, ownType});
  } else if (!ownType.empty()) {
    forms.push_back({base, ownType});
  }

  for (const auto& dir : paths_) {
    fs::path root(dir);
    if (wantedType.empty()) {
      // A folder or a file without a type, such as a premade project.
      if (ownType.empty() && present(root / name)) return (root / name).string();
    }
    for (const auto& [b, t] : forms) {
      for (const char* suffix : kScaleSuffixes) {
        fs::path p = root / (b + suffix + "." + t);
        if (present(p)) return p.string();
      }
    }
    if (wantedType.empty() && ownType.empty()) {
      for (const char* t : kKnownTypes) {
        for (const char* suffix : kScaleSuffixes) {
          fs::path p = root / (name + suffix + "." + t);
          if (present(p)) return p.string();
        }
      }
    }
  }
  return std::nullopt;
}

double Bundle::scaleOfPath(const std::string& path) {
  std::string file = fs::path(path).filename().string();
  auto at = file.rfind('@');
  if (at == std::string::npos || at + 3 > file.size()) return 1.0;
  char digit = file[at + 1];
  if (digit < '1' || digit > '9' || file[at + 2] != 'x') return 1.0;
  if (at + 3 != file.size() && file[at + 3] != '.') return 1.0;
  return double(digit - '0');
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  if (!info_) {
    info_.emplace();
    auto path = pathForResource("Info", "plist");
    // Our own small file; anything larger is not it.
    auto bytes = path ? FileManager::defaultManager().contentsAtPath(*path, 256 * 1024) : Result<Bytes>::failure("");
    plist_t root = nullptr;
    if (bytes && !bytes->empty())
      plist_from_xml(reinterpret_cast<const char*>(bytes->data()), uint32_t(bytes->size()), &root);
    if (root && plist_get_node_type(root) == PLIST_DICT) {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(root, &it);
      for (;;) {
        char* k = nullptr;
        plist_t node = nullptr;
        plist_dict_next_item(root, it, &k, &node);
        if (!k) break;
        if (node && plist_get_node_type(node) == PLIST_STRING) {
          char* v = nullptr;
          plist_get_string_val(node, &v);
          if (v) (*info_)[k] = v;
          free(v);
        }
        free(k);
      }
      free(it);
    }
    if (root) plist_free(root);
  }
  auto found = info_->find(key);
  if (found == info_->end() || found->second.empty()) return std::nullopt;
  return found->second;
}

void Bundle::setInfoDictionary(std::map<std::string, std::string> values) { info_ = std::move(values); }

}  // namespace kit
