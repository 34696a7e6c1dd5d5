// make_assets: draws VESKARO's pictures and synthesises its sounds, and
// writes all 22 files into the folder named on the command line. The same
// program run twice writes the same bytes: nothing depends on the time or
// on chance.
//
//   make_assets FOLDER            the game's files
//   make_assets --as-drawn FOLDER  every picture in the library's own 24-bit
//                                  BMP, as drawn, to hold the game's files
//                                  against
//   make_assets --game-over-board FOLDER FILE
//                                  a full nine-kind board with no move left
//                                  under the game-over picture, drawn from
//                                  the files in FOLDER as the game draws
//                                  them, into the 24-bit BMP FILE
#include "bmp_file.h"
#include "canvas.h"
#include "gems.h"
#include "lettering.h"
#include "sounds.h"

#include "game_constants.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

// The layouts the game copies into its pictures itself, without a loss the
// player sees. The title's 2,800 colours need all 16 bits; the overlay is
// mostly mask colour and keeps its panel almost exactly in 256 colours,
// half the bytes to read.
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

// A key cap: the size of its label, the depth of its front face below its
// top and the round of its corners, in pixels.
struct KeyCap {
  int label_scale, front, corner;
};
constexpr KeyCap title_key = {2, 5, 6};
constexpr int key_gap = 22; // between a key and what it does

// A key cap with its label, as a keyboard shows it.
void paint_key(Canvas &c, const std::string &label, Box b, const KeyCap &cap) {
  const Colour cap_top = from_bytes(235, 235, 245);
  const Colour cap_bottom = from_bytes(150, 150, 175);
  const int h = b.bottom - b.top;
  for (int py = b.top; py < b.bottom; ++py) {
    for (int px = b.left; px < b.right; ++px) {
      const float d = rounded_box(float(px) + 0.5f, float(py) + 0.5f,
                                  float(b.left), float(b.top), float(b.right),
                                  float(b.bottom), float(cap.corner));
      const float down = float(py - b.top) / float(h - 1);
      Colour col = mix(cap_top, cap_bottom, down);
      if (-d < 1.5f)
        col = col * 0.45f;
      else if (py >= b.bottom - cap.front)
        col = col * 0.75f; // the cap's front face
      c.blend(px, py, col, std::clamp(0.5f - d, 0.0f, 1.0f));
    }
  }
  art::TextStyle style;
  style.scale = cap.label_scale;
  style.top = style.bottom = from_bytes(30, 28, 50);
  art::paint_text_centred(
      c, label, (b.left + b.right) / 2,
      b.top + (h - cap.front - art::text_height(cap.label_scale)) / 2 + 1,
      style);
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
  paint_key(c, key, {x, y, x + key_w, y + key_h}, title_key);
  const int scale = title_key.label_scale;
  art::paint_text(c, does, x + key_w + key_gap,
                  y + (key_h - title_key.front - art::text_height(scale)) / 2,
                  plain(scale, ink));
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
    art::paint_gem(c, kind, {x, row_y, row_radius, false, true});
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

// The game-over picture is written on the last board itself, in the black
// lanes between two rows of stones: a tile keeps `stone_margin` black rows
// above and below its stone, so lettering as tall as a lane leaves every
// stone whole in view, and the player sees for himself that no two joined
// gems are left. Only the heading is taller, and reaches a little way over
// the stones beside its lane.
constexpr int stone_margin = 5;
constexpr int lane_height =
    board_grid::cell_pitch - art::tile_size + 2 * stone_margin;
constexpr int lane_text_scale = 2; // the font's capitals, 14 pixels tall
constexpr int capital_rows = 7;    // of the font's 8

// The lanes below these rows of the board, a little above the middle of
// the screen.
constexpr int heading_lane = 2, reason_lane = 3, keys_lane = 4;

constexpr int lane_top(int row) {
  return board_grid::y_origin + row * board_grid::cell_pitch + art::tile_size -
         stone_margin;
}
constexpr float lane_middle(int row) {
  return float(lane_top(row)) + lane_height / 2.0f;
}

// Lettering in its lane, one pixel clear of the stones on either side.
constexpr int lane_text_top(int row) {
  return lane_top(row) + (lane_height - lane_text_scale * capital_rows) / 2;
}

art::TextStyle lane_lettering(Colour colour) {
  art::TextStyle s;
  s.scale = lane_text_scale;
  s.top = s.bottom = colour;
  return s;
}

// The picture keeps the whole lane under its lettering, black as the board
// shows it, so that the lettering reads on black whatever the board left
// there (simple drawing's larger circle under the pointer reaches into it).
void keep_lane(Canvas &c, int row, int left, int right) {
  for (int y = lane_top(row); y < lane_top(row) + lane_height; ++y)
    for (int x = left; x < right; ++x)
      c.keep(x, y);
}

// A small gold diamond, the ornament at the inner end of a rule.
void paint_diamond(Canvas &c, float cx, float cy, float r) {
  for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y) {
    for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
      const float d =
          std::abs(float(x) + 0.5f - cx) + std::abs(float(y) + 0.5f - cy);
      const float down = (float(y) + 0.5f - (cy - r)) / (2 * r);
      c.blend(x, y, mix(gold_top, gold_bottom, down),
              std::clamp(r - d + 0.5f, 0.0f, 1.0f));
    }
  }
}

