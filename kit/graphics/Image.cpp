#include "kit/graphics/Image.h"

#include <cairo.h>
#include <sys/mman.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "kit/foundation/FileManager.h"
#include "kit/graphics/JpegEncoder.h"
#include "kit/graphics/PngDecoder.h"
#include "kit/graphics/PngEncoder.h"

namespace kit {

// ---- decode budget ---------------------------------------------------------------------------

bool ImageDecodeBudget::acquire(uint64_t bytes) {
  if (bytes > capacity_) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [&] { return capacity_ - used_ >= bytes; });
  used_ += bytes;
  peak_ = std::max(peak_, used_);
  return true;
}

void ImageDecodeBudget::release(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    used_ -= std::min(used_, bytes);
  }
  freed_.notify_all();
}

uint64_t ImageDecodeBudget::inUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return used_;
}

uint64_t ImageDecodeBudget::peak() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

namespace {

using ImageResult = Result<Ref<Image>>;

constexpr int kMaxSide = Image::kMaxSide;

bool acceptableSize(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= uint64_t(kMaxSide) && h <= uint64_t(kMaxSide) &&
         w * h <= uint64_t(Image::kMaxPixels);
}

inline uint32_t premultiplyBGRA(const uint8_t* p) { return premultipliedPixel(p[2], p[1], p[0], p[3]); }

// ---- headers -----------------------------------------------------------------------------

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// The orientation tag of an APP1 "Exif" segment's first directory; 1 when absent or unreadable.
int exifOrientation(const uint8_t* d, size_t n) {
  if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* t = d + 6;
  size_t len = n - 6;
  bool le;
  if (t[0] == 'I' && t[1] == 'I')
    le = true;
  else if (t[0] == 'M' && t[1] == 'M')
    le = false;
  else
    return 1;
  auto u16 = [&](size_t o) -> uint32_t {
    return le ? uint32_t(t[o] | (t[o + 1] << 8)) : uint32_t((t[o] << 8) | t[o + 1]);
  };
  auto u32 = [&](size_t o) -> uint32_t {
    return le ? (uint32_t(t[o]) | (uint32_t(t[o + 1]) << 8) | (uint32_t(t[o + 2]) << 16) |
                 (uint32_t(t[o + 3]) << 24))
              : ((uint32_t(t[o]) << 24) | (uint32_t(t[o + 1]) << 16) |
                 (uint32_t(t[o + 2]) << 8) | uint32_t(t[o + 3]));
  };
  if (u16(2) != 42) return 1;
  size_t ifd = u32(4);
  if (ifd > len || len - ifd < 2) return 1;
  uint32_t count = u16(ifd);
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = ifd + 2 + size_t(i) * 12;
    if (e > len || len - e < 12) return 1;
    if (u16(e) == 0x0112) {
      uint32_t v = u16(e + 8);
      return v >= 1 && v <= 8 ? int(v) : 1;
    }
  }
  return 1;
}

// A header read for planning a decode: the stored size and what the decode will need besides
// the output (libjpeg keeps every coefficient of a progressive or multi-scan picture).
struct Header {
  ImageInfo info;
  int storedWidth = 0, storedHeight = 0;
  bool interlaced = false;        // PNG Adam7
  uint64_t coefficientBytes = 0;  // JPEG decoded in more than one scan
};

enum class HeaderStatus { Ok, NeedMore, Bad };

// A JPEG's frame header follows its first segments closely, each at most 64 KB long; past this
// many bytes without a marker there is none to find (a file of FF D8 and zeros would otherwise
// be read and searched to its end).
constexpr size_t kJpegBytesBetweenMarkers = 256u << 10;

