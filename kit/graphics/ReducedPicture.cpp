#include "kit/graphics/ReducedPicture.h"

#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "kit/graphics/CpuFeatures.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ParallelBands.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kit {

namespace {

std::atomic<bool> gPainting{true};
std::atomic<uint64_t> gPainted{0};

// The library versions whose filter, fixed point and rounding the copy was checked against: with
// any other, cairo draws (its filter or pixman's sampling may have changed).
constexpr int kCheckedCairo = CAIRO_VERSION_ENCODE(1, 16, 0);
constexpr int kCheckedPixman = PIXMAN_VERSION_ENCODE(0, 42, 2);
std::atomic<int> gCairoVersion{0}, gPixmanVersion{0};  // 0: as the libraries say

bool checkedVersionsRunning() {
  static const int cairo = cairo_version(), pixman = pixman_version();
  const int c = gCairoVersion, p = gPixmanVersion;
  return (c ? c : cairo) == kCheckedCairo && (p ? p : pixman) == kCheckedPixman;
}

// Below this many output pixels cairo's own drawing is cheap enough.
constexpr int64_t kMinPixels = 64 * 64;

using Fixed = int32_t;  // 16.16, as pixman's

// cairo's conversion of a double to 16.16: to the nearest, ties to even.
Fixed fixedFromDouble(double d) { return Fixed(std::lrint(d * 65536.0)); }

// ---- the filter cairo hands pixman for a reduction with the high-quality filter ----

// A box of width r centred on 0, seen from a pixel centred on x.
double boxKernel(double x, double r) {
  return std::max(0.0, std::min(std::min(r, 1.0), std::min((r + 1) / 2 - x, (r + 1) / 2 + x)));
}

int boxWidth(double r) { return r < 1.0 ? 2 : int(std::ceil(r + 1)); }

// One axis's weights for each of the 2^subsample phases, each phase's weights summing to one.
void boxWeights(double r, int width, int subsample, Fixed* out) {
  const int phases = 1 << subsample;
  const double step = 1.0 / phases;
  if (width <= 1) {
    for (int i = 0; i < phases; ++i) *out++ = 65536;
    return;
  }
  for (int i = 0; i < phases; ++i) {
    const double frac = (i + .5) * step;
    // The centre of the leftmost pixel.
    const double x1 = std::ceil(frac - width / 2.0 - 0.5) - frac + 0.5;
    double total = 0;
    Fixed newTotal = 0;
    for (int j = 0; j < width; ++j) {
      const double v = boxKernel(x1 + j, r);
      total += v;
      out[j] = Fixed(v * 65536.0);
    }
    total = 1 / total;
    for (int j = 0; j < width; ++j) newTotal += (out[j] = Fixed(out[j] * total));
    // The rounding's error goes to the centre pixel.
    out[width / 2] += 65536 - newTotal;
    out += width;
  }
}

struct Axis {
  int width = 0, phaseBits = 0;
  std::vector<Fixed> weights;  // phase by phase, `width` each
};

Axis filterAxis(double scale) {
  Axis a;
  a.width = boxWidth(scale);
  if (a.width > 1)
    while (scale * (1 << a.phaseBits) <= 128.0) ++a.phaseBits;
  a.weights.resize(size_t(a.width) << a.phaseBits);
  boxWeights(scale, a.width, a.phaseBits, a.weights.data());
  return a;
}

// cairo filters an axis bilinearly when the picture is reduced by less than 1/0.75 along it
// (or halved exactly, from a whole pixel): both so, and cairo does not convolve at all.
bool bilinearAxis(double x, double y, double t) {
  const double h = x * x + y * y;
  if (h < 1.0 / (0.75 * 0.75)) return true;
  auto fixed248 = [](double d) { return int32_t(std::lrint(d * 256.0)); };
  return h > 3.99 && h < 4.01 && fixed248(x * y) == 0 && (fixed248(t) & 0xFF) == 0;
}

// ---- pixman's transform for the pattern, as cairo makes it ----

struct Placement {
  pixman_transform_t transform;
  int offsetX = 0, offsetY = 0;  // added to output coordinates before transforming them
};

// `m` maps output pixels to the picture's; (xc, yc) is the centre of the output area drawn,
// where cairo makes pixman's fixed-point transform agree with its own.
bool placementOf(const cairo_matrix_t& matrix, double xc, double yc, Placement& out) {
  cairo_matrix_t m = matrix;
  // Whole pixels of the translation go to the offsets, so that the rest stays small.
  if (m.x0 != 0.0 || m.y0 != 0.0) {
    double tx = m.x0, ty = m.y0;
    double norm = std::max(std::fabs(tx), std::fabs(ty));
    for (int i = -1; i < 2; i += 2) {
      for (int j = -1; j < 2; j += 2) {
        double den = (m.xx + i) * (m.yy + j) - m.xy * m.yx;
        if (std::fabs(den) < DBL_EPSILON) continue;
        double x = m.y0 * m.xy - m.x0 * (m.yy + j);
        double y = m.x0 * m.yx - m.y0 * (m.xx + i);
        den = 1 / den;
        x *= den;
        y *= den;
        const double newNorm = std::max(std::fabs(x), std::fabs(y));
        if (norm > newNorm) {
          norm = newNorm;
          tx = x;
          ty = y;
        }
      }
    }
    tx = std::floor(tx);
    ty = std::floor(ty);
    if (!(std::fabs(tx) < 1 << 20) || !(std::fabs(ty) < 1 << 20)) return false;
    out.offsetX = int(-tx);
    out.offsetY = int(-ty);
    cairo_matrix_translate(&m, tx, ty);
  }
  pixman_transform_t& t = out.transform;
  pixman_transform_init_identity(&t);
  const double limit = 32767;
  for (double v : {m.xx, m.xy, m.x0, m.yx, m.yy, m.y0})
    if (!(std::fabs(v) < limit)) return false;
  t.matrix[0][0] = fixedFromDouble(m.xx);
  t.matrix[0][1] = fixedFromDouble(m.xy);
  t.matrix[0][2] = fixedFromDouble(m.x0);
  t.matrix[1][0] = fixedFromDouble(m.yx);
  t.matrix[1][1] = fixedFromDouble(m.yy);
  t.matrix[1][2] = fixedFromDouble(m.y0);
  // The rounding of the scale moves points far from the origin: the translation is corrected
  // so that pixman agrees with cairo at the centre of the area drawn, unless the transform keeps
  // areas (cairo leaves it as rounded then).
  const double epsilon = 1.0 / 256, det = m.xx * m.yy - m.yx * m.xy;
  const bool axesKept = std::fabs(m.xy) < epsilon && std::fabs(m.yx) < epsilon;
  const bool axesSwapped = std::fabs(m.xx) < epsilon && std::fabs(m.yy) < epsilon;
  if (std::fabs(det * det - 1.0) < epsilon && (axesKept || axesSwapped)) return true;
  cairo_matrix_t inv = m;
  if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return true;
  for (int iteration = 0; iteration < 5; ++iteration) {
    pixman_vector_t v;
    v.vector[0] = fixedFromDouble(xc);
    v.vector[1] = fixedFromDouble(yc);
    v.vector[2] = 1 << 16;
    if (!pixman_transform_point_3d(&t, &v)) return true;
    double x = pixman_fixed_to_double(v.vector[0]), y = pixman_fixed_to_double(v.vector[1]);
    cairo_matrix_transform_point(&inv, &x, &y);
    x -= xc;
    y -= yc;
    cairo_matrix_transform_distance(&m, &x, &y);
    const Fixed dx = fixedFromDouble(x), dy = fixedFromDouble(y);
    t.matrix[0][2] -= dx;
    t.matrix[1][2] -= dy;
    if (dx == 0 && dy == 0) break;
  }
  return true;
}

// ---- the convolution ----

struct Convolution {
  const PixelBuffer* src = nullptr;
  uint32_t alphaBits = 0;  // 0xFF000000 for pictures without alpha
  Axis x, y;
};

// One output pixel the way pixman computes it: each tap's weight (the product of the two axes',
// rounded) times each channel, summed, rounded and clamped.
inline uint32_t convolvePixel(const uint32_t* const* rows, int x1, const Fixed* fx, const Fixed* fy, int cw, int ch,
                              int sw, uint32_t alphaBits) {
  const bool inside = x1 >= 0 && x1 + cw <= sw;
  int32_t sa = 0, sr = 0, sg = 0, sb = 0;
  for (int i = 0; i < ch; ++i) {
    const uint32_t* row = rows[i];
    for (int j = 0; j < cw; ++j) {
      const int col = x1 + j;
      // The picture's edges are repeated beyond it (cairo pads it).
      const uint32_t p = (inside ? row[col] : row[std::clamp(col, 0, sw - 1)]) | alphaBits;
      const int32_t f = int32_t((int64_t(fx[j]) * fy[i] + 0x8000) >> 16);
      sa += int32_t(p >> 24) * f;
      sr += int32_t((p >> 16) & 0xFF) * f;
      sg += int32_t((p >> 8) & 0xFF) * f;
      sb += int32_t(p & 0xFF) * f;
    }
  }
  sa = std::clamp((sa + 0x8000) >> 16, 0, 255);
  sr = std::clamp((sr + 0x8000) >> 16, 0, 255);
  sg = std::clamp((sg + 0x8000) >> 16, 0, 255);
  sb = std::clamp((sb + 0x8000) >> 16, 0, 255);
  return uint32_t(sa) << 24 | uint32_t(sr) << 16 | uint32_t(sg) << 8 | uint32_t(sb);
}

#if defined(__x86_64__)
inline uint32_t packSums(__m128i acc) {
  acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(0x8000)), 16);
  acc = _mm_packs_epi32(acc, acc);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(acc, acc)));
}

