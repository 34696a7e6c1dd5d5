// Xlib side of GameWindow.
#include "game_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>
#include <thread>

namespace {

// Finds and drives the game's window through an Xlib connection of its own. find() polls the
// children of the root window and keeps the id it sees in Impl, and the calls for caption, size,
// pixels, pointer and closing use that id, so find() must have succeeded first. gone() asks the
// root again and leaves the stored id as it was. The waits share poll_until, which sleeps for this
// step between two tries.
constexpr auto poll_step = std::chrono::milliseconds(10);

// Spreads a mask's bits over 0..255.
int channel(unsigned long pixel, unsigned long mask) {
  // An empty mask has no set bit, so the search for the lowest one below would never end.
  if (mask == 0)
    return 0;
  int shift = 0;
  while (!((mask >> shift) & 1))
    ++shift;
  // Multiplying before dividing keeps the precision. With mask 0xF800 the shift is 11 and top is
  // 31, so a field of 16 gives 16 * 255 / 31 = 131, and a full field gives 255.
  const unsigned long top = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

template <class Ready>
bool poll_until(std::chrono::milliseconds timeout, Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tried before the clock is read, so the condition is tested at least once even with a timeout
    // of zero, and once more after the last sleep.
    if (ready())
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(poll_step);
  }
}

} // namespace

struct GameWindow::Impl {
  Display *display = nullptr;
  Window window = 0;

  // The first mapped child of the root: without a window manager the
  // game's window is the only one.
  Window mapped_top_level() {
    Window root_return = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent,
                   &children, &count)) {
      for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
          found = children[i];
      }
      XFree(children);
    }
    return found;
  }

  XWindowAttributes attributes() {
    XWindowAttributes a{};
    XGetWindowAttributes(display, window, &a);
    return a;
  }

  std::vector<Rgb> image(int x, int y, int w, int h) {
    XImage *img = XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap);
    if (!img)
      throw std::runtime_error("cannot read the game window");
    // Pixel (x, y) of the area ends up at index y * w + x.
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(w) * h);
    for (int py = 0; py < h; ++py) {
      for (int px = 0; px < w; ++px) {
        const unsigned long p = XGetPixel(img, px, py);
        pixels.push_back({channel(p, img->red_mask),
                          channel(p, img->green_mask),
                          channel(p, img->blue_mask)});
      }
    }
    XDestroyImage(img);
    return pixels;
  }
};

GameWindow::GameWindow() : impl(std::make_unique<Impl>()) {
  // A null name makes Xlib take the server from DISPLAY. If this throws, the destructor does not
  // run, so it never closes a null display.
  impl->display = XOpenDisplay(nullptr);
  if (!impl->display)
    throw std::runtime_error("cannot open the X display");
}

GameWindow::~GameWindow() { XCloseDisplay(impl->display); }

bool GameWindow::find(std::chrono::milliseconds timeout) {
  return poll_until(timeout, [this] {
    // Stored on every try, so a search that times out leaves the id at 0.
    impl->window = impl->mapped_top_level();
    return impl->window != 0;
  });
}

bool GameWindow::gone(std::chrono::milliseconds timeout) {
  return poll_until(timeout, [this] { return impl->mapped_top_level() == 0; });
}

std::string GameWindow::caption() {
  char *name = nullptr;
  std::string text;
  // Xlib allocates the name, so it is copied before it is freed. A window without a name gives an
  // empty string.
  if (XFetchName(impl->display, impl->window, &name) && name) {
    text = name;
    XFree(name);
  }
  return text;
}

bool GameWindow::caption_becomes(const std::string &name,
                                 std::chrono::milliseconds timeout) {
  return poll_until(timeout, [&] { return caption() == name; });
}

int GameWindow::width() { return impl->attributes().width; }
int GameWindow::height() { return impl->attributes().height; }

Rgb GameWindow::pixel(int x, int y) { return impl->image(x, y, 1, 1)[0]; }

std::vector<Rgb> GameWindow::capture() {
  const XWindowAttributes a = impl->attributes();
  return impl->image(0, 0, a.width, a.height);
}

bool GameWindow::wait_for_pointer_warp(std::chrono::milliseconds timeout) {
  const bool warped = poll_until(timeout, [this] {
    const XWindowAttributes a = impl->attributes();
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    // Starts at -1, which half a width or height can never equal.
    int x = -1;
    int y = -1;
    unsigned int buttons = 0;
    XQueryPointer(impl->display, impl->window, &root, &child, &root_x, &root_y,
                  &x, &y, &buttons);
    return x == a.width / 2 && y == a.height / 2;
  });
  // The library's input thread takes the motion a moment after the warp.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return warped;
}

void GameWindow::close() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = impl->window;
  event.xclient.message_type =
      XInternAtom(impl->display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The first data slot says which protocol is meant. Format 32 makes Xlib read the slots as
  // longs.
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(impl->display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the server delivers the event to the client that created the window.
  XSendEvent(impl->display, impl->window, False, NoEventMask, &event);
  // Sending asks for no reply, so without the flush the message could stay in Xlib's buffer.
  XFlush(impl->display);
}
