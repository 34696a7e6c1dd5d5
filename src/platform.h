// VESKARO's few direct calls to the operating system and the X server: the
// places where the library leaves the game no way through it.
#ifndef VESKARO_PLATFORM_H
#define VESKARO_PLATFORM_H

#include "window_icon.h"

// Holds SIGTERM and SIGINT back (they wait, pending) or lets them through
// again, on the calling thread and every thread it starts meanwhile.
void hold_quit_signals(bool hold);

// On Windows, when the working folder does not hold the game's title
// picture and the folder of the game's own .exe does, the game works in that
// folder: a shortcut without "Start in", a command prompt elsewhere or a
// launcher starts it all the same. Elsewhere it does nothing (the Linux
// launcher starts the game in its data folder).
void start_in_the_game_folder_when_needed();

// From now on, a lost connection to the X server ends the program at once
// with status 1 after Xlib's own words, whichever thread meets it.
void end_at_once_when_the_display_goes();

// Gives the window the library makes in allegro_init this icon (on X; a
// Windows exe carries its own).
void give_window_the_icon(window_icon_pixels icon);

// The window's picture in memory shared with the X server goes when the
// game ends, however it ends. Called once the graphics mode is set.
void leave_no_screen_memory_behind();

// Sends what has been drawn on the screen to the display now. The library
// itself sends it on the next tick of its background thread, up to 10 ms
// later.
void show_frames_now();

#endif