// Four taps at a time with AVX2: a row's four neighbouring pixels widened to 16 bits a
// channel, each half of the register holding two of them channel by channel, times their
// weights (a reduction's stay below 2^15) and summed in 32 bits.
struct alignas(32) QuadWeight {
  int16_t lanes[16];
};

__attribute__((target("avx2"))) inline __m256i addQuad(__m256i acc, const uint32_t* pixels, const QuadWeight& w,
                                                       __m256i alphaMask, __m256i order) {
  __m256i four = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
  four = _mm256_shuffle_epi8(_mm256_or_si256(four, alphaMask), order);
  return _mm256_add_epi32(acc, _mm256_madd_epi16(four, _mm256_load_si256(reinterpret_cast<const __m256i*>(w.lanes))));
}

template <int Quads, int Rows>
__attribute__((target("avx2"))) uint32_t convolveQuads(const uint32_t* const* rows, int x1, const QuadWeight* w,
                                                       int quads, int ch, uint32_t alphaBits) {
  const int nq = Quads ? Quads : quads, nr = Rows ? Rows : ch;
  // Alpha in 16-bit lanes 3 and 7 of each half; the bytes of B0 B1 G0 G1 R0 R1 A0 A1.
  const __m256i alphaMask = _mm256_set_epi16(short(alphaBits >> 24), 0, 0, 0, short(alphaBits >> 24), 0, 0, 0,
                                             short(alphaBits >> 24), 0, 0, 0, short(alphaBits >> 24), 0, 0, 0);
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                                         11, 4, 5, 12, 13, 6, 7, 14, 15);
  __m256i a0 = _mm256_setzero_si256(), a1 = _mm256_setzero_si256();
  int i = 0;
  for (; i + 1 < nr; i += 2) {
    const uint32_t* r0 = rows[i] + x1;
    const uint32_t* r1 = rows[i + 1] + x1;
    for (int j = 0; j < nq; ++j) {
      a0 = addQuad(a0, r0 + 4 * j, w[i * nq + j], alphaMask, order);
      a1 = addQuad(a1, r1 + 4 * j, w[(i + 1) * nq + j], alphaMask, order);
    }
  }
  if (i < nr) {
    const uint32_t* r0 = rows[i] + x1;
    for (int j = 0; j < nq; ++j) a0 = addQuad(a0, r0 + 4 * j, w[i * nq + j], alphaMask, order);
  }
  const __m256i sum = _mm256_add_epi32(a0, a1);
  return packSums(_mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)));
}

