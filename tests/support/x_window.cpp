// Xlib side of XWindow; see x_window.h.
#include "x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>

namespace kit {

using namespace std::chrono_literals;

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
  // Without this an empty mask would keep the search for its lowest bit from ending properly, and
  // widen would divide by zero.
  if (mask == 0)
    return 0;
  // The mask's lowest set bit gives the shift and the run of ones above it the width. Mask 0x07E0
  // has shift 5 and 6 bits, so pixel 0x0400 holds 32 there, which widens to 130.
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

// The mapped children of the root that a window manager would manage:
// without one the game's window is the only one (Wine keeps a 1x1 helper
// window mapped, with override-redirect).
std::vector<Window> mapped_top_levels(Display *d) {
  Window root = 0;
  Window parent = 0;
  Window *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> mapped;
  // A failed query gives an empty list, the same as a screen with no such window.
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
    return mapped;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    // A window that vanished since the tree was read fails this call and is left out; `a` is only
    // read after it succeeds.
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        !a.override_redirect)
      mapped.push_back(children[i]);
  }
  // Xlib allocates the child list and leaves it to the caller to free; it is null when the root
  // has no children.
  if (children)
    XFree(children);
  return mapped;
}

// The pixels of an area of a window or pixmap from (0, top), read as the X
// server holds them. An image of a pixmap comes without colour masks: those
// of the screen's visual apply.
Image read_drawable(Display *d, Drawable from, Point size, int top = 0) {
  Image shot;
  // The whole area must lie inside the drawable, and a window must be viewable, or the server
  // refuses the request. That comes back here as null and becomes an empty image.
  XImage *x = XGetImage(d, from, 0, top, static_cast<unsigned>(size.x),
                        static_cast<unsigned>(size.y), AllPlanes, ZPixmap);
  if (!x)
    return shot;
  const Visual *v = DefaultVisual(d, DefaultScreen(d));
  const unsigned long red = x->red_mask ? x->red_mask : v->red_mask;
  const unsigned long green = x->green_mask ? x->green_mask : v->green_mask;
  const unsigned long blue = x->blue_mask ? x->blue_mask : v->blue_mask;
  shot.width = size.x;
  shot.height = size.y;
  shot.pixels.reserve(static_cast<std::size_t>(size.x) * size.y);
  for (int y = 0; y < size.y; ++y) {
    for (int px = 0; px < size.x; ++px) {
      // Coordinates count from the corner of the fetched image, not of the drawable, so `top` is
      // not added again.
      const unsigned long p = XGetPixel(x, px, y);
      shot.pixels.push_back(
          {channel(p, red), channel(p, green), channel(p, blue)});
    }
  }
  XDestroyImage(x);
  return shot;
}

Point drawable_size(Display *d, Drawable of) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(d, of, &root, &x, &y, &w, &h, &border, &depth))
    return {};
  return {static_cast<int>(w), static_cast<int>(h)};
}

} // namespace

XWindow::XWindow() {
  // Xlib's default handler ends the program on a protocol error. The handler belongs to the whole
  // process, not to this connection, so it also covers any other display opened in it.
  XSetErrorHandler(ignore_x_error);
  // A null name means the display given by the DISPLAY variable. On failure display_ stays null,
  // and the methods that need a connection test for that and return an empty or false result.
  display_ = XOpenDisplay(nullptr);
}

XWindow::~XWindow() {
  if (display_)
    XCloseDisplay(as_display(display_));
}

bool XWindow::find(milliseconds timeout,
                   const std::vector<unsigned long> &passed_over) {
  // A window once found is kept: later calls return at once, without looking at `passed_over` or
  // asking whether the window still exists.
  if (window_)
    return true;
  if (!display_)
    return false;
  return wait_until(
      [&] {
        for (Window w : mapped_top_levels(as_display(display_))) {
          if (std::find(passed_over.begin(), passed_over.end(), w) ==
              passed_over.end()) {
            // The condition itself stores the window, so window_ is set exactly when the wait
            // succeeds.
            window_ = w;
            return true;
          }
        }
        return false;
      },
      timeout);
}

std::vector<unsigned long> XWindow::top_level_windows() {
  if (!display_)
    return {};
  const std::vector<Window> mapped = mapped_top_levels(as_display(display_));
  return {mapped.begin(), mapped.end()};
}

bool XWindow::exists() {
  XWindowAttributes a;
  // Asks the server each time: window_ keeps its number after the window is destroyed, so a
  // non-zero value alone proves nothing.
  return display_ && window_ &&
         XGetWindowAttributes(as_display(display_), window_, &a) != 0;
}

// Waits for the screen to hold no managed window at all, not just for window_ to go; another
// program's window would keep it waiting. It works without an earlier find().
bool XWindow::gone(milliseconds timeout) {
  return display_ &&
         wait_until(
             [this] { return mapped_top_levels(as_display(display_)).empty(); },
             timeout);
}

