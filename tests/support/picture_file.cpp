// Reads picture files with the library's own loader, so a test compares the
// screen with what the game itself was given. Kept apart from the X code:
// the library's and Xlib's headers do not mix.
#include "picture.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

namespace kit {

namespace {

constexpr int true_colour = 32;

// No display is needed to read a file; with SYSTEM_NONE the library starts
// without one (allegro_init would fail here, and bitmaps need a system).
// For the out-of-process tests only: a game in this process has the library
// in its own colour depth and palette.
bool library_started() {
  static const bool started = [] {
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0)
      return false;
    set_color_depth(true_colour);
    set_color_conversion(COLORCONV_TOTAL);
    return true;
  }();
  return started;
}

} // namespace

Image load_picture(const std::string &path) {
  Image picture;
  if (!library_started())
    return picture;
  PALETTE palette;
  BITMAP *bmp = load_bmp(path.c_str(), palette);
  if (!bmp)
    return picture;
  // Paletted files are expanded on loading; whatever depth remains is read
  // through the library's own colour accessors.
  select_palette(palette);
  const int depth = bitmap_color_depth(bmp);
  picture.width = bmp->w;
  picture.height = bmp->h;
  picture.pixels.reserve(static_cast<std::size_t>(bmp->w) * bmp->h);
  for (int y = 0; y < bmp->h; ++y) {
    for (int x = 0; x < bmp->w; ++x) {
      const int c = getpixel(bmp, x, y);
      picture.pixels.push_back(
          {getr_depth(depth, c), getg_depth(depth, c), getb_depth(depth, c)});
    }
  }
  destroy_bitmap(bmp);
  return picture;
}

} // namespace kit
