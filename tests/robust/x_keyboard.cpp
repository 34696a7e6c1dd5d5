// The player's SPACE key through XTest; see x_keyboard.h.
#include "x_keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {
// Presses or releases the space bar through XTest on a display connection that the class opens and
// closes itself.
Display *as_display(void *d) { return static_cast<Display *>(d); }
} // namespace

XKeyboard::XKeyboard() : display_(XOpenDisplay(nullptr)) {}

XKeyboard::~XKeyboard() {
  if (display_)
    XCloseDisplay(as_display(display_));
}

void XKeyboard::space(bool down) {
  Display *d = as_display(display_);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_space), down ? True : False,
                    CurrentTime);
  // Waits until the server has handled the key; False keeps queued events.
  XSync(d, False);
}
