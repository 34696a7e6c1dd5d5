// make_assets: draws VESKARO's pictures and synthesises its sounds, and
// writes all 22 files into the folder named on the command line. The same
// program run twice writes the same bytes: nothing depends on the time or
// on chance.
//
//   make_assets FOLDER            the game's files
//   make_assets --as-drawn FOLDER  every picture in the library's own 24-bit
//                                  BMP, as drawn, to hold the game's files
//                                  against
#include "bmp_file.h"
#include "canvas.h"
#include "gems.h"
#include "lettering.h"
#include "sounds.h"

#include "board_media.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using art::Canvas;
using art::Colour;
using art::from_bytes;
using art::mix;

using art::tile_size;
// Rows of all nine kinds are centred on the fifth.
constexpr int middle_kind = (gem_kinds_max + 1) / 2;
using art::tile_gem_radius;

const Colour ink = from_bytes(238, 236, 255);
const Colour soft_ink = from_bytes(170, 165, 210);
const Colour gold_top = from_bytes(255, 240, 160);
const Colour gold_bottom = from_bytes(225, 130, 25);
const Colour deep = from_bytes(28, 12, 4);

using Writer = bool (*)(const std::string &, BITMAP *);

// Writes a picture in the file layout given.
bool save_picture(const Canvas &canvas, const std::string &path, Writer write) {
  BITMAP *bmp = canvas.to_bitmap();
  if (!bmp)
    return false;
  const bool saved = write(path, bmp);
  destroy_bitmap(bmp);
  return saved;
}

// The layouts the library reads fastest without a loss the player sees.
// The title's 2,800 colours need all 16 bits; the overlay is mostly mask
// colour and keeps its panel almost exactly in 256 colours, which load in
// less than half the time.
struct Writers {
  Writer title, game_over, tile;
};
constexpr Writers shipped = {art::write_bmp_565, art::write_bmp_8,
                             art::write_bmp_565};
constexpr Writers as_drawn = {art::write_bmp_24, art::write_bmp_24,
                              art::write_bmp_24};

// A fixed-seed generator for the scattered sparkles of the title.
class Scatter {
  std::uint32_t state = 0x7e5ca40u;

public:
  float next() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  }
};

// Signed distance to a rectangle with rounded corners, negative inside.
float rounded_box(float x, float y, float left, float top, float right,
                  float bottom, float corner) {
  const float cx = (left + right) / 2, cy = (top + bottom) / 2;
  const float hx = (right - left) / 2 - corner;
  const float hy = (bottom - top) / 2 - corner;
  const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) -
         corner;
}

struct Box {
  int left, top, right, bottom; // right and bottom exclusive
};

// A panel with a two-tone gold frame, filled with a dark gradient.
void paint_panel(Canvas &c, Box b, float corner, int frame) {
  const Colour fill_top = from_bytes(34, 26, 72);
  const Colour fill_bottom = from_bytes(12, 10, 30);
  for (int y = b.top; y < b.bottom; ++y) {
    const float down = float(y - b.top) / float(b.bottom - b.top - 1);
    for (int x = b.left; x < b.right; ++x) {
      const float d =
          rounded_box(float(x) + 0.5f, float(y) + 0.5f, float(b.left),
                      float(b.top), float(b.right), float(b.bottom), corner);
      const float depth = -d;
      Colour col = mix(fill_top, fill_bottom, down);
      if (depth < float(frame)) {
        // Lit along the upper half of the frame, darker below.
        const Colour rim = mix(gold_top, gold_bottom, down);
        col = depth < 1.0f || depth > float(frame) - 1.0f ? rim * 0.45f : rim;
      }
      c.blend(x, y, col, std::clamp(0.5f + depth, 0.0f, 1.0f));
    }
  }
}

constexpr int key_text_scale = 2;
constexpr int key_front = 5; // the cap's front face, below its top
constexpr int key_gap = 22;  // between a key and what it does

