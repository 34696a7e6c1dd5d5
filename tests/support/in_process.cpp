// The in-process side of the kit; see in_process.h.
#include "in_process.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace kit {

using namespace std::chrono_literals;

namespace {

// Long enough for the game's wait to be polling before the key goes down.
constexpr milliseconds press_after = 100ms;
// A wait that has not ended by then will not end on the player's input.
constexpr milliseconds stuck_after = 5000ms;
constexpr milliseconds return_poll = 1ms;
// The library's pointer before it has a sprite of its own.
constexpr int default_pointer_size = 16;
constexpr int true_colour = 24;

void press(WaitInput input, bool down) {
  switch (input) {
  case WaitInput::esc:
    key[KEY_ESC] = down ? 1 : 0;
    break;
  case WaitInput::space:
    key[KEY_SPACE] = down ? 1 : 0;
    break;
  // Only the press has an effect here: the release that follows leaves the flag at 1, so the game
  // stays asked to close.
  case WaitInput::close_button:
    // The close flag never goes back to 0.
    if (down)
      close_button_pressed = 1;
    break;
  case WaitInput::nothing:
    break;
  }
}

// Compares against the tile pixel by pixel and stops at the first difference. Allegro's getpixel
// gives -1 outside a bitmap, so a tile reaching past the picture's edge does not match.
bool holds_tile(BITMAP *picture, int x, int y, BITMAP *tile) {
  for (int ty = 0; ty < tile->h; ++ty)
    for (int tx = 0; tx < tile->w; ++tx)
      if (getpixel(picture, x + tx, y + ty) != getpixel(tile, tx, ty))
        return false;
  return true;
}

bool square_is(BITMAP *picture, int x, int y, int size, int colour) {
  for (int dy = 0; dy < size; ++dy)
    for (int dx = 0; dx < size; ++dx)
      if (getpixel(picture, x + dx, y + dy) != colour)
        return false;
  return true;
}

// Reads the kind back from the pixels in the game's buffer, not from its cell values, so a test
// can tell what was drawn from what is stored.
int drawn_kind(VESKARO &game, int cell) {
  BITMAP *buffer = game.screen_buffer;
  const int x = game.get_cx(cell);
  const int y = game.get_cy(cell);
  if (game.get_GFX_MODE()) {
    // Kinds count from 1 and the tiles from 0: kind 3 is compared with tiles_array[2]. The lowest
    // matching kind wins.
    for (int kind = 1; kind <= gem_kinds_max; ++kind)
      if (holds_tile(buffer, x, y, game.tiles_array[kind - 1]))
        return kind;
    // Only a wholly black square counts as empty; one stray pixel makes it unknown_gem.
    return square_is(buffer, x, y, board_grid::tile_size, black())
               ? 0
               : unknown_gem;
  }
  // Simple drawing paints a circle over the square's centre.
  const int centre =
      getpixel(buffer, x + CELL::cell_size / 2, y + CELL::cell_size / 2);
  for (int kind = 1; kind <= gem_kinds_max; ++kind)
    if (centre == gem_colour(kind))
      return kind;
  return centre == black() ? 0 : unknown_gem;
}

} // namespace

Board board_of(const VESKARO &game) {
  Board board{};
  for (int i = 0; i < board_cells; ++i)
    board[i] = game.get_value(i);
  return board;
}

void set_board(VESKARO &game, const Board &board) {
  for (int i = 0; i < board_cells; ++i)
    game.set_value(i, board[i]);
}

// Lists the cells in ascending order and takes only marks equal to 1, while marks_clear fails on
// any value other than 0.
Cells marked_cells(VESKARO &game) {
  Cells marked;
  for (int i = 0; i < board_cells; ++i)
    if (VeskaroProbe::marks(game)[i] == 1)
      marked.push_back(i);
  return marked;
}

bool marks_clear(VESKARO &game) {
  const int *marks = VeskaroProbe::marks(game);
  return std::all_of(marks, marks + board_cells, [](int m) { return m == 0; });
}

void clear_marks(VESKARO &game) {
  std::fill(VeskaroProbe::marks(game), VeskaroProbe::marks(game) + board_cells,
            0);
}

void set_up_game(VESKARO &game, int kinds, const Board &board) {
  VeskaroProbe::mode(game) = kinds;
  set_board(game, board);
  clear_marks(game);
  game.walk_activations = 0;
}

// Counts the activations of this walk alone, as the counter's growth: from 5 to 12 gives 7. Marks
// are not cleared here, so those of an earlier walk stay in place.
std::size_t walk(VESKARO &game, int start) {
  VeskaroProbe::active_gem(game) = game.get_value(start);
  const std::size_t before = game.walk_activations;
  game.c0(start);
  return game.walk_activations - before;
}

// ---------------------------------------------------------------------------

void Player::play(const std::function<void()> &loop,
                  const std::function<void()> &moves) {
  Watchdog watchdog(loop_timeout, "a loop of the game");
  // Reset before the thread starts, or the player would take the end of an earlier play for the
  // end of this one.
  returned = false;
  std::thread player([&] {
    moves();
    // ESC stays down until the loop has returned or loop_timeout has passed, so a loop that looks
    // at the keys late still finds it pressed.
    key[KEY_ESC] = 1;
    wait_for_return(loop_timeout);
    key[KEY_ESC] = 0;
    mouse_b = 0;
  });
  loop();
  returned = true;
  // The moves refer to locals of the caller, so the thread must finish before this returns; by
  // then ESC and the mouse buttons are released too.
  player.join();
}

