// VESKARO's media and board: the library start-up, the window and its close
// button, the pictures, tiles and sounds, and the 9 x 12 grid of gem cells.
#ifndef VESKARO_BOARD_MEDIA_H
#define VESKARO_BOARD_MEDIA_H

#include "asset_check.h"
#include "file_layout.h"
#include "game_constants.h"
#include "platform.h"
#include "sound_driver.h"
#include "window_icon.h"

#include <allegro.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Set by the library's window thread when the player closes the window, and
// polled by every loop of the game; it goes from 0 to 1 once and stays there.
inline std::atomic<int> close_button_pressed{0};

inline void close_button_handler() { close_button_pressed = 1; }

// The desktop asks a program to end with SIGTERM, a terminal with SIGINT.
// The library's own handler for them aborts, or deadlocks against its input
// thread; the game takes them as its close button instead and ends cleanly.
inline void quit_signal_handler(int) { close_button_pressed = 1; }

#ifdef ALLEGRO_WITH_XWINDOWS
// Read by the library when allegro_init makes the window: its name and
// class.
extern "C" void xwin_set_window_name(const char *name, const char *group);
#endif

// A desktop shows the window with the game's icon and groups it with the
// menu entry by its class. Both are set on the window the library makes in
// allegro_init (later calls name an inner window no desktop looks at).
inline void name_game_window() {
#ifdef ALLEGRO_WITH_XWINDOWS
  give_window_the_icon(window_icon());
  xwin_set_window_name(game_window_class, game_window_class);
#endif
}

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

// A start-up failure in the game's words, followed by the library's own
// reason when it gives one.
inline std::string with_reason(const char *what) {
  std::string message = what;
  if (allegro_error[0] != '\0')
    message += std::string("\n") + allegro_error;
  return message;
}

// Why the library did not start. Only a missing DISPLAY is named: with one
// set, the library may fail for any reason (memory, for one).
inline std::string start_failure_message() {
  const char *display = std::getenv("DISPLAY");
  if (!display || display[0] == '\0')
    return with_reason("gfx error: no display to open the game window on "
                       "(is DISPLAY set?)");
  return with_reason("gfx error: the game library did not start");
}

// A read-only library file over bytes in memory.
class MEMORY_FILE {
  const std::vector<unsigned char> &bytes;
  std::size_t at = 0;

  static MEMORY_FILE &of(void *file) {
    return *static_cast<MEMORY_FILE *>(file);
  }
  std::size_t left() const { return bytes.size() - at; }

  static int close(void *) { return 0; }
  static int get(void *file) {
    MEMORY_FILE &m = of(file);
    return m.left() > 0 ? m.bytes[m.at++] : EOF;
  }
  static int unget(int c, void *file) {
    MEMORY_FILE &m = of(file);
    if (m.at == 0)
      return EOF;
    --m.at;
    return c;
  }
  static long read(void *to, long n, void *file) {
    MEMORY_FILE &m = of(file);
    const std::size_t count =
        std::min(m.left(), static_cast<std::size_t>(std::max(n, 0L)));
    std::memcpy(to, m.bytes.data() + m.at, count);
    m.at += count;
    return static_cast<long>(count);
  }
  static int put(int, void *) { return EOF; }
  static long write(const void *, long, void *) { return 0; }
  static int skip(void *file, int offset) {
    MEMORY_FILE &m = of(file);
    if (offset < 0 || static_cast<std::size_t>(offset) > m.left()) {
      m.at = m.bytes.size();
      return -1;
    }
    m.at += static_cast<std::size_t>(offset);
    return 0;
  }
  static int at_end(void *file) { return of(file).left() == 0; }
  static int failed(void *) { return 0; }

public:
  explicit MEMORY_FILE(const std::vector<unsigned char> &b) : bytes(b) {}

  // Valid until pack_fclose, which must come before this object goes.
  PACKFILE *open() {
    static const PACKFILE_VTABLE vtable = {close, get,  unget,  read,  put,
                                           write, skip, at_end, failed};
    return pack_fopen_vtable(&vtable, this);
  }
};

