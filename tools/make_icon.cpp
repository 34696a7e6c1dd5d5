// make_icon: the game's menu icon, drawn at each size asked for: the first
// four gem kinds in a square, two by two, on a see-through ground, laid out
// as four board tiles side by side.
//
//   make_icon OUTPUT_STEM SIZE...    writes OUTPUT_STEM-SIZE.pam for each
//                                    SIZE (RGB and alpha, 8 bits each)
//
// A large icon is drawn at its own size, so its outlines are as sharp as the
// tiles'. A gem is never drawn smaller than on the board, though: its darker
// rim is a pixel or so wide at any size, and would cover most of a tiny
// stone. A small icon is drawn at a whole multiple of its size, at least the
// tiles' own, and each of its pixels averages the block it covers.
#include "canvas.h"
#include "gems.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using art::Canvas;
using art::Colour;

constexpr int tiles_across = 2;
// The square of four tiles the icon is laid out as, in tile pixels.
constexpr float art_size = tiles_across * art::tile_size;
constexpr int icon_kinds = tiles_across * tiles_across;
constexpr int largest_icon = 1024;

// Premultiplied colour and coverage of one icon pixel, 0..1 each.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

// The gems over the ground given, at `size` pixels.
Canvas painted(int size, Colour ground) {
  Canvas c(size, size, ground);
  const float scale = float(size) / art_size;
  for (int k = 0; k < icon_kinds; ++k) {
    const int column = k % tiles_across, row = k / tiles_across;
    const float cx = (float(column) + 0.5f) * art::tile_size * scale;
    const float cy = (float(row) + 0.5f) * art::tile_size * scale;
    art::paint_gem(c, k + 1,
                   {cx, cy, art::tile_gem_radius * scale, false, false});
  }
  return c;
}

// The gems blend over what lies beneath them, so painted once over black
// and once over white they show how much of each pixel they cover: the
// white shows through the rest.
std::vector<Rgba> drawn(int size) {
  constexpr float full = 255;
  const Canvas on_black = painted(size, {});
  const Canvas on_white = painted(size, {full, full, full});
  std::vector<Rgba> out(std::size_t(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Colour b = on_black.at(x, y), w = on_white.at(x, y);
      const float shows_through =
          ((w.r - b.r) + (w.g - b.g) + (w.b - b.b)) / (3 * full);
      const float a = std::clamp(1 - shows_through, 0.0f, 1.0f);
      // Over black the colour is already multiplied by its coverage.
      out[y * size + x] = {std::clamp(b.r / full, 0.0f, a),
                           std::clamp(b.g / full, 0.0f, a),
                           std::clamp(b.b / full, 0.0f, a), a};
    }
  }
  return out;
}

std::vector<Rgba> icon(int size) {
  const int factor =
      std::max(1, static_cast<int>(std::ceil(art_size / float(size))));
  if (factor == 1)
    return drawn(size);
  const int big = size * factor;
  const std::vector<Rgba> large = drawn(big);
  std::vector<Rgba> out(std::size_t(size) * size);
  const float block = float(factor * factor);
  for (int y = 0; y < big; ++y) {
    for (int x = 0; x < big; ++x) {
      const Rgba &p = large[y * big + x];
      Rgba &o = out[(y / factor) * size + x / factor];
      o.r += p.r / block;
      o.g += p.g / block;
      o.b += p.b / block;
      o.a += p.a / block;
    }
  }
  return out;
}

int byte(float v) {
  return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

bool write_pam(const std::vector<Rgba> &pixels, int size,
               const std::string &path) {
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << size << "\nHEIGHT " << size
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (const Rgba &p : pixels) {
    // Stored straight, not premultiplied.
    const float k = p.a > 0 ? 1 / p.a : 0;
    const char rgba[] = {char(byte(p.r * k)), char(byte(p.g * k)),
                         char(byte(p.b * k)), char(byte(p.a))};
    out.write(rgba, sizeof rgba);
  }
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_STEM SIZE...\n", argv[0]);
    return 2;
  }
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    char *end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*argv[i] == '\0' || *end != '\0' || size < 1 || size > largest_icon) {
      std::fprintf(stderr, "make_icon: '%s' is no size from 1 to %d\n", argv[i],
                   largest_icon);
      return 2;
    }
    sizes.push_back(static_cast<int>(size));
  }
  // The gem art is measured on 16-bit memory bitmaps; no display is needed.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "make_icon: the library did not start\n");
    return 1;
  }
  for (int size : sizes) {
    const std::string path =
        std::string(argv[1]) + "-" + std::to_string(size) + ".pam";
    if (!write_pam(icon(size), size, path)) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
