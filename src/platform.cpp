// VESKARO's direct calls to the operating system and the X server (see
// platform.h).
#include "platform.h"

#include "game_constants.h"

#include <allegro.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ALLEGRO_UNIX
#include <pthread.h>
#endif
#ifdef ALLEGRO_WITH_XWINDOWS
#include <X11/Xlib.h>
#endif
#ifdef ALLEGRO_WINDOWS
#include <winalleg.h>

#include <filesystem>
#include <string>
#endif

void hold_quit_signals(bool hold) {
#ifdef ALLEGRO_UNIX
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &quit, nullptr);
#else
  (void)hold;
#endif
}

#ifdef ALLEGRO_WITH_XWINDOWS
namespace {

constexpr int lost_display_status = 1;

// Xlib's own handler prints why and calls exit(1) on the thread that met the
// loss, mostly the library's input thread. exit then runs allegro_exit from
// atexit while the game's thread goes on using the library being removed: a
// held button reads as released, and the click's sound is played into a
// half-removed mixer. The library offers no hook for this, so the game sets
// Xlib's: the same words and status, and the process ends on the spot. With
// the X server gone there is nothing left for allegro_exit to put back.
int end_at_once(Display *display) {
  const int error = errno;
  if (error == EPIPE || error == EAGAIN)
    std::fprintf(stderr,
                 "X connection to %s broken (explicit kill or server "
                 "shutdown).\r\n",
                 DisplayString(display));
  else
    std::fprintf(stderr,
                 "XIO:  fatal IO error %d (%s) on X server \"%s\"\r\n"
                 "      after %lu requests (%lu known processed) with %d "
                 "events remaining.\r\n",
                 error, std::strerror(error), DisplayString(display),
                 NextRequest(display) - 1, LastKnownRequestProcessed(display),
                 QLength(display));
  std::_Exit(lost_display_status);
}

} // namespace
#endif

void end_at_once_when_the_display_goes() {
#ifdef ALLEGRO_WITH_XWINDOWS
  XSetIOErrorHandler(end_at_once);
#endif
}

#ifdef ALLEGRO_WINDOWS
namespace {

// The full name of the running .exe, in Windows' own wide characters so that
// any folder name works; empty if Windows does not say.
std::wstring program_file() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(),
                                            static_cast<DWORD>(name.size()));
    if (length == 0)
      return {};
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2); // cut short: a longer path
  }
}

} // namespace
#endif

// Windows starts a program in whatever folder its shortcut, command prompt
// or launcher names, and has no launcher script to go to the game's files
// first, as Linux has.
void start_in_the_game_folder_when_needed() {
#ifdef ALLEGRO_WINDOWS
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(game_files::title_picture, error))
    return;
  const std::wstring program = program_file();
  if (program.empty())
    return;
  const fs::path folder = fs::path(program).parent_path();
  if (fs::exists(folder / game_files::title_picture, error))
    fs::current_path(folder, error);
#endif
}
