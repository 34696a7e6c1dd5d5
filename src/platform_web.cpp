// VESKARO in a browser (see platform.h): the page gives the game its files
// and shows its one canvas, so none of the desktop's calls are needed; the
// signals and files are POSIX's (platform_posix.cpp).
#include "platform.h"

void start_in_the_game_folder_when_needed() {}
void name_game_window() {}
void skip_compose_table() {}
void end_at_once_when_the_display_goes() {}
void leave_no_screen_memory_behind() {}
void show_frames_now() {}

std::string where_the_game_files_belong() {
  return "The page did not give the game all its files: load the page "
         "again, and if this stays, the site is missing them (put the whole "
         "unpacked site on the host).";
}
