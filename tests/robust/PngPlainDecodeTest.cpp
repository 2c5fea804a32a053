// PNGs of 8-bit RGB or RGBA are inflated and unfiltered by the decoder's own quick path; every
// picture, well-formed or damaged, must come out as libpng reads it (or fail where libpng fails).
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kit/graphics/Image.h"
#include "kit/graphics/PngDecoder.h"

using namespace kit;

namespace {

// Writes the highest byte first, as PNG stores its integers: 0x01020304 becomes 01 02 03 04. The
// counter must be signed, as the loop ends when it drops to -8.
void plainPut32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// The length field counts the data alone, while the CRC covers type and data, so the start is
// noted after the length is written. An empty IEND thus takes 12 bytes: length, type and CRC.
void chunk(std::vector<uint8_t>& v, const char* type, const std::vector<uint8_t>& data) {
  plainPut32(v, uint32_t(data.size()));
  const size_t start = v.size();
  v.insert(v.end(), type, type + 4);
  v.insert(v.end(), data.begin(), data.end());
  plainPut32(v, uint32_t(crc32(0, v.data() + start, uInt(v.size() - start))));
}

// Picks whichever of left, above and upper left is nearest to a + b - c. For 10, 14 and 8 the
// estimate is 16, the distances are 6, 2 and 8, and b wins. Ties must go to a, then b, or a reader
// would undo the row with another prediction.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// How a test picture is written.
struct Layout {
  int colour = 6;            // 2 RGB, 6 RGBA
  int filter = -1;           // every row with this filter; -1: row y with filter y % 5
  int idatChunks = 1;        // the image data split over this many chunks
  bool ancillary = false;    // text and gamma chunks before and after the data, a palette before
  // For RGB this is three 16-bit samples, so {0, 200, 0, 30, 0, 0} is the colour (200, 30, 0). In
  // a picture from samples() it can match the flat pixels whose random blue is 0.
  std::vector<uint8_t> trns;  // a transparent colour key
  size_t extraRows = 0;      // rows of data beyond the picture
};

// Straight-alpha samples of a w x h picture with noise, gradients, flat runs and every alpha.
Layout layout(int colour, int filter = -1, int idatChunks = 1, bool ancillary = false, std::vector<uint8_t> trns = {},
              size_t extraRows = 0) {
  Layout l;
  l.colour = colour;
  l.filter = filter;
  l.idatChunks = idatChunks;
  l.ancillary = ancillary;
  l.trns = std::move(trns);
  l.extraRows = extraRows;
  return l;
}

// The same seed gives the same picture. One random number is drawn for each pixel, used or not, so
// RGB and RGBA pictures of one size and seed have the same colours.
std::vector<uint8_t> samples(int w, int h, int channels, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> s(size_t(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &s[(size_t(y) * w + x) * channels];
      const uint32_t n = rng();
      // Cells of 8 x 5 pixels, a third of them along diagonals, hold steady red and green; blue
      // stays noise even there.
      const bool flat = (x / 8 + y / 5) % 3 == 0;
      p[0] = flat ? 200 : uint8_t(x * 3 + (n & 15));
      p[1] = flat ? 30 : uint8_t(y * 5 + ((n >> 4) & 7));
      p[2] = uint8_t(n >> 8);
      if (channels == 4) p[3] = flat ? 255 : (x + y) % 4 == 0 ? 0 : uint8_t(n >> 16);
    }
  return s;
}

// Filters, compresses and wraps the samples in chunks. px must hold w * h pixels of 3 bytes for
// colour 2 and of 4 otherwise, and h must not be 0, as rows are taken modulo h.
std::vector<uint8_t> writePng(int w, int h, const std::vector<uint8_t>& px, const Layout& l) {
  const int bpp = l.colour == 2 ? 3 : 4;
  const size_t rb = size_t(w) * bpp;
  std::vector<uint8_t> filtered;
  std::vector<uint8_t> zero(rb, 0);
  for (size_t y = 0; y < size_t(h) + l.extraRows; ++y) {
    const uint8_t* cur = &px[(y % size_t(h)) * rb];
    // The row above the first counts as zeros. Extra rows start again from the top: with h = 10,
    // row 10 repeats row 0 and is predicted from row 9.
    const uint8_t* prev = y == 0 ? zero.data() : &px[((y - 1) % size_t(h)) * rb];
    const int f = l.filter >= 0 ? l.filter : int(y % 5);
    filtered.push_back(uint8_t(f));
    for (size_t i = 0; i < rb; ++i) {
      // Bytes to the left of the first pixel count as 0. The distance back is a whole pixel, so
      // red is predicted from red.
      const int a = i >= size_t(bpp) ? cur[i - bpp] : 0, b = prev[i], c = i >= size_t(bpp) ? prev[i - bpp] : 0;
      // A filter above 4 falls through to Paeth, so layout(6, 5) gives rows labelled 5 over Paeth
      // differences.
      const int pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, c);
      // The difference wraps modulo 256: 5 predicted as 250 is stored as 11, and a reader's 250 +
      // 11 wraps back to 5.
      filtered.push_back(uint8_t(cur[i] - pred));
    }
  }
  uLongf zn = compressBound(uLong(filtered.size()));
  std::vector<uint8_t> z(zn);
  compress2(z.data(), &zn, filtered.data(), uLong(filtered.size()), 6);
  z.resize(zn);

  std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  plainPut32(ihdr, uint32_t(w));
  plainPut32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, uint8_t(l.colour), 0, 0, 0});
  chunk(v, "IHDR", ihdr);
  if (l.ancillary) {
    chunk(v, "gAMA", {0, 0, 0xB1, 0x8F});
    chunk(v, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    chunk(v, "PLTE", {255, 0, 0, 0, 255, 0});
  }
  // The format wants tRNS after PLTE and before the first IDAT, so this must stay between the two.
  if (!l.trns.empty()) chunk(v, "tRNS", l.trns);
  // Rounded up, so that no bytes are left over; there may be fewer chunks than asked for. 100
  // bytes over 23 chunks gives 5 a chunk and 20 chunks.
  const size_t per = (z.size() + size_t(l.idatChunks) - 1) / size_t(l.idatChunks);
  for (size_t at = 0; at < z.size(); at += per)
    chunk(v, "IDAT", std::vector<uint8_t>(z.begin() + std::ptrdiff_t(at), z.begin() + std::ptrdiff_t(std::min(z.size(), at + per))));
  if (l.ancillary) chunk(v, "tEXt", {'A', 0, 'b'});
  chunk(v, "IEND", {});
  return v;
}