// The two layouts the game's own pictures are stored in, 16 bits a pixel
// through 5-6-5 colour masks and 8 bits through a palette, are copied
// straight into the picture row by row: the library's reader takes every
// pixel through its file layer a byte or two at a time, 30 times as long
// for the title (6 ms) and 10 times for the game-over picture, for the same
// picture. Each copy does what that reader does in the game's 16-bit
// colour, to the pixel and to the palette it fills in; every other layout
// goes through the reader itself.
enum class bmp_layout { copied_565, copied_paletted, read_by_library };

// The layout of a checked picture, by its head (read_checked_bmp_head).
inline bmp_layout layout_of(const std::vector<unsigned char> &f) {
  using namespace file_layout;
  const std::uint32_t bits = le(f, bmp_bits_at, 2);
  const std::uint32_t compression = le(f, bmp_compression_at, 4);
  if (get_color_depth() != colour_depth)
    return bmp_layout::read_by_library;
#ifdef ALLEGRO_LITTLE_ENDIAN
  // The file's pixels are the picture's own when the library keeps 16-bit
  // colour in the same bits.
  if (bits == 16 && compression == bmp_bit_fields &&
      le(f, bmp_headers_size, 4) == bmp_red_565 &&
      le(f, bmp_headers_size + 4, 4) == bmp_green_565 &&
      le(f, bmp_headers_size + 8, 4) == bmp_blue_565 && _rgb_r_shift_16 == 11 &&
      _rgb_g_shift_16 == 5 && _rgb_b_shift_16 == 0)
    return bmp_layout::copied_565;
#endif
  if (bits == 8 && compression == bmp_uncompressed &&
      (get_color_conversion() & COLORCONV_8_TO_16))
    return bmp_layout::copied_paletted;
  return bmp_layout::read_by_library;
}

inline BITMAP *copy_565(asset_check::opened_file &file,
                        const std::vector<unsigned char> &head, RGB *palette) {
  const asset_check::bmp_rows rows(head);
  BITMAP *picture = create_bitmap_ex(colour_depth, rows.w, rows.h);
  if (!picture)
    return nullptr;
  const std::size_t row_bytes = std::size_t(rows.w) * 2;
  if (!asset_check::read_bmp_rows(
          file, rows, [&](int y, const unsigned char *row) {
            std::memcpy(picture->line[y], row, row_bytes);
          })) {
    destroy_bitmap(picture);
    return nullptr;
  }
  // What the reader leaves in the palette of a picture without one.
  generate_332_palette(palette);
  return picture;
}

inline BITMAP *copy_paletted(asset_check::opened_file &file,
                             const std::vector<unsigned char> &head,
                             RGB *palette) {
  const asset_check::bmp_rows rows(head);
  // The reader's palette: blue, green and red of 8 bits and a spare byte
  // an entry (all but the last), kept in the library's 6 bits.
  const std::size_t bytes = head.size() - file_layout::bmp_headers_size;
  const unsigned char *entry = &head[file_layout::bmp_headers_size];
  for (std::size_t i = 0, e = 0; i + 3 <= bytes && e < PAL_SIZE; ++e) {
    palette[e].b = entry[i] / 4;
    palette[e].g = entry[i + 1] / 4;
    palette[e].r = entry[i + 2] / 4;
    i += 3;
    if (i < bytes)
      ++i;
  }
  // Every entry in the game's colour, by the library's own conversion of an
  // 8-bit picture.
  BITMAP *entries = create_bitmap_ex(8, PAL_SIZE, 1);
  BITMAP *colours = create_bitmap_ex(colour_depth, PAL_SIZE, 1);
  BITMAP *picture = entries && colours
                        ? create_bitmap_ex(colour_depth, rows.w, rows.h)
                        : nullptr;
  if (picture) {
    for (int e = 0; e < PAL_SIZE; ++e)
      entries->line[0][e] = static_cast<unsigned char>(e);
    select_palette(palette);
    blit(entries, colours, 0, 0, 0, 0, PAL_SIZE, 1);
    unselect_palette();
    const auto *colour =
        reinterpret_cast<const std::uint16_t *>(colours->line[0]);
    if (!asset_check::read_bmp_rows(
            file, rows, [&](int y, const unsigned char *index) {
              auto *line = reinterpret_cast<std::uint16_t *>(picture->line[y]);
              for (int x = 0; x < rows.w; ++x)
                line[x] = colour[index[x]];
            })) {
      destroy_bitmap(picture);
      picture = nullptr;
    }
  }
  if (entries)
    destroy_bitmap(entries);
  if (colours)
    destroy_bitmap(colours);
  return picture;
}