using QuadsFunction = uint32_t (*)(const uint32_t* const*, int, const QuadWeight*, int, int, uint32_t);

QuadsFunction quadsFunction(int quads, int rows) {
  switch (quads * 16 + rows) {
    case 1 * 16 + 2: return convolveQuads<1, 2>;
    case 1 * 16 + 3: return convolveQuads<1, 3>;
    case 1 * 16 + 4: return convolveQuads<1, 4>;
    case 1 * 16 + 5: return convolveQuads<1, 5>;
    case 2 * 16 + 4: return convolveQuads<2, 4>;
    case 2 * 16 + 5: return convolveQuads<2, 5>;
    case 2 * 16 + 6: return convolveQuads<2, 6>;
    default: return convolveQuads<0, 0>;
  }
}

#endif

// The output area's pixels, a band of rows at a time.
class Convolver {
 public:
  Convolver(const Convolution& c, const pixman_transform_t& t, int ex, int ew, int offsetX, int offsetY)
      : c_(c), t_(t), ex_(ex), ew_(ew), offsetX_(offsetX), offsetY_(offsetY) {
    cw_ = c.x.width;
    ch_ = c.y.width;
    phases_ = 1 << c.x.phaseBits;
    yShift_ = 16 - c.y.phaseBits;
    yOff_ = ((ch_ << 16) - 65536) >> 1;
    // The columns' first taps and phases do not depend on the row (the transform is not
    // turned).
    const int xShift = 16 - c.x.phaseBits, xOff = ((cw_ << 16) - 65536) >> 1;
    firstColumn_.resize(size_t(ew));
    phaseColumn_.resize(size_t(ew));
    Fixed vx = startOf(0).vector[0];
    const Fixed ux = t.matrix[0][0];
    for (int k = 0; k < ew; ++k, vx += ux) {
      const Fixed x = ((vx >> xShift) << xShift) + ((1 << xShift) >> 1);
      phaseColumn_[size_t(k)] = (x & 0xFFFF) >> xShift;
      firstColumn_[size_t(k)] = pixman_fixed_to_int(x - pixman_fixed_e - xOff);
    }
    rows_.resize(size_t(ch_));
#if defined(__x86_64__)
    // Four taps at a time when every tap's weight fits in 16 bits (a reduction's do): the
    // rounded product is monotonic in the product, whose extremes lie at the axes' extremes.
    const auto [xl, xh] = std::minmax_element(c.x.weights.begin(), c.x.weights.end());
    const auto [yl, yh] = std::minmax_element(c.y.weights.begin(), c.y.weights.end());
    int64_t lo = 0, hi = 0;
    for (Fixed fx : {*xl, *xh})
      for (Fixed fy : {*yl, *yh}) {
        const int64_t f = (int64_t(fx) * fy + 0x8000) >> 16;
        lo = std::min(lo, f);
        hi = std::max(hi, f);
      }
    if (lo >= -32768 && hi <= 32767 && cpuHasAvx2()) {
      quads_ = (cw_ + 3) / 4;
      quadWeights_.resize(size_t(phases_ * ch_ * quads_));
      convolveQuads_ = quadsFunction(quads_, ch_);
    }
#endif
  }

