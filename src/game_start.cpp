// VESKARO's start of the library (see game_start.h).
#include "game_start.h"

#include "board_media.h"
#include "platform.h"
#include "sound_driver.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

// The desktop asks a program to end with SIGTERM, a terminal with SIGINT.
// The library's own handler for them aborts, or deadlocks against its input
// thread; the game takes them as its close button instead and ends cleanly.
void quit_signal_handler(int) { close_button_pressed = 1; }

// A start-up failure in the game's words, followed by the library's own
// reason when it gives one.
std::string with_reason(const char *what) {
  std::string message = what;
  if (allegro_error[0] != '\0')
    message += std::string("\n") + allegro_error;
  return message;
}

// Why the library did not start. Only a missing DISPLAY is named: with one
// set, the library may fail for any reason (memory, for one).
std::string start_failure_message() {
  const char *display = std::getenv("DISPLAY");
  if (!display || display[0] == '\0')
    return with_reason("gfx error: no display to open the game window on "
                       "(is DISPLAY set?)");
  return with_reason("gfx error: the game library did not start");
}

bool take_quit_signals() {
  const bool term = std::signal(SIGTERM, quit_signal_handler) != SIG_ERR;
  const bool interrupt = std::signal(SIGINT, quit_signal_handler) != SIG_ERR;
  return term && interrupt;
}

} // namespace

void start_library() {
  start_in_the_game_folder_when_needed();
  name_game_window();
  skip_compose_table();
  // The library's own SIGTERM and SIGINT handler, set inside allegro_init,
  // aborts: the two wait until the game's replace it.
  hold_quit_signals(true);
  const int started = allegro_init();
  const bool signals_taken = take_quit_signals();
  hold_quit_signals(false);
  // Without a display the library does not start, and without a window
  // every later frame would be drawn into nothing: both end the run.
  if (started != 0)
    ERROR_MESSAGE(start_failure_message().c_str());
  // Without them, closing the game from the desktop or a terminal would
  // abort it or hang it.
  if (!signals_taken)
    ERROR_MESSAGE("signal error: cannot take SIGTERM and SIGINT to end the "
                  "game cleanly");
  end_at_once_when_the_display_goes();
}

void start_keyboard() {
  if (install_keyboard() != 0)
    ERROR_MESSAGE(
        with_reason("input error: the keyboard did not start").c_str());
}

void open_game_window() {
  set_color_depth(colour_depth);
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, sx_size, sy_size, 0, 0) != 0)
    ERROR_MESSAGE(with_reason("gfx error: cannot open an 800x600 window in "
                              "16-bit colour")
                      .c_str());
  leave_no_screen_memory_behind();
}

void start_sound() {
  // Nor is a device that blocks or fails a reason: the game's own driver
  // keeps it away from the game and its input.
  use_game_sound_driver();
  install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "");
}

void start_mouse() {
  // The game is played with the mouse alone: without one it could not be.
  if (install_mouse() < 0)
    ERROR_MESSAGE(
        with_reason("input error: no mouse: the game is played with one")
            .c_str());
}

void show_pointer() {
  // X draws the pointer: the library's own one is painted over by every
  // frame the loops copy to the screen, and leaves stale squares behind on
  // a picture drawn over it.
  enable_hardware_cursor();
  show_mouse(screen);
  unscare_mouse();
}
