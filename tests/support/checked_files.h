// The game's own file checks on a file by its name, for the tests of the
// committed pictures and sounds.
#ifndef VESKARO_TEST_CHECKED_FILES_H
#define VESKARO_TEST_CHECKED_FILES_H

#include <vector>

namespace checked_files {

// The picture file passes the game's check (at any size).
bool picture_fits(const char *path);

// The sound file passes the game's check.
bool sound_fits(const char *path);

// The whole file, or nothing when it is no readable regular file.
std::vector<unsigned char> file_bytes(const char *path);

} // namespace checked_files

#endif
