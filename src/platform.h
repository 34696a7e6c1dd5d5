// VESKARO's few direct calls to the operating system and the X server: the
// places where the library leaves the game no way through it. Each system
// has a file of its own (platform_x11.cpp, platform_windows.cpp,
// platform_web.cpp, with platform_posix.cpp shared by the first and last),
// chosen by the build.
#ifndef VESKARO_PLATFORM_H
#define VESKARO_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

// Holds SIGTERM and SIGINT back (they wait, pending) or lets them through
// again on the calling thread. Threads started while they are held keep
// them held for good, and that is the point: the library's threads started
// in allegro_init never take them, so they reach the game's own handler on
// the game's thread.
void hold_quit_signals(bool hold);

// On Windows, when the working folder does not hold the game's title
// picture and the folder of the game's own .exe does, the game works in that
// folder: a shortcut without "Start in", a command prompt elsewhere or a
// launcher starts it all the same. Elsewhere it does nothing (the Linux
// launcher starts the game in its data folder).
void start_in_the_game_folder_when_needed();

// Gives the window the library makes in allegro_init the game's icon and
// its class, by which a desktop groups it with the menu entry (on X; a
// Windows exe carries its own icon). Called before allegro_init: later calls
// name an inner window no desktop looks at.
void name_game_window();

// The library's X keyboard opens an input method, which reads the locale's
// whole Compose table (and the player's own) to make characters of key
// sequences: a fifth of the start-up. The game reads only which keys are
// held, never characters, and which keys are held comes through the same
// whatever the table holds, so the input method is given an empty one.
// Called before allegro_init.
void skip_compose_table();

// From now on, a lost connection to the X server ends the program at once
// with status 1 after Xlib's own words, whichever thread meets it.
void end_at_once_when_the_display_goes();

// The window's picture in memory shared with the X server goes when the
// game ends, however it ends. Called once the graphics mode is set.
void leave_no_screen_memory_behind();

// Sends what has been drawn on the screen to the display now. The library
// itself sends it on the next tick of its background thread, up to 10 ms
// later.
void show_frames_now();

// Opens a regular file for reading without waiting on it: nullptr, with
// *error the system's reason (0 when it is missing or is no regular file),
// when there is none to read. *size is the file's size.
std::FILE *open_regular_file(const char *path, std::uintmax_t *size,
                             int *error);

// Moves an open file to offset at; false when it cannot.
bool seek_file(std::FILE *file, std::uintmax_t at);

// What a player does when a file the game needs is not in the folder it
// looked in, in the words of this system's edition.
std::string where_the_game_files_belong();

#endif
