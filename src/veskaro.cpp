// VESKARO, the game controller: the walk that marks a region, the removal
// with its fall and refill, the test for a move left, and the title and play
// loops that drive them.
#include "veskaro.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int refill_mode = 9;

constexpr int sample_volume = 255;
constexpr int sample_pan = 127;
constexpr int sample_pitch = 1000; // the recorded pitch
constexpr int left_button_alone = 1;

void play_once(SAMPLE *sample) {
  play_sample(sample, sample_volume, sample_pan, sample_pitch, 0);
}

} // namespace

VESKARO::VESKARO() {
  T = new int[r_max * c_max];
  srand(static_cast<unsigned>(time(nullptr)));
}

VESKARO::~VESKARO() { delete[] T; }

// ---------------------------------------------------------------------------
// The region walk. Each procedure is named for the way a step enters its
// cell and tests the other directions in its own order; c0 also starts every
// walk, so it tests all four. When a procedure has tested its directions it
// re-runs the procedure of the cell the walk came from, on that cell, which
// climbs back to the start and leaves the stack empty.

int VESKARO::neighbour(int i, direction d) const {
  const int row = i / c_max;
  const int column = i % c_max;
  switch (d) {
  case down:
    return row < r_max - 1 ? i + c_max : -1;
  case right:
    return column < c_max - 1 ? i + 1 : -1;
  case up:
    return row > 0 ? i - c_max : -1;
  case left:
    return column > 0 ? i - 1 : -1;
  }
  return -1;
}

// The procedure for the cell a step enters depends only on the step.
VESKARO::walk_procedure VESKARO::entered_by(direction d) {
  switch (d) {
  case down:
    return &VESKARO::c3;
  case right:
    return &VESKARO::c0;
  case up:
    return &VESKARO::c1;
  case left:
    return &VESKARO::c2;
  }
  return &VESKARO::c0;
}

void VESKARO::step(int i, direction d, walk_procedure self) {
  const int n = neighbour(i, d);
  if (n < 0 || get_value(n) != active_gem || T[n] == 1)
    return;
  fp_stack.push_back(self);
  (this->*entered_by(d))(n);
}

void VESKARO::hand_back(int return_cell) {
  if (fp_stack.empty())
    return;
  const walk_procedure came_from = fp_stack.back();
  fp_stack.pop_back();
  (this->*came_from)(return_cell);
}

void VESKARO::c0(int i) {
  ++walk_activations;
  T[i] = 1;
  step(i, down, &VESKARO::c0);
  step(i, right, &VESKARO::c0);
  step(i, up, &VESKARO::c0);
  step(i, left, &VESKARO::c0);
  hand_back(i - 1);
}

void VESKARO::c1(int i) {
  ++walk_activations;
  T[i] = 1;
  step(i, right, &VESKARO::c1);
  step(i, up, &VESKARO::c1);
  step(i, left, &VESKARO::c1);
  hand_back(i + c_max);
}

void VESKARO::c2(int i) {
  ++walk_activations;
  T[i] = 1;
  step(i, up, &VESKARO::c2);
  step(i, left, &VESKARO::c2);
  step(i, down, &VESKARO::c2);
  hand_back(i + 1);
}

void VESKARO::c3(int i) {
  ++walk_activations;
  T[i] = 1;
  step(i, left, &VESKARO::c3);
  step(i, down, &VESKARO::c3);
  step(i, right, &VESKARO::c3);
  hand_back(i - c_max);
}

// ---------------------------------------------------------------------------
// A click on a marked region: a lone gem is refused, a group is removed, the
// gems above fall pass by pass, and the nine-kind game refills the holes.

void VESKARO::delete_marked_region() {
  int last_cell = 0;
  int last_value = 0;
  if (take_marked_gems(last_cell, last_value) <= 1) {
    play_once(sample_sound_02);
    set_value(last_cell, last_value);
    return;
  }
  play_once(sample_sound_01);
  fall();
  if (GAME_MODE == refill_mode)
    refill();
}

// Empties every marked cell and clears its mark: the number of gems taken,
// and the last one's cell and value, to put a lone gem back.
int VESKARO::take_marked_gems(int &last_cell, int &last_value) {
  int gems_number = 0;
  for (int i = 0; i < r_max * c_max; ++i) {
    if (T[i] == 1) {
      ++gems_number;
      last_cell = i;
      last_value = get_value(i);
      T[i] = 0;
      set_value(i, 0);
    }
  }
  return gems_number;
}

