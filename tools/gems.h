// The gem art: nine kinds, each its own colour and outline, cut and shaded
// as a stone lit from the upper left.
#ifndef VESKARO_TOOLS_GEMS_H
#define VESKARO_TOOLS_GEMS_H

#include "canvas.h"

#include "game_constants.h"

namespace art {

// A board tile: one cell and its edge line, the stone centred in it.
constexpr int tile_size = board_grid::tile_size;
constexpr float tile_gem_radius = 25;

struct GemPlacement {
  float cx = 0, cy = 0; // centre, in pixels
  float radius = 0;     // half the stone's size, in pixels
  bool highlighted = false;
  bool shadow = false; // a soft drop shadow, for gems lying on a picture
};

void paint_gem(Canvas &canvas, int kind, const GemPlacement &at);

} // namespace art

#endif
