// Lettering for the title and the game-over panel: the library's own 8 x 8
// font, enlarged pixel for pixel so every edge stays sharp.
#ifndef VESKARO_TOOLS_LETTERING_H
#define VESKARO_TOOLS_LETTERING_H

#include "canvas.h"

#include <string>

namespace art {

struct TextStyle {
  int scale = 1;      // each font pixel becomes scale x scale pixels
  Colour top, bottom; // fill, shaded from the top of the line to its foot
  int bevel = 0;      // width of the lit and shaded rim, in pixels
  int outline = 0;    // dark border around the letters, in pixels
  Colour outline_colour;
  int shadow = 0; // drop shadow offset, in pixels
};

int text_width(const std::string &text, int scale);
int text_height(int scale);

void paint_text(Canvas &canvas, const std::string &text, int x, int y,
                const TextStyle &style);
// The same, centred on column cx.
void paint_text_centred(Canvas &canvas, const std::string &text, int cx, int y,
                        const TextStyle &style);

} // namespace art

#endif
