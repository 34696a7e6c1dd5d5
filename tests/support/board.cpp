// The board's parser and printer; see board.h.
#include "board.h"

#include <cctype>
#include <stdexcept>

namespace kit {

Board parse_board(const std::string &rows) {
  Board board{};
  int i = 0;
  for (char ch : rows) {
    if (std::isspace(static_cast<unsigned char>(ch)))
      continue;
    // Testing the bound before the store makes a 109th digit throw instead of writing past the
    // array, so the check after the loop is left to catch too few.
    if (!std::isdigit(static_cast<unsigned char>(ch)) || i >= board_cells)
      throw std::invalid_argument("a board is 108 digits");
    board[i++] = ch - '0';
  }
  if (i != board_cells)
    throw std::invalid_argument("a board is 108 digits");
  return board;
}

std::string board_text(const Board &board) {
  std::string text;
  for (int i = 0; i < board_cells; ++i) {
    const int v = board[i];
    text += v < 0 || v > gem_kinds_max ? '?' : static_cast<char>('0' + v);
    // Cell 11 is in the last of twelve columns and ends its line.
    text += column_of(i) == board_columns - 1 ? '\n' : ' ';
  }
  return text;
}

} // namespace kit
