// VESKARO's start of the library, step by step in the order the game takes
// them (ALLEGRO_GFX's constructor). The benchmarks' least window program
// takes the same steps, so that what it measures follows the game. Each
// step that fails ends the run with its message (ERROR_MESSAGE).
#ifndef VESKARO_GAME_START_H
#define VESKARO_GAME_START_H

// The library, on the game's window with its icon and class, and with the
// game's own end on SIGTERM and SIGINT.
void start_library();

void start_keyboard();

// The 800x600 window in 16-bit colour.
void open_game_window();

// The game's sound driver first: no sound device is no reason to refuse a
// game, it is played silent.
void start_sound();

void start_mouse();

// The pointer the game is played with, drawn by the window system.
void show_pointer();

#endif
