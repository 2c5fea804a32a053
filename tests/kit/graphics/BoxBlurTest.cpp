#include "kit/graphics/BoxBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace kit {
namespace {

// The blur as first written: three box passes along each row, then along each column, every
// window summed sample by sample. The faster blur must agree with it to within rounding.
void referenceBlur(std::vector<uint8_t>& data, int width, int height, int stride, double sigma) {
  double wIdeal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
  int wl = int(std::floor(wIdeal));
  if (wl % 2 == 0) --wl;
  int m = int(std::lround((12 * sigma * sigma - 3 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4)));
  int sizes[3];
  for (int i = 0; i < 3; ++i) sizes[i] = i < m ? wl : wl + 2;
  auto pass = [](std::vector<int>& line, int r) {
    std::vector<int> out(line.size());
    for (int i = 0; i < int(line.size()); ++i) {
      int sum = 0;
      for (int k = i - r; k <= i + r; ++k)
        if (k >= 0 && k < int(line.size())) sum += line[size_t(k)];
      out[size_t(i)] = int(std::lround(double(sum) / (2 * r + 1) - 1e-9));
    }
    line = out;
  };
  for (int y = 0; y < height; ++y) {
    std::vector<int> line(data.begin() + y * stride, data.begin() + y * stride + width);
    for (int s : sizes) pass(line, (s - 1) / 2);
    for (int x = 0; x < width; ++x) data[size_t(y * stride + x)] = uint8_t(line[size_t(x)]);
  }
  for (int x = 0; x < width; ++x) {
    std::vector<int> line(static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) line[size_t(y)] = data[size_t(y * stride + x)];
    for (int s : sizes) pass(line, (s - 1) / 2);
    for (int y = 0; y < height; ++y) data[size_t(y * stride + x)] = uint8_t(line[size_t(y)]);
  }
}

TEST(BoxBlurTest, AgreesWithSummingEveryWindow) {
  std::mt19937 rng(5);
  struct Case {
    int w, h, stride;
    double sigma;
  };
  const Case cases[] = {{40, 30, 40, 2}, {61, 17, 64, 5.5}, {9, 50, 12, 12}, {120, 90, 128, 0.9}, {7, 5, 8, 3}};
  for (const auto& c : cases) {
    std::vector<uint8_t> img(size_t(c.stride) * c.h, 0);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) img[size_t(y * c.stride + x)] = (x / 5 + y / 3) % 3 ? uint8_t(rng() % 256) : 0;
    auto expected = img;
    referenceBlur(expected, c.w, c.h, c.stride, c.sigma);
    boxBlurA8(img.data(), c.w, c.h, c.stride, c.sigma);
    int worst = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        worst = std::max(worst, std::abs(int(img[size_t(y * c.stride + x)]) - int(expected[size_t(y * c.stride + x)])));
    // Each of the six passes may round the other way once.
    EXPECT_LE(worst, 2) << c.w << "x" << c.h << " sigma " << c.sigma;
  }
}

// Redrawing part of a blurred image: when some rows of the input change, blurring those rows
// along and the rows within reach down the columns gives exactly the whole blur again.
TEST(BoxBlurTest, PartialRedrawEqualsTheWholeBlur) {
  std::mt19937 rng(9);
  const int w = 70, h = 90, stride = 72;
  const double sigma = 4.5;
  std::vector<uint8_t> input(size_t(stride) * h, 0);
  for (int y = 10; y < 80; ++y)
    for (int x = 12; x < 58; ++x) input[size_t(y * stride + x)] = uint8_t(rng() % 256);
  std::vector<uint8_t> rows(input.size()), blurred(input.size());
  boxBlurRowsA8(input.data(), rows.data(), w, stride, 0, h, sigma);
  boxBlurColumnsA8(rows.data(), blurred.data(), w, h, stride, 0, h, sigma);
  auto whole = input;
  boxBlurA8(whole.data(), w, h, stride, sigma);
  EXPECT_TRUE(whole == blurred) << "the two halves make the whole blur";

  for (auto [y0, y1] : {std::pair{40, 44}, {0, 3}, {86, 90}}) {
    for (int y = y0; y < y1; ++y)
      for (int x = 5; x < 65; ++x) input[size_t(y * stride + x)] = uint8_t(rng() % 256);
    boxBlurRowsA8(input.data(), rows.data(), w, stride, y0, y1, sigma);
    const int reach = boxBlurReach(sigma);
    boxBlurColumnsA8(rows.data(), blurred.data(), w, h, stride, y0 - reach, y1 + reach, sigma);
    auto expected = input;
    boxBlurA8(expected.data(), w, h, stride, sigma);
    EXPECT_TRUE(expected == blurred) << "rows " << y0 << "-" << y1;
  }
}

}  // namespace
}  // namespace kit
