// Test access to a running game: its private state, and boards written as
// rows of digits ("0" an empty cell, "1".."9" a gem kind).
#ifndef VESKARO_TESTS_GAME_PROBE_H
#define VESKARO_TESTS_GAME_PROBE_H

#include "veskaro.h"

#include <cctype>
#include <stdexcept>
#include <string>

constexpr int board_rows = 9;
constexpr int board_columns = 12;
constexpr int board_cells = board_rows * board_columns;

struct VeskaroProbe {
  static int *marks(VESKARO &game) { return game.T; }
  static int &mode(VESKARO &game) { return game.GAME_MODE; }
  static int &active_gem(VESKARO &game) { return game.active_gem; }
};

// Fills the board from 108 digits; spaces and line breaks are ignored.
inline void set_board(VESKARO &game, const std::string &rows) {
  int i = 0;
  for (char ch : rows) {
    if (std::isspace(static_cast<unsigned char>(ch)))
      continue;
    if (!std::isdigit(static_cast<unsigned char>(ch)) || i >= board_cells)
      throw std::invalid_argument("a board is 108 digits");
    game.set_value(i++, ch - '0');
  }
  if (i != board_cells)
    throw std::invalid_argument("a board is 108 digits");
}

// The board as 9 lines of 12 digits, for readable failure messages.
inline std::string board_text(VESKARO &game) {
  std::string text;
  for (int i = 0; i < board_cells; ++i) {
    text += static_cast<char>('0' + game.get_value(i));
    text += (i % board_columns == board_columns - 1) ? '\n' : ' ';
  }
  return text;
}

#endif