HeaderStatus parseHeader(const uint8_t* d, size_t n, bool complete, Header& h, std::string& why) {
  auto bad = [&](const char* text) {
    why = text;
    return HeaderStatus::Bad;
  };
  auto more = [&](const char* text) { return complete ? bad(text) : HeaderStatus::NeedMore; };
  if (!d || n < 8) return more("image data too short");
  if (std::memcmp(d, kPngSignature, 8) == 0) {
    if (n < 33) return more("PNG: no header");
    if (be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) return bad("PNG: no header");
    h.info.format = ImageInfo::Format::PNG;
    h.storedWidth = int(std::min<uint32_t>(be32(d + 16), 0x7FFFFFFF));
    h.storedHeight = int(std::min<uint32_t>(be32(d + 20), 0x7FFFFFFF));
    h.interlaced = d[28] == 1;
  } else if (d[0] == 0xFF && d[1] == 0xD8) {
    h.info.format = ImageInfo::Format::JPEG;
    size_t pos = 2;
    bool sof = false, progressive = false;
    int components = 0, hmax = 1, vmax = 1;
    int samp[4][2] = {};
    bool multiScan = true;  // until the first scan says otherwise
    for (;;) {
      const size_t from = pos;
      while (pos < n && d[pos] != 0xFF) ++pos;  // tolerate stray bytes as libjpeg does
      while (pos < n && d[pos] == 0xFF) ++pos;
      if (pos - from > kJpegBytesBetweenMarkers) return bad("JPEG: no frame header");
      if (pos >= n) {
        if (sof) break;
        return more("JPEG: no frame header");
      }
      const uint8_t m = d[pos++];
      if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
      if (m == 0xD9) return bad("JPEG: no frame header");
      if (n - pos < 2) {
        if (sof) break;
        return more("JPEG: no frame header");
      }
      const size_t len = be16(d + pos);
      if (len < 2) return bad("JPEG: bad segment length");
      const bool whole = n - pos >= len;
      const uint8_t* seg = d + pos + 2;
      const size_t segLen = len - 2;
      if (m == 0xE1 && whole && !sof && h.info.orientation == 1) h.info.orientation = exifOrientation(seg, segLen);
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        if (!whole) return more("JPEG: frame header cut short");
        if (segLen < 6) return bad("JPEG: bad frame header");
        h.storedHeight = int(be16(seg + 1));
        h.storedWidth = int(be16(seg + 3));
        components = seg[5];
        if (components < 1 || components > 4 || segLen < 6 + 3 * size_t(components)) return bad("JPEG: bad frame header");
        for (int c = 0; c < components; ++c) {
          samp[c][0] = std::max(1, seg[6 + 3 * c + 1] >> 4);
          samp[c][1] = std::max(1, seg[6 + 3 * c + 1] & 0xF);
          hmax = std::max(hmax, samp[c][0]);
          vmax = std::max(vmax, samp[c][1]);
        }
        progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
        sof = true;
      }
      if (m == 0xDA) {
        if (sof && whole && segLen >= 1) multiScan = progressive || seg[0] < components;
        break;
      }
      if (!whole) {
        if (sof) break;
        return more("JPEG: segment cut short");
      }
      pos += len;
    }
    if (!sof) return bad("JPEG: no frame header");
    if (multiScan) {
      for (int c = 0; c < components; ++c) {
        const uint64_t bw = (uint64_t(h.storedWidth) * samp[c][0] + 8 * hmax - 1) / (8 * hmax) + samp[c][0];
        const uint64_t bh = (uint64_t(h.storedHeight) * samp[c][1] + 8 * vmax - 1) / (8 * vmax) + samp[c][1];
        h.coefficientBytes += bw * bh * 64 * sizeof(JCOEF);
      }
    }
  } else {
    return bad("unknown image format");
  }
  if (!acceptableSize(uint64_t(h.storedWidth), uint64_t(h.storedHeight))) {
    return bad(h.storedWidth <= 0 || h.storedHeight <= 0 ? "image has no pixels" : "image too large");
  }
  const bool swap = h.info.orientation >= 5;
  h.info.width = swap ? h.storedHeight : h.storedWidth;
  h.info.height = swap ? h.storedWidth : h.storedHeight;
  return HeaderStatus::Ok;
}

// ---- planning ------------------------------------------------------------------------------

// The size to decode to, as shown: the full size, or reduced by one factor to fit every limit.
struct Plan {
  int width = 0, height = 0;  // as shown
  double factor = 1;          // full size / planned size
};

Plan planFor(int w, int h, const ImageDecodeOptions& o) {
  double f = 1;
  if (o.maxPixelWidth > 0 && w > o.maxPixelWidth) f = std::max(f, double(w) / o.maxPixelWidth);
  if (o.maxPixelHeight > 0 && h > o.maxPixelHeight) f = std::max(f, double(h) / o.maxPixelHeight);
  if (o.maxPixels > 0 && double(w) * h > double(o.maxPixels)) f = std::max(f, std::sqrt(double(w) * h / double(o.maxPixels)));
  Plan p;
  p.factor = f;
  if (f <= 1) {
    p.width = w;
    p.height = h;
    p.factor = 1;
  } else {
    // Rounded down so that every limit holds.
    p.width = std::max(1, int(std::floor(w / f)));
    p.height = std::max(1, int(std::floor(h / f)));
  }
  return p;
}