// Each pass shows the board before its moves, so the player sees the holes
// first and the settled board last.
void VESKARO::fall() {
  bool flag = true;
  while (flag) {
    flag = false;
    rest(fall_pass_pause_ms);
    draw();
    for (int col = 0; col < c_max; ++col) {
      for (int col_entry = 0; col_entry < r_max - 1; ++col_entry) {
        const int i = col_entry * c_max + col;
        if (get_value(i + c_max) == 0 && get_value(i) != 0) {
          set_value(i + c_max, get_value(i));
          set_value(i, 0);
          flag = true;
        }
      }
    }
  }
}

void VESKARO::refill() {
  for (int i = 0; i < r_max * c_max; ++i) {
    if (get_value(i) == 0)
      set_value(i, rand() % GAME_MODE + 1);
  }
}

// Looks for a group of two or more from every gem in turn; with none left the
// game-over picture goes over the board until the player chooses.
void VESKARO::check_board() {
  for (int i = 0; i < r_max * c_max; ++i) {
    if (get_value(i) != 0 && region_of_two_or_more_at(i))
      return;
  }
  masked_blit(screen_game_02, screen, 0, 0, 0, 0, screen_game_02->w,
              screen_game_02->h);
  wait_on_game_over();
}

// Walks the region of cell i and clears its marks again.
bool VESKARO::region_of_two_or_more_at(int i) {
  active_gem = get_value(i);
  c0(i);
  int gems_number = 0;
  for (int j = 0; j < r_max * c_max; ++j) {
    if (T[j] == 1) {
      ++gems_number;
      T[j] = 0;
    }
  }
  return gems_number > 1;
}

void VESKARO::wait_on_game_over() {
  for (;;) {
    if (key[KEY_ESC])
      return;
    if (key[KEY_SPACE]) {
      RESET();
      return;
    }
    if (close_button_pressed == 1)
      return;
  }
}

// ---------------------------------------------------------------------------
// Game flow.

void VESKARO::RESET() {
  for (int i = 0; i < r_max * c_max; ++i) {
    T[i] = 0;
    set_value(i, rand() % GAME_MODE + 1);
  }
}

void VESKARO::tt_print() {
  for (int i = 0; i < r_max * c_max; ++i) {
    if (i % c_max == 0)
      std::printf("\n");
    std::printf("%2d  ", get_value(i));
  }
  std::printf("\n\n");
}

void VESKARO::play_game(int mode) {
  GAME_MODE = mode;
  RESET();
  PLAY();
  rest(after_game_pause_ms);
  clear_keybuf();
}

void VESKARO::toggle_mode() {
  while (!key[KEY_ESC] && close_button_pressed != 1) {
    if (key[KEY_3])
      play_game(3);
    if (key[KEY_9])
      play_game(9);
    blit(screen_game_01, screen_buffer, 0, 0, 0, 0, screen_game_01->w,
         screen_game_01->h);
    present();
  }
}

// A click at (mx, my): on a gem, the whole chain of a move; anywhere else,
// nothing.
void VESKARO::click(int mx, int my) {
  for (int i = 0; i < r_max * c_max; ++i) {
    if (!in_cell(i, mx, my))
      continue;
    active_gem = get_value(i);
    if (active_gem > 0) {
      c0(i);
      delete_marked_region();
      draw();
      check_board();
    }
    return;
  }
}

void VESKARO::PLAY() {
  clear_to_color(screen_buffer, black());
  int allegro_mx = 0;
  int allegro_my = 0;
  int allegro_mb = 0;

  for (;;) {
    if (key[KEY_ESC])
      break;
    if (key[KEY_SPACE])
      RESET();
    if (close_button_pressed == 1)
      break;
    if (mouse_x != allegro_mx || mouse_y != allegro_my ||
        mouse_b != allegro_mb) {
      allegro_mx = mouse_x;
      allegro_my = mouse_y;
      allegro_mb = mouse_b;
    }
    cell_hover(allegro_mx, allegro_my);

    if (allegro_mb == left_button_alone) {
      // The click counts where the press was seen, once the button changes.
      while (mouse_b == allegro_mb) {
      }
      click(allegro_mx, allegro_my);
      clear_keybuf();
    }
    present();
  }
  clear_to_color(screen_buffer, black());
}
