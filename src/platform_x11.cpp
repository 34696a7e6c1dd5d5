// VESKARO's direct calls to the X server on Linux (see platform.h): the
// window's icon and class, the input method's table, a lost display, the
// shared screen memory, the frames sent at once, and the words for files
// not where the game looks.
#include "platform.h"

#include "game_constants.h"
#include "window_icon.h"

#include <allegro.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/shm.h>
#include <xalleg.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The library's own flush of its X connection, which its background thread
// calls every 10 ms: XSync under the library's lock.
extern "C" void _xwin_flush_buffers(void);
// The X pixmap the library makes the window's icon of.
extern "C" void *allegro_icon;
// Read by the library when allegro_init makes the window: its name and
// class.
extern "C" void xwin_set_window_name(const char *name, const char *group);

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

namespace {

window_icon_pixels game_icon{};
void (*library_window_defaults)() = nullptr;

// One 8-bit channel placed in the bits of a TrueColor visual's mask.
unsigned long in_mask(std::uint32_t value, unsigned long mask) {
  int shift = 0, bits = 0;
  while (mask && !((mask >> shift) & 1))
    ++shift;
  while ((mask >> (shift + bits)) & 1)
    ++bits;
  return bits == 0 ? 0 : ((value & 0xff) >> (8 - std::min(bits, 8))) << shift;
}

// The icon as a pixmap of the screen's own pixels and a mask of the pixels
// it shows, made without a question to the X server.
bool make_icon(Display *d, Window w, Pixmap &picture, Pixmap &mask) {
  const int screen = DefaultScreen(d);
  Visual *visual = DefaultVisual(d, screen);
  const int depth = DefaultDepth(d, screen);
  if (visual->c_class != TrueColor)
    return false;
  const int iw = game_icon.width, ih = game_icon.height;
  XImage *image =
      XCreateImage(d, visual, depth, ZPixmap, 0, nullptr, iw, ih, 32, 0);
  if (!image)
    return false;
  std::vector<char> pixels(std::size_t(image->bytes_per_line) * ih);
  image->data = pixels.data();
  const int mask_stride = (iw + 7) / 8;
  std::vector<unsigned char> shown(std::size_t(mask_stride) * ih, 0);
  for (int y = 0; y < ih; ++y)
    for (int x = 0; x < iw; ++x) {
      const std::uint32_t argb = game_icon.argb[y * iw + x];
      XPutPixel(image, x, y,
                in_mask(argb >> 16, visual->red_mask) |
                    in_mask(argb >> 8, visual->green_mask) |
                    in_mask(argb, visual->blue_mask));
      if (argb >> 24)
        shown[y * mask_stride + x / 8] |=
            static_cast<unsigned char>(1 << (x % 8));
    }
  picture = XCreatePixmap(d, w, iw, ih, depth);
  GC gc = XCreateGC(d, picture, 0, nullptr);
  XPutImage(d, picture, gc, image, 0, 0, 0, 0, iw, ih);
  XFreeGC(d, gc);
  image->data = nullptr; // the vector's
  XDestroyImage(image);
  mask = XCreateBitmapFromData(
      d, w, reinterpret_cast<const char *>(shown.data()), iw, ih);
  return true;
}

// Run by the library where it sets the window's caption, class and hints.
// The library makes the icon of an X pixmap, asking the X server for each
// of its colours in turn: a round trip each, before the window can show a
// frame. The game's icon is made of the screen's own pixel values instead.
void window_defaults_with_icon() {
  library_window_defaults();
  Display *d = _xwin.display;
  const Window w = _xwin.wm_window;
  Pixmap picture = None, mask = None;
  if (!d || w == None || !make_icon(d, w, picture, mask))
    return;
  XWMHints *hints = XGetWMHints(d, w);
  XWMHints none{};
  XWMHints with_icon = hints ? *hints : none;
  if (hints)
    XFree(hints);
  with_icon.flags |= IconPixmapHint | IconMaskHint;
  with_icon.icon_pixmap = picture;
  with_icon.icon_mask = mask;
  XSetWMHints(d, w, &with_icon);
}

// Run by the library where it sets the window's caption, class and hints,
// in place of its own.
void give_window_the_icon(window_icon_pixels icon) {
  game_icon = icon;
  allegro_icon = nullptr;
  if (!library_window_defaults) {
    library_window_defaults = _xwin_window_defaultor;
    _xwin_window_defaultor = window_defaults_with_icon;
  }
}

} // namespace

void name_game_window() {
  give_window_the_icon(window_icon());
  xwin_set_window_name(game_window_class, game_window_class);
}

void skip_compose_table() { setenv("XCOMPOSEFILE", "/dev/null", 1); }

void start_in_the_game_folder_when_needed() {}

void end_at_once_when_the_display_goes() { XSetIOErrorHandler(end_at_once); }

void leave_no_screen_memory_behind() {
#ifdef ALLEGRO_XWINDOWS_WITH_SHM
  // The library shares the window's picture with the X server through a
  // System V memory segment, which it removes only when it shuts down: a
  // game that is killed left its 1.9 MB behind for good, and once the
  // system's 4096 segments were used up every program of the library drew
  // through the X connection instead. Both sides are attached by now
  // (set_gfx_mode waits for the server), and a segment marked for removal
  // goes when the last of them lets go.
  if (_xwin.use_shm && _xwin.ximage)
    shmctl(_xwin.shminfo.shmid, IPC_RMID, nullptr);
#endif
}

void show_frames_now() {
  // Frames go out to the server as small shared-memory requests that wait in
  // Xlib's buffer. vsync() would flush it too, but once the library's timer
  // runs (show_mouse starts it) it also waits for the next retrace.
  _xwin_flush_buffers();
}

std::string where_the_game_files_belong() {
  return "Start the installed game with the command veskaro (or its menu "
         "entry), which starts it in its data folder; a game built from "
         "source is started in its build folder, where the build puts its "
         "pictures and sounds.";
}