// Memory a decode of `dataBytes` of file needs at once, besides the file: the output, libjpeg's
// coefficients, a full-size Adam7 picture when one is reduced only a little, the image data
// gathered from its chunks for a full-size PNG, and rows.
uint64_t bytesNeeded(const Header& h, const Plan& p, uint64_t dataBytes) {
  const uint64_t out = uint64_t(p.width) * p.height * 4;
  const uint64_t rows = uint64_t(h.storedWidth) * 64 + uint64_t(std::max(p.width, p.height)) * 4 * 40 + (1u << 20);
  uint64_t extra = h.coefficientBytes;
  const bool reduced = p.width != h.info.width || p.height != h.info.height;
  if (h.interlaced && reduced && h.storedHeight < 2 * p.height) extra += uint64_t(h.storedWidth) * h.storedHeight * 4;
  if (h.info.format == ImageInfo::Format::PNG && !h.interlaced && !reduced) extra += dataBytes + uint64_t(p.height);
  return out + rows + extra;
}

class Reservation {
 public:
  Reservation(ImageDecodeBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {
    ok_ = !budget_ || budget_->acquire(bytes_);
  }
  ~Reservation() {
    if (budget_ && ok_) budget_->release(bytes_);
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  bool ok() const { return ok_; }

 private:
  ImageDecodeBudget* budget_;
  uint64_t bytes_;
  bool ok_ = false;
};

// ---- rows to pixels ------------------------------------------------------------------------

// Takes the rows of a picture as stored (straight-alpha BGRA bytes, in increasing order, some
// possibly missing), reduces them to the target size by averaging the box of source pixels
// that falls on each target pixel (in premultiplied form, so edges do not darken), and places
// them in the output as shown. A box is averaged over at most kSamples x kSamples pixels spread
// evenly over it: every pixel for reductions up to that factor, and work bounded by the target
// for larger ones (a thumbnail of a huge picture costs little more than reading its rows).
// Orientations that turn rows into columns go through a band of rows, so the output is written
// in short runs along its rows instead of one pixel per row.
class RowSink {
 public:
  static constexpr int kBand = 32;
  static constexpr int kSamples = 4;

  // srcW x srcH as stored, reduced to dstW x dstH as stored; `out` gets the shown size.
  RowSink(int srcW, int srcH, int dstW, int dstH, int orientation, PixelBuffer& out)
      : srcW_(srcW), srcH_(srcH), dstW_(dstW), dstH_(dstH), orientation_(orientation), out_(out) {
    const bool swap = orientation_ >= 5;
    out_ = PixelBuffer(swap ? dstH_ : dstW_, swap ? dstW_ : dstH_);
    reduce_ = dstW_ != srcW_ || dstH_ != srcH_;
    row_.assign(size_t(std::max(dstW_, srcW_)), 0);
    if (reduce_) {
      columns_.assign(size_t(dstW_), 0);
      for (int t = 0; t < dstW_; ++t) {
        const int64_t x0 = boxStart(t, srcW_, dstW_), n = boxStart(t + 1, srcW_, dstW_) - x0;
        const int64_t k = std::min<int64_t>(n, kSamples);
        for (int64_t i = 0; i < k; ++i) samples_.push_back({int(x0 + (2 * i + 1) * n / (2 * k)), t});
        columns_[size_t(t)] = uint32_t(k);
      }
      sums_.assign(size_t(dstW_) * 4, 0);
    }
    if (swap) band_.assign(size_t(dstW_) * kBand, 0);
  }

  void row(int y, const uint8_t* bgra) {
    if (y < 0 || y >= srcH_) return;
    if (!reduce_) {
      for (int x = 0; x < srcW_; ++x) row_[size_t(x)] = premultiplyBGRA(bgra + 4 * x);
      place(y, row_.data());
      return;
    }
    const int ty = int(int64_t(y) * dstH_ / srcH_);
    if (ty != current_) {
      emit();
      current_ = ty;
      boxTop_ = boxStart(ty, srcH_, dstH_);
      boxRows_ = boxStart(ty + 1, srcH_, dstH_) - boxTop_;
      lastBand_ = -1;
    }
    // The first row that arrives in each of the box's kSamples bands of rows.
    const int64_t band = (int64_t(y) - boxTop_) * kSamples / std::max<int64_t>(1, boxRows_);
    if (band <= lastBand_) return;
    lastBand_ = band;
    ++rowsAdded_;
    uint64_t* s = sums_.data();
    for (const auto& [x, t] : samples_) {
      const uint32_t p = premultiplyBGRA(bgra + 4 * x);
      uint64_t* sum = s + 4 * size_t(t);
      sum[0] += p & 0xFF;
      sum[1] += (p >> 8) & 0xFF;
      sum[2] += (p >> 16) & 0xFF;
      sum[3] += p >> 24;
    }
  }

  void finish() {
    if (reduce_) emit();
    flushBand();
  }

 private:
  // The first source index that falls on target index t.
  static int64_t boxStart(int64_t t, int64_t src, int64_t dst) { return (t * src + dst - 1) / dst; }

  void emit() {
    if (current_ < 0 || rowsAdded_ == 0) return;
    for (int t = 0; t < dstW_; ++t) {
      const uint64_t n = uint64_t(columns_[size_t(t)]) * rowsAdded_;
      uint64_t* s = &sums_[4 * size_t(t)];
      uint32_t c[4] = {0, 0, 0, 0};
      if (n) {
        for (int k = 0; k < 4; ++k) c[k] = uint32_t((s[k] + n / 2) / n);
      }
      row_[size_t(t)] = (c[3] << 24) | (c[2] << 16) | (c[1] << 8) | c[0];
      s[0] = s[1] = s[2] = s[3] = 0;
    }
    rowsAdded_ = 0;
    place(current_, row_.data());
  }

  void place(int ty, const uint32_t* row) {
    const size_t bytes = size_t(dstW_) * 4;
    switch (orientation_) {
      case 2:
        for (int x = 0; x < dstW_; ++x) out_.row(ty)[dstW_ - 1 - x] = row[x];
        return;
      case 3:
        for (int x = 0; x < dstW_; ++x) out_.row(dstH_ - 1 - ty)[dstW_ - 1 - x] = row[x];
        return;
      case 4:
        std::memcpy(out_.row(dstH_ - 1 - ty), row, bytes);
        return;
      case 5:
      case 6:
      case 7:
      case 8:
        if (bandRows_ > 0 && ty != bandFirst_ + bandRows_) flushBand();
        if (bandRows_ == 0) bandFirst_ = ty;
        std::memcpy(&band_[size_t(bandRows_) * dstW_], row, bytes);
        if (++bandRows_ == kBand) flushBand();
        return;
      default:
        std::memcpy(out_.row(ty), row, bytes);
        return;
    }
  }

  // Stored (sx, sy) is shown at 5: (sy, sx), 6: (H-1-sy, sx), 7: (H-1-sy, W-1-sx), 8: (sy, W-1-sx).
  void flushBand() {
    if (bandRows_ == 0) return;
    const bool mirrorY = orientation_ == 7 || orientation_ == 8;
    const bool mirrorX = orientation_ == 6 || orientation_ == 7;
    for (int sx = 0; sx < dstW_; ++sx) {
      uint32_t* o = out_.row(mirrorY ? dstW_ - 1 - sx : sx);
      for (int k = 0; k < bandRows_; ++k) {
        const int sy = bandFirst_ + k;
        o[mirrorX ? dstH_ - 1 - sy : sy] = band_[size_t(k) * dstW_ + sx];
      }
    }
    bandRows_ = 0;
  }

  const int srcW_, srcH_, dstW_, dstH_, orientation_;
  PixelBuffer& out_;
  bool reduce_ = false;
  std::vector<uint32_t> row_;
  struct Sample {
    int x, t;
  };
  std::vector<Sample> samples_;   // source columns read, and the target column of each
  std::vector<uint32_t> columns_;  // samples per target column
  std::vector<uint64_t> sums_;
  int current_ = -1;
  int64_t boxTop_ = 0, boxRows_ = 1, lastBand_ = -1;
  uint32_t rowsAdded_ = 0;
  std::vector<uint32_t> band_;
  int bandFirst_ = 0, bandRows_ = 0;
};

// The target as stored, for a plan made as shown.
void storedTarget(const Plan& p, int orientation, int& w, int& h) {
  const bool swap = orientation >= 5;
  w = swap ? p.height : p.width;
  h = swap ? p.width : p.height;
}

// ---- PNG (libpng reports errors by longjmp: the frames between setjmp and the library hold
// only trivially destructible objects; containers live in the caller) ----

struct PngDecodeState {
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
  char error[200] = {};
  Plan plan;
  PixelBuffer pixels;
  std::vector<uint8_t> row;
  std::vector<uint8_t> full;  // Adam7 pictures whose boxes hold a single row
  std::optional<RowSink> sink;
  enum class Mode { Rows, InterlacedFull, InterlacedLastPass, InterlacedBuffered } mode = Mode::Rows;
  // While the rows are read, libpng reports a damaged end of the image data (a wrong zlib check
  // value met once the rows are whole) only as a warning.
  bool readingRows = false, dataDamaged = false;
};

void pngError(png_structp png, png_const_charp message) {
  auto* st = static_cast<PngDecodeState*>(png_get_error_ptr(png));
  std::snprintf(st->error, sizeof st->error, "%s", message ? message : "error");
  png_longjmp(png, 1);
}
// Past the last row libpng reads the image data to its end and warns of what it finds there:
// data beyond what the rows need, which libpng and zlib both accept, or what zlib reported (a
// check value that does not match, a broken stream), which makes the picture damaged.
void pngWarning(png_structp png, png_const_charp message) {
  auto* st = static_cast<PngDecodeState*>(png_get_error_ptr(png));
  if (!st->readingRows) return;
  const std::string_view m = message ? message : "";
  if (m.starts_with("IDAT: ") && m != "IDAT: Extra compressed data" && m != "IDAT: Too much image data") {
    std::snprintf(st->error, sizeof st->error, "damaged image data (%s)", message ? message : "");
    st->dataDamaged = true;
  }
}

void pngRead(png_structp png, png_bytep out, size_t n) {
  auto* st = static_cast<PngDecodeState*>(png_get_io_ptr(png));
  if (st->size - st->pos < n) png_error(png, "file cut short");
  std::memcpy(out, st->data + st->pos, n);
  st->pos += n;
}

// Sizes the containers once the header is read. Called inside the setjmp frame, so it keeps
// exceptions to itself.
bool pngPrepare(PngDecodeState& st, const Header& h, int passes) {
  try {
    int w = 0, ht = 0;
    storedTarget(st.plan, 1, w, ht);
    st.row.assign(size_t(h.storedWidth) * 4, 0);
    if (passes == 1) {
      st.mode = PngDecodeState::Mode::Rows;
    } else if (w == h.storedWidth && ht == h.storedHeight) {
      // Each pass writes its own pixels straight into the output.
      st.mode = PngDecodeState::Mode::InterlacedFull;
      st.pixels = PixelBuffer(w, ht);
      return true;
    } else if (h.storedHeight >= 2 * ht) {
      st.mode = PngDecodeState::Mode::InterlacedLastPass;
    } else {
      st.mode = PngDecodeState::Mode::InterlacedBuffered;
      st.full.assign(size_t(h.storedWidth) * size_t(h.storedHeight) * 4, 0);
    }
    st.sink.emplace(h.storedWidth, h.storedHeight, w, ht, 1, st.pixels);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool pngDecodeRows(PngDecodeState& st, const Header& h) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &st, pngRead);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_cache_max(png, 1000);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), ht = png_get_image_height(png, info);
  if (int(w) != h.storedWidth || int(ht) != h.storedHeight) png_error(png, "header changed");
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row layout");
  if (!pngPrepare(st, h, passes)) png_error(png, "out of memory");
  st.readingRows = true;
  using Mode = PngDecodeState::Mode;
  switch (st.mode) {
    case Mode::Rows:
      for (png_uint_32 y = 0; y < ht; ++y) {
        png_read_row(png, st.row.data(), nullptr);
        st.sink->row(int(y), st.row.data());
      }
      break;
    case Mode::InterlacedFull:
      for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < ht; ++y) png_read_row(png, st.pixels.bytes.data() + size_t(y) * st.pixels.stride, nullptr);
      break;
    case Mode::InterlacedBuffered:
      for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < ht; ++y) png_read_row(png, st.full.data() + size_t(y) * w * 4, nullptr);
      for (png_uint_32 y = 0; y < ht; ++y) st.sink->row(int(y), st.full.data() + size_t(y) * w * 4);
      break;
    case Mode::InterlacedLastPass:
      // Every box holds two rows or more: the last pass holds every pixel of every odd row, and
      // each box holds at least one of them, so the earlier passes are read and dropped.
      for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < ht; ++y) {
          const bool last = png_get_current_pass_number(png) == 6;
          png_read_row(png, st.row.data(), nullptr);
          if (last && (y & 1)) st.sink->row(int(y), st.row.data());
        }
      }
      break;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return !st.dataDamaged;
}