  // Rows [y0, y1) of the output into `out` (`stride` pixels a row), each only over its span
  // of the output's columns when `spans` are given (none when empty), one a row from y0.
  void rows(int y0, int y1, uint32_t* out, size_t stride, const std::pair<int, int>* spans = nullptr) {
    const int sw = c_.src->width, sh = c_.src->height;
    for (int line = y0; line < y1; ++line) {
      const int k0 = spans ? spans[line - y0].first - ex_ : 0, k1 = spans ? spans[line - y0].second - ex_ : ew_;
      if (k0 >= k1) continue;
      const Fixed y = ((startOf(line).vector[1] >> yShift_) << yShift_) + ((1 << yShift_) >> 1);
      const int py = (y & 0xFFFF) >> yShift_;
      const int firstRow = pixman_fixed_to_int(y - pixman_fixed_e - yOff_);
      const Fixed* fy = c_.y.weights.data() + size_t(py) * ch_;
      for (int i = 0; i < ch_; ++i) rows_[size_t(i)] = c_.src->row(std::clamp(firstRow + i, 0, sh - 1));
#if defined(__x86_64__)
      if (quads_ && py != lastPhaseY_) {
        lastPhaseY_ = py;
        for (int px = 0; px < phases_; ++px) {
          const Fixed* fx = c_.x.weights.data() + size_t(px) * cw_;
          QuadWeight* w = quadWeights_.data() + size_t(px * ch_ * quads_);
          for (int i = 0; i < ch_; ++i)
            for (int k = 0; k < quads_; ++k) {
              auto f = [&](int j) { return j < cw_ ? int16_t((int64_t(fx[j]) * fy[i] + 0x8000) >> 16) : int16_t(0); };
              const int16_t a = f(4 * k), b = f(4 * k + 1), c = f(4 * k + 2), d = f(4 * k + 3);
              *w++ = QuadWeight{{a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d}};
            }
        }
      }
#endif
      uint32_t* o = out + size_t(line - y0) * stride;
      for (int k = k0; k < k1; ++k) {
        const int x1 = firstColumn_[size_t(k)], px = phaseColumn_[size_t(k)];
#if defined(__x86_64__)
        if (quads_ && x1 >= 0 && x1 + 4 * quads_ <= sw) {
          o[k] = convolveQuads_(rows_.data(), x1, quadWeights_.data() + size_t(px * ch_ * quads_), quads_, ch_,
                                c_.alphaBits);
          continue;
        }
#endif
        o[k] = convolvePixel(rows_.data(), x1, c_.x.weights.data() + size_t(px) * cw_, fy, cw_, ch_, sw, c_.alphaBits);
      }
    }
  }

