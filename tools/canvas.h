// The asset generator's drawing surface: a picture in floating-point colour,
// painted at full precision and only dithered down to the game's 16-bit
// colour when it is turned into a library bitmap.
#ifndef VESKARO_TOOLS_CANVAS_H
#define VESKARO_TOOLS_CANVAS_H

#include <allegro.h>

#include <string>
#include <vector>

namespace art {

struct Colour {
  float r = 0, g = 0, b = 0;
};

Colour operator+(Colour a, Colour b);
Colour operator*(Colour a, float k);
Colour mix(Colour a, Colour b, float t);
Colour from_bytes(int r, int g, int b);

class Canvas {
public:
  Canvas(int width, int height, Colour fill = {});
  // A picture laid over another through the mask colour: every pixel is
  // see-through until something is painted on it, and is painted as if
  // over `under`.
  static Canvas see_through(int width, int height, Colour under = {});

  int width() const { return w; }
  int height() const { return h; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  Colour at(int x, int y) const { return pixels[y * w + x]; }
  void set(int x, int y, Colour c) {
    pixels[y * w + x] = c;
    transparent[y * w + x] = false;
  }
  // Paints c over the pixel with the given opacity; outside pixels are
  // ignored so shapes may run off an edge.
  void blend(int x, int y, Colour c, float alpha);
  void add(int x, int y, Colour c, float amount);

  // Makes a see-through pixel part of the picture as it stands.
  void keep(int x, int y) {
    if (inside(x, y))
      transparent[y * w + x] = false;
  }

  // A 16-bit memory bitmap of the picture, ordered-dithered so smooth
  // shading shows no bands; the caller destroys it.
  BITMAP *to_bitmap() const;

private:
  int w, h;
  std::vector<Colour> pixels;
  std::vector<bool> transparent; // written as the exact mask colour
};

// The red 255, green 0, blue 255 that the library's masked copy skips.
Colour mask_colour();

} // namespace art

#endif