std::string XWindow::caption() {
  if (!exists())
    return {};
  char *name = nullptr;
  std::string text;
  // The call can succeed and still leave no name, so both are tested. The text is copied before
  // Xlib's string is freed.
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
  if (!display_ || !window_)
    return {};
  Display *d = as_display(display_);
  XWindowAttributes a;
  // A window that exists but is not viewable has no pixels to fetch, and XGetImage on it would be
  // an error, so it gives an empty image.
  if (!XGetWindowAttributes(d, window_, &a) || a.map_state != IsViewable)
    return {};
  return read_drawable(d, window_, {a.width, a.height});
}

Image XWindow::capture_row(int y) {
  if (!display_ || !window_)
    return {};
  Display *d = as_display(display_);
  XWindowAttributes a;
  // A row outside the window would make the request fail, so `y` is checked against the current
  // height. The result is one row high: its pixels are read at y = 0, whatever row was asked for.
  if (!XGetWindowAttributes(d, window_, &a) || a.map_state != IsViewable ||
      y < 0 || y >= a.height)
    return {};
  return read_drawable(d, window_, {a.width, 1}, y);
}

// Xlib allocates both strings and either may be null; they are copied into the pair before they
// are freed.
std::pair<std::string, std::string> XWindow::window_class() {
  XClassHint hint{};
  if (!exists() || !XGetClassHint(as_display(display_), window_, &hint))
    return {};
  std::pair<std::string, std::string> names{
      hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  XFree(hint.res_name);
  XFree(hint.res_class);
  return names;
}

WindowIcon XWindow::icon() {
  WindowIcon icon;
  if (!exists())
    return icon;
  Display *d = as_display(display_);
  XWMHints *hints = XGetWMHints(d, window_);
  if (!hints)
    return icon;
  // A hint field means something only when its flag is set, so the flag is tested before the
  // pixmap is used.
  if ((hints->flags & IconPixmapHint) && hints->icon_pixmap) {
    const Point size = drawable_size(d, hints->icon_pixmap);
    icon.picture = read_drawable(d, hints->icon_pixmap, size);
    // With no mask the whole icon is shown, so this is the starting state that a mask then
    // overwrites.
    icon.shown.assign(icon.picture.pixels.size(), true);
    // The mask is used only when it has the icon's size; otherwise its pixels would not line up
    // with the `shown` entries. It is one bit deep, so plane 1 is all there is to read.
    XImage *mask =
        (hints->flags & IconMaskHint) && hints->icon_mask &&
                drawable_size(d, hints->icon_mask) == size
            ? XGetImage(d, hints->icon_mask, 0, 0, size.x, size.y, 1, XYPixmap)
            : nullptr;
    if (mask) {
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
          icon.shown[y * size.x + x] = XGetPixel(mask, x, y) != 0;
      XDestroyImage(mask);
    }
  }
  XFree(hints);
  return icon;
}

std::vector<WindowIcon> XWindow::net_wm_icons() {
  std::vector<WindowIcon> icons;
  if (!exists())
    return icons;
  Display *d = as_display(display_);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char *data = nullptr;
  // In 32-bit units: far more than any icon, and four times it still fits
  // the server's 32 bits.
  constexpr long whole_property = 1L << 24;
  // A property of another type than CARDINAL comes back with a count of zero, so the loop below
  // does not run and the data is still freed.
  if (XGetWindowProperty(d, window_, XInternAtom(d, "_NET_WM_ICON", False), 0,
                         whole_property, False, XA_CARDINAL, &type, &format,
                         &count, &left, &data) != Success ||
      !data)
    return icons;
  // Width, height, then that many ARGB pixels, one in each (long) element;
  // icon after icon.
  const auto *values = reinterpret_cast<const unsigned long *>(data);
  // The loop needs both size elements to be present. A 16x16 icon at 0 has its pixels in elements
  // 2 to 257, and the next icon starts at 258.
  for (unsigned long at = 0; format == 32 && at + 2 <= count;) {
    const unsigned long w = values[at], h = values[at + 1];
    at += 2;
    // `at` cannot exceed `count` here, so the subtraction does not wrap. An icon that claims more
    // pixels than are left ends the reading, and the icons before it are kept.
    if (w == 0 || h == 0 || w * h > count - at)
      break;
    WindowIcon icon;
    icon.picture.width = static_cast<int>(w);
    icon.picture.height = static_cast<int>(h);
    for (unsigned long i = 0; i < w * h; ++i) {
      const unsigned long p = values[at + i];
      const int a = static_cast<int>((p >> 24) & 0xff);
      icon.picture.pixels.push_back({static_cast<int>((p >> 16) & 0xff),
                                     static_cast<int>((p >> 8) & 0xff),
                                     static_cast<int>(p & 0xff)});
      icon.alpha.push_back(a);
      // Any alpha above zero counts as shown, however faint; the exact value stays in `alpha`.
      icon.shown.push_back(a > 0);
    }
    at += w * h;
    icons.push_back(std::move(icon));
  }
  XFree(data);
  return icons;
}

// A pixel that cannot be read gives the default Rgb, which is black, so the result alone does not
// tell failure from a black pixel.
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
  // Before find() has succeeded the position is relative to the root window, afterwards to the
  // game's window.
  const Window relative = window_ ? window_ : DefaultRootWindow(d);
  // False means the pointer is on another screen than the window; x and y are then zero, so the
  // root position is returned instead.
  if (!XQueryPointer(d, relative, &root, &child, &root_x, &root_y, &x, &y,
                     &buttons))
    return {root_x, root_y};
  return {x, y};
}