// libpng's own reading of a file, with the transformations the decoder asks for, premultiplied.
struct Reader {
  const std::vector<uint8_t>* data;
  // Starts behind the signature, which png_set_sig_bytes tells libpng has already been read.
  size_t pos = 8;
};

// Returns nothing when libpng raises an error; warnings are dropped. The error handler must jump,
// since libpng does not expect it to return.
std::optional<std::vector<uint32_t>> libpngPixels(const std::vector<uint8_t>& data) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                           [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
                                           [](png_structp, png_const_charp) {});
  png_infop info = png_create_info_struct(png);
  Reader reader{&data};
  // Containers live outside the frames libpng jumps out of.
  std::vector<uint32_t> out;
  std::vector<uint8_t> all;
  // Errors raised below land here. The two pointers do not change between this call and a jump, so
  // they still hold good values for the clean-up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  // With fewer than 8 bytes the subtraction in the read function would wrap round and let it copy
  // past the end.
  if (data.size() < 8) png_error(png, "short");
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep o, size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    if (r->data->size() - r->pos < n) png_error(p, "cut short");
    std::memcpy(o, r->data->data() + r->pos, n);
    r->pos += n;
  });
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Filler is added only where neither an alpha channel nor tRNS supplies a fourth byte, so each
  // pixel takes the 4 bytes the buffer is sized for.
  if (!(colour & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  // Has to follow all the transformations and the interlace request, and come before the rows are
  // read, as it settles the row format.
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  all.resize(size_t(w) * h * 4);
  // An interlaced picture takes several passes over the same rows, each filling in more pixels, so
  // the buffer must be kept between them.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, &all[size_t(y) * w * 4], nullptr);
  // png_read_end is not called, so chunks behind the image data are not read here. The unknown
  // critical chunk that a damaged case puts before IEND is one of them.
  png_destroy_read_struct(&png, &info, nullptr);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    const uint8_t* p = &all[i * 4];
    out.push_back(premultipliedPixel(p[0], p[1], p[2], p[3]));
  }
  return out;
}