bool Player::wait_for_return(milliseconds timeout) {
  return wait_until([this] { return loop_returned(); }, timeout, return_poll);
}

void Player::hold_key(int scancode, milliseconds hold) {
  key[scancode] = 1;
  pause_for(hold);
  key[scancode] = 0;
}

void Player::point_at(int x, int y) {
  mouse_x = x;
  mouse_y = y;
}

void Player::set_buttons(int buttons) { mouse_b = buttons; }

void Player::click(int buttons) {
  set_buttons(buttons);
  pause_for(hold_time);
  set_buttons(0);
}

// The loop runs on the calling thread and the moves on the player's. The outcome is written by the
// player and read only after play has joined it.
WaitOutcome check_board_with(VESKARO &game, WaitInput input,
                             const std::function<void()> &looking) {
  WaitOutcome outcome;
  Player player;
  player.play([&] { game.check_board(); },
              [&] {
                // A check that returns within 100 ms needed no input: nothing is pressed,
                // `looking` is not called and the outcome keeps its defaults.
                if (player.wait_for_return(press_after))
                  return;
                if (looking)
                  looking();
                if (input != WaitInput::nothing) {
                  // Noted just before the press, so that an end brought about by the input cannot
                  // be mistaken for one that came before it.
                  outcome.waited = !player.loop_returned();
                  press(input, true);
                  pause_for(hold_time);
                  press(input, false);
                }
                // With WaitInput::nothing this is the whole test: the check gets 5000 ms to end
                // with no input at all.
                if (!player.wait_for_return(stuck_after)) {
                  outcome.stuck = true;
                  close_button_pressed = 1;
                }
              });
  return outcome;
}

// ---------------------------------------------------------------------------

Image image_of(BITMAP *bitmap) {
  // Pixels go in row by row, so (x, y) lands at index y * w + x: (2, 1) of a picture 10 wide is
  // number 12.
  Image image{bitmap->w, bitmap->h, {}};
  image.pixels.reserve(static_cast<std::size_t>(bitmap->w) * bitmap->h);
  for (int y = 0; y < bitmap->h; ++y) {
    for (int x = 0; x < bitmap->w; ++x) {
      const int p = getpixel(bitmap, x, y);
      image.pixels.push_back({getr(p), getg(p), getb(p)});
    }
  }
  return image;
}

Board drawn_board(VESKARO &game) {
  Board board{};
  for (int i = 0; i < board_cells; ++i)
    board[i] = drawn_kind(game, i);
  return board;
}

int voices_playing(const SAMPLE *sample) {
  int playing = 0;
  for (int voice = 0; voice < DIGI_VOICES; ++voice)
    if (voice_check(voice) == sample)
      ++playing;
  return playing;
}

// Looks at the voices at least once, even for a time of zero, and without sleeping between rounds,
// so a short sound is less easily missed. A null `sample` accepts any sound.
bool sample_plays_within(milliseconds time, const SAMPLE *sample) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  do {
    for (int voice = 0; voice < DIGI_VOICES; ++voice) {
      const SAMPLE *playing = voice_check(voice);
      if (playing && (!sample || playing == sample))
        return true;
    }
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

Box pointer_box() {
  const int w = mouse_sprite ? mouse_sprite->w : default_pointer_size;
  const int h = mouse_sprite ? mouse_sprite->h : default_pointer_size;
  // The library's mouse position is that of the focus point, so the sprite's corner lies up and
  // left of it: position 100 with focus 4 starts at 96.
  return {mouse_x - mouse_x_focus, mouse_y - mouse_y_focus, w, h};
}

// ---------------------------------------------------------------------------

bool write_picture(const std::string &name, int w, int h, Rgb colour) {
  // SYSTEM_NONE allows memory bitmaps without a window. The allegro_exit below shuts the whole
  // library down, so no game may be running in this process.
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(true_colour);
  BITMAP *picture = create_bitmap(w, h);
  clear_to_color(picture, screen_colour(colour));
  const int written = save_bmp(name.c_str(), picture, nullptr);
  destroy_bitmap(picture);
  allegro_exit();
  return written == 0;
}

std::string capture_stdout(const std::function<void()> &write) {
  // Text still buffered from before belongs to the real output and must leave before the
  // descriptor is switched.
  std::fflush(stdout);
  std::FILE *sink = std::tmpfile();
  if (!sink)
    throw std::runtime_error("no temporary file to catch standard output in");
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(sink), STDOUT_FILENO);
  write();
  // Flushed while the descriptor still points at the sink; later, the buffered text would go to
  // the real output and be missing from the result.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fseek(sink, 0, SEEK_SET);
  std::string text;
  for (int ch = std::fgetc(sink); ch != EOF; ch = std::fgetc(sink))
    text += static_cast<char>(ch);
  std::fclose(sink);
  return text;
}

} // namespace kit