ImageResult decodePNG(const uint8_t* data, size_t size, double scale, const Header& h, const Plan& plan) {
  if (!h.interlaced && plan.width == h.storedWidth && plan.height == h.storedHeight) {
    ImageContent content;
    if (auto px = decodePlainPNG(data, size, content)) {
      auto image = Image::fromPixels(std::move(*px), scale);
      image->noteContent(content);
      return image;
    }
  }
  // libpng stops reading once the rows are whole: the chunks after them are checked here.
  if (!pngCriticalChunksIntact(data, size)) return ImageResult::failure("PNG: damaged (a chunk's CRC is wrong)");
  PngDecodeState st;
  st.data = data;
  st.size = size;
  st.plan = plan;
  if (!pngDecodeRows(st, h)) return ImageResult::failure(std::string("PNG: ") + (st.error[0] ? st.error : "unreadable"));
  if (st.sink) {
    st.sink->finish();
  } else {
    // Straight BGRA bytes -> premultiplied native ARGB32 in place.
    for (int y = 0; y < st.pixels.height; ++y) {
      uint32_t* row = st.pixels.row(y);
      const uint8_t* src = reinterpret_cast<const uint8_t*>(row);
      for (int x = 0; x < st.pixels.width; ++x) row[x] = premultiplyBGRA(src + 4 * x);
    }
  }
  const double reduced = double(st.pixels.width) / h.info.width;
  return Image::fromPixels(std::move(st.pixels), scale * reduced);
}

