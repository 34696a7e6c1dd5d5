// The game's own icon for its window on X, made at build time from the gem
// tiles (tools/make_window_icon.cpp).
#ifndef VESKARO_WINDOW_ICON_H
#define VESKARO_WINDOW_ICON_H

#include <cstdint>

// width x height pixels, row by row from the top, each 0xAARRGGBB; alpha is
// 0 where the icon is not shown, else full.
struct window_icon_pixels {
  int width, height;
  const std::uint32_t *argb;
};

window_icon_pixels window_icon();

#endif
