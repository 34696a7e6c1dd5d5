// Floating-point pictures and their ordered-dithered 16-bit bitmaps.
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

constexpr int bayer_size = 4;
constexpr float bayer[bayer_size][bayer_size] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr float bayer_levels = bayer_size * bayer_size;
constexpr int red_blue_bits = 5;
constexpr int green_bits = 6;
constexpr int byte_bits = 8;

// One channel of 0..255 reduced to `bits` by a threshold that varies over a
// 4 x 4 pattern, then scaled back to the byte whose top bits makecol keeps.
// Exact black and full white stay exact.
int dithered(float value, int bits, float threshold) {
  const int levels = (1 << bits) - 1;
  const float scaled = std::clamp(value, 0.0f, 255.0f) / 255.0f * float(levels);
  const int q =
      std::clamp(static_cast<int>(std::floor(scaled + threshold)), 0, levels);
  return q << (byte_bits - bits);
}

} // namespace

Colour operator+(Colour a, Colour b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Colour operator*(Colour a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Colour mix(Colour a, Colour b, float t) { return a * (1 - t) + b * t; }
Colour from_bytes(int r, int g, int b) {
  return {float(r), float(g), float(b)};
}
Colour mask_colour() { return from_bytes(255, 0, 255); }

Canvas::Canvas(int width, int height, Colour fill)
    : w(width), h(height), pixels(std::size_t(width) * height, fill),
      transparent(std::size_t(width) * height, false) {}

Canvas Canvas::see_through(int width, int height, Colour under) {
  Canvas c(width, height, under);
  c.transparent.assign(c.transparent.size(), true);
  return c;
}

void Canvas::blend(int x, int y, Colour c, float alpha) {
  if (!inside(x, y) || alpha <= 0)
    return;
  set(x, y, mix(at(x, y), c, std::min(alpha, 1.0f)));
}

void Canvas::add(int x, int y, Colour c, float amount) {
  if (!inside(x, y) || amount <= 0)
    return;
  set(x, y, at(x, y) + c * amount);
}

BITMAP *Canvas::to_bitmap() const {
  BITMAP *bmp = create_bitmap_ex(16, w, h);
  if (!bmp)
    return nullptr;
  const int mask = makecol16(255, 0, 255);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (transparent[y * w + x]) {
        putpixel(bmp, x, y, mask);
        continue;
      }
      const float t =
          (bayer[y % bayer_size][x % bayer_size] + 0.5f) / bayer_levels;
      const Colour c = at(x, y);
      int pixel = makecol16(dithered(c.r, red_blue_bits, t),
                            dithered(c.g, green_bits, t),
                            dithered(c.b, red_blue_bits, t));
      // A picture pixel that happens to land on the mask colour would be a
      // hole in the overlay's panel: nudge its green up one step.
      if (pixel == mask)
        pixel = makecol16(255, 1 << (byte_bits - green_bits), 255);
      putpixel(bmp, x, y, pixel);
    }
  }
  return bmp;
}

} // namespace art