// ---- JPEG (libjpeg reports errors by longjmp; the same rule as for PNG) ----

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool endOfData;
};

void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}
// Notes when the data ran out or stopped at a marker before the picture was complete
// (libjpeg then pads with grey).
void jpegNoteEnd(j_common_ptr cinfo, int level) {
  const int code = cinfo->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
    reinterpret_cast<JpegError*>(cinfo->err)->endOfData = true;
  }
}

struct JpegDecodeState {
  Plan plan;
  int orientation = 1;
  uint64_t coefficientBudget = 0;
  PixelBuffer pixels;
  std::vector<uint8_t> row;
  std::optional<RowSink> sink;
  char error[JMSG_LENGTH_MAX] = {};
};

bool jpegPrepare(JpegDecodeState& st, int outW, int outH) {
  try {
    int w = 0, h = 0;
    storedTarget(st.plan, st.orientation, w, h);
    st.row.assign(size_t(outW) * 4, 0);
    st.sink.emplace(outW, outH, std::min(w, outW), std::min(h, outH), st.orientation, st.pixels);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool jpegDecodeRows(const uint8_t* data, size_t size, const Header& h, JpegDecodeState& st) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = jpegErrorExit;
  jerr.mgr.emit_message = jpegNoteEnd;
  jerr.mgr.output_message = [](j_common_ptr) {};
  jerr.message[0] = 0;
  jerr.endOfData = false;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::memcpy(st.error, jerr.message, sizeof st.error);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // libjpeg keeps every coefficient of a multi-scan picture; that memory was planned for.
  cinfo.mem->max_memory_to_use = long(std::min<uint64_t>(st.coefficientBudget + (32u << 20), 1ull << 30));
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (int(cinfo.image_width) != h.storedWidth || int(cinfo.image_height) != h.storedHeight) {
    std::snprintf(jerr.message, sizeof jerr.message, "header changed");
    longjmp(jerr.jump, 1);
  }
  cinfo.out_color_space = JCS_EXT_BGRA;
  // The smallest DCT scaling (in eighths) that still gives at least the planned size.
  const int eighths = std::clamp(int(std::ceil(8.0 / st.plan.factor - 1e-9)), 1, 8);
  cinfo.scale_num = unsigned(eighths);
  cinfo.scale_denom = 8;
  jpeg_start_decompress(&cinfo);
  // Data that ran out while the scans were read leaves a coarse picture; data that runs out
  // while rows are decoded leaves only grey below, so decoding stops there.
  const bool endBeforeRows = jerr.endOfData;
  if (!jpegPrepare(st, int(cinfo.output_width), int(cinfo.output_height))) {
    std::snprintf(jerr.message, sizeof jerr.message, "out of memory");
    longjmp(jerr.jump, 1);
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = st.row.data();
    const int y = int(cinfo.output_scanline);
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    st.sink->row(y, st.row.data());
    if (jerr.endOfData && !endBeforeRows) break;
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

ImageResult decodeJPEG(const uint8_t* data, size_t size, double scale, const Header& h, const Plan& plan) {
  JpegDecodeState st;
  st.plan = plan;
  st.orientation = h.info.orientation;
  st.coefficientBudget = h.coefficientBytes;
  if (!jpegDecodeRows(data, size, h, st)) return ImageResult::failure(std::string("JPEG: ") + st.error);
  st.sink->finish();
  return Image::fromPixels(std::move(st.pixels), scale * double(st.pixels.width) / h.info.width);
}

// Decodes within a plan made from the header; the caller holds the reservation.
ImageResult decodePlanned(const uint8_t* data, size_t size, double scale, const Header& h, const Plan& plan) {
  try {
    return h.info.format == ImageInfo::Format::PNG ? decodePNG(data, size, scale, h, plan)
                                                   : decodeJPEG(data, size, scale, h, plan);
  } catch (const std::bad_alloc&) {
    return ImageResult::failure("out of memory");
  }
}

cairo_surface_t* wrapSurface(const PixelBuffer& px) {
  return cairo_image_surface_create_for_data(const_cast<uint8_t*>(px.bytes.data()),
                                             CAIRO_FORMAT_ARGB32, px.width, px.height, px.stride);
}

}  // namespace

void adviseHugePages(void* p, size_t bytes) noexcept {
  // Whole huge pages only; the advice is a hint, and a system without them ignores it.
  const auto begin = (reinterpret_cast<uintptr_t>(p) + kHugeBytes - 1) & ~uintptr_t(kHugeBytes - 1);
  const auto end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~uintptr_t(kHugeBytes - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

PixelBuffer::PixelBuffer(int w, int h)
    : width(std::max(0, w)), height(std::max(0, h)), stride(std::max(0, w) * 4),
      bytes(size_t(stride) * size_t(height), 0) {}

PixelBuffer PixelBuffer::uninitialized(int w, int h, size_t extraBytes) {
  PixelBuffer px;
  px.width = std::max(0, w);
  px.height = std::max(0, h);
  px.stride = px.width * 4;
  px.bytes.resize(size_t(px.stride) * size_t(px.height) + extraBytes);
  return px;
}

Ref<Image> Image::fromPixels(PixelBuffer pixels, double scale) {
  if (!(scale > 0)) scale = 1.0;
  return std::make_shared<Image>(std::move(pixels), scale);
}

Result<ImageInfo> Image::infoOfData(const uint8_t* data, size_t size) {
  Header h;
  std::string why;
  if (parseHeader(data, size, true, h, why) != HeaderStatus::Ok) return Result<ImageInfo>::failure(why);
  return h.info;
}

Result<Ref<Image>> Image::decode(const uint8_t* data, size_t size, double scale, const ImageDecodeOptions& options) {
  Header h;
  std::string why;
  if (parseHeader(data, size, true, h, why) != HeaderStatus::Ok) return ImageResult::failure(why);
  const Plan plan = planFor(h.info.width, h.info.height, options);
  Reservation reserved(options.budget, bytesNeeded(h, plan, size));
  if (!reserved.ok()) return ImageResult::failure("image needs more memory than the decode budget");
  return decodePlanned(data, size, scale, h, plan);
}

namespace {

// Reads the start of a file, more of it while the header lies further on, up to `maxBytes`;
// `bytesRead` counts what was read.
Result<std::vector<uint8_t>> readPrefixWithHeader(const ReadableFile& in, uint64_t fileSize, Header& h,
                                                  uint64_t maxBytes = std::numeric_limits<uint64_t>::max(),
                                                  uint64_t* bytesRead = nullptr) {
  std::vector<uint8_t> prefix;
  const uint64_t most = std::min(fileSize, maxBytes);
  uint64_t want = std::min<uint64_t>(most, 4u << 10);
  for (;;) {
    const size_t had = prefix.size();
    prefix.resize(size_t(want));
    auto got = in.read(prefix.data() + had, size_t(want - had));
    if (got && bytesRead) *bytesRead += *got;
    if (!got || *got != want - had) return Result<std::vector<uint8_t>>::failure("cannot read the file");
    std::string why;
    const bool complete = want == fileSize;
    switch (parseHeader(prefix.data(), prefix.size(), complete, h, why)) {
      case HeaderStatus::Ok:
        return prefix;
      case HeaderStatus::Bad:
        return Result<std::vector<uint8_t>>::failure(why);
      case HeaderStatus::NeedMore:
        if (want == most) return Result<std::vector<uint8_t>>::failure("no header in the bytes it may be read from");
        want = std::min<uint64_t>(most, want * 4);
        break;
    }
  }
}

}  // namespace

Result<ImageInfo> Image::infoOfFile(const std::string& path, uint64_t maxBytes, uint64_t* bytesRead) {
  auto in = ReadableFile::open(path, std::numeric_limits<uint64_t>::max());
  if (!in) return Result<ImageInfo>::failure("cannot open " + path);
  Header h;
  auto prefix = readPrefixWithHeader(*in, std::min<uint64_t>(in->size(), kMaxFileBytes), h, maxBytes, bytesRead);
  if (!prefix) return Result<ImageInfo>::failure(prefix.error());
  return h.info;
}

Result<Ref<Image>> Image::contentsOfFile(const std::string& path, double scale, const ImageDecodeOptions& options) {
  auto in = ReadableFile::open(path, kMaxFileBytes);
  if (!in) return ImageResult::failure(in.error());
  const uint64_t fileSize = in->size();
  // The header first, so the whole decode (the file's bytes included) is reserved at once.
  Header h;
  auto prefix = readPrefixWithHeader(*in, fileSize, h);
  if (!prefix) return ImageResult::failure(prefix.error());
  const Plan plan = planFor(h.info.width, h.info.height, options);
  Reservation reserved(options.budget, fileSize + bytesNeeded(h, plan, fileSize));
  if (!reserved.ok()) return ImageResult::failure("image needs more memory than the decode budget");
  try {
    // Not cleared first: the file's bytes fill it.
    std::vector<uint8_t, UninitializedAllocator<uint8_t>> data(static_cast<size_t>(fileSize));
    const size_t had = prefix->size();
    std::memcpy(data.data(), prefix->data(), had);
    auto got = in->read(data.data() + had, size_t(fileSize - had));
    if (!got || *got != fileSize - had) return ImageResult::failure("cannot read " + path);
    return decodePlanned(data.data(), size_t(fileSize), scale, h, plan);
  } catch (const std::bad_alloc&) {
    return ImageResult::failure("out of memory");
  }
}

RGBA8 Image::colorAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixels_.width || y >= pixels_.height) return {};
  uint32_t p = pixels_.pixel(x, y);
  uint32_t a = p >> 24;
  if (a == 0) return {};
  auto un = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
  return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), uint8_t(a)};
}

