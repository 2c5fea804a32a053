/*
 * Turns a font name and point size into a Font with ready-scaled metrics and a pango description.
 * named checks the size and asks faceInfo, which resolves the name through the font map and caches
 * the face with metrics per point, measured once by measure; named then multiplies them by the
 * size. A name that does not resolve is cached too, and gives a null font.
 */
#include "kit/graphics/Font.h"

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "kit/graphics/FontMap.h"
#include "kit/graphics/TextPango.h"

namespace kit {

// Carries the constructor's arguments. It is defined only here, so other code cannot build one for
// the public constructor that make_shared needs. The Font takes over desc and frees it.
struct Font::Private {
  std::string name, family;
  double size;
  double ascender, descender, leading, capHeight, xHeight, ulPos, ulThick;
  PangoFontDescription* desc;
};

namespace {

// Metrics of a face per point of size: unhinted metrics scale linearly.
struct UnitMetrics {
  // These stand in when the face cannot be loaded, or for the cap height and x-height when the
  // face does not supply them.
  double ascender = 0.8, descender = -0.2, leading = 0, capHeight = 0.7, xHeight = 0.5;
  double ulPos = 0.1, ulThick = 0.05;
};

struct FaceInfo {
  ResolvedFace face;
  UnitMetrics metrics;
};

// Pango rounds metrics to integer units, so measuring at a large size and dividing shrinks the
// error per point.
constexpr double kMeasureSize = 100;

UnitMetrics measure(const FaceSpec& spec) {
  UnitMetrics m;
  PangoContext* ctx = text::context();
  PangoFontDescription* desc = text::newDescription(spec, kMeasureSize);
  PangoFont* font = pango_context_load_font(ctx, desc);
  pango_font_description_free(desc);
  if (!font) return m;
  PangoFontMetrics* pm = pango_font_get_metrics(font, nullptr);
  double ascent = text::fromPango(pango_font_metrics_get_ascent(pm));
  double descent = text::fromPango(pango_font_metrics_get_descent(pm));
  double height = text::fromPango(pango_font_metrics_get_height(pm));
  m.ascender = ascent / kMeasureSize;
  m.descender = -descent / kMeasureSize;
  // Ascent 90, descent 25 and height 120 give a leading of 0.05 per point; a height below 115
  // gives 0 rather than a negative gap.
  m.leading = std::max(0.0, height - ascent - descent) / kMeasureSize;
  // Pango counts the position upwards from the baseline and Font counts downwards, hence the sign
  // change.
  m.ulPos = -text::fromPango(pango_font_metrics_get_underline_position(pm)) / kMeasureSize;
  m.ulThick = text::fromPango(pango_font_metrics_get_underline_thickness(pm)) / kMeasureSize;
  if (m.ulThick <= 0) m.ulThick = 0.05;
  pango_font_metrics_unref(pm);
  // The HarfBuzz font belongs to the pango font, so it is used before the unref below and not
  // freed here.
  if (hb_font_t* hb = pango_font_get_hb_font(font)) {
    int xs = 0, ys = 0;
    hb_font_get_scale(hb, &xs, &ys);
    hb_position_t pos = 0;
    if (ys > 0) {
      // Positions are in the font's scale units, so dividing by the vertical scale gives a
      // fraction of the em, which is the value per point.
      if (hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_CAP_HEIGHT, &pos) && pos > 0)
        m.capHeight = double(pos) / ys;
      if (hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_X_HEIGHT, &pos) && pos > 0)
        m.xHeight = double(pos) / ys;
    }
  }
  g_object_unref(font);
  return m;
}

std::mutex cacheMutex;
std::unordered_map<std::string, std::optional<FaceInfo>>& cache() {
  // Deliberately never destroyed, so it remains usable while other static objects are torn down.
  static auto* c = new std::unordered_map<std::string, std::optional<FaceInfo>>();
  return *c;
}

std::optional<FaceInfo> faceInfo(const std::string& name) {
  auto resolved = FontMap::shared().resolve(name);
  // Held through measure as well, so a face is measured by one thread at a time.
  std::lock_guard<std::mutex> lock(cacheMutex);
  auto it = cache().find(name);
  // The map may have re-bound the name since; compare with what it answers now.
  if (it != cache().end()) {
    // Two empty results also count as the same, so an unknown name is answered from the cache
    // until the map binds it.
    bool same = it->second.has_value() == resolved.has_value() &&
                (!resolved || (it->second->face.file == resolved->file &&
                               it->second->face.face.family == resolved->face.family));
    if (same) return it->second;
  }
  std::optional<FaceInfo> info;
  if (resolved) info = FaceInfo{*resolved, measure(resolved->face)};
  cache()[name] = info;
  return info;
}

}  // namespace

Font::Font(Private p)
    : name_(std::move(p.name)),
      family_(std::move(p.family)),
      size_(p.size),
      ascender_(p.ascender),
      descender_(p.descender),
      leading_(p.leading),
      capHeight_(p.capHeight),
      xHeight_(p.xHeight),
      underlinePosition_(p.ulPos),
      underlineThickness_(p.ulThick),
      desc_(p.desc) {}

Font::~Font() {
  if (desc_) pango_font_description_free(desc_);
}

Ref<Font> Font::named(const std::string& fontName, double pointSize) {
  // Sizes that pango cannot hold (it keeps sizes as integers) give no font rather than garbage.
  if (fontName.empty() || !std::isfinite(pointSize) || pointSize < 0 || pointSize > 1e5)
    return nullptr;
  auto info = faceInfo(fontName);
  if (!info) return nullptr;
  const UnitMetrics& m = info->metrics;
  double s = pointSize;
  return std::make_shared<Font>(Private{fontName, info->face.familyName, s, m.ascender * s,
                                        m.descender * s, m.leading * s, m.capHeight * s,
                                        m.xHeight * s, m.ulPos * s, m.ulThick * s,
                                        text::newDescription(info->face.face, s)});
}

Ref<Font> Font::systemFont(double pointSize) {
  return named(FontMap::systemFontName(), pointSize);
}

Ref<Font> Font::boldSystemFont(double pointSize) {
  return named(FontMap::boldSystemFontName(), pointSize);
}

std::vector<std::string> Font::familyNames() { return FontMap::shared().familyNames(); }

std::vector<std::string> Font::fontNamesForFamilyName(const std::string& family) {
  return FontMap::shared().fontNamesForFamilyName(family);
}

// Resolves the name afresh, so the result can be a different face if the map has re-bound the
// name, or null if the new size is refused.
Ref<Font> Font::withSize(double pointSize) const { return named(name_, pointSize); }

}  // namespace kit
