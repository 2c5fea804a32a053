#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {

enum class FontSlant { Normal, Italic, Oblique };

// Width classes, as fontconfig and pango order them.
enum class FontStretch {
  UltraCondensed, ExtraCondensed, Condensed, SemiCondensed, Normal,
  SemiExpanded, Expanded, ExtraExpanded, UltraExpanded
};

// The installed face a font name stands for, given field by field: pango treats a whole name
// string as a family and quietly falls back to another face, so each field is set on its own.
struct FaceSpec {
  std::string family;          // fontconfig family of the face
  int weight = 400;            // 100..1000, 400 regular, 700 bold, 900 black
  FontSlant slant = FontSlant::Normal;
  FontStretch stretch = FontStretch::Normal;
  bool smallCaps = false;
  // PostScript name of the face file that must be chosen; checked against what fontconfig
  // loads so that a fallback is caught.
  std::string postScriptName;
};

// What a font name resolved to.
struct ResolvedFace {
  std::string fontName;        // the name asked for
  std::string familyName;      // the family the name is listed under
  FaceSpec face;
  std::string file;            // the file that pango loads for it
};

// The registry of font names. Names bound here come first; any other name is looked up as the
// PostScript name of an installed face. Every answer is checked against the file fontconfig
// actually picks, so a name never silently becomes another face.
class FontMap {
 public:
  static FontMap& shared();

  // Binds `fontName` (listed under `familyName` for enumeration) to a face. Re-binding a name
  // replaces it and keeps its place in the listing.
  void registerFont(const std::string& fontName, const std::string& familyName,
                    const FaceSpec& face);
  bool isRegistered(const std::string& fontName) const;
  // The names that Font::systemFont and Font::boldSystemFont use. Bound by default to a
  // free sans face; the application may re-bind them.
  static const char* systemFontName() { return ".SystemUI-Regular"; }
  static const char* boldSystemFontName() { return ".SystemUI-Bold"; }

  // The face for a name, or none when the name is unknown or its face is not installed.
  std::optional<ResolvedFace> resolve(const std::string& fontName);

  // Families and names of the registered fonts, in registration order, hidden names skipped.
  std::vector<std::string> familyNames() const;
  std::vector<std::string> fontNamesForFamilyName(const std::string& family) const;
  std::vector<std::string> registeredNames() const;

  // Looks up an installed face by its exact PostScript name through fontconfig.
  static std::optional<FaceSpec> installedFace(const std::string& postScriptName,
                                               std::string* file = nullptr);
  // The PostScript name and file of the face pango loads for a spec (what is really drawn).
  static std::optional<std::pair<std::string, std::string>> loadedFace(const FaceSpec& face);

 private:
  FontMap();
  struct Entry {
    std::string family;
    FaceSpec face;
  };
  mutable std::mutex mutex_;
  std::vector<std::string> order_;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, std::optional<ResolvedFace>> resolved_;
};

}  // namespace kit
