// make_installer_picture: the picture beside the text of the Windows
// installer's welcome and finish pages, 164x314 pixels as the pages show
// it: a strip of the board under the title screen's night sky, one group of
// joined gems lit as the pointer lights it.
//
//   make_installer_picture FILE.bmp    a 24-bit BMP, the same bytes from
//                                      every run
#include "bmp_file.h"
#include "canvas.h"
#include "gems.h"

#include "board_media.h"

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using art::Canvas;
using art::Colour;
using art::from_bytes;

// The size the installer's pages give the picture.
constexpr int width = 164, height = 314;
constexpr int columns = 3, rows = 6;
constexpr float pitch = 50, radius = 21;

// The strip of the board, by kind; 0 is a lit gem of the group (kind 2).
constexpr int lit = 0, lit_kind = 2;
constexpr int board[rows][columns] = {{5, 1, 3},     {1, 4, 6}, {3, lit, 8},
                                      {7, lit, lit}, {9, 4, 1}, {6, 5, 3}};

Canvas picture() {
  Canvas c(width, height);
  // The title screen's sky, lit a little behind the middle of the strip.
  const Colour sky_top = from_bytes(22, 16, 52);
  const Colour sky_bottom = from_bytes(3, 3, 12);
  const Colour haze = from_bytes(70, 40, 120);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float dx = (float(x) - width / 2.0f) / 120,
                  dy = (float(y) - height / 2.0f) / 160;
      const Colour sky = art::mix(sky_top, sky_bottom, float(y) / (height - 1));
      c.set(x, y, sky + haze * (0.6f * std::exp(-(dx * dx + dy * dy))));
    }
  }
  const float left = (width - (columns - 1) * pitch) / 2;
  const float top = (height - (rows - 1) * pitch) / 2;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int kind = board[row][column];
      art::paint_gem(c, kind == lit ? lit_kind : kind,
                     {left + float(column) * pitch, top + float(row) * pitch,
                      radius, kind == lit, true});
    }
  }
  return c;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.bmp\n", argv[0]);
    return 2;
  }
  // No display is needed: only memory bitmaps are made.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "make_installer_picture: the library did not start\n");
    return 1;
  }
  set_color_depth(colour_depth);
  BITMAP *bmp = picture().to_bitmap();
  const bool saved = bmp && art::write_bmp_24(argv[1], bmp);
  if (bmp)
    destroy_bitmap(bmp);
  if (!saved) {
    std::fprintf(stderr, "make_installer_picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
