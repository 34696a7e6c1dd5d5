// The gem art: nine kinds, each its own colour and outline, cut and shaded
// as a stone lit from the upper left.
#ifndef VESKARO_TOOLS_GEMS_H
#define VESKARO_TOOLS_GEMS_H

#include "canvas.h"

namespace art {

// The simple-drawing colour of a gem kind (1..9), which the tile keeps as its
// body colour so both ways of drawing the board show the same gems.
Colour gem_body(int kind);

struct GemPlacement {
  float cx = 0, cy = 0; // centre, in pixels
  float radius = 0;     // half the stone's size, in pixels
  bool highlighted = false;
  bool shadow = false; // a soft drop shadow, for gems lying on a picture
};

void paint_gem(Canvas &canvas, int kind, const GemPlacement &at);

} // namespace art

#endif
