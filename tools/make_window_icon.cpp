// make_window_icon: the game's icon as pixels in C, for the window to show
// on a taskbar or dock. It is the picture the package installs as the
// menu icon: the first four gem tiles in a square, the black around them,
// reached from the edge, left out. Run at build time, so the window always
// shows the gems the game draws.
//
//   make_window_icon ASSETS_FOLDER OUTPUT.cpp
#include "game_constants.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int icon_size = 48;
constexpr int tiles_across = 2;
// Near black, as the package's flood fill takes it (12% of full scale).
constexpr int background_level = 31;
// A pixel of the icon shows when at least this share of it is gem.
constexpr float shown_from = 0.5f;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Picture {
  int w = 0, h = 0;
  std::vector<Rgb> pixels;
  std::vector<bool> background;
};

// The four tiles side by side, read in full colour.
bool load_square(const std::string &folder, Picture &square) {
  int tile = 0;
  for (int k = 0; k < tiles_across * tiles_across; ++k) {
    const std::string path = folder + "/" + game_files::tile(k + 1, false);
    BITMAP *bmp = load_bmp(path.c_str(), nullptr);
    if (!bmp)
      return false;
    if (k == 0) {
      tile = bmp->w;
      square.w = square.h = tile * tiles_across;
      square.pixels.resize(std::size_t(square.w) * square.h);
    }
    const int ox = (k % tiles_across) * tile, oy = (k / tiles_across) * tile;
    for (int y = 0; y < tile && y < bmp->h; ++y) {
      for (int x = 0; x < tile && x < bmp->w; ++x) {
        const int p = getpixel(bmp, x, y);
        square.pixels[(oy + y) * square.w + ox + x] = {getr(p), getg(p),
                                                       getb(p)};
      }
    }
    destroy_bitmap(bmp);
  }
  return true;
}

bool near_black(Rgb c) {
  return c.r <= background_level && c.g <= background_level &&
         c.b <= background_level;
}

// The near-black pixels joined to the edge: the gaps between the gems stay.
void mark_background(Picture &p) {
  p.background.assign(p.pixels.size(), false);
  std::vector<int> todo;
  for (int x = 0; x < p.w; ++x) {
    todo.push_back(x);
    todo.push_back((p.h - 1) * p.w + x);
  }
  for (int y = 0; y < p.h; ++y) {
    todo.push_back(y * p.w);
    todo.push_back(y * p.w + p.w - 1);
  }
  while (!todo.empty()) {
    const int i = todo.back();
    todo.pop_back();
    if (p.background[i] || !near_black(p.pixels[i]))
      continue;
    p.background[i] = true;
    const int x = i % p.w, y = i / p.w;
    if (x > 0)
      todo.push_back(i - 1);
    if (x < p.w - 1)
      todo.push_back(i + 1);
    if (y > 0)
      todo.push_back(i - p.w);
    if (y < p.h - 1)
      todo.push_back(i + p.w);
  }
}

// Each icon pixel averages the gem pixels of the square's area it covers;
// not shown where that area is mostly background.
struct IconPixel {
  bool shown = false;
  Rgb colour;
};

std::vector<IconPixel> shrunk(const Picture &p) {
  std::vector<IconPixel> icon(std::size_t(icon_size) * icon_size);
  const float scale = float(p.w) / icon_size;
  for (int y = 0; y < icon_size; ++y) {
    for (int x = 0; x < icon_size; ++x) {
      const int x0 = int(float(x) * scale), x1 = int(float(x + 1) * scale);
      const int y0 = int(float(y) * scale), y1 = int(float(y + 1) * scale);
      long r = 0, g = 0, b = 0, gem = 0, all = 0;
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          ++all;
          const int i = sy * p.w + sx;
          if (p.background[i])
            continue;
          ++gem;
          r += p.pixels[i].r;
          g += p.pixels[i].g;
          b += p.pixels[i].b;
        }
      }
      IconPixel &out = icon[y * icon_size + x];
      out.shown = all > 0 && float(gem) >= shown_from * float(all);
      if (gem > 0)
        out.colour = {int(r / gem), int(g / gem), int(b / gem)};
    }
  }
  return icon;
}

// The icon's pixels as C source, 0xAARRGGBB each, alpha 0 where the icon
// is not shown.
bool write_icon_source(const std::vector<IconPixel> &icon,
                       const std::string &path) {
  std::ofstream out(path);
  out << "// Made by make_window_icon from the gem tiles; not edited by hand.\n"
         "// The game's icon for its window.\n"
         "#include \"window_icon.h\"\n\n"
         "namespace {\n"
         "const std::uint32_t icon_pixels[] = {\n";
  char pixel[16];
  for (int y = 0; y < icon_size; ++y) {
    for (int x = 0; x < icon_size; ++x) {
      const IconPixel &p = icon[y * icon_size + x];
      const unsigned argb = p.shown ? 0xff000000u | unsigned(p.colour.r) << 16 |
                                          unsigned(p.colour.g) << 8 |
                                          unsigned(p.colour.b)
                                    : 0;
      std::snprintf(pixel, sizeof pixel, "0x%08X,", argb);
      out << (x % 6 == 0 ? "    " : " ") << pixel << (x % 6 == 5 ? "\n" : "");
    }
  }
  out << "};\n"
         "} // namespace\n\n"
         "window_icon_pixels window_icon() {\n"
         "  return {"
      << icon_size << ", " << icon_size
      << ", icon_pixels};\n"
         "}\n";
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ASSETS_FOLDER OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "make_window_icon: the library did not start\n");
    return 1;
  }
  set_color_depth(32);
  Picture square;
  if (!load_square(argv[1], square)) {
    std::fprintf(stderr, "make_window_icon: cannot read the tiles in %s\n",
                 argv[1]);
    return 1;
  }
  mark_background(square);
  if (!write_icon_source(shrunk(square), argv[2])) {
    std::fprintf(stderr, "make_window_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
