// What the tests of a move share; see rules_support.h.
#include "rules_support.h"

#include <algorithm>

namespace rules {

using namespace kit;

// Turns a move and the game-over picture into boards and counts that tests can compare. One
// function marks a region by walking from a cell, then removes it while a recorder takes the board
// at each pause of the fall's length. The other compares screen, buffer and overlay pixel by
// pixel.
Fall remove_region_at(VESKARO &game, int cell, bool read_pictures) {
  Fall fall;
  walk(game, cell);
  {
    const PauseRecorder recorder([&](unsigned ms) {
      if (ms != static_cast<unsigned>(fall_pass_pause_ms)) {
        ++fall.other_pauses;
        return;
      }
      if (fall.passes.empty()) {
        fall.removal_voices = voices_playing(game.sample_sound_01);
        fall.refusal_voices = voices_playing(game.sample_sound_02);
      } else if (read_pictures) {
        // At this pause the buffer still shows the pass before, so the first pause reads nothing
        // and the last picture is read after the removal.
        fall.drawn.push_back(drawn_board(game));
      }
      fall.passes.push_back(board_of(game));
    });
    game.delete_marked_region();
  }
  if (read_pictures && !fall.passes.empty())
    fall.drawn.push_back(drawn_board(game));
  return fall;
}

ScreenReadBack read_screen(VESKARO &game) {
  BITMAP *overlay = game.screen_game_02;
  BITMAP *board = game.screen_buffer;
  const int mask_colour = bitmap_mask_color(overlay);
  const Box pointer = pointer_box();
  ScreenReadBack seen;
  // The smallest of the three sizes keeps each getpixel inside its bitmap.
  const int w = std::min({overlay->w, board->w, SCREEN_W});
  const int h = std::min({overlay->h, board->h, SCREEN_H});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (pointer.contains(x, y))
        continue;
      const int on_screen = getpixel(screen, x, y);
      const int in_board = getpixel(board, x, y);
      const int in_overlay = getpixel(overlay, x, y);
      seen.board_wrong += on_screen != in_board;
      if (in_overlay == mask_colour) {
        ++seen.mask;
        seen.mask_wrong += on_screen != in_board;
      } else {
        ++seen.panel;
        seen.panel_wrong += on_screen != in_overlay;
        seen.panel_unlike_board += in_board != in_overlay;
      }
    }
  }
  return seen;
}

} // namespace rules
