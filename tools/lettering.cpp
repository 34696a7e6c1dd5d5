// The library's font rendered into a mask, enlarged, and painted with a
// bevel, an outline and a shadow.
#include "lettering.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

namespace {

constexpr int font_cell = 8;

// The lit pixels of the text at scale 1, from the library's font.
struct Mask {
  int w = 0, h = 0;
  std::vector<bool> on;
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < w && y < h && on[y * w + x];
  }
};

// Letters of our own where the library's read as another one: its "V"
// keeps straight sides down to the bottom row and reads as a "U" once
// enlarged. Rows from the top, the highest bit the leftmost pixel.
struct Glyph {
  char letter;
  unsigned char rows[font_cell];
};
constexpr Glyph own_glyphs[] = {
    {'V', {0xC6, 0xC6, 0xC6, 0x6C, 0x6C, 0x38, 0x10, 0x00}},
};

Mask font_mask(const std::string &text) {
  Mask m;
  m.w = text_length(font, text.c_str());
  m.h = text_height(font);
  m.on.assign(std::size_t(m.w) * m.h, false);
  BITMAP *glyphs = create_bitmap_ex(8, m.w, m.h);
  clear_to_color(glyphs, 0);
  textout_ex(glyphs, font, text.c_str(), 0, 0, 1, 0);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      m.on[y * m.w + x] = getpixel(glyphs, x, y) != 0;
  destroy_bitmap(glyphs);
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (const Glyph &g : own_glyphs) {
      if (text[i] != g.letter)
        continue;
      const int left = text_length(font, text.substr(0, i).c_str());
      for (int y = 0; y < font_cell && y < m.h; ++y)
        for (int x = 0; x < font_cell; ++x)
          m.on[y * m.w + left + x] = (g.rows[y] >> (font_cell - 1 - x)) & 1;
    }
  }
  return m;
}

Mask enlarged(const Mask &m, int scale) {
  Mask big;
  big.w = m.w * scale;
  big.h = m.h * scale;
  big.on.assign(std::size_t(big.w) * big.h, false);
  for (int y = 0; y < big.h; ++y)
    for (int x = 0; x < big.w; ++x)
      big.on[y * big.w + x] = m.at(x / scale, y / scale);
  return big;
}

// Distance from (x, y) to the nearest pixel of the other side of the mask,
// searched out to `reach`; also the direction towards it.
struct Nearest {
  float distance;
  float dx, dy;
};

Nearest nearest_other(const Mask &m, int x, int y, int reach) {
  const bool inside = m.at(x, y);
  Nearest best = {float(reach) + 1, 0, 0};
  for (int oy = -reach; oy <= reach; ++oy) {
    for (int ox = -reach; ox <= reach; ++ox) {
      if (m.at(x + ox, y + oy) == inside)
        continue;
      const float d = std::sqrt(float(ox * ox + oy * oy));
      if (d < best.distance)
        best = {d, float(ox) / d, float(oy) / d};
    }
  }
  return best;
}

const float light_x = -0.55f, light_y = -0.75f;

} // namespace

int text_width(const std::string &text, int scale) {
  return text_length(font, text.c_str()) * scale;
}

int text_height(int scale) { return font_cell * scale; }

void paint_text(Canvas &canvas, const std::string &text, int x, int y,
                const TextStyle &style) {
  const Mask m = enlarged(font_mask(text), style.scale);
  const int border = std::max(style.outline, 0) + style.shadow;
  // Shadow first, then the outline, then the letters over both.
  for (int py = -border; py < m.h + border; ++py) {
    for (int px = -border; px < m.w + border; ++px) {
      if (style.shadow > 0 && m.at(px - style.shadow, py - style.shadow))
        canvas.blend(x + px, y + py, {}, 0.7f);
    }
  }
  for (int py = -border; py < m.h + border; ++py) {
    for (int px = -border; px < m.w + border; ++px) {
      if (m.at(px, py) || style.outline == 0)
        continue;
      const Nearest n = nearest_other(m, px, py, style.outline);
      if (n.distance <= float(style.outline))
        canvas.blend(
            x + px, y + py, style.outline_colour,
            std::clamp(float(style.outline) + 0.5f - n.distance, 0.0f, 1.0f));
    }
  }
  for (int py = 0; py < m.h; ++py) {
    const float down = float(py) / float(std::max(1, m.h - 1));
    const Colour fill = mix(style.top, style.bottom, down);
    for (int px = 0; px < m.w; ++px) {
      if (!m.at(px, py))
        continue;
      Colour c = fill;
      if (style.bevel > 0) {
        const Nearest n = nearest_other(m, px, py, style.bevel);
        if (n.distance <= float(style.bevel)) {
          // The rim slopes down towards the nearest edge: lit where that
          // edge faces the light, shaded where it faces away.
          const float facing = n.dx * light_x + n.dy * light_y;
          c = facing > 0 ? mix(c, {255, 255, 255}, 0.55f * facing)
                         : c * (1 + 0.6f * facing);
        }
      }
      canvas.blend(x + px, y + py, c, 1);
    }
  }
}

void paint_text_centred(Canvas &canvas, const std::string &text, int cx, int y,
                        const TextStyle &style) {
  paint_text(canvas, text, cx - text_width(text, style.scale) / 2, y, style);
}

} // namespace art
