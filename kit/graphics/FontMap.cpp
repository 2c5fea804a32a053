/*
 * Binds font names to concrete faces and resolves a name to the face and file that pango really
 * loads. A lookup goes from the cache to the registered entries and, for an unregistered name, to
 * fontconfig's list of installed faces; both routes end in loading the face through pango and
 * comparing PostScript names. The registration order, entries and cached answers share one mutex,
 * which is released while fonts are being loaded. Registering a name drops its cached answer, so
 * the next lookup starts afresh.
 */
#include "kit/graphics/FontMap.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-font.h>

#include <algorithm>

#include <cstdio>
#include "kit/graphics/TextPango.h"

namespace kit {

namespace {

// Picks the class whose fontconfig width is nearest. A tie goes to the earlier, narrower entry: 81
// lies 6 from both 75 and 87, and the strict comparison keeps 75, Condensed.
FontStretch stretchFromWidth(int width) {
  static const int widths[] = {FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED,
                               FC_WIDTH_CONDENSED,      FC_WIDTH_SEMICONDENSED,
                               FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
                               FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,
                               FC_WIDTH_ULTRAEXPANDED};
  int best = 4;
  for (int i = 0; i < 9; ++i)
    if (std::abs(widths[i] - width) < std::abs(widths[best] - width)) best = i;
  // The index is cast straight to the enum, so the table must keep the order of FontStretch.
  return FontStretch(best);
}

// A leading dot marks a name as left out of the listings; an empty name counts as hidden too.
bool isHidden(const std::string& name) { return name.empty() || name[0] == '.'; }

}  // namespace

FontMap& FontMap::shared() {
  // Allocated once and never deleted, so the map stays usable while other static objects are
  // destroyed at exit.
  static FontMap* map = new FontMap();
  return *map;
}

FontMap::FontMap() {
  // The system faces kit's own controls use; the application may bind them elsewhere.
  FaceSpec regular{"Inter", 400, FontSlant::Normal, FontStretch::Normal, false, "Inter-Regular"};
  FaceSpec bold{"Inter", 700, FontSlant::Normal, FontStretch::Normal, false, "Inter-Bold"};
  // Nothing is loaded here: a missing face shows up when the name is first resolved.
  registerFont(systemFontName(), ".SystemUI", regular);
  registerFont(boldSystemFontName(), ".SystemUI", bold);
}

void FontMap::registerFont(const std::string& fontName, const std::string& familyName,
                           const FaceSpec& face) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Must come before the assignment below, which inserts the name; a re-bound name would otherwise
  // be listed twice or a new one not at all.
  if (!entries_.count(fontName)) order_.push_back(fontName);
  entries_[fontName] = Entry{familyName, face};
  // A cached failure is dropped as well, so a name that had no face can succeed after re-binding.
  resolved_.erase(fontName);
}

bool FontMap::isRegistered(const std::string& fontName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.count(fontName) != 0;
}

// Gives none when pango loads nothing, when the font is not a fontconfig one, or when its pattern
// has no PostScript name. A missing file path becomes an empty string.
std::optional<std::pair<std::string, std::string>> FontMap::loadedFace(const FaceSpec& face) {
  PangoContext* ctx = text::context();
  PangoFontDescription* desc = text::newDescription(face, 12);
  PangoFont* font = pango_font_map_load_font(pango_context_get_font_map(ctx), ctx, desc);
  pango_font_description_free(desc);
  if (!font) return std::nullopt;
  std::optional<std::pair<std::string, std::string>> result;
  if (PANGO_IS_FC_FONT(font)) {
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    FcChar8* ps = nullptr;
    FcChar8* file = nullptr;
    if (pattern && FcPatternGetString(pattern, FC_POSTSCRIPT_NAME, 0, &ps) == FcResultMatch) {
      FcPatternGetString(pattern, FC_FILE, 0, &file);
      result = std::make_pair(std::string(reinterpret_cast<char*>(ps)),
                              file ? std::string(reinterpret_cast<char*>(file)) : std::string());
    }
  }
  // The pattern and its strings belong to the font, so they are copied into the result before this
  // release.
  g_object_unref(font);
  return result;
}

