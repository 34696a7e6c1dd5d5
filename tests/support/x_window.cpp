// Xlib side of XWindow; see x_window.h.
#include "x_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kit {

namespace {

// The library takes the warp's motion a moment after the X server made it.
constexpr milliseconds warp_settle = 100ms;

Display *as_display(void *d) { return static_cast<Display *>(d); }

// The game's window may vanish between two requests (it is closing); such
// an error is an answer for the caller, not a reason to end the test.
int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// A channel of an X pixel, by its mask, spread over 0..255 with the one
// rounding rule of the tests.
int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0)
    return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0)
    ++shift;
  int bits = 0;
  while (((mask >> (shift + bits)) & 1UL) != 0)
    ++bits;
  return widen(static_cast<unsigned>((pixel & mask) >> shift), bits);
}

unsigned long keysym_of(Key key) {
  switch (key) {
  case Key::digit_3:
    return XK_3;
  case Key::digit_9:
    return XK_9;
  case Key::space:
    return XK_space;
  case Key::escape:
    return XK_Escape;
  }
  return NoSymbol;
}

// The first mapped child of the root: without a window manager the game's
// window is the only one.
Window mapped_top_level(Display *d) {
  Window root = 0;
  Window parent = 0;
  Window *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
    return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
  }
  if (children)
    XFree(children);
  return found;
}

} // namespace

XWindow::XWindow() {
  XSetErrorHandler(ignore_x_error);
  display_ = XOpenDisplay(nullptr);
}

XWindow::~XWindow() {
  if (display_)
    XCloseDisplay(as_display(display_));
}

bool XWindow::find(milliseconds timeout) {
  if (window_)
    return true;
  if (!display_)
    return false;
  return wait_until(
      [this] {
        window_ = mapped_top_level(as_display(display_));
        return window_ != 0;
      },
      timeout);
}

bool XWindow::exists() {
  XWindowAttributes a;
  return display_ && window_ &&
         XGetWindowAttributes(as_display(display_), window_, &a) != 0;
}

bool XWindow::gone(milliseconds timeout) {
  return display_ &&
         wait_until(
             [this] { return mapped_top_level(as_display(display_)) == 0; },
             timeout);
}

std::string XWindow::caption() {
  if (!exists())
    return {};
  char *name = nullptr;
  std::string text;
  if (XFetchName(as_display(display_), window_, &name) && name) {
    text = name;
    XFree(name);
  }
  return text;
}

Point XWindow::size() {
  XWindowAttributes a;
  if (!display_ || !window_ ||
      !XGetWindowAttributes(as_display(display_), window_, &a))
    return {};
  return {a.width, a.height};
}

Image XWindow::capture() {
  Image shot;
  if (!display_ || !window_)
    return shot;
  Display *d = as_display(display_);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, window_, &a) || a.map_state != IsViewable)
    return shot;
  XImage *x =
      XGetImage(d, window_, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!x)
    return shot;
  shot.width = a.width;
  shot.height = a.height;
  shot.pixels.reserve(static_cast<std::size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y) {
    for (int px = 0; px < a.width; ++px) {
      const unsigned long p = XGetPixel(x, px, y);
      shot.pixels.push_back({channel(p, x->red_mask), channel(p, x->green_mask),
                             channel(p, x->blue_mask)});
    }
  }
  XDestroyImage(x);
  return shot;
}

Rgb XWindow::pixel(int x, int y) {
  if (!display_ || !window_)
    return {};
  XImage *img =
      XGetImage(as_display(display_), window_, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img)
    return {};
  const unsigned long p = XGetPixel(img, 0, 0);
  const Rgb seen{channel(p, img->red_mask), channel(p, img->green_mask),
                 channel(p, img->blue_mask)};
  XDestroyImage(img);
  return seen;
}

Point XWindow::pointer() {
  if (!display_)
    return {};
  Display *d = as_display(display_);
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int buttons = 0;
  const Window relative = window_ ? window_ : DefaultRootWindow(d);
  if (!XQueryPointer(d, relative, &root, &child, &root_x, &root_y, &x, &y,
                     &buttons))
    return {root_x, root_y};
  return {x, y};
}

bool XWindow::wait_for_pointer_warp(milliseconds timeout) {
  const bool warped = wait_until(
      [this] {
        const Point s = size();
        return pointer() == Point{s.x / 2, s.y / 2};
      },
      timeout);
  pause_for(warp_settle);
  return warped;
}

void XWindow::focus() {
  if (display_ && window_) {
    XSetInputFocus(as_display(display_), window_, RevertToPointerRoot,
                   CurrentTime);
    XSync(as_display(display_), False);
  }
}

void XWindow::fake_key(unsigned long keysym, bool down) {
  if (!display_)
    return;
  Display *d = as_display(display_);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), down ? True : False,
                    CurrentTime);
  XSync(d, False);
}

void XWindow::key(Key key, bool down) { fake_key(keysym_of(key), down); }

bool XWindow::key_named(const std::string &keysym_name, bool down) {
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  if (sym == NoSymbol)
    return false;
  fake_key(sym, down);
  return true;
}

void XWindow::move_pointer(Point p) {
  if (!display_)
    return;
  Display *d = as_display(display_);
  int root_x = p.x;
  int root_y = p.y;
  Window child = 0;
  if (window_)
    XTranslateCoordinates(d, window_, DefaultRootWindow(d), p.x, p.y, &root_x,
                          &root_y, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), root_x, root_y, CurrentTime);
  XSync(d, False);
}

void XWindow::button(int button, bool down) {
  if (!display_)
    return;
  XTestFakeButtonEvent(as_display(display_), static_cast<unsigned>(button),
                       down ? True : False, CurrentTime);
  XSync(as_display(display_), False);
}

void XWindow::close() {
  if (!display_ || !window_)
    return;
  Display *d = as_display(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window_, False, NoEventMask, &event);
  XSync(d, False);
}

} // namespace kit