// A failed ASSERT leaves only this function, so the caller goes on to its next case.
void expectAsLibpng(const std::vector<uint8_t>& png, const std::string& what) {
  const auto expected = libpngPixels(png);
  const auto decoded = Image::decode(png);
  ASSERT_EQ(bool(decoded), bool(expected)) << what << (decoded ? "" : ": " + decoded.error());
  // Both readers refused the file, which counts as agreement.
  if (!expected) return;
  const PixelBuffer& px = (*decoded)->pixels();
  ASSERT_EQ(size_t(px.width) * px.height, expected->size()) << what;
  ASSERT_EQ(px.bytes.size(), size_t(px.stride) * px.height) << what;
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x)
      ASSERT_EQ(px.row(y)[x], (*expected)[size_t(y) * px.width + x]) << what << " at " << x << "," << y;
  // What the decoder noted about the pixels is what looking at them finds.
  const auto looked = Image::fromPixels(px);
  EXPECT_EQ((*decoded)->isOpaque(), looked->isOpaque()) << what;
  EXPECT_EQ((*decoded)->contentPixelBounds(), looked->contentPixelBounds()) << what;
  const auto cells = (*decoded)->contentCells(), lookedCells = looked->contentCells();
  ASSERT_EQ(bool(cells), bool(lookedCells)) << what;
  if (cells) {
    EXPECT_TRUE(*cells == *lookedCells) << what;
  }
}

}  // namespace

TEST(PngPlainDecode, EveryFilterAndChunkLayoutReadsAsLibpngReadsIt) {
  struct Case {
    const char* what;
    int w, h;
    Layout layout;
  };
  const Case cases[] = {
      {"RGBA, filters 0-4 in turn", 61, 47, layout(6)},
      {"RGB, filters 0-4 in turn", 61, 47, layout(2)},
      {"RGBA, Sub", 40, 30, layout(6, 1)},
      {"RGB, Average", 40, 30, layout(2, 3)},
      {"RGBA, Paeth", 40, 30, layout(6, 4)},
      {"one pixel wide", 1, 33, layout(6)},
      {"one row", 77, 1, layout(2)},
      {"data over many chunks", 50, 50, layout(6, -1, 23)},
      {"text, gamma and a suggested palette around the data", 50, 20, layout(2, -1, 3, true)},
      {"RGB with a transparent colour", 30, 30, layout(2, -1, 1, false, {0, 200, 0, 30, 0, 0})},
      {"data for more rows than the picture has", 20, 10, layout(6, -1, 1, false, {}, 2)},
  };
  for (const auto& c : cases) {
    const int channels = c.layout.colour == 2 ? 3 : 4;
    // The seed comes from the size: both 61 x 47 pictures get 61 * 131 + 47 = 8038, and so the
    // same colours with and without alpha.
    expectAsLibpng(writePng(c.w, c.h, samples(c.w, c.h, channels, uint32_t(c.w * 131 + c.h)), c.layout), c.what);
  }
  // What this program writes, at every level (adaptive filters, bands joined by flushes).
  std::mt19937 rng(5);
  for (bool opaque : {true, false}) {
    PixelBuffer px(500, 300);
    for (int y = 0; y < px.height; ++y)
      for (int x = 0; x < px.width; ++x) {
        // In the translucent picture every ninth column is fully transparent and the others have
        // random alpha.
        const uint32_t n = rng(), a = opaque ? 255 : (x % 9 ? n >> 24 : 0);
        px.row(y)[x] = premultipliedPixel((x + (n & 7)) & 255, (y * 2) & 255, (n >> 8) & 255, a);
      }
    auto img = Image::fromPixels(std::move(px));
    for (PngLevel level : {PngLevel::Fast, PngLevel::Default, PngLevel::Small})
      expectAsLibpng(img->pngData(level), std::string(opaque ? "opaque" : "translucent") + " picture written here");
  }
}

