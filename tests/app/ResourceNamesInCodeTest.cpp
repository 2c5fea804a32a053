// Every resource the application's code asks for by name exists among the generated resources.
// The names are collected from the sources, not from a hand-kept list:
//   - string literals passed to a lookup (imageNamed, pathForResource, ...);
//   - a literal name followed by a literal type ("video", "mp4") in any call;
//   - literals that look like resource files ("row.png", "color_brush9.png");
//   - name patterns ("prew-wp_%ld", "wp_" + n): at least one resource must fit them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kit/foundation/Bundle.h"

namespace fs = std::filesystem;

namespace {

// Functions whose first string argument is a resource name.
const char* const kLookups[] = {"imageNamed",      "imageNamedWithTint", "imageNamede",
                                "pathForResource", "loadNamedImage",     "setAnimationName",
                                "animationNamed",  "imageWithName",      "bundleImage"};
const std::set<std::string> kResourceTypes = {"png", "jpg", "jpeg", "json", "mp4", "bundle"};
// Files the application writes itself (project folders, Documents); not resources.
const std::set<std::string> kWrittenFiles = {"flat.png", "Drawing.png", "video.mp4",
                                             "ScreenRecord.mp4", "layers.txt", "title.txt"};

struct Literal {
  std::string text;
  size_t begin, end;  // offsets of the quotes in the source
};

// String literals with their positions; escapes kept as written, comments skipped.
std::vector<Literal> literals(const std::string& src) {
  std::vector<Literal> out;
  for (size_t i = 0; i < src.size(); ++i) {
    if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i);
      if (i == std::string::npos) break;
      ++i;
    } else if (src[i] == '\'') {
      i = src.find('\'', i + (src[i + 1] == '\\' ? 3 : 2));
      if (i == std::string::npos) break;
    } else if (src[i] == '"') {
      size_t j = i + 1;
      std::string text;
      while (j < src.size() && src[j] != '"') {
        if (src[j] == '\\' && j + 1 < src.size()) text += src[j++];
        text += src[j++];
      }
      out.push_back({text, i, j});
      i = j;
    }
  }
  return out;
}

struct Ask {
  std::string name, type, where;
  bool pattern = false;  // a format or a prefix completed at run time
  bool lookup = false;   // the literal is a lookup's own argument
};

// The text before the first conversion of a format.
std::string stem(const std::string& s) { return s.substr(0, s.find('%')); }

std::string lineOf(const std::string& src, size_t pos) {
  return std::to_string(1 + std::count(src.begin(), src.begin() + long(pos), '\n'));
}

bool hasFormat(const std::string& s) { return std::regex_search(s, std::regex("%l?[@dlius]")); }

// What follows a literal up to the end of its argument, trimmed.
std::string after(const std::string& src, size_t end) {
  size_t k = end + 1;
  while (k < src.size() && std::isspace(static_cast<unsigned char>(src[k]))) ++k;
  return src.substr(k, 1);
}

void collect(const fs::path& file, std::vector<Ask>& asks) {
  std::ifstream in(file);
  std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto lits = literals(src);
  const std::string where = fs::relative(file, QM_SOURCE_DIR).string();
  for (size_t i = 0; i < lits.size(); ++i) {
    const Literal& lit = lits[i];
    // The call this literal is the first argument of, if any.
    size_t k = lit.begin;
    while (k > 0 && std::isspace(static_cast<unsigned char>(src[k - 1]))) --k;
    bool firstArg = false, lookupArg = false;
    if (k > 0 && src[k - 1] == '(') {
      firstArg = true;
      size_t e = k - 1, b = e;
      while (b > 0 && (std::isalnum(static_cast<unsigned char>(src[b - 1])) || src[b - 1] == '_')) --b;
      std::string fn = src.substr(b, e - b);
      for (const char* l : kLookups) lookupArg = lookupArg || fn == l;
    } else if (k > 0 && src[k - 1] == ',') {
      // A later argument: a lookup's name may follow a view or bundle argument.
      size_t depth = 0, b = k - 1;
      while (b > 0) {
        --b;
        if (src[b] == ')') ++depth;
        else if (src[b] == '(' && depth-- == 0) break;
        else if (src[b] == ';' || src[b] == '{') { b = 0; break; }
      }
      if (b > 0) {
        size_t fe = b, fb = b;
        while (fb > 0 && (std::isalnum(static_cast<unsigned char>(src[fb - 1])) || src[fb - 1] == '_')) --fb;
        std::string fn = src.substr(fb, fe - fb);
        for (const char* l : kLookups) lookupArg = lookupArg || fn == l;
      }
    }
    (void)firstArg;
    const bool nextIsType = i + 1 < lits.size() && kResourceTypes.count(lits[i + 1].text) &&
                            src.substr(lit.end + 1, lits[i + 1].begin - lit.end - 1)
                                    .find_first_not_of(" \t\n,") == std::string::npos;
    std::string type = nextIsType ? lits[i + 1].text : "";
    if (lit.text.empty() || kResourceTypes.count(lit.text)) continue;
    const bool concatenated = after(src, lit.end) == "+";
    if (lookupArg || nextIsType) {
      asks.push_back({lit.text, type, where + ":" + lineOf(src, lit.begin),
                      hasFormat(lit.text) || concatenated, true});
      continue;
    }
    // A name format such as "prew-wp_%ld" built into a name elsewhere.
    static const std::regex format(R"(^[A-Za-z][A-Za-z0-9_\-]*(%l?[dui][A-Za-z0-9_\-]*)+$)");
    if (std::regex_match(lit.text, format)) {
      asks.push_back({lit.text, type, where + ":" + lineOf(src, lit.begin), true, false});
      continue;
    }
    // A literal that names a resource file.
    static const std::regex file(R"(^[A-Za-z0-9_\-@ /.]+\.(png|jpg|jpeg|json|mp4)$)");
    if (std::regex_match(lit.text, file) && !kWrittenFiles.count(lit.text) &&
        lit.text.find('/') == std::string::npos) {
      asks.push_back({lit.text, "", where + ":" + lineOf(src, lit.begin), false, false});
    }
  }
}

