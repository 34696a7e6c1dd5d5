// The least a program of this library does to show the game's window: start
// the library, open the 800x600 window in 16-bit colour and make the
// off-screen buffer, painted all over in grey as the game paints its whole
// buffer (so that all of it is resident, as the game's is). Words on the
// command line add to it:
//   devices  also install the keyboard, sound and mouse, where the game does
//   stay     then keep copying the buffer to the screen, as the title screen
//            does, until stopped
#include "bare_window.h"
#include "board_media.h"

#include <cstring>

namespace {

bool asked(int argc, char **argv, const char *word) {
  for (int k = 1; k < argc; ++k)
    if (std::strcmp(argv[k], word) == 0)
      return true;
  return false;
}

} // namespace

int main(int argc, char **argv) {
  const bool devices = asked(argc, argv, "devices");
  const bool stay = asked(argc, argv, "stay");
  if (allegro_init() != 0)
    return start_up_failure_status;
  if (devices)
    install_keyboard();
  set_color_depth(colour_depth);
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, sx_size, sy_size, 0, 0) != 0)
    return start_up_failure_status;
  if (devices) {
    // The sound driver the game installs, not the library's own.
    use_game_sound_driver();
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "");
    install_mouse();
  }
  BITMAP *buffer = create_bitmap(sx_size, sy_size);
  if (!buffer)
    return start_up_failure_status;
  clear_to_color(buffer,
                 makecol(bare_window_grey, bare_window_grey, bare_window_grey));
  if (stay) {
    // The window stays up, repainted, until the program is killed.
    for (;;)
      blit(buffer, screen, 0, 0, 0, 0, sx_size, sy_size);
  }
  destroy_bitmap(buffer);
  allegro_exit();
  return 0;
}
END_OF_MAIN()