 private:
  // Where pixman starts a row of the output in the picture.
  pixman_vector_t startOf(int line) const {
    pixman_vector_t v;
    v.vector[0] = pixman_int_to_fixed(ex_ + offsetX_) + pixman_fixed_1 / 2;
    v.vector[1] = pixman_int_to_fixed(line + offsetY_) + pixman_fixed_1 / 2;
    v.vector[2] = pixman_fixed_1;
    pixman_transform_point_3d(&t_, &v);
    return v;
  }

  const Convolution& c_;
  pixman_transform_t t_;
  int ex_, ew_, offsetX_, offsetY_;
  int cw_ = 0, ch_ = 0, phases_ = 0, yShift_ = 0, yOff_ = 0;
  std::vector<int> firstColumn_, phaseColumn_;
  std::vector<const uint32_t*> rows_;
  int quads_ = 0, lastPhaseY_ = -1;
#if defined(__x86_64__)
  std::vector<QuadWeight> quadWeights_;
  QuadsFunction convolveQuads_ = nullptr;
#endif
};

}  // namespace

void setReducedPicturePainting(bool on) { gPainting = on; }
uint64_t reducedPicturesPainted() { return gPainted; }
bool reducedPicturePaintingChecked() { return checkedVersionsRunning(); }
void setReducedPictureLibraryVersions(int cairo, int pixman) {
  gCairoVersion = cairo;
  gPixmanVersion = pixman;
}

