#include "tools/demo_picture.h"

#include <cmath>

namespace corvantis::host {
namespace {

struct Bgr {
  uint8_t b, g, r;
};

uint8_t Clamp(double value) {
  if (value <= 0.0) return 0;
  if (value >= 255.0) return 255;
  return static_cast<uint8_t>(value + 0.5);
}

Bgr Grey(uint8_t v) { return {v, v, v}; }

// A circular zone plate: the phase grows with the square of the radius, so
// the rings reach one cycle per two pixels at the rim of the quadrant.
Bgr ZonePlate(int32_t x, int32_t y, int32_t w, int32_t h) {
  const double cx = w / 2.0, cy = h / 2.0;
  const double dx = x - cx, dy = y - cy;
  const double rim = cx < cy ? cx : cy;
  const double phase = 3.14159265358979323846 * (dx * dx + dy * dy) / (2.0 * rim);
  return Grey(Clamp(127.5 + 127.5 * std::cos(phase)));
}

// Eight colour bars over four ramps (red, green, blue, grey).
Bgr BarsAndRamps(int32_t x, int32_t y, int32_t w, int32_t h) {
  static const Bgr kBars[8] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                               {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
  if (y < h / 2) return kBars[(x * 8) / w];
  const uint8_t v = static_cast<uint8_t>((x * 255) / (w - 1));
  switch (((y - h / 2) * 4) / (h - h / 2)) {
    case 0: return {0, 0, v};
    case 1: return {0, v, 0};
    case 2: return {v, 0, 0};
    default: return Grey(v);
  }
}

// One-pixel lines at growing spacing, a fine checkerboard and diagonals.
Bgr ThinLines(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (y < h / 3) {
    const int32_t spacing = 2 + (x * 4) / w;  // 2, 3, 4, 5 pixels apart
    return Grey(x % spacing == 0 ? 0 : 255);
  }
  if (y < (2 * h) / 3) {
    const int32_t cell = 1 << ((x * 3) / w);  // 1, 2, 4 pixel squares
    return ((x / cell + y / cell) % 2) ? Bgr{40, 40, 200} : Bgr{230, 230, 230};
  }
  return Grey(((x + y) % 6 == 0 || (x - y + 6000) % 9 == 0) ? 20 : 240);
}

// Hard-edged shapes: a disc, a diamond and a black-to-white step.
Bgr SharpEdges(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t dx = x - w / 3, dy = y - h / 2;
  const int32_t radius = h / 3;
  if (dx * dx + dy * dy <= radius * radius) return {30, 160, 250};
  const int32_t ex = x - (3 * w) / 4, ey = y - h / 2;
  if ((ex < 0 ? -ex : ex) + (ey < 0 ? -ey : ey) <= h / 4) return {200, 60, 20};
  return Grey(y < h / 8 ? 0 : 255);
}

}  // namespace

Image MakeDemoPicture(int32_t width, int32_t height) {
  Image image;
  AllocateImage(width, height, 3, &image);
  const int32_t halfW = width / 2, halfH = height / 2;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.MutableDisplayRow(y);
    for (int32_t x = 0; x < width; ++x) {
      Bgr c;
      if (y < halfH) {
        c = x < halfW ? ZonePlate(x, y, halfW, halfH) : BarsAndRamps(x - halfW, y, width - halfW, halfH);
      } else {
        c = x < halfW ? ThinLines(x, y - halfH, halfW, height - halfH)
                      : SharpEdges(x - halfW, y - halfH, width - halfW, height - halfH);
      }
      row[x * 3 + 0] = c.b;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.r;
    }
  }
  return image;
}

}  // namespace corvantis::host