// A double gold rule along a lane, from an ornament at `inner` out to the
// edge of the board at `outer`, where it fades away.
void paint_rule(Canvas &c, int row, int inner, int outer) {
  constexpr float ornament = 5, fade = 160;
  constexpr int ornament_gap = 12;
  constexpr int line_apart = 3; // each line this far from the lane's middle
  const int step = outer > inner ? 1 : -1;
  const float mid = lane_middle(row);
  paint_diamond(c, float(inner) + 0.5f, mid, ornament);
  const int from = inner + step * ornament_gap;
  for (int x = from; x != outer; x += step) {
    const float strength = std::min(1.0f, float(std::abs(outer - x)) / fade);
    c.blend(x, int(mid) - line_apart, gold_top, strength);
    c.blend(x, int(mid) + line_apart - 1, gold_bottom, strength);
  }
}

// A line of lettering centred in its lane.
void paint_lane_line(Canvas &c, int row, const std::string &text,
                     Colour colour) {
  const art::TextStyle style = lane_lettering(colour);
  const int w = art::text_width(text, style.scale);
  const int left = sx_size / 2 - w / 2;
  art::paint_text(c, text, left, lane_text_top(row), style);
  keep_lane(c, row, left - lane_height / 2, left + w + lane_height / 2);
}

// The keys, as small caps as tall as the lane, each with what it does.
void paint_lane_keys(Canvas &c, int row) {
  constexpr KeyCap lane_key = {1, 3, 4};
  constexpr int label_room = 7; // each side of a cap's label
  constexpr int cap_gap = 10, between = 40;
  const struct {
    const char *key, *does;
  } keys[] = {{"SPACE", "new board"}, {"ESC", "title screen"}};
  auto cap_width = [&](const char *key) {
    return art::text_width(key, lane_key.label_scale) + 2 * label_room;
  };
  int total = between * int(std::size(keys) - 1);
  for (const auto &k : keys)
    total +=
        cap_width(k.key) + cap_gap + art::text_width(k.does, lane_text_scale);
  const int left = sx_size / 2 - total / 2;
  int x = left;
  for (const auto &k : keys) {
    const int w = cap_width(k.key);
    paint_key(c, k.key, {x, lane_top(row), x + w, lane_top(row) + lane_height},
              lane_key);
    x += w + cap_gap;
    art::paint_text(c, k.does, x, lane_text_top(row), lane_lettering(soft_ink));
    x += art::text_width(k.does, lane_text_scale) + between;
  }
  keep_lane(c, row, left - lane_height / 2, x - between + lane_height / 2);
}

Canvas game_over_overlay() {
  // Painted as if over the board's black; only what is painted, and the
  // lanes under the lettering, cover the board.
  Canvas c = Canvas::see_through(sx_size, sy_size);

  constexpr int heading_scale = 4;
  const std::string title = "GAME OVER";
  const int heading_w = art::text_width(title, heading_scale);
  const int heading_left = sx_size / 2 - heading_w / 2;
  art::paint_text(c, title, heading_left,
                  int(lane_middle(heading_lane)) -
                      heading_scale * capital_rows / 2,
                  heading(heading_scale));
  constexpr int rule_gap = 18; // from the heading to its ornament
  constexpr int board_edge = 6;
  paint_rule(c, heading_lane, heading_left - rule_gap, board_edge);
  paint_rule(c, heading_lane, heading_left + heading_w + rule_gap - 1,
             sx_size - 1 - board_edge);
  keep_lane(c, heading_lane, 0, sx_size);

  paint_lane_line(c, reason_lane, "NO TWO JOINED GEMS LEFT", ink);
  paint_lane_keys(c, keys_lane);
  return c;
}