std::vector<uint8_t> Image::pngData(PngLevel level) const {
  return encodePNG(pixels_, level);
}

bool Image::writePNG(const std::string& path, PngLevel level) const {
  std::vector<uint8_t> data = pngData(level);
  if (data.empty()) return false;
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  // Replace atomically so a failed write never leaves a half file in place.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::vector<uint8_t> Image::jpegData(double quality) const {
  if (pixels_.width <= 0 || pixels_.height <= 0) return {};
  if (std::isnan(quality)) quality = 0;
  quality = std::clamp(quality, 0.0, 1.0);
  return encodeJPEG(pixels_, 1 + int(std::lround(quality * 99)));
}

Ref<Image> Image::croppedToPixelRect(const Rect& pixelRect, double scale) const {
  Rect r = pixelRect.standardized().integral().intersection(
      Rect(0, 0, pixels_.width, pixels_.height));
  if (r.isNull() || r.isEmpty()) return nullptr;
  int x0 = int(r.minX()), y0 = int(r.minY()), w = int(r.width()), h = int(r.height());
  PixelBuffer out = PixelBuffer::uninitialized(w, h);  // every row is copied in
  for (int y = 0; y < h; ++y)
    std::memcpy(out.row(y), pixels_.row(y0 + y) + x0, size_t(w) * 4);
  return fromPixels(std::move(out), scale > 0 ? scale : scale_);
}