// Manifest entries without scale suffix and type: "eye@2x.png" -> "eye".
std::vector<std::string> manifestNames(const std::string& dir) {
  std::vector<std::string> names;
  std::ifstream in(fs::path(dir) / "manifest.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    names.push_back(line);
    std::string base = line.substr(0, line.rfind('.'));
    auto at = base.rfind('@');
    if (at != std::string::npos && base.size() - at == 3) base.erase(at);
    names.push_back(base);
  }
  return names;
}

std::regex patternOf(const std::string& text, bool prefix) {
  std::string re;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      size_t j = i + 1;
      while (j < text.size() && text[j] == 'l') ++j;
      if (j < text.size()) {
        re += (text[j] == '@' || text[j] == 's') ? ".+" : "[0-9]+";
        i = j;
        continue;
      }
    }
    if (std::string("\\^$.|?*+()[]{}").find(text[i]) != std::string::npos) re += '\\';
    re += text[i];
  }
  if (prefix) re += ".+";
  return std::regex(re);
}

}  // namespace

TEST(ResourceNamesInCode, EveryNameTheCodeAsksForExists) {
  kit::Bundle::main().reset();
  const std::string dir = kit::Bundle::main().resourcePath();
  ASSERT_FALSE(dir.empty()) << "no resource folder found; is QM_RESOURCE_DIR set?";
  const auto manifest = manifestNames(dir);
  ASSERT_FALSE(manifest.empty());

  std::vector<Ask> asks;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(QM_SOURCE_DIR) / "Quillmark")) {
    auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) collect(entry.path(), asks);
  }

  for (const auto& ask : asks) {
    if (ask.pattern) {
      // A format that is not a lookup's argument counts only when its stem starts some
      // resource name: "cell%ld" is no resource, "prew-wp%ld" is a misspelt one.
      bool plausible = false;
      for (const auto& m : manifest) plausible = plausible || m.rfind(stem(ask.name), 0) == 0;
      if (!plausible && !ask.lookup) continue;
      std::regex re = patternOf(ask.name, !hasFormat(ask.name));
      bool any = false;
      for (const auto& m : manifest) any = any || std::regex_match(m, re);
      EXPECT_TRUE(any) << ask.where << ": no resource fits \"" << ask.name << "\"";
    } else {
      EXPECT_TRUE(kit::Bundle::main().pathForResource(ask.name, ask.type))
          << ask.where << ": missing resource \"" << ask.name << "\""
          << (ask.type.empty() ? "" : " of type \"" + ask.type + "\"");
    }
  }
}

// The scanner itself, on a fixture, so that a silent scanner cannot pass the test above.
TEST(ResourceNamesInCode, ScannerFindsNamesTypesAndPatterns) {
  const fs::path dir = fs::temp_directory_path() / ("qm-scan-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "Sample.cpp";
  std::ofstream(file) << R"(
    auto a = kit::imageNamed("eyeHidden");
    auto b = QKImageTint::imageNamedWithTint(name, color);  // a variable: nothing to check
    auto c = kit::Bundle::main().pathForResource("blankLayer", "png");
    video->play(view, "video", "mp4", false);
    std::string d = "prew-wp_%ld";
    auto e = kit::imageNamed("wp_" + std::to_string(n));
    auto f = imageNamed(fmt("mode%ldtemplate%ld", g, t));
    const char* g = "color_brush9.png";
    const char* h = "flat.png";
    // kit::imageNamed("commented out")
    log("button %@ clicked !");
  )";
  std::vector<Ask> asks;
  collect(file, asks);
  fs::remove_all(dir);
  std::vector<std::string> seen;
  for (const auto& a : asks) seen.push_back(a.name + "|" + a.type + "|" + (a.pattern ? "p" : "x"));
  EXPECT_EQ(seen, (std::vector<std::string>{"eyeHidden||x", "blankLayer|png|x", "video|mp4|x",
                                             "prew-wp_%ld||p", "wp_||p", "mode%ldtemplate%ld||p",
                                             "color_brush9.png||x"}));
}
