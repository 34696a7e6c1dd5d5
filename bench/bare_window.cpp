// The least a program of this library does to show the game's window: start
// the library, open the 800x600 window in 16-bit colour and make the
// off-screen buffer, painted all over in grey as the game paints its whole
// buffer (so that all of it is resident, as the game's is), and present it
// as the game presents a frame, the first one sent to the display at once.
// Words on the command line add to it:
//   devices  also start the keyboard, sound and mouse, where the game does
//   setup    take every start-up step of the game but the reading of its
//            files (the devices, the close button, the cleared screen, the
//            pointer, the caption)
//   stay     then keep copying the buffer to the screen, as the title screen
//            does, until stopped
//   report   print the clock (clock_ns) once the first frame is presented,
//            and end
#include "bare_window.h"
#include "board_media.h"

#include <cstdio>
#include <cstring>

namespace {

bool asked(int argc, char **argv, const char *word) {
  for (int k = 1; k < argc; ++k)
    if (std::strcmp(argv[k], word) == 0)
      return true;
  return false;
}

void present(BITMAP *buffer) {
  blit(buffer, screen, 0, 0, 0, 0, sx_size, sy_size);
}

} // namespace

int main(int argc, char **argv) {
  const bool setup = asked(argc, argv, "setup");
  const bool devices = setup || asked(argc, argv, "devices");
  const bool stay = asked(argc, argv, "stay");
  const bool report = asked(argc, argv, "report");
  // The game's own start-up steps (game_start.h), in its order, so that
  // the floor moves with the game's start-up; a failure ends the run as the
  // game's does.
  start_library();
  if (setup)
    set_close_button_callback(close_button_handler);
  if (devices)
    start_keyboard();
  open_game_window();
  if (devices)
    start_sound();
  if (setup)
    clear_to_color(screen, black());
  if (devices)
    start_mouse();
  if (setup) {
    show_pointer();
    set_window_title(GAME_WINDOW_CAPTION);
  }
  BITMAP *buffer = create_bitmap(sx_size, sy_size);
  if (!buffer)
    return start_up_failure_status;
  clear_to_color(buffer,
                 makecol(bare_window_grey, bare_window_grey, bare_window_grey));
  present(buffer);
  show_frames_now();
  if (report)
    std::printf("%lld\n", clock_ns());
  if (stay && !report) {
    // The window stays up, repainted, until the program is killed.
    for (;;)
      present(buffer);
  }
  destroy_bitmap(buffer);
  allegro_exit();
  return 0;
}
END_OF_MAIN()