Canvas tile(int kind, bool highlighted) {
  Canvas c(tile_size, tile_size);
  const float centre = tile_size / 2.0f;
  art::paint_gem(c, kind,
                 {centre, centre, tile_gem_radius, highlighted, false});
  return c;
}

// A full nine-kind board with no two joined gems left, the same every
// time.
std::vector<int> stuck_board() {
  Scatter scatter;
  std::vector<int> board;
  for (int i = 0; i < board_grid::cells; ++i) {
    const int column = i % board_grid::columns;
    int kind = 0;
    do
      kind = 1 + static_cast<int>(scatter.next() * gem_kinds_max);
    while (
        (column > 0 && kind == board[i - 1]) ||
        (i >= board_grid::columns && kind == board[i - board_grid::columns]));
    board.push_back(kind);
  }
  return board;
}

using Bitmap = std::unique_ptr<BITMAP, void (*)(BITMAP *)>;

Bitmap load_picture(const std::string &path) {
  return Bitmap(load_bmp(path.c_str(), default_palette), destroy_bitmap);
}

// The board above under the game-over picture, drawn from the files in
// `folder` as the game draws them: each tile at its cell's origin, then the
// picture over all through its mask colour.
bool write_game_over_board(const std::string &folder, const std::string &path) {
  Bitmap shown(create_bitmap(sx_size, sy_size), destroy_bitmap);
  if (!shown)
    return false;
  clear_to_color(shown.get(), makecol(0, 0, 0));
  const std::vector<int> board = stuck_board();
  for (int i = 0; i < board_grid::cells; ++i) {
    const Bitmap gem = load_picture(folder + game_files::tile(board[i], false));
    if (!gem)
      return false;
    blit(gem.get(), shown.get(), 0, 0, board_grid::cell_x(i),
         board_grid::cell_y(i), gem->w, gem->h);
  }
  const Bitmap picture = load_picture(folder + game_files::game_over_picture);
  if (!picture)
    return false;
  masked_blit(picture.get(), shown.get(), 0, 0, 0, 0, picture->w, picture->h);
  return art::write_bmp_24(path, shown.get());
}

} // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool drawn = argc == 3 && mode == "--as-drawn";
  const bool preview = argc == 4 && mode == "--game-over-board";
  if (argc != 2 && !drawn && !preview) {
    std::fprintf(stderr,
                 "usage: %s [--as-drawn] FOLDER\n"
                 "       %s --game-over-board FOLDER FILE\n",
                 argv[0], argv[0]);
    return 2;
  }
  // No display is needed: only memory bitmaps are made.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "make_assets: the library did not start\n");
    return 1;
  }
  set_color_depth(colour_depth);
  if (preview) {
    if (write_game_over_board(std::string(argv[2]) + "/", argv[3]))
      return 0;
    std::fprintf(stderr, "make_assets: cannot draw %s from the files in %s\n",
                 argv[3], argv[2]);
    return 1;
  }

  const Writers &writers = drawn ? as_drawn : shipped;
  const char *const folder_name = argv[argc - 1];
  const std::string folder = std::string(folder_name) + "/";
  bool ok =
      save_picture(title_screen(), folder + game_files::title_picture,
                   writers.title) &&
      save_picture(game_over_overlay(), folder + game_files::game_over_picture,
                   writers.game_over);
  for (int kind = 1; kind <= gem_kinds_max && ok; ++kind)
    ok = save_picture(tile(kind, false), folder + game_files::tile(kind, false),
                      writers.tile) &&
         save_picture(tile(kind, true), folder + game_files::tile(kind, true),
                      writers.tile);
  ok = ok &&
       sound::write_wav(folder + game_files::removal_sound, sound::removal()) &&
       sound::write_wav(folder + game_files::refusal_sound, sound::refusal());
  if (!ok) {
    std::fprintf(stderr, "make_assets: cannot write into %s\n", folder_name);
    return 1;
  }
  return 0;
}
