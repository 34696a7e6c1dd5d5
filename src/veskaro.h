// VESKARO, the game controller: the title screen, the play loop and the rules
// of a move (the region walk, the removal with its fall and refill, and the
// test for a move left).
#ifndef VESKARO_VESKARO_H
#define VESKARO_VESKARO_H

#include "board_media.h"

#include <cstddef>
#include <vector>

class VESKARO : public GAME_BOARD {
  int *T = nullptr;
  int GAME_MODE = 3;
  int active_gem = 0;
  int r_max = board_grid::rows;
  int c_max = board_grid::columns;

  // Lets the tests set up a game and read the marks.
  friend struct VeskaroProbe;

public:
  using walk_procedure = void (VESKARO::*)(int);

  // The procedures of the cells the walk came from, to hand control back to.
  std::vector<walk_procedure> fp_stack;

  // Walk procedure activations since the start of the run; the tests use it
  // to see that a walk stays within its bound.
  std::size_t walk_activations = 0;

  VESKARO();
  VESKARO(const VESKARO &) = delete;
  VESKARO &operator=(const VESKARO &) = delete;
  virtual ~VESKARO();

  void toggle_mode();
  void RESET();
  void tt_print();
  void PLAY();

  void c0(int i);
  void c1(int i);
  void c2(int i);
  void c3(int i);
  void delete_marked_region();
  void check_board();

private:
  enum direction { down, right, up, left };

  static walk_procedure entered_by(direction d);
  int neighbour(int i, direction d) const;
  void step(int i, direction d, walk_procedure self);
  void hand_back(int return_cell);
  void play_game(int mode);
  void click(int mx, int my);
  int take_marked_gems(int &last_cell, int &last_value);
  void fall();
  void refill();
  bool region_of_two_or_more_at(int i);
  void wait_on_game_over();
};

#endif
