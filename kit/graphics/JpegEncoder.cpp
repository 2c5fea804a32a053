#include "kit/graphics/JpegEncoder.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "kit/graphics/ParallelBands.h"

namespace kit {

namespace {

struct JpegEncodeError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void jpegEncodeErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegEncodeError*>(cinfo->err)->jump, 1); }
void jpegEncodeSilence(j_common_ptr, int) {}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr J_COLOR_SPACE kJpegEncodeNativeX = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kJpegEncodeNativeX = JCS_EXT_XRGB;
#endif

void configureJpeg(jpeg_compress_struct& cinfo, int width, int height, int quality) {
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = kJpegEncodeNativeX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (quality >= 90) {
    // Full-resolution chroma at high quality, so colours round-trip closely.
    for (int c = 0; c < cinfo.num_components; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
  }
}

// The bytes libjpeg wrote (malloc'ed by it), freed with the holder.
struct JpegEncoded {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  JpegEncoded() = default;
  JpegEncoded(const JpegEncoded&) = delete;
  JpegEncoded& operator=(const JpegEncoded&) = delete;
  ~JpegEncoded() { free(data); }
};

// Rows [y0, y1) as a JPEG of their own; with a restart interval, its DRI marker in the header.
bool jpegEncodeRows(const PixelBuffer& px, int y0, int y1, int quality, unsigned restartInterval, JpegEncoded& out) {
  jpeg_compress_struct cinfo;
  JpegEncodeError jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = jpegEncodeErrorExit;
  jerr.mgr.emit_message = jpegEncodeSilence;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out.data, &out.size);
  configureJpeg(cinfo, px.width, y1 - y0, quality);
  cinfo.restart_interval = restartInterval;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(px.bytes.data() + size_t(y0 + int(cinfo.next_scanline)) * px.stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// The MCU's size in pixels for these settings.
void jpegMcuSize(int width, int quality, int& mcuW, int& mcuH) {
  jpeg_compress_struct cinfo;
  JpegEncodeError jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = jpegEncodeErrorExit;
  jerr.mgr.emit_message = jpegEncodeSilence;
  mcuW = mcuH = 0;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    mcuW = mcuH = 0;
    return;
  }
  jpeg_create_compress(&cinfo);
  configureJpeg(cinfo, width, 8, quality);
  int h = 1, v = 1;
  for (int c = 0; c < cinfo.num_components; ++c) {
    h = std::max(h, cinfo.comp_info[c].h_samp_factor);
    v = std::max(v, cinfo.comp_info[c].v_samp_factor);
  }
  jpeg_destroy_compress(&cinfo);
  mcuW = DCTSIZE * h;
  mcuH = DCTSIZE * v;
}

size_t jpegBe16(const uint8_t* p) { return size_t(p[0]) << 8 | p[1]; }

// The marker segments before the entropy-coded data of a one-scan JPEG as libjpeg writes it
// (no fill bytes between segments): the offset where the data starts, and where the frame
// header is; false when the layout is other than expected.
bool jpegScanLayout(const uint8_t* d, size_t n, size_t& dataStart, size_t& frame) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  size_t pos = 2;
  frame = 0;
  while (pos + 4 <= n) {
    if (d[pos] != 0xFF) return false;
    const uint8_t m = d[pos + 1];
    const size_t len = jpegBe16(d + pos + 2);
    if (len < 2 || pos + 2 + len > n) return false;
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) frame = pos;
    if (m == 0xDA) {
      dataStart = pos + 2 + len;
      return frame != 0 && len >= 8 + 2;
    }
    pos += 2 + len;
  }
  return false;
}

// Below this many pixels one pass on the calling thread is quicker than handing out bands.
constexpr int64_t kJpegParallelMinPixels = 512 * 1024;
// Pixels a band holds at least: the bands follow from the picture alone, so a file's bytes do
// not depend on the machine that wrote it.
constexpr int64_t kJpegBandPixels = 256 * 1024;
// The restart interval is a 16-bit count of MCUs.
constexpr int64_t kJpegMaxRestartInterval = 65535;

