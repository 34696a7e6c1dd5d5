// The test's own copy of the game's files; see files.h.
#include "files.h"

#include "game_constants.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kit {

// A missing file inserts nothing into the text, so it reads the same as an empty one. Binary mode
// keeps line breaks byte for byte.
std::string read_file(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string tile_left_out() { return game_files::tile(gem_kinds_max, true); }

// Removing succeeds once per copy: a second call finds the tile gone and returns false.
bool use_simple_drawing() { return std::remove(tile_left_out().c_str()) == 0; }

bool file_exists(const std::string &name) { return std::ifstream(name).good(); }

std::string message_text() {
  const char *log = std::getenv("VESKARO_MESSAGE_LOG");
  return read_file(log ? log : ".message");
}

} // namespace kit