// Any other layout: the whole checked file in memory, through the
// library's reader.
inline BITMAP *read_with_library(asset_check::opened_file &file,
                                 std::vector<unsigned char> head,
                                 RGB *palette) {
  const asset_check::bmp_rows rows(head);
  const std::size_t rows_at = head.size();
  if (!file.read_onto(head, rows.at, rows.stride * rows.h))
    return nullptr;
  file_layout::set_le(head, file_layout::bmp_pixels_at, 4,
                      static_cast<std::uint32_t>(rows_at));
  MEMORY_FILE memory(head);
  PACKFILE *in = memory.open();
  if (!in)
    return nullptr;
  BITMAP *picture = load_bmp_pf(in, palette);
  pack_fclose(in);
  return picture;
}

// A picture or sound file, made from the bytes read once and checked. On a
// failure, *why says why: the system's error number when the file is there
// but could not be read (memory, descriptors, permission, a link loop), 0
// when it is missing or is no file of its kind the game reads.
inline BITMAP *load_checked_bmp(const char *path, int *why = nullptr) {
  asset_check::opened_file file(path);
  const std::vector<unsigned char> head =
      asset_check::read_checked_bmp_head(file, sx_size, sy_size);
  BITMAP *picture = nullptr;
  errno = 0;
  if (!head.empty()) {
    switch (layout_of(head)) {
    case bmp_layout::copied_565:
      picture = copy_565(file, head, default_palette);
      break;
    case bmp_layout::copied_paletted:
      picture = copy_paletted(file, head, default_palette);
      break;
    case bmp_layout::read_by_library:
      picture = read_with_library(file, head, default_palette);
      break;
    }
  }
  const int error = file.error() ? file.error()
                    : !head.empty() && !picture && errno == ENOMEM ? ENOMEM
                                                                   : 0;
  if (why)
    *why = error;
  return picture;
}

inline SAMPLE *load_checked_sample(const char *path, int *why = nullptr) {
  asset_check::opened_file file(path);
  const std::vector<unsigned char> bytes = asset_check::read_checked_wav(file);
  int error = file.error();
  SAMPLE *sample = nullptr;
  if (!bytes.empty()) {
    errno = 0;
    MEMORY_FILE memory(bytes);
    if (PACKFILE *in = memory.open()) {
      sample = load_wav_pf(in);
      pack_fclose(in);
    }
    if (!sample && errno == ENOMEM)
      error = ENOMEM;
  }
  if (why)
    *why = error;
  return sample;
}

// A file's message, with the system's reason on a second line when the file
// is there but could not be read.
inline std::string with_file_reason(const char *what, int why) {
  std::string message = what;
  if (why != 0)
    message += std::string("\n") + std::strerror(why);
  return message;
}

// The library's X keyboard opens an input method, which reads the locale's
// whole Compose table (and the player's own) to make characters of key
// sequences: a fifth of the start-up. The game reads only which keys are
// held, never characters, and which keys are held comes through the same
// whatever the table holds, so the input method is given an empty one.
inline void skip_compose_table() {
#if defined(ALLEGRO_WITH_XWINDOWS)
  setenv("XCOMPOSEFILE", "/dev/null", 1);
#endif
}

// The library and every media object of the game: created in the
// constructor, released in the destructor.
class ALLEGRO_GFX {
  bool GFX_RICH_MODE;

public:
  BITMAP *screen_buffer = nullptr;
  BITMAP *screen_game_01 = nullptr;
  BITMAP *screen_game_02 = nullptr;
  BITMAP *tile_ptr = nullptr;
  std::vector<BITMAP *> tiles_array;
  std::vector<BITMAP *> tiles_array_h;
  SAMPLE *sample_sound_01 = nullptr;
  SAMPLE *sample_sound_02 = nullptr;