TEST(PngPlainDecode, DamagedFilesFailOrReadAsLibpngReadsThem) {
  const int w = 40, h = 25;
  const auto good = writePng(w, h, samples(w, h, 4, 9), layout(6, -1, 2, true));
  // Gives the offset of a chunk's length field, so its type is at +4 and its data at +8. nth
  // counts down only on a matching type; 0 means not found, as chunks start at 8.
  auto find = [&](const char* type, int nth = 0) {
    for (size_t at = 8; at + 8 <= good.size();) {
      const size_t n = size_t(good[at]) << 24 | size_t(good[at + 1]) << 16 | size_t(good[at + 2]) << 8 | good[at + 3];
      if (std::memcmp(&good[at + 4], type, 4) == 0 && nth-- == 0) return at;
      at += 12 + n;
    }
    return size_t(0);
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> png;
  };
  std::vector<Case> cases;
  auto flip = [&](size_t at, const char* what) {
    auto v = good;
    v[at] ^= 0x40;
    cases.push_back({what, v});
  };
  flip(find("tEXt") + 9, "an ancillary chunk's checksum does not match");
  flip(find("IDAT") + 20, "image data changed under its checksum");
  {
    // The data changed and its chunk checksum made to match: only zlib's own check notices.
    auto v = good;
    const size_t at = find("IDAT", 1);
    // Two length bytes are enough: the filtered rows are only 25 * 161 = 4025 bytes.
    const size_t n = size_t(v[at + 2]) << 8 | v[at + 3];
    // The last four bytes of the second IDAT are the zlib check value, so this changes the check
    // and leaves the compressed rows alone.
    v[at + 8 + n - 2] ^= 0x01;
    const uint32_t crc = uint32_t(crc32(0, &v[at + 4], uInt(n + 4)));
    for (int k = 0; k < 4; ++k) v[at + 8 + n + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
    cases.push_back({"zlib checksum wrong", v});
  }
  {
    auto v = good;
    v.resize(find("IEND"));
    cases.push_back({"no end chunk", v});
  }
  // 40 bytes end 7 bytes into the chunk after IHDR, which itself ends at 33. Dropping 13 removes
  // the 12 bytes of IEND and one CRC byte of the chunk before.
  for (size_t keep : {good.size() / 2, size_t(40), good.size() - 13})
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(keep))});
  {
    auto v = good;
    const size_t at = find("IEND");
    std::vector<uint8_t> tail(v.begin() + std::ptrdiff_t(at), v.end());
    v.resize(at);
    // The capital first letter marks a chunk as critical, one a reader may not skip when it does
    // not know it.
    chunk(v, "ABCD", {1, 2, 3});
    v.insert(v.end(), tail.begin(), tail.end());
    cases.push_back({"an unknown critical chunk", v});
  }
  {
    auto v = good;
    const size_t at = find("IEND");
    std::vector<uint8_t> tail(v.begin() + std::ptrdiff_t(at), v.end());
    v.resize(at);
    chunk(v, "IDAT", {0});
    v.insert(v.end(), tail.begin(), tail.end());
    cases.push_back({"image data after another chunk", v});
  }
  {
    cases.push_back({"an unknown filter", writePng(w, h, samples(w, h, 4, 9), layout(6, 5))});
  }
  for (const auto& c : cases) expectAsLibpng(c.png, c.what);
}

// Where a picture has pixels (the part drawn of a large one) and whether it is opaque are found
// while it is decoded: transparent margins on any side, rows and columns with nothing, widths
// that are not whole groups of four pixels, a lone pixel of alpha 1 or 254.
TEST(PngPlainDecode, WhereThePixelsLieIsFoundAsLookingAtThemFindsIt) {
  struct Case {
    const char* what;
    int w, h;
    Rect content;    // pixels within it are opaque, the rest transparent
    uint32_t alpha;  // but the one at its middle, which has this alpha
  };
  const Case cases[] = {
      {"opaque", 37, 21, Rect(0, 0, 37, 21), 255},
      {"opaque but for one faint pixel", 37, 21, Rect(0, 0, 37, 21), 254},
      {"transparent margins", 64, 48, Rect(9, 7, 30, 20), 255},
      {"only the last column", 13, 9, Rect(12, 0, 1, 9), 200},
      {"only the first pixel", 13, 9, Rect(0, 0, 1, 1), 1},
      {"one pixel in the middle of a row of seven", 7, 5, Rect(3, 2, 1, 1), 128},
      {"nothing", 22, 6, Rect(), 255},
      {"one pixel wide", 1, 17, Rect(0, 4, 1, 3), 90},
  };
  for (const auto& c : cases) {
    PixelBuffer px(c.w, c.h);
    // The centre of the pixel at the middle: Rect(9, 7, 30, 20) gives (24.5, 17.5). Halves are
    // exact in a double, so comparing with == works.
    const Point middle(std::floor(c.content.midX()) + 0.5, std::floor(c.content.midY()) + 0.5);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const Point at(x + 0.5, y + 0.5);
        // Testing pixel centres keeps clear of the rectangle's edges. Pixels outside are not
        // written and keep the buffer's initial value.
        if (c.content.contains(at))
          px.row(y)[x] = premultipliedPixel(uint32_t(x * 7) & 255, uint32_t(y * 11) & 255, 90, at == middle ? c.alpha : 255);
      }
    const auto png = Image::fromPixels(std::move(px))->pngData(PngLevel::Fast);
    expectAsLibpng(png, c.what);
  }
}
