#include <benchmark/benchmark.h>

#include <cmath>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"

using namespace kit;

namespace {

// A 1080x1920 canvas of 30 views: coloured, some rotated and scaled, some drawing content,
// some with rounded corners and borders.
struct Painted : View {
  using View::View;
  void draw(GraphicsContext& ctx, const Rect&) override {
    ctx.setFillColor(Color::rgba(0.2, 0.4, 0.8));
    ctx.fillEllipseInRect(bounds());
  }
};

Ref<View> makeTree() {
  auto root = View::create(Rect(0, 0, 1080, 1920));
  root->setBackgroundColor(Color::whiteColor());
  for (int i = 0; i < 30; ++i) {
    Ref<View> v = (i % 3 == 0) ? std::make_shared<Painted>(Rect(0, 0, 300, 200)) : View::create(Rect(0, 0, 300, 200));
    v->setCenter({100.0 + (i % 5) * 200, 100.0 + (i / 5) * 300});
    v->setBackgroundColor(Color::hsb(i / 30.0, 0.7, 0.9, 0.8));
    if (i % 4 == 1) v->setTransform(AffineTransform::rotation(0.3 * i).scaled(0.8, 0.8));
    if (i % 5 == 2) {
      v->layer().setCornerRadius(24);
      v->layer().setBorderWidth(4);
      v->layer().setBorderColor(Color::black());
    }
    root->addSubview(v);
  }
  return root;
}

void BM_RenderTree1080x1920(benchmark::State& state) {
  HeadlessBackend backend;
  auto root = makeTree();
  double scale = double(state.range(0)) / 100;
  renderViewToImage(*root, scale);  // fills the draw caches
  for (auto _ : state) benchmark::DoNotOptimize(renderViewToImage(*root, scale));
}
// Full size, and the phone display's share of it (a 414-point window at scale 3 shows the
// 1080-wide canvas at about 1.15 pixels per canvas point).
BENCHMARK(BM_RenderTree1080x1920)->Arg(100)->Arg(115)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
