// VESKARO's media and board: the window's close button, the fatal error
// report, the library and every media object of the game, and the 9 x 12
// grid of gem cells with its drawing.
#ifndef VESKARO_BOARD_MEDIA_H
#define VESKARO_BOARD_MEDIA_H

#include "game_constants.h"
#include "game_start.h"
#include "media_loading.h"
#include "platform.h"

#include <allegro.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

// Set by the library's window thread when the player closes the window, and
// polled by every loop of the game; it goes from 0 to 1 once and stays there.
inline std::atomic<int> close_button_pressed{0};

inline void close_button_handler() { close_button_pressed = 1; }

inline int gem_colour(int gem_value) {
  return makecol(TCR[gem_value - 1], TCG[gem_value - 1], TCB[gem_value - 1]);
}

inline int black() { return makecol(0, 0, 0); }

// A start-up failure: leave the graphics mode so the message can be read,
// show it, and end the run with a failure status.
[[noreturn]] inline void ERROR_MESSAGE(const char *error_msg) {
  // Without a system driver (no display) there is no mode to leave, and
  // asking the library to leave it would crash.
  if (system_driver)
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
  allegro_message("%s", error_msg);
  allegro_exit();
  std::exit(start_up_failure_status);
}

// The library and every media object of the game: created in the
// constructor, released in the destructor.
class ALLEGRO_GFX {
  bool GFX_RICH_MODE;

public:
  BITMAP *screen_buffer = nullptr;
  BITMAP *screen_game_01 = nullptr;
  BITMAP *screen_game_02 = nullptr;
  std::vector<BITMAP *> tiles_array;
  std::vector<BITMAP *> tiles_array_h;
  SAMPLE *sample_sound_01 = nullptr;
  SAMPLE *sample_sound_02 = nullptr;

  ALLEGRO_GFX() : GFX_RICH_MODE(true) {
    start_library();
    set_close_button_callback(close_button_handler);
    start_keyboard();
    open_game_window();
    start_sound();
    clear_to_color(screen, black());
    start_mouse();
    show_pointer();
    set_window_title(GAME_WINDOW_CAPTION);
    make_screen_buffer();
    load_pictures_and_sounds();
    load_tiles();
  }

  ALLEGRO_GFX(const ALLEGRO_GFX &) = delete;
  ALLEGRO_GFX &operator=(const ALLEGRO_GFX &) = delete;

  ~ALLEGRO_GFX() {
    destroy_bitmap(screen_buffer);
    destroy_bitmap(screen_game_01);
    destroy_bitmap(screen_game_02);
    for (BITMAP *tile : tiles_array)
      destroy_bitmap(tile);
    for (BITMAP *tile : tiles_array_h)
      destroy_bitmap(tile);
    destroy_sample(sample_sound_01);
    destroy_sample(sample_sound_02);
    allegro_exit();
  }

  int get_GFX_MODE() const { return GFX_RICH_MODE ? 1 : 0; }

private:
  void make_screen_buffer() {
    screen_buffer = create_bitmap(sx_size, sy_size);
    if (!screen_buffer)
      ERROR_MESSAGE("gfx error...\nno memory for the 800x600 drawing buffer");
  }

  // The title and game-over pictures and the two sounds, in this order: the
  // first one that fails ends the run with its own message.
  void load_pictures_and_sounds() {
    int why = 0;
    screen_game_01 = load_checked_bmp(game_files::title_picture, &why);
    if (!screen_game_01)
      fail_on(game_files::title_picture, "gfx file not found!", why);
    screen_game_02 = load_checked_bmp(game_files::game_over_picture, &why);
    if (!screen_game_02)
      fail_on(game_files::game_over_picture, "gfx file not found!", why);
    sample_sound_01 = load_checked_sample(game_files::removal_sound, &why);
    if (!sample_sound_01)
      fail_on(game_files::removal_sound, "sound_01.wav file not found!", why);
    sample_sound_02 = load_checked_sample(game_files::refusal_sound, &why);
    if (!sample_sound_02)
      fail_on(game_files::refusal_sound, "sound_02.wav file not found!", why);
  }

  [[noreturn]] static void fail_on(const char *file, const char *what,
                                   int why) {
    ERROR_MESSAGE(file_failure_message(what, file, why).c_str());
  }

  // Tiles come in pairs, normal then highlighted, gem_0 to gem_8. The first
  // one missing switches the whole run to simple drawing.
  void load_tiles() {
    for (int kind = 1; kind <= gem_kinds_max; ++kind) {
      if (!load_tile(game_files::tile(kind, false), tiles_array) ||
          !load_tile(game_files::tile(kind, true), tiles_array_h)) {
        GFX_RICH_MODE = false;
        return;
      }
    }
  }

