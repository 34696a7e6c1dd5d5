// What the tests of a move share; see rules_support.h.
#include "rules_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

using namespace std::chrono_literals;

namespace rules {

namespace {

constexpr unsigned refill_seed = 20130402;
constexpr int sample_voices = 256; // the library's virtual voices

// Long enough for the game's wait to be polling before the key goes down.
constexpr auto press_after = 100ms;
// Long enough for a polling loop to see a held key.
constexpr auto hold_time = 80ms;
// A wait that has not ended by then will not end on the player's input.
constexpr auto stuck_after = 5s;
constexpr auto poll_step = 5ms;

// The fall being recorded, if any; read at the game's pauses.
Fall *recording = nullptr;
VESKARO *recorded_game = nullptr;
bool recording_pictures = false;

int row_of(int cell) { return cell / board_columns; }
int column_of(int cell) { return cell % board_columns; }

// The side neighbours of a cell that lie on the board.
std::vector<int> side_neighbours(int cell) {
  std::vector<int> around;
  if (row_of(cell) > 0)
    around.push_back(cell - board_columns);
  if (row_of(cell) < board_rows - 1)
    around.push_back(cell + board_columns);
  if (column_of(cell) > 0)
    around.push_back(cell - 1);
  if (column_of(cell) < board_columns - 1)
    around.push_back(cell + 1);
  return around;
}

bool square_is(BITMAP *picture, int x, int y, int size, int colour) {
  for (int dy = 0; dy < size; ++dy)
    for (int dx = 0; dx < size; ++dx)
      if (getpixel(picture, x + dx, y + dy) != colour)
        return false;
  return true;
}

bool holds_tile(BITMAP *picture, int x, int y, BITMAP *tile) {
  for (int ty = 0; ty < tile->h; ++ty)
    for (int tx = 0; tx < tile->w; ++tx)
      if (getpixel(picture, x + tx, y + ty) != getpixel(tile, tx, ty))
        return false;
  return true;
}

int drawn_kind(VESKARO &game, int cell) {
  BITMAP *buffer = game.screen_buffer;
  const int x = game.get_cx(cell);
  const int y = game.get_cy(cell);
  if (game.get_GFX_MODE()) {
    for (int kind = 1; kind <= gem_kinds_max; ++kind)
      if (holds_tile(buffer, x, y, game.tiles_array[kind - 1]))
        return kind;
    return square_is(buffer, x, y, CELL::cell_size + 1, black()) ? 0 : -1;
  }
  // Simple drawing paints a circle over the square's centre.
  const int centre =
      getpixel(buffer, x + CELL::cell_size / 2, y + CELL::cell_size / 2);
  for (int kind = 1; kind <= gem_kinds_max; ++kind)
    if (centre == gem_colour(kind))
      return kind;
  return centre == black() ? 0 : -1;
}

void press(WaitPlayer::Input input, bool down) {
  switch (input) {
  case WaitPlayer::esc:
    key[KEY_ESC] = down;
    break;
  case WaitPlayer::space:
    key[KEY_SPACE] = down;
    break;
  case WaitPlayer::close_button:
    // The close flag never goes back to 0.
    if (down)
      close_button_pressed = 1;
    break;
  case WaitPlayer::nothing:
    break;
  }
}

} // namespace

RulesGame::RulesGame() {
  VeskaroProbe::mode(game) = 3;
  srand(refill_seed);
  game.RESET();
}

void RulesGame::start(int kinds, const std::string &rows) {
  start(kinds, parse_board(rows));
}

void RulesGame::start(int kinds, const Board &board) {
  VeskaroProbe::mode(game) = kinds;
  for (int i = 0; i < board_cells; ++i)
    game.set_value(i, board[i]);
  clear_marks(game);
}

Board board_of(VESKARO &game) {
  Board board{};
  for (int i = 0; i < board_cells; ++i)
    board[i] = game.get_value(i);
  return board;
}

Board parse_board(const std::string &rows) {
  Board board{};
  int i = 0;
  for (char ch : rows) {
    if (ch >= '0' && ch <= '9') {
      if (i == board_cells)
        throw std::invalid_argument("a board is 108 digits");
      board[i++] = ch - '0';
    }
  }
  if (i != board_cells)
    throw std::invalid_argument("a board is 108 digits");
  return board;
}

std::string text_of(const Board &board) {
  std::string text;
  for (int i = 0; i < board_cells; ++i) {
    text += board[i] < 0 ? '?' : static_cast<char>('0' + board[i]);
    text += column_of(i) == board_columns - 1 ? '\n' : ' ';
  }
  return text;
}

Board random_board(std::mt19937 &rng, int kinds) {
  std::uniform_int_distribution<int> kind(1, kinds);
  Board board{};
  for (int &cell : board)
    cell = kind(rng);
  return board;
}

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

std::size_t walk(VESKARO &game, int start) {
  VeskaroProbe::active_gem(game) = game.get_value(start);
  const std::size_t before = game.walk_activations;
  game.c0(start);
  return game.walk_activations - before;
}

Cells flood_region(const Board &board, int start) {
  std::vector<bool> seen(board_cells, false);
  std::deque<int> open{start};
  seen[start] = true;
  Cells region;
  while (!open.empty()) {
    const int cell = open.front();
    open.pop_front();
    region.push_back(cell);
    for (int next : side_neighbours(cell)) {
      if (!seen[next] && board[next] == board[start]) {
        seen[next] = true;
        open.push_back(next);
      }
    }
  }
  std::sort(region.begin(), region.end());
  return region;
}

std::vector<Cells> removable_regions(const Board &board) {
  std::vector<bool> seen(board_cells, false);
  std::vector<Cells> regions;
  for (int i = 0; i < board_cells; ++i) {
    if (seen[i] || board[i] == 0)
      continue;
    Cells region = flood_region(board, i);
    for (int cell : region)
      seen[cell] = true;
    if (region.size() > 1)
      regions.push_back(region);
  }
  return regions;
}

Fall remove_region_at(VESKARO &game, int cell, bool read_pictures) {
  Fall fall;
  walk(game, cell);
  recording = &fall;
  recorded_game = &game;
  recording_pictures = read_pictures;
  game.delete_marked_region();
  if (read_pictures && !fall.passes.empty())
    fall.drawn.push_back(drawn_board(game));
  recording = nullptr;
  recorded_game = nullptr;
  return fall;
}

Board drawn_board(VESKARO &game) {
  Board board{};
  for (int i = 0; i < board_cells; ++i)
    board[i] = drawn_kind(game, i);
  return board;
}

int voices_playing(SAMPLE *sample) {
  int playing = 0;
  for (int voice = 0; voice < sample_voices; ++voice)
    if (voice_check(voice) == sample)
      ++playing;
  return playing;
}

ScreenReadBack read_screen(VESKARO &game) {
  BITMAP *overlay = game.screen_game_02;
  BITMAP *board = game.screen_buffer;
  const int mask_colour = bitmap_mask_color(overlay);
  ScreenReadBack seen;
  const int w = std::min({overlay->w, board->w, SCREEN_W});
  const int h = std::min({overlay->h, board->h, SCREEN_H});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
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

WaitPlayer::WaitPlayer(Input input, std::function<void()> looking)
    : thread([this, input, looking] { play(input, looking); }) {}

WaitPlayer::~WaitPlayer() {
  ended = true;
  thread.join();
}

void WaitPlayer::wait_ended() {
  pressed_at_end = pressed;
  ended = true;
}

void WaitPlayer::play(Input input, const std::function<void()> &looking) {
  const auto wait_until_ended = [this](auto limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ended && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(poll_step);
  };
  wait_until_ended(press_after);
  if (ended)
    return;
  if (looking)
    looking();
  if (input != nothing) {
    pressed = true;
    press(input, true);
    std::this_thread::sleep_for(hold_time);
    press(input, false);
  }
  wait_until_ended(stuck_after);
  if (ended)
    return;
  was_stuck = true;
  close_button_pressed = 1;
  key[KEY_ESC] = 1;
  wait_until_ended(stuck_after);
  key[KEY_ESC] = 0;
  if (!ended) {
    std::fprintf(stderr, "the game-over wait ignores ESC and the close flag\n");
    std::_Exit(EXIT_FAILURE);
  }
}

WaitOutcome check_board_with(VESKARO &game, WaitPlayer::Input input,
                             std::function<void()> looking) {
  WaitPlayer player(input, std::move(looking));
  game.check_board();
  player.wait_ended();
  return {player.waited_for_input(), player.stuck()};
}

} // namespace rules

// The game pauses before each pass of the fall. While a removal is recorded
// the pause is where the board is read, and it returns at once; every other
// pause is the library's own.
extern "C" void __real_rest(unsigned int time);
extern "C" void __wrap_rest(unsigned int time) {
  using namespace rules;
  if (recording && time == fall_pause_ms) {
    if (recording->passes.empty()) {
      recording->removal_voices =
          voices_playing(recorded_game->sample_sound_01);
      recording->refusal_voices =
          voices_playing(recorded_game->sample_sound_02);
    } else if (recording_pictures) {
      recording->drawn.push_back(drawn_board(*recorded_game));
    }
    recording->passes.push_back(board_of(*recorded_game));
    return;
  }
  if (recording)
    ++recording->other_pauses;
  __real_rest(time);
}