std::optional<FaceSpec> FontMap::installedFace(const std::string& postScriptName,
                                               std::string* fileOut) {
  if (postScriptName.empty()) return std::nullopt;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_POSTSCRIPT_NAME,
                     reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
  // The listed patterns carry just these properties; whatever the loop below reads has to be named
  // here.
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FILE,
                                     FC_POSTSCRIPT_NAME, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  std::optional<FaceSpec> result;
  if (fs) {
    for (int i = 0; i < fs->nfont && !result; ++i) {
      FcPattern* p = fs->fonts[i];
      FcChar8* ps = nullptr;
      if (FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &ps) != FcResultMatch ||
          postScriptName != reinterpret_cast<char*>(ps))
        continue;
      // Defaults that stay in place when the pattern has no plain integer for a property.
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
      FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      FcPatternGetInteger(p, FC_WIDTH, 0, &width);
      FaceSpec spec;
      // Fontconfig has its own weight scale: its 80 (regular) becomes 400 and its 200 (bold)
      // becomes 700.
      spec.weight = FcWeightToOpenType(weight);
      spec.slant = slant == FC_SLANT_ITALIC    ? FontSlant::Italic
                   : slant == FC_SLANT_OBLIQUE ? FontSlant::Oblique
                                               : FontSlant::Normal;
      spec.stretch = stretchFromWidth(width);
      spec.postScriptName = postScriptName;
      // A face can be listed under several family names; take the first one under which
      // pango really loads this face.
      FcChar8* fam = nullptr;
      for (int f = 0; FcPatternGetString(p, FC_FAMILY, f, &fam) == FcResultMatch; ++f) {
        spec.family = reinterpret_cast<char*>(fam);
        auto loaded = loadedFace(spec);
        if (loaded && loaded->first == postScriptName) {
          if (fileOut) *fileOut = loaded->second;
          result = spec;
          break;
        }
      }
    }
    // The strings read in the loop point into this set, so it goes last.
    FcFontSetDestroy(fs);
  }
  return result;
}

std::optional<ResolvedFace> FontMap::resolve(const std::string& fontName) {
  std::optional<Entry> entry;
  {
    // The entry is copied out so that the slow font loading below runs without the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    auto hit = resolved_.find(fontName);
    // A cached none is a hit too: a failed name is not searched for or reported again until it is
    // registered.
    if (hit != resolved_.end()) return hit->second;
    auto e = entries_.find(fontName);
    if (e != entries_.end()) entry = e->second;
  }
  std::optional<ResolvedFace> result;
  if (entry) {
    auto loaded = loadedFace(entry->face);
    if (loaded && loaded->first == entry->face.postScriptName) {
      result = ResolvedFace{fontName, entry->family, entry->face, loaded->second};
    } else {
      // A diagnostic, not a console line of the application.
      std::fprintf(stderr, "font \"%s\": face %s is not installed (fontconfig offers %s)\n",
                   fontName.c_str(), entry->face.postScriptName.c_str(),
                   loaded ? loaded->first.c_str() : "nothing");
    }
  } else {
    std::string file;
    if (auto spec = installedFace(fontName, &file))
      result = ResolvedFace{fontName, spec->family, *spec, file};
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A registration made meanwhile wins over this answer.
  if (entry.has_value() == (entries_.count(fontName) != 0)) resolved_[fontName] = result;
  return result;
}

// Compares with the families gathered so far, so each appears once, at the place of its first
// visible name.
std::vector<std::string> FontMap::familyNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& name : order_) {
    const auto& fam = entries_.at(name).family;
    if (isHidden(name) || isHidden(fam)) continue;
    if (std::find(out.begin(), out.end(), fam) == out.end()) out.push_back(fam);
  }
  return out;
}

std::vector<std::string> FontMap::fontNamesForFamilyName(const std::string& family) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& name : order_)
    if (!isHidden(name) && entries_.at(name).family == family) out.push_back(name);
  return out;
}

std::vector<std::string> FontMap::registeredNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return order_;
}

}  // namespace kit