  static bool load_tile(const std::string &tile_path,
                        std::vector<BITMAP *> &tiles) {
    BITMAP *tile = load_checked_bmp(tile_path.c_str());
    if (!tile)
      return false;
    tiles.push_back(tile);
    return true;
  }
};

// One square of the board: where it sits on the screen and the gem it holds
// (0 empty, 1..9 a gem kind).
class CELL {
  int cx = 0;
  int cy = 0;
  // Part of a cell's record, though nothing in the game reads them.
  [[maybe_unused]] int background_colour = 0;
  [[maybe_unused]] int status = 0;
  int value = 0;
  [[maybe_unused]] int active_cell = 0;

public:
  static constexpr int cell_size = board_grid::cell_size;

  void set_value(int val) { value = val; }
  int get_value() const { return value; }
  void set_cx(int x) { cx = x; }
  void set_cy(int y) { cy = y; }
  int get_cx() const { return cx; }
  int get_cy() const { return cy; }
};

// The grid of 9 rows by 12 columns, indexed row * c_max + column, and the
// drawing of it.
class GAME_BOARD : public CELL, public ALLEGRO_GFX {
  static constexpr int small_radius = board_grid::small_radius;
  static constexpr int hover_radius = board_grid::hover_radius;

  // The board's loops use these; the controller keeps copies of its own.
  int r_max = board_grid::rows;
  int c_max = board_grid::columns;
  CELL *GAME_ARRAY = nullptr;
  bool frame_shown = false;

public:
  GAME_BOARD() : GAME_ARRAY(new CELL[r_max * c_max]) { prepare(); }

  GAME_BOARD(const GAME_BOARD &) = delete;
  GAME_BOARD &operator=(const GAME_BOARD &) = delete;

  ~GAME_BOARD() { delete[] GAME_ARRAY; }

  void set_value(int cell_index, int val) {
    GAME_ARRAY[cell_index].set_value(val);
  }
  int get_value(int cell_index) const {
    return GAME_ARRAY[cell_index].get_value();
  }
  int get_cx(int cell_index) const { return GAME_ARRAY[cell_index].get_cx(); }
  int get_cy(int cell_index) const { return GAME_ARRAY[cell_index].get_cy(); }

  void prepare() {
    for (int i = 0; i < r_max * c_max; ++i) {
      GAME_ARRAY[i].set_cx(board_grid::cell_x(i));
      GAME_ARRAY[i].set_cy(board_grid::cell_y(i));
    }
  }

  // Strictly inside the cell's square: its edge lines and the gaps between
  // cells belong to no cell.
  bool in_cell(int cell_index, int x, int y) const {
    const int left = get_cx(cell_index);
    const int top = get_cy(cell_index);
    return left < x && x < left + cell_size && top < y && y < top + cell_size;
  }

  // Renders every cell into the buffer and presents it.
  void draw() {
    for (int i = 0; i < r_max * c_max; ++i) {
      const int t = get_value(i) - 1;
      if (t < 0)
        clear_square(i);
      else if (get_GFX_MODE())
        draw_tile(tiles_array[t], i);
      else
        draw_gem(i, small_radius);
    }
    present();
  }

  // Renders the occupied cells with the one under (mx, my) highlighted.
  // Empty squares are left as they are: draw() blacks them after a removal.
  void cell_hover(int mx, int my) {
    for (int i = 0; i < r_max * c_max; ++i) {
      const int t = get_value(i) - 1;
      if (t < 0)
        continue;
      const bool hovered = in_cell(i, mx, my);
      if (get_GFX_MODE()) {
        draw_tile(hovered ? tiles_array_h[t] : tiles_array[t], i);
      } else if (hovered) {
        draw_gem(i, hover_radius);
      } else {
        clear_square(i);
        draw_gem(i, small_radius);
      }
    }
  }

  // Copies the whole buffer to the screen. The first frame is sent to the
  // display at once, not at the library's next flush.
  void present() {
    blit(screen_buffer, screen, 0, 0, 0, 0, sx_size, sy_size);
    if (!frame_shown) {
      show_frames_now();
      frame_shown = true;
    }
  }

private:
  void clear_square(int i) {
    rectfill(screen_buffer, get_cx(i), get_cy(i), get_cx(i) + cell_size,
             get_cy(i) + cell_size, black());
  }

  void draw_tile(BITMAP *tile, int i) {
    blit(tile, screen_buffer, 0, 0, get_cx(i), get_cy(i), tile->w, tile->h);
  }

  void draw_gem(int i, int radius) {
    const int half = cell_size / 2;
    circlefill(screen_buffer, get_cx(i) + half, get_cy(i) + half, radius,
               gem_colour(get_value(i)));
  }
};

#endif
