// VESKARO's direct calls to the operating system and the X server (see
// platform.h).
#include "platform.h"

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

// The library's own flush of its X connection, which its background thread
// calls every 10 ms: XSync under the library's lock.
extern "C" void _xwin_flush_buffers(void);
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

void show_frames_now() {
#ifdef ALLEGRO_WITH_XWINDOWS
  // Frames go out to the server as small shared-memory requests that wait in
  // Xlib's buffer; vsync() would flush it too, but waits for a retrace once
  // the library's timer runs.
  _xwin_flush_buffers();
#endif
}