// A key cap with its label, as a keyboard shows it.
void paint_key(Canvas &c, const std::string &label, int x, int y, int w,
               int h) {
  const Colour cap_top = from_bytes(235, 235, 245);
  const Colour cap_bottom = from_bytes(150, 150, 175);
  for (int py = y; py < y + h; ++py) {
    for (int px = x; px < x + w; ++px) {
      const float d = rounded_box(float(px) + 0.5f, float(py) + 0.5f, float(x),
                                  float(y), float(x + w), float(y + h), 6);
      const float down = float(py - y) / float(h - 1);
      Colour col = mix(cap_top, cap_bottom, down);
      if (-d < 1.5f)
        col = col * 0.45f;
      else if (py >= y + h - key_front)
        col = col * 0.75f; // the cap's front face
      c.blend(px, py, col, std::clamp(0.5f - d, 0.0f, 1.0f));
    }
  }
  art::TextStyle style;
  style.scale = key_text_scale;
  style.top = style.bottom = from_bytes(30, 28, 50);
  art::paint_text_centred(
      c, label, x + w / 2,
      y + (h - key_front - art::text_height(key_text_scale)) / 2 + 1, style);
}

art::TextStyle plain(int scale, Colour colour) {
  art::TextStyle s;
  s.scale = scale;
  s.top = s.bottom = colour;
  s.shadow = scale;
  return s;
}

art::TextStyle heading(int scale) {
  art::TextStyle s;
  s.scale = scale;
  s.top = gold_top;
  s.bottom = gold_bottom;
  s.bevel = std::max(1, scale / 3);
  s.outline = std::max(1, scale / 3);
  s.outline_colour = deep;
  s.shadow = scale / 2 + 1;
  return s;
}

// One line of the key list: the key, then what it does.
void paint_key_line(Canvas &c, const std::string &key, const std::string &does,
                    int x, int y, int key_w) {
  constexpr int key_h = 34;
  paint_key(c, key, x, y, key_w, key_h);
  art::paint_text(c, does, x + key_w + key_gap,
                  y + (key_h - key_front - art::text_height(key_text_scale)) /
                          2,
                  plain(key_text_scale, ink));
}

void paint_sparkle(Canvas &c, int x, int y, float strength) {
  const Colour star = from_bytes(200, 200, 255);
  c.add(x, y, star, strength);
  for (int r = 1; r <= 3; ++r) {
    const float f = strength * 0.5f / float(r);
    c.add(x - r, y, star, f);
    c.add(x + r, y, star, f);
    c.add(x, y - r, star, f);
    c.add(x, y + r, star, f);
  }
}

Canvas title_screen() {
  Canvas c(sx_size, sy_size);
  const Colour sky_top = from_bytes(22, 16, 52);
  const Colour sky_bottom = from_bytes(3, 3, 12);
  const Colour haze = from_bytes(70, 40, 120);
  for (int y = 0; y < sy_size; ++y) {
    for (int x = 0; x < sx_size; ++x) {
      const float dx = (float(x) - sx_size / 2.0f) / 340,
                  dy = (float(y) - 110.0f) / 120;
      const Colour sky = mix(sky_top, sky_bottom, float(y) / (sy_size - 1));
      c.set(x, y, sky + haze * (0.6f * std::exp(-(dx * dx + dy * dy))));
    }
  }
  Scatter scatter;
  constexpr int sparkles = 90;
  for (int k = 0; k < sparkles; ++k) {
    const int x = static_cast<int>(scatter.next() * sx_size);
    const int y = static_cast<int>(scatter.next() * sy_size);
    paint_sparkle(c, x, y, 0.15f + 0.5f * scatter.next() * scatter.next());
  }

  // Large stones in the corners frame the screen.
  const struct {
    int kind;
    float x, y, r;
  } corner_gems[] = {{3, 54, 58, 30},   {2, 746, 58, 30}, {5, 60, 536, 38},
                     {1, 740, 536, 38}, {8, 70, 420, 20}, {6, 730, 420, 20}};
  for (const auto &g : corner_gems)
    art::paint_gem(c, g.kind, {g.x, g.y, g.r, false, true});

  art::paint_text_centred(c, "VESKARO", sx_size / 2, 52, heading(10));
  art::paint_text_centred(c, "a puzzle of joined gems", sx_size / 2, 160,
                          plain(2, soft_ink));

  constexpr float row_pitch = 72, row_y = 232, row_radius = 25;
  for (int kind = 1; kind <= gem_kinds_max; ++kind) {
    const float x = sx_size / 2.0f + float(kind - middle_kind) * row_pitch;
    art::paint_gem(c, kind, {x, row_y, row_radius, kind == 5, true});
  }

  art::paint_text_centred(c, "Click a group of two or more joined gems",
                          sx_size / 2, 292, plain(2, ink));
  art::paint_text_centred(c, "to clear it. Clear as many as you can!",
                          sx_size / 2, 318, plain(2, soft_ink));

  const Box keys = {140, 362, 660, 536};
  paint_panel(c, keys, 14, 4);
  constexpr int key_w = 76, line_x = 175, first_line = 384, line_pitch = 48;
  paint_key_line(c, "3", "three kinds", line_x, first_line, key_w);
  paint_key_line(c, "9", "nine kinds with refill", line_x,
                 first_line + line_pitch, key_w);
  paint_key_line(c, "ESC", "quit", line_x, first_line + 2 * line_pitch, key_w);

  art::paint_text_centred(c, "ver. " VESKARO_VERSION "  mivetran", sx_size / 2,
                          578, plain(1, from_bytes(110, 105, 150)));
  return c;
}