bool paintReducedPicture(cairo_t* cr, const PixelBuffer& px, bool opaque, const cairo_matrix_t& patternMatrix) {
  if (!gPainting || px.width <= 0 || px.height <= 0 || !checkedVersionsRunning()) return false;
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  {
    double ox = 0, oy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return false;
  }
  // Output pixels to the picture's: the inverse of the user-space transform (as cairo keeps
  // it), then the pattern's.
  cairo_matrix_t inverse;
  {
    double x0 = 0, y0 = 0, xx = 1, yx = 0, xy = 0, yy = 1;
    cairo_device_to_user(cr, &x0, &y0);
    cairo_device_to_user_distance(cr, &xx, &yx);
    cairo_device_to_user_distance(cr, &xy, &yy);
    cairo_matrix_init(&inverse, xx, yx, xy, yy, x0, y0);
  }
  cairo_matrix_t m;
  cairo_matrix_multiply(&m, &inverse, &patternMatrix);
  // Not turned, not mirrored, and reduced enough that cairo convolves.
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0) || m.xx > 64 || m.yy > 64) return false;
  if (bilinearAxis(m.xx, m.xy, m.x0) && bilinearAxis(m.yx, m.yy, m.y0)) return false;

  cairo_save(cr);
  // The clip's rectangles as given, on the pixel grid (the picture's own rectangle, which is
  // added to it below, need not be).
  cairo_matrix_t user;
  cairo_get_matrix(cr, &user);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* clipRects = cairo_copy_clip_rectangle_list(cr);
  cairo_set_matrix(cr, &user);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_clip_preserve(cr);
  cairo_identity_matrix(cr);
  // The output pixels the paint can touch: the clip's whole-pixel extents on the target.
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
  const int ex = std::max(0, int(std::floor(cx0))), ey = std::max(0, int(std::floor(cy0)));
  const int ex1 = std::min(tw, int(std::ceil(cx1))), ey1 = std::min(th, int(std::ceil(cy1)));
  const int ew = ex1 - ex, eh = ey1 - ey;
  if (ew <= 0 || eh <= 0 || int64_t(ew) * eh < kMinPixels) {
    cairo_rectangle_list_destroy(clipRects);
    cairo_restore(cr);
    return ew <= 0 || eh <= 0;  // nothing shows, or little enough for cairo
  }
  Placement place;
  if (!placementOf(m, ex + ew / 2., ey + eh / 2., place)) {
    cairo_rectangle_list_destroy(clipRects);
    cairo_restore(cr);
    return false;
  }
  Convolution c;
  c.src = &px;
  c.alphaBits = opaque ? 0xFF000000u : 0;
  auto clampScale = [](double s) { return s > 16.0 ? 16.0 : s < 1.0 / 0.75 ? 1.0 : s; };
  c.x = filterAxis(clampScale(std::hypot(m.xx, m.xy)));
  c.y = filterAxis(clampScale(std::hypot(m.yx, m.yy)));

  // Only the pixels the clip lets through are worked out (each is computed alone, so they are
  // those of the whole area): a clip of rectangles far apart (a picture drawn only where it has
  // pixels, or around another) leaves most rows and columns of its extents out. Each row's
  // columns from the first to the last it lets through.
  std::vector<std::pair<int, int>> spans(size_t(eh), {ex1, ex});
  {
    cairo_rectangle_list_t* list = clipRects;
    if (list->status == CAIRO_STATUS_SUCCESS) {
      for (int i = 0; i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        const int x0 = std::max(ex, int(std::floor(r.x))), x1 = std::min(ex1, int(std::ceil(r.x + r.width)));
        const int y0 = std::max(ey, int(std::floor(r.y))), y1 = std::min(ey1, int(std::ceil(r.y + r.height)));
        for (int y = y0; y < y1 && x0 < x1; ++y) {
          auto& span = spans[size_t(y - ey)];
          span = {std::min(span.first, x0), std::max(span.second, x1)};
        }
      }
    } else {
      std::fill(spans.begin(), spans.end(), std::pair<int, int>(ex, ex1));
    }
    cairo_rectangle_list_destroy(list);
  }
  // The rows with pixels to work out, in bands of about as many pixels on every CPU, then
  // painted in one go.
  std::vector<int64_t> before(size_t(eh) + 1, 0);  // pixels in the rows above each
  for (int y = 0; y < eh; ++y)
    before[size_t(y) + 1] = before[size_t(y)] + std::max(0, spans[size_t(y)].second - spans[size_t(y)].first);
  const int64_t pixels = before.back();
  PixelBuffer out = PixelBuffer::uninitialized(ew, eh);
  const int threads = std::max(1, std::min(hardwareThreads(), int(pixels / (128 * 1024))));
  const int bands = threads == 1 ? 1 : threads * 4;
  parallelFor(bands, threads, [&](int b) {
    // The rows from the first whose pixels above reach the band's share.
    auto rowAt = [&](int64_t share) {
      return int(std::lower_bound(before.begin(), before.end() - 1, share) - before.begin());
    };
    const int y0 = b == 0 ? 0 : rowAt(pixels * b / bands), y1 = b + 1 == bands ? eh : rowAt(pixels * (b + 1) / bands);
    if (y0 >= y1) return;
    Convolver convolver(c, place.transform, ex, ew, place.offsetX, place.offsetY);
    convolver.rows(ey + y0, ey + y1, out.row(y0), size_t(out.stride) / 4, spans.data() + y0);
  });
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      out.bytes.data(), opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, ew, eh, out.stride);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  cairo_surface_destroy(s);
  // Sampled pixel for pixel, but not quite a whole-pixel move in cairo's eyes: it then paints
  // through the clip as it paints any picture it samples (its blits for pictures that land on
  // whole pixels round the edges of the clip otherwise).
  cairo_matrix_t at;
  const double nearlyOne = 1 + std::ldexp(1.0, -40);
  cairo_matrix_init_scale(&at, nearlyOne, nearlyOne);
  cairo_matrix_translate(&at, -ex, -ey);
  cairo_pattern_set_matrix(p, &at);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
  ++gPainted;
  return true;
}

}  // namespace kit