std::vector<uint8_t> jpegOnePass(const PixelBuffer& px, int quality) {
  JpegEncoded e;
  if (!jpegEncodeRows(px, 0, px.height, quality, 0, e) || !e.data) return {};
  return std::vector<uint8_t>(e.data, e.data + e.size);
}

}  // namespace

std::vector<uint8_t> encodeJPEG(const PixelBuffer& px, int quality, int threads, int bandCount) {
  if (px.width <= 0 || px.height <= 0 || px.stride < px.width * 4 ||
      px.bytes.size() < size_t(px.stride) * size_t(px.height))
    return {};
  quality = std::clamp(quality, 1, 100);
  if (threads <= 0) threads = hardwareThreads();
  const int64_t pixels = int64_t(px.width) * px.height;
  if (bandCount <= 0) bandCount = pixels < kJpegParallelMinPixels ? 1 : int(std::min<int64_t>(64, pixels / kJpegBandPixels));
  if (bandCount < 2 || px.width > JPEG_MAX_DIMENSION || px.height > JPEG_MAX_DIMENSION) return jpegOnePass(px, quality);

  // Bands of whole MCU rows, one restart interval each: a restart resets what each MCU is
  // coded against (the DC predictions) exactly as a picture of its own starts, so each band
  // is encoded as one and only their headers but the first are left out.
  int mcuW = 0, mcuH = 0;
  jpegMcuSize(px.width, quality, mcuW, mcuH);
  if (mcuW <= 0 || mcuH <= 0) return jpegOnePass(px, quality);
  const int64_t mcusPerRow = (px.width + mcuW - 1) / mcuW;
  const int64_t mcuRows = (px.height + mcuH - 1) / mcuH;
  int64_t rowsPerBand = (mcuRows + bandCount - 1) / bandCount;
  rowsPerBand = std::min(rowsPerBand, kJpegMaxRestartInterval / mcusPerRow);
  if (rowsPerBand <= 0) return jpegOnePass(px, quality);
  const int bands = int((mcuRows + rowsPerBand - 1) / rowsPerBand);
  if (bands < 2) return jpegOnePass(px, quality);
  const unsigned interval = unsigned(rowsPerBand * mcusPerRow);

  std::vector<JpegEncoded> encoded(static_cast<size_t>(bands));
  std::vector<char> ok(static_cast<size_t>(bands), 0);
  parallelFor(bands, threads, [&](int b) {
    const int y0 = int(int64_t(b) * rowsPerBand * mcuH);
    const int y1 = int(std::min<int64_t>(px.height, int64_t(b + 1) * rowsPerBand * mcuH));
    ok[size_t(b)] = jpegEncodeRows(px, y0, y1, quality, interval, encoded[size_t(b)]) && encoded[size_t(b)].data;
  });

  std::vector<uint8_t> out;
  size_t total = 0;
  for (int b = 0; b < bands; ++b) {
    if (!ok[size_t(b)]) return {};
    total += encoded[size_t(b)].size;
  }
  out.reserve(total);
  for (int b = 0; b < bands; ++b) {
    const uint8_t* d = encoded[size_t(b)].data;
    const size_t n = encoded[size_t(b)].size;
    size_t start = 0, frame = 0;
    if (!jpegScanLayout(d, n, start, frame) || n < start + 2 || d[n - 2] != 0xFF || d[n - 1] != 0xD9) return {};
    if (b == 0) {
      out.insert(out.end(), d, d + start);
      // The frame header gives the whole picture's height.
      out[frame + 5] = uint8_t(px.height >> 8);
      out[frame + 6] = uint8_t(px.height);
    } else {
      out.push_back(0xFF);
      out.push_back(uint8_t(0xD0 + (b - 1) % 8));
    }
    out.insert(out.end(), d + start, d + n - 2);
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace kit