// The game-over overlay: nothing but mask colour, so the board shows
// through, except for the panel in the middle.
constexpr int panel_w = 440, panel_h = 224;

Canvas game_over_overlay() {
  Canvas c(sx_size, sy_size, art::mask_colour());
  const Box panel = {(sx_size - panel_w) / 2, (sy_size - panel_h) / 2,
                     (sx_size + panel_w) / 2, (sy_size + panel_h) / 2};
  for (int y = 0; y < sy_size; ++y)
    for (int x = 0; x < sx_size; ++x)
      if (x < panel.left || x >= panel.right || y < panel.top ||
          y >= panel.bottom)
        c.mark_transparent(x, y);
  // Square corners: every pixel of the panel is painted in full, so none
  // is a blend with the mask colour around it.
  paint_panel(c, panel, 0, 5);

  art::paint_text_centred(c, "GAME OVER", sx_size / 2, panel.top + 28,
                          heading(5));
  constexpr float gem_pitch = 30, gem_radius = 10;
  const float gems_y = float(panel.top + 100);
  for (int kind = 1; kind <= gem_kinds_max; ++kind)
    art::paint_gem(c, kind,
                   {sx_size / 2.0f + float(kind - middle_kind) * gem_pitch,
                    gems_y, gem_radius, false, true});
  constexpr int key_w = 100;
  const int line_x =
      sx_size / 2 -
      (key_w + key_gap + art::text_width("title screen", key_text_scale)) / 2;
  paint_key_line(c, "SPACE", "new board", line_x, panel.top + 126, key_w);
  paint_key_line(c, "ESC", "title screen", line_x, panel.top + 170, key_w);
  return c;
}

Canvas tile(int kind, bool highlighted) {
  Canvas c(tile_size, tile_size);
  const float centre = tile_size / 2.0f;
  art::paint_gem(c, kind,
                 {centre, centre, tile_gem_radius, highlighted, false});
  return c;
}

} // namespace

int main(int argc, char **argv) {
  const bool drawn = argc == 3 && std::string(argv[1]) == "--as-drawn";
  if (argc != 2 && !drawn) {
    std::fprintf(stderr, "usage: %s [--as-drawn] FOLDER\n", argv[0]);
    return 2;
  }
  const Writers &writers = drawn ? as_drawn : shipped;
  const char *const folder_name = argv[argc - 1];
  const std::string folder = std::string(folder_name) + "/";
  // No display is needed: only memory bitmaps are made.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "make_assets: the library did not start\n");
    return 1;
  }
  set_color_depth(colour_depth);

  bool ok = save_picture(title_screen(), folder + "screen_game_01.bmp",
                         writers.title) &&
            save_picture(game_over_overlay(), folder + "screen_game_02.bmp",
                         writers.game_over);
  for (int kind = 1; kind <= gem_kinds_max && ok; ++kind) {
    const std::string stem = folder + "gem_" + std::to_string(kind - 1);
    ok = save_picture(tile(kind, false), stem + ".bmp", writers.tile) &&
         save_picture(tile(kind, true), stem + "h.bmp", writers.tile);
  }
  ok = ok && sound::write_wav(folder + "sound_01.wav", sound::removal()) &&
       sound::write_wav(folder + "sound_02.wav", sound::refusal());
  if (!ok) {
    std::fprintf(stderr, "make_assets: cannot write into %s\n", folder_name);
    return 1;
  }
  return 0;
}