PointerPicture XWindow::pointer_picture() {
  PointerPicture seen;
  if (!display_)
    return seen;
  XFixesCursorImage *cursor = XFixesGetCursorImage(as_display(display_));
  if (!cursor)
    return seen;
  seen.width = cursor->width;
  seen.height = cursor->height;
  // Levels from 96 to 160 count as neither dark nor light, so blended edge pixels between the two
  // do not blur the totals.
  constexpr unsigned long dark_below = 96, light_above = 160;
  for (int i = 0; i < cursor->width * cursor->height; ++i) {
    // Premultiplied ARGB, one pixel in each (long) element.
    const unsigned long p = cursor->pixels[i];
    const unsigned long alpha = (p >> 24) & 0xff;
    // Fully transparent pixels have no colour, and their zero alpha could not be divided by below.
    if (alpha == 0)
      continue;
    ++seen.opaque;
    // The brightest channel, with the multiplication by alpha undone. At alpha 128 a stored 128
    // gives 255, which is light, while a stored 64 gives 127, which counts as neither.
    const unsigned long level =
        std::max({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff}) * 255 / alpha;
    seen.dark += level < dark_below;
    seen.light += level > light_above;
  }
  XFree(cursor);
  return seen;
}

bool XWindow::wait_for_pointer_warp(milliseconds timeout) {
  const bool warped = wait_until(
      [this] {
        // The size is asked again at each poll, so the centre follows a window that is still being
        // resized.
        const Point s = size();
        return pointer() == Point{s.x / 2, s.y / 2};
      },
      timeout);
  // The pause comes even after a timeout, so the call can take up to `timeout` and the settling
  // time together.
  pause_for(warp_settle);
  return warped;
}

void XWindow::focus() {
  if (display_ && window_) {
    XSetInputFocus(as_display(display_), window_, RevertToPointerRoot,
                   CurrentTime);
    // XSync returns once the server has handled the request, so keys faked afterwards find the
    // focus already moved.
    XSync(as_display(display_), False);
  }
}

void XWindow::fake_key(unsigned long keysym, bool down, milliseconds delay) {
  if (!display_)
    return;
  Display *d = as_display(display_);
  // The server itself waits `delay` before making the event. Only the key's code is sent, without
  // modifiers: a keysym that needs Shift presses the bare key unless Shift is held already.
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), down ? True : False,
                    static_cast<unsigned long>(delay.count()));
  XSync(d, False);
}

void XWindow::key(Key key, bool down) { fake_key(keysym_of(key), down); }

void XWindow::press(Key key, milliseconds hold) {
  fake_key(keysym_of(key), true);
  // The hold time is passed as the delay of the release, so the server keeps the key down and no
  // sleep is needed here.
  fake_key(keysym_of(key), false, hold);
}

bool XWindow::key_named(const std::string &keysym_name, bool down) {
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  // False means only that the name is not a keysym Xlib knows; it says nothing about whether the
  // game saw the key.
  if (sym == NoSymbol)
    return false;
  fake_key(sym, down);
  return true;
}

bool XWindow::press_named(const std::string &keysym_name, milliseconds hold) {
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  if (sym == NoSymbol)
    return false;
  fake_key(sym, true);
  fake_key(sym, false, hold);
  return true;
}

void XWindow::move_pointer(Point p) {
  if (!display_)
    return;
  Display *d = as_display(display_);
  // Faked motion takes root coordinates. Until a window is found, `p` is used as a root position
  // unchanged; after that it counts from the window's corner.
  int root_x = p.x;
  int root_y = p.y;
  Window child = 0;
  if (window_)
    XTranslateCoordinates(d, window_, DefaultRootWindow(d), p.x, p.y, &root_x,
                          &root_y, &child);
  // The last argument is a delay, and CurrentTime is 0, so the pointer moves at once.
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

// Sends the message a window manager sends when the user closes a window. It is a request: the
// program decides what to do with it, so the window may still be there on return.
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
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  XSendEvent(d, window_, False, NoEventMask, &event);
  XSync(d, False);
}

void XWindow::kill_client() {
  if (!display_ || !window_)
    return;
  // Unlike close(), this asks nothing of the game: the server cuts the connection of the client
  // that owns the window, and its windows normally go with it.
  XKillClient(as_display(display_), window_);
  XSync(as_display(display_), False);
}

} // namespace kit
