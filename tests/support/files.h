// The game's files as a test reads them in its own fresh copy (the working
// directory), and the text of the library's message box.
#ifndef VESKARO_TESTS_SUPPORT_FILES_H
#define VESKARO_TESTS_SUPPORT_FILES_H

#include <string>

namespace kit {

// The whole file, "" when it cannot be read.
std::string read_file(const std::string &name);
bool file_exists(const std::string &name);
// The text of the library's message box as the harness's stand-in box
// recorded it ("" when none was shown); the library ends it with a line
// break of its own.
std::string message_text();
inline std::string message_box(const std::string &message) {
  return message + "\n";
}

// The tile whose absence makes the game draw plain circles, whose colours
// the board reader knows; use_simple_drawing removes it from the test's copy
// of the files, false when it could not.
std::string tile_left_out();
bool use_simple_drawing();

} // namespace kit

#endif
