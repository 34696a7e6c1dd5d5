// The game's window as another X client sees it, for the tests of both
// levels: found on the test's own X server, read back as a picture, its
// caption and size, and the player's keys, pointer and buttons given through
// XTest, as the X server gives them to any program. Kept apart from the
// library's headers, which clash with Xlib's.
#ifndef VESKARO_TESTS_SUPPORT_X_WINDOW_H
#define VESKARO_TESTS_SUPPORT_X_WINDOW_H

#include "picture.h"
#include "wait.h"

#include <string>
#include <utility>
#include <vector>

namespace kit {

enum class Key { digit_3, digit_9, space, escape };

// The caption a player reads on the game's window, written out here so that
// the tests see any change to its words; the version is the one the project
// is built as (game_version.h).
inline constexpr const char *game_caption =
    "VESKARO | ver. " VESKARO_VERSION " | mivetran";

// Where the pointer rests when it must highlight nothing: inside the window
// (so the window keeps the keyboard), outside every cell.
inline constexpr Point parking_spot{sx_size - 1, sy_size - 1};

// The library warps the pointer to the window centre about 0.3 s after the
// window opens.
inline constexpr milliseconds warp_wait{3000};

// The pointer X shows (read with the XFixes extension): the library hides
// the X cursor with a blank one while it draws its own into the window.
struct PointerPicture {
  int width = 0;
  int height = 0;
  int opaque = 0; // pixels not fully transparent
  int dark = 0;   // opaque pixels of a dark colour (an outline) ...
  int light = 0;  // ... and of a light one (a fill)
  // A real pointer: big enough to aim with, and drawn in both an outline
  // and a fill, so it shows on any background.
  bool visible() const {
    return width >= 8 && height >= 8 && opaque >= 20 && dark > 0 && light > 0;
  }
};

// The icon a window names in its WM_HINTS: its pixels, and which of them its
// mask lets show (all of them when it has no mask). An icon of
// _NET_WM_ICON also has each pixel's opacity, 0 to 255.
struct WindowIcon {
  Image picture;
  std::vector<bool> shown;
  std::vector<int> alpha;
  bool empty() const { return picture.empty(); }
};

class XWindow {
public:
  // Connects to the X server of DISPLAY; connected() tells whether it could.
  XWindow();
  ~XWindow();
  XWindow(const XWindow &) = delete;
  XWindow &operator=(const XWindow &) = delete;

  bool connected() const { return display_ != nullptr; }

  // Waits for the game's top-level window to be mapped: inside the test
  // harness the X server is the test's alone, and the one window on it is
  // the game's, or the one not among `passed_over` (the windows that were
  // there before the game started).
  bool find(milliseconds timeout,
            const std::vector<unsigned long> &passed_over = {});
  bool found() const { return window_ != 0; }
  // The window found still exists.
  bool exists();
  // Waits until no top-level window is mapped any more.
  bool gone(milliseconds timeout);
  // The top-level windows mapped now that a window manager would manage.
  std::vector<unsigned long> top_level_windows();

  std::string caption();
  // WM_CLASS: the instance name and the class name, empty when unset.
  std::pair<std::string, std::string> window_class();
  // The WM_HINTS icon; empty when the window names none.
  WindowIcon icon();
  // The icons of _NET_WM_ICON, in every size the window offers (Wine sets
  // them from the program's icon).
  std::vector<WindowIcon> net_wm_icons();
  // Width and height; (0, 0) before the window is found or once it is gone.
  Point size();

  // The window's contents; empty when the window is gone or not mapped.
  Image capture();
  // One row of them, as quick to read as a row is; empty when the window is
  // gone, not mapped or not that high.
  Image capture_row(int y);
  Rgb pixel(int x, int y);

  // The pointer in window coordinates.
  Point pointer();
  // What X draws as the pointer now (the window's cursor while the pointer
  // is over it).
  PointerPicture pointer_picture();
  // Waits for the library's start-up warp of the pointer to the window's
  // centre; true when it was seen.
  bool wait_for_pointer_warp(milliseconds timeout = warp_wait);

  // --- input, as the X server gives it -----------------------------------
  // Keys go where the focus is, as a window manager would set it.
  void focus();
  void key(Key key, bool down);
  // A key pressed and let go after hold. The X server times the hold, so a
  // busy machine that is slow to wake this process cannot stretch it.
  void press(Key key, milliseconds hold);
  // Any key by its X name ("a", "Return", "F1"); false for an unknown name.
  bool key_named(const std::string &keysym_name, bool down);
  bool press_named(const std::string &keysym_name, milliseconds hold);
  void move_pointer(Point p);
  void button(int button, bool down);
  // A WM_DELETE_WINDOW message, as a window manager sends for its close
  // button.
  void close();
  // The X server drops the connection of the window's program, as
  // `xdotool windowkill` has it do.
  void kill_client();

private:
  // delay: how long the X server waits before it takes the event.
  void fake_key(unsigned long keysym, bool down,
                milliseconds delay = milliseconds(0));

  void *display_ = nullptr; // Display*, kept out of this header
  unsigned long window_ = 0;
};

} // namespace kit

#endif
