// VESKARO's loading of its pictures and sounds: each file checked, then made
// into the library's picture or sample; and the words for one that fails.
#ifndef VESKARO_MEDIA_LOADING_H
#define VESKARO_MEDIA_LOADING_H

#include <allegro.h>

#include <string>

// A picture or sound file, made from the bytes read once and checked. On a
// failure, *why says why: the system's error number when the file is there
// but could not be read (memory, descriptors, permission, a link loop), 0
// when it is missing or is no file of its kind the game reads.
BITMAP *load_checked_bmp(const char *path, int *why = nullptr);
SAMPLE *load_checked_sample(const char *path, int *why = nullptr);

// The message for a file the game needs and could not load: what, then on
// a second line the system's reason when the file is there but could not be
// read, or, when it is not there at all, its name, the folder the game
// looked in and what to do.
std::string file_failure_message(const char *what, const char *path, int why);

#endif
