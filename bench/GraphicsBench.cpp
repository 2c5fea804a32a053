// Compositing and image codec speed on story-sized (1080x1920) pictures.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <random>

#include "kit/graphics/Compositor.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

using namespace kit;

namespace {

// A flat-coloured poster: shapes and strokes over a plain background.
const Ref<Image>& poster() {
  static Ref<Image> img = [] {
    auto ctx = GraphicsContext::createImage({1080, 1920}, false, 1);
    ctx->setFillColor(Color::rgba(0.95, 0.9, 0.8));
    ctx->fillRect(Rect(0, 0, 1080, 1920));
    std::mt19937 rng(3);
    for (int i = 0; i < 60; ++i) {
      ctx->setFillColor(Color::hsb((rng() % 100) / 100.0, 0.7, 0.9, 0.8));
      double x = rng() % 1000, y = rng() % 1800, s = 40 + rng() % 300;
      if (i % 2)
        ctx->fillEllipseInRect(Rect(x, y, s, s));
      else
        ctx->fillRect(Rect(x, y, s, s * 0.6));
    }
    ctx->setLineWidth(12);
    ctx->setLineCap(LineCap::Round);
    auto pt = [&] { return Point{double(rng() % 1080), double(rng() % 1920)}; };
    for (int i = 0; i < 30; ++i) {
      ctx->setStrokeColor(Color::hsb((rng() % 100) / 100.0, 0.9, 0.6));
      ctx->moveTo(pt());
      ctx->addCurveTo(pt(), pt(), pt());
      ctx->strokePath();
    }
    return ctx->makeImage();
  }();
  return img;
}

// A photo-like picture: smooth gradients with per-pixel noise.
const Ref<Image>& photo() {
  static Ref<Image> img = [] {
    PixelBuffer px(1080, 1920);
    std::mt19937 rng(5);
    for (int y = 0; y < 1920; ++y)
      for (int x = 0; x < 1080; ++x) {
        uint32_t n = rng();
        uint32_t r = (x * 255 / 1080 + (n & 31)) & 255, g = (y * 255 / 1920 + ((n >> 5) & 31)) & 255,
                 b = (128 + ((n >> 10) & 63)) & 255;
        px.row(y)[x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    return Image::fromPixels(std::move(px));
  }();
  return img;
}

const Ref<Image>& picture(int which) { return which == 0 ? poster() : photo(); }

void BM_Composite20Layers(benchmark::State& state) {
  const int threads = int(state.range(0));
  const auto quality = state.range(1) ? InterpolationQuality::Default : InterpolationQuality::None;
  std::vector<CompositeLayer> layers;
  std::mt19937 rng(11);
  for (int i = 0; i < 20; ++i) {
    double s = 0.5 + (rng() % 50) / 100.0, angle = (int(rng() % 60) - 30) * M_PI / 180;
    AffineTransform t = AffineTransform::translation(-540, -960)
                            .concat(AffineTransform::scale(s, s))
                            .concat(AffineTransform::rotation(angle))
                            .concat(AffineTransform::translation(540, 960));
    layers.push_back({i == 0 ? photo() : poster(), t, i % 3 ? 1.0 : 0.8, BlendMode::Normal, quality});
  }
  PixelBuffer target(1080, 1920);
  CompositeOptions o;
  o.threads = threads;
  for (auto _ : state) {
    Compositor::composite(target, layers, o);
    benchmark::DoNotOptimize(target.bytes.data());
  }
}
// Args: threads (0 = all), filter (0 = nearest, 1 = bilinear).
BENCHMARK(BM_Composite20Layers)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A design or sticker picture: a badge in the middle of a 600x600 picture whose margins are
// transparent.
Ref<Image> design(int seed) {
  auto ctx = GraphicsContext::createImage({600, 600}, false, 1);
  ctx->setFillColor(Color::hsb((seed % 12) / 12.0, 0.8, 0.9, 1));
  ctx->fillEllipseInRect(Rect(150, 150, 300, 300));
  ctx->setStrokeColor(Color::hsb((seed % 7) / 7.0, 0.6, 0.4, 0.9));
  ctx->setLineWidth(14);
  ctx->strokeEllipseInRect(Rect(170, 170, 260, 260));
  ctx->setFillColor(Color(1, 1, 1, 0.85));
  ctx->fillRect(Rect(200, 270, 200, 60));
  return ctx->makeImage();
}

// An export: the canvas composited at its full size (1080x1920) from a photo wallpaper and
// designs and stickers placed, scaled and turned over it, then encoded as JPEG at quality 1,
// on every CPU the process may use. Arg: the number of layers.
void BM_ExportComposite(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<CompositeLayer> layers;
  layers.push_back({photo(), AffineTransform(), 1.0, BlendMode::Normal, InterpolationQuality::Default});
  std::mt19937 rng(17);
  std::vector<Ref<Image>> designs;
  for (int i = 0; i < 8; ++i) designs.push_back(design(i));
  for (int i = 1; i < count; ++i) {
    const double s = 0.4 + (rng() % 80) / 100.0, angle = (int(rng() % 40) - 20) * M_PI / 180;
    const double x = rng() % 1080, y = rng() % 1920;
    AffineTransform t = AffineTransform::translation(-300, -300)
                            .concat(AffineTransform::scale(s, s))
                            .concat(AffineTransform::rotation(angle))
                            .concat(AffineTransform::translation(x, y));
    layers.push_back({designs[size_t(i) % designs.size()], t, i % 4 ? 1.0 : 0.8, BlendMode::Normal,
                      InterpolationQuality::Default});
  }
  CompositeOptions o;
  o.threads = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto image = Compositor::render({1080, 1920}, layers, o);
    bytes = image ? image->jpegData(1.0).size() : 0;
    if (!bytes) state.SkipWithError("export failed");
  }
  state.counters["jpeg_bytes"] = double(bytes);
}
BENCHMARK(BM_ExportComposite)->Arg(10)->Arg(20)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompositeDirtyRect(benchmark::State& state) {
  std::vector<CompositeLayer> layers(20, CompositeLayer{poster(), AffineTransform::rotation(0.1)});
  PixelBuffer target(1080, 1920);
  CompositeOptions o;
  o.dirtyRect = Rect(400, 800, 200, 200);
  for (auto _ : state) {
    Compositor::composite(target, layers, o);
    benchmark::DoNotOptimize(target.bytes.data());
  }
}
BENCHMARK(BM_CompositeDirtyRect)->Unit(benchmark::kMillisecond);

// Args: picture (0 = poster, 1 = photo), level (0 = Fast, 1 = Default).
void BM_PngEncode(benchmark::State& state) {
  const auto& img = picture(int(state.range(0)));
  PngLevel level = state.range(1) ? PngLevel::Default : PngLevel::Fast;
  size_t bytes = 0;
  for (auto _ : state) bytes = img->pngData(level).size();
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PngEncode)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference the fast path is measured against: libpng at level 1, straight RGBA rows.
void BM_PngEncodeLibpngLevel1(benchmark::State& state) {
  const auto& img = picture(int(state.range(0)));
  size_t bytes = 0;
  std::vector<uint8_t> row(size_t(img->pixelWidth()) * 4);
  for (auto _ : state) {
    std::vector<uint8_t> out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(
        p, &out,
        [](png_structp pp, png_bytep d, png_size_t n) {
          auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(pp));
          o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_compression_level(p, 1);
    png_set_IHDR(p, info, png_uint_32(img->pixelWidth()), png_uint_32(img->pixelHeight()), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    for (int y = 0; y < img->pixelHeight(); ++y) {
      for (int x = 0; x < img->pixelWidth(); ++x) {
        RGBA8 c = img->colorAt(x, y);
        uint8_t* d = &row[size_t(x) * 4];
        d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
      }
      png_write_row(p, row.data());
    }
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    bytes = out.size();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PngEncodeLibpngLevel1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngDecode(benchmark::State& state) {
  auto data = picture(int(state.range(0)))->pngData(PngLevel::Fast);
  for (auto _ : state) benchmark::DoNotOptimize(Image::decode(data));
}
BENCHMARK(BM_PngDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JpegEncode(benchmark::State& state) {
  const auto& img = picture(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) bytes = img->jpegData(0.9).size();
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_JpegEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JpegDecode(benchmark::State& state) {
  auto data = picture(int(state.range(0)))->jpegData(0.9);
  for (auto _ : state) benchmark::DoNotOptimize(Image::decode(data));
}
BENCHMARK(BM_JpegDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
