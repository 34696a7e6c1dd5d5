// VESKARO's fixed numbers and names: the window, the board's grid, the gem
// colours of simple drawing, the files the game reads and its pauses. Free of
// the library's header, so that any program (the tests' X side too) reads
// them from here instead of writing them again.
#ifndef VESKARO_GAME_CONSTANTS_H
#define VESKARO_GAME_CONSTANTS_H

#include "game_version.h"

#include <string>
#include <vector>

inline const char *const GAME_WINDOW_CAPTION =
    "VESKARO | ver. " VESKARO_VERSION " | mivetran";
inline constexpr int sx_size = 800;
inline constexpr int sy_size = 600;
inline constexpr int colour_depth = 16;
// The name and class of the game's window on X (WM_CLASS), which the menu
// entry's StartupWMClass names.
inline constexpr const char *game_window_class = "veskaro";

// Status of a run that stopped on a start-up failure.
inline constexpr int start_up_failure_status = 1;

// The grid of 9 rows by 12 columns of 60-pixel squares from (1, 2), 67
// pixels from one square's corner to the next; simple drawing paints a gem
// as a circle, larger under the pointer.
namespace board_grid {
inline constexpr int rows = 9;
inline constexpr int columns = 12;
inline constexpr int cells = rows * columns;
inline constexpr int cell_size = 60;
// A tile covers a cell's square with its edge lines, cell_size + 1 pixels.
inline constexpr int tile_size = cell_size + 1;
inline constexpr int x_origin = 1;
inline constexpr int y_origin = 2;
// Between the squares' edge lines lies a black strip of 6 pixels, which
// belongs to no cell (the hit test is strict: the edge lines neither).
inline constexpr int cell_space = 7;
inline constexpr int cell_pitch = cell_size + cell_space;
inline constexpr int small_radius = 20;
inline constexpr int hover_radius = 30;

// The screen position of a cell's top-left corner.
constexpr int cell_x(int cell) {
  return x_origin + (cell % columns) * cell_pitch;
}
constexpr int cell_y(int cell) {
  return y_origin + (cell / columns) * cell_pitch;
}
} // namespace board_grid

// Gem colours of simple drawing, used when the tiles are missing.
inline constexpr int gem_kinds_max = 9;
inline constexpr int TCR[gem_kinds_max] = {0, 0,   255, 200, 200,
                                           0, 250, 110, 120};
inline constexpr int TCG[gem_kinds_max] = {0,   255, 0,  200, 0,
                                           200, 250, 20, 120};
inline constexpr int TCB[gem_kinds_max] = {255, 0,   0,   0,  200,
                                           200, 250, 210, 120};

// The pauses of the game: before each pass of the fall, and after a game
// before the title screen looks at the keys again.
inline constexpr int fall_pass_pause_ms = 100;
inline constexpr int after_game_pause_ms = 200;

// The files the game reads from its working folder.
namespace game_files {
inline const char *const title_picture = "screen_game_01.bmp";
inline const char *const game_over_picture = "screen_game_02.bmp";
inline const char *const removal_sound = "sound_01.wav";
inline const char *const refusal_sound = "sound_02.wav";

// Tiles come in pairs, normal then highlighted, gem_0 to gem_8, for the gem
// kinds 1 to 9.
inline std::string tile(int kind, bool highlighted) {
  return "gem_" + std::to_string(kind - 1) + (highlighted ? "h" : "") + ".bmp";
}

// Every file, pictures and sounds first, then the tiles in loading order.
inline std::vector<std::string> all() {
  std::vector<std::string> names = {title_picture, game_over_picture,
                                    removal_sound, refusal_sound};
  for (int kind = 1; kind <= gem_kinds_max; ++kind) {
    names.push_back(tile(kind, false));
    names.push_back(tile(kind, true));
  }
  return names;
}
} // namespace game_files

#endif