  ALLEGRO_GFX() : GFX_RICH_MODE(true) {
    start_in_the_game_folder_when_needed();
    name_game_window();
    skip_compose_table();
    // The library's own SIGTERM and SIGINT handler, set inside
    // allegro_init, aborts: the two wait until the game's replace it.
    hold_quit_signals(true);
    const int started = allegro_init();
    std::signal(SIGTERM, quit_signal_handler);
    std::signal(SIGINT, quit_signal_handler);
    hold_quit_signals(false);
    // Without a display the library does not start, and without a window
    // every later frame would be drawn into nothing: both end the run.
    if (started != 0)
      ERROR_MESSAGE(start_failure_message().c_str());
    end_at_once_when_the_display_goes();
    set_close_button_callback(close_button_handler);
    install_keyboard();
    set_color_depth(colour_depth);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, sx_size, sy_size, 0, 0) != 0)
      ERROR_MESSAGE(
          with_reason("gfx error: cannot open an 800x600 window in 16-bit "
                      "colour")
              .c_str());
    leave_no_screen_memory_behind();
    // No sound device is no reason to refuse a game: it is played silent.
    // Nor is a device that blocks or fails: the game's own driver keeps it
    // away from the game and its input.
    use_game_sound_driver();
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "");
    clear_to_color(screen, black());
    install_mouse();
    // X draws the pointer: the library's own one is painted over by every
    // frame the loops copy to the screen, and leaves stale squares behind
    // on a picture drawn over it.
    enable_hardware_cursor();
    show_mouse(screen);
    unscare_mouse();
    set_window_title(GAME_WINDOW_CAPTION);

    screen_buffer = create_bitmap(sx_size, sy_size);
    if (!screen_buffer)
      ERROR_MESSAGE("gfx error...");
    int why = 0;
    screen_game_01 = load_checked_bmp(game_files::title_picture, &why);
    if (!screen_game_01)
      ERROR_MESSAGE(with_file_reason("gfx file not found!", why).c_str());
    screen_game_02 = load_checked_bmp(game_files::game_over_picture, &why);
    if (!screen_game_02)
      ERROR_MESSAGE(with_file_reason("gfx file not found!", why).c_str());
    sample_sound_01 = load_checked_sample(game_files::removal_sound, &why);
    if (!sample_sound_01)
      ERROR_MESSAGE(
          with_file_reason("sound_01.wav file not found!", why).c_str());
    sample_sound_02 = load_checked_sample(game_files::refusal_sound, &why);
    if (!sample_sound_02)
      ERROR_MESSAGE(
          with_file_reason("sound_02.wav file not found!", why).c_str());

    if (GFX_RICH_MODE)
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
    tiles_array.clear();
    tiles_array_h.clear();
  }

  int get_GFX_MODE() const { return GFX_RICH_MODE ? 1 : 0; }

private:
  // Tiles come in pairs, normal then highlighted, gem_0 to gem_8. The first
  // one missing switches the whole run to simple drawing.
  void load_tiles() {
    tile_ptr = nullptr;
    for (int kind = 1; kind <= gem_kinds_max; ++kind) {
      if (!load_tile(game_files::tile(kind, false), tiles_array) ||
          !load_tile(game_files::tile(kind, true), tiles_array_h)) {
        GFX_RICH_MODE = false;
        return;
      }
    }
  }

  bool load_tile(const std::string &tile_path, std::vector<BITMAP *> &tiles) {
    tile_ptr = load_checked_bmp(tile_path.c_str());
    if (!tile_ptr)
      return false;
    tiles.push_back(tile_ptr);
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
  static constexpr int x_origin = board_grid::x_origin;
  static constexpr int y_origin = board_grid::y_origin;
  static constexpr int cell_pitch = board_grid::cell_pitch;
  static constexpr int small_radius = board_grid::small_radius;
  static constexpr int hover_radius = board_grid::hover_radius;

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
      GAME_ARRAY[i].set_cx(x_origin + (i % c_max) * cell_pitch);
      GAME_ARRAY[i].set_cy(y_origin + (i / c_max) * cell_pitch);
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