Ref<Image> Image::resized(Size points, double scale) const {
  if (!(scale > 0)) scale = 1.0;
  double fw = points.width * scale, fh = points.height * scale;
  if (!(fw >= 0.5) || !(fh >= 0.5) || !acceptableSize(uint64_t(std::lround(fw)),
                                                     uint64_t(std::lround(fh))))
    return nullptr;
  int w = int(std::lround(fw)), h = int(std::lround(fh));
  PixelBuffer out(w, h);
  if (pixels_.width > 0 && pixels_.height > 0) {
    cairo_surface_t* dst = wrapSurface(out);
    cairo_surface_t* src = wrapSurface(pixels_);
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, double(w) / pixels_.width, double(h) / pixels_.height);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    cairo_surface_destroy(src);
    cairo_surface_destroy(dst);
  }
  return fromPixels(std::move(out), scale);
}

Ref<Image> Image::withScale(double scale) const { return fromPixels(pixels_, scale); }

Ref<Image> Image::reducedToPixels(const Ref<Image>& image, int64_t maxPixels) {
  if (!image) return nullptr;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  if (maxPixels <= 0 || w <= 0 || h <= 0 || int64_t(w) * h <= maxPixels) return image;
  ImageDecodeOptions limit;
  limit.maxPixels = maxPixels;
  const Plan plan = planFor(w, h, limit);
  const double scale = image->scale() * double(plan.width) / w;
  return image->resized(Size{plan.width / scale, plan.height / scale}, scale);
}

}  // namespace kit
