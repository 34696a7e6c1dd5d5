// The player's side of the game: the child process, the X input and the
// screen reads (see driver.h).
#include "driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

using clock = std::chrono::steady_clock;

// How long the parked pointer is left alone before wait_until_ready checks that nothing has moved
// it.
constexpr milliseconds park_settle(50);
// The status a shell reports for a command it cannot find. The forked child ends with it when
// execvp fails, so a bad path shows up in wait_exit(), not in start().
constexpr int exec_failed_status = 127;
// Distance from a cell's centre of the points that vote on its gem: well
// inside the small circle.
constexpr int vote_spread = gem_radius / 2;

Display *as_display(void *d) { return static_cast<Display *>(d); }

// The game's window may vanish between two requests (it is closing); such an
// error is an answer for the caller, not a reason to end the test program.
int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// Moves the masked field down to bit 0 and scales it to 0..255, rounding to nearest. With mask
// 0xF800 and a field of 16, max is 31 and the result is (16 * 255 + 15) / 31 = 132; an 8-bit field
// comes back unchanged.
int channel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no set bit, so the shift loop below would never find its end.
  if (mask == 0)
    return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0)
    ++shift;
  const unsigned long max = mask >> shift;
  const unsigned long value = (pixel & mask) >> shift;
  return static_cast<int>((value * 255 + max / 2) / max);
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

// Expects value in 0 .. 2^bits - 1. Adding max / 2 before the division rounds to nearest.
int widen(int value, int bits) {
  const int max = (1 << bits) - 1;
  return (value * 255 + max / 2) / max;
}

// Returns the first match, not the closest one. The gem colours lie much further apart than the
// tolerance, so at most one can match and the order does not matter.
int nearest_gem(Rgb seen) {
  if (shows_colour(seen, Rgb{0, 0, 0}))
    return 0;
  for (int gem = 1; gem <= max_gem_kinds; ++gem)
    if (shows_colour(seen, gem_colour(gem)))
      return gem;
  return unknown_gem;
}

} // namespace

// ---------------------------------------------------------------------------
// Geometry and pictures.

Point cell_origin(int cell) {
  // Cell 40 is column 4, row 3, so its origin is (1 + 4 * 67, 2 + 3 * 67) = (269, 203) and its
  // centre (299, 233).
  return {board_left + (cell % board_columns) * cell_pitch,
          board_top + (cell / board_columns) * cell_pitch};
}

Point cell_centre(int cell) {
  const Point o = cell_origin(cell);
  return {o.x + cell_size / 2, o.y + cell_size / 2};
}

// Drops the low bits of each channel, then spreads the rest over 0..255 again: {200, 200, 0}
// becomes {206, 202, 0}. The red shift of 6 exceeds colour_tolerance, which is why shows_colour
// compares with both forms.
Rgb as_16_bit(Rgb c) {
  return {widen(c.r >> 3, 5), widen(c.g >> 2, 6), widen(c.b >> 3, 5)};
}

bool shows_colour(Rgb seen, Rgb drawn, int tolerance) {
  auto near = [tolerance](Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= tolerance &&
           std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
  };
  return near(seen, drawn) || near(seen, as_16_bit(drawn));
}

bool Image::save_ppm(const std::string &path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  for (const Rgb &p : pixels) {
    const char bytes[] = {static_cast<char>(p.r), static_cast<char>(p.g),
                          static_cast<char>(p.b)};
    out.write(bytes, sizeof bytes);
  }
  // A failed open leaves the stream in a failed state and the writes above then do nothing, so
  // this test reports a bad path too.
  return static_cast<bool>(out);
}

double share_shown(const Image &shot, const Image &picture,
                   std::optional<Rgb> skip) {
  if (shot.empty() || picture.empty())
    return 0.0;
  long counted = 0;
  long shown = 0;
  // Both pictures are aligned at their top-left corners and only the overlap is compared; pixels
  // of either one beyond it do not count.
  for (int y = 0; y < picture.height && y < shot.height; ++y) {
    for (int x = 0; x < picture.width && x < shot.width; ++x) {
      const Rgb p = picture.at(x, y);
      if (skip && p == *skip)
        continue;
      // Counted after the skip, so masked pixels neither raise nor lower the share. If every pixel
      // is skipped the result is 0, not a division by zero.
      ++counted;
      if (shows_colour(shot.at(x, y), p))
        ++shown;
    }
  }
  return counted == 0 ? 0.0 : static_cast<double>(shown) / counted;
}

// ---------------------------------------------------------------------------
// The board in simple drawing.

Rgb gem_colour(int gem) {
  static constexpr std::array<Rgb, max_gem_kinds> colours = {{
      {0, 0, 255},     // 1 blue
      {0, 255, 0},     // 2 green
      {255, 0, 0},     // 3 red
      {200, 200, 0},   // 4
      {200, 0, 200},   // 5
      {0, 200, 200},   // 6
      {250, 250, 250}, // 7
      {110, 20, 210},  // 8
      {120, 120, 120}, // 9
  }};
  // The table starts at gem 1, so gem must be 1..max_gem_kinds; 0 (empty) and unknown_gem have no
  // entry.
  return colours[gem - 1];
}

int gem_at(const Image &shot, int cell) {
  // The library draws its own pointer now and then, tip first at the
  // pointer's spot, and a click leaves it on the clicked cell's centre:
  // a few points inside the small circle vote.
  const Point c = cell_centre(cell);
  // The shot must contain all five points, since Image::at does not check its range. The last
  // cell, 107, reaches (778, 578), inside an 800 x 600 window.
  const std::array<Point, 5> points = {{c,
                                        {c.x - vote_spread, c.y},
                                        {c.x + vote_spread, c.y},
                                        {c.x, c.y - vote_spread},
                                        {c.x, c.y + vote_spread}}};
  std::array<int, max_gem_kinds + 1> votes{};
  for (Point p : points) {
    const int gem = nearest_gem(shot.at(p));
    // unknown_gem is -1 and must not index votes. Slot 0 counts black, so an empty cell also needs
    // a majority: the third equal vote out of five decides.
    if (gem != unknown_gem &&
        ++votes[gem] > static_cast<int>(points.size()) / 2)
      return gem;
  }
  return unknown_gem;
}

Board read_board(const Image &shot) {
  Board board{};
  // Testing for an empty shot here keeps gem_at from reading pixels that do not exist; the whole
  // board is then unknown.
  for (int cell = 0; cell < board_cells; ++cell)
    board[cell] = shot.empty() ? unknown_gem : gem_at(shot, cell);
  return board;
}

bool highlighted(const Image &shot, int cell) {
  // A point between the two radii, right of the centre.
  const int between = (gem_radius + hover_radius) / 2;
  const Point c = cell_centre(cell);
  const int gem = gem_at(shot, cell);
  // The point lies 25 from the centre, outside the plain circle (20) and inside the hover circle
  // (30). Requiring gem > 0 rules out an empty cell, where both points are black and would match.
  return gem > 0 && nearest_gem(shot.at(c.x + between, c.y)) == gem;
}

std::string board_text(const Board &board) {
  std::string text;
  for (int cell = 0; cell < board_cells; ++cell) {
    const int v = board[cell];
    text += v == unknown_gem ? '?' : static_cast<char>('0' + v);
    text += (cell % board_columns == board_columns - 1) ? '\n' : ' ';
  }
  return text;
}

// ---------------------------------------------------------------------------
// Waiting.

bool wait_until(const std::function<bool()> &ready, milliseconds timeout,
                milliseconds poll) {
  const auto deadline = clock::now() + timeout;
  for (;;) {
    // Checked before the deadline, so the condition is tried at least once even with a zero
    // timeout, and once more after the last sleep.
    if (ready())
      return true;
    if (clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(poll);
  }
}

void pause_for(milliseconds duration) { std::this_thread::sleep_for(duration); }

// ---------------------------------------------------------------------------
// The process.

std::string ExitStatus::describe() const {
  return exited ? "exit status " + std::to_string(code)
                : "killed by signal " + std::to_string(code);
}

std::string game_binary() { return VESKARO_GAME_BINARY; }

Game::Game(GameOptions options) : options_(std::move(options)) {
  if (options_.command.empty())
    options_.command = {game_binary()};
}

Game::~Game() {
  if (display_)
    XCloseDisplay(as_display(display_));
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled. The waitpid after the kill leaves no zombie.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Game::start() {
  // pid_ keeps its value after the program ends, so one Game runs one program; only a failed fork
  // can be tried again.
  if (pid_ > 0)
    return false;
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0)
    return false;
  if (pid_ == 0) {
    const int out =
        open(options_.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      close(out);
    }
    // Set first, unset second: a name in both lists ends up removed.
    for (const auto &[name, value] : options_.environment)
      setenv(name.c_str(), value.c_str(), 1);
    for (const std::string &name : options_.unset_environment)
      unsetenv(name.c_str());
    std::vector<char *> argv;
    for (std::string &arg : options_.command)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Returns only on failure. _exit then ends the child without running the test program's exit
    // handlers or returning into the test.
    execvp(argv[0], argv.data());
    _exit(exec_failed_status);
  }
  return true;
}

bool Game::running() {
  if (pid_ <= 0 || status_)
    return false;
  int raw = 0;
  // Reaps the child the first time it is seen to have ended. A second waitpid could not fetch the
  // status again, so it is kept in status_ for later calls and for wait_exit().
  const pid_t r = waitpid(pid_, &raw, WNOHANG);
  if (r == 0)
    return true;
  if (r == pid_) {
    ExitStatus s;
    s.exited = WIFEXITED(raw);
    s.code = s.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    status_ = s;
  }
  return false;
}

std::optional<ExitStatus> Game::wait_exit(milliseconds timeout) {
  if (pid_ <= 0)
    return std::nullopt;
  // The result is not needed: running() fills status_ when the program ends, and a timeout leaves
  // it empty.
  wait_until([this] { return !running(); }, timeout);
  return status_;
}

std::string Game::output() const {
  std::ifstream in(options_.output_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---------------------------------------------------------------------------
// The window.

bool Game::connect() {
  if (display_)
    return true;
  XSetErrorHandler(ignore_x_error);
  display_ = XOpenDisplay(nullptr);
  return display_ != nullptr;
}

// XSync waits until the server has processed the requests, so input is in effect before the caller
// pauses or looks at the screen.
void Game::flush() { XSync(as_display(display_), False); }

bool Game::wait_for_window(milliseconds timeout) {
  if (window_)
    return true;
  if (!connect())
    return false;
  Display *d = as_display(display_);
  return wait_until(
      [&] {
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children,
                        &count))
          return false;
        // Takes the first viewable child of the root window and keeps it; later calls return at
        // once without searching again.
        for (unsigned int i = 0; i < count && !window_; ++i) {
          XWindowAttributes a;
          if (XGetWindowAttributes(d, children[i], &a) &&
              a.map_state == IsViewable)
            window_ = children[i];
        }
        if (children)
          XFree(children);
        return window_ != 0;
      },
      timeout);
}

bool Game::wait_until_ready(milliseconds timeout, milliseconds warp_timeout) {
  if (!wait_for_window(timeout))
    return false;
  // Keys go where the focus is, as a window manager would set it.
  XSetInputFocus(as_display(display_), window_, RevertToPointerRoot,
                 CurrentTime);
  // A missed warp is not a failure; the parking loop below still runs. Each of the three waits has
  // its own limit, so the total can exceed `timeout`.
  wait_until([this] { return pointer() == window_centre; }, warp_timeout);
  // Park until the pointer stays parked: a late warp moves it again.
  return wait_until(
      [this] {
        park_pointer();
        pause_for(park_settle);
        return pointer() == parking_spot;
      },
      timeout);
}

bool Game::window_exists() {
  if (!window_ || !connect())
    return false;
  XWindowAttributes a;
  return XGetWindowAttributes(as_display(display_), window_, &a) != 0;
}

std::string Game::window_title() {
  if (!window_)
    return {};
  char *name = nullptr;
  std::string title;
  if (XFetchName(as_display(display_), window_, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

Point Game::window_size() {
  XWindowAttributes a;
  if (!window_ || !XGetWindowAttributes(as_display(display_), window_, &a))
    return {};
  return {a.width, a.height};
}

void Game::close_window() {
  if (!window_)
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
  // With an empty event mask the message goes to the client that created the window. It only asks:
  // the program itself has to act on it and end.
  XSendEvent(d, window_, False, NoEventMask, &event);
  flush();
}

Image Game::screenshot() {
  Image shot;
  if (!window_)
    return shot;
  Display *d = as_display(display_);
  XWindowAttributes a;
  // XGetImage fails on a window that is not viewable, so that case is answered with an empty image
  // first.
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

Image Game::wait_for_screen(const std::function<bool(const Image &)> &seen,
                            milliseconds timeout) {
  Image found;
  wait_until(
      [&] {
        Image shot = screenshot();
        if (shot.empty() || !seen(shot))
          return false;
        found = std::move(shot);
        return true;
      },
      timeout);
  return found;
}

// ---------------------------------------------------------------------------
// Input.

void Game::fake_key(unsigned long keysym, bool down) {
  if (!connect())
    return;
  Display *d = as_display(display_);
  // Only the key itself is sent, with no modifier: a symbol that needs Shift arrives as its
  // unshifted key.
  const KeyCode code = XKeysymToKeycode(d, keysym);
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  flush();
}

void Game::key_down(Key key) { fake_key(keysym_of(key), true); }
void Game::key_up(Key key) { fake_key(keysym_of(key), false); }

void Game::press_key(Key key, milliseconds hold) {
  key_down(key);
  pause_for(hold);
  key_up(key);
}

void Game::press_key_named(const std::string &keysym_name, milliseconds hold) {
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  if (sym == NoSymbol)
    return;
  fake_key(sym, true);
  pause_for(hold);
  fake_key(sym, false);
}

void Game::move_pointer(Point p) {
  if (!connect())
    return;
  Display *d = as_display(display_);
  int root_x = p.x;
  int root_y = p.y;
  Window child = 0;
  // XTest takes root coordinates, so a window point is translated first. Before the window is
  // found, p is used as a root position.
  if (window_)
    XTranslateCoordinates(d, window_, DefaultRootWindow(d), p.x, p.y, &root_x,
                          &root_y, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), root_x, root_y, CurrentTime);
  flush();
}

Point Game::pointer() {
  if (!connect())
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

void Game::button_down(int button) {
  if (!connect())
    return;
  XTestFakeButtonEvent(as_display(display_), button, True, CurrentTime);
  flush();
}

void Game::button_up(int button) {
  if (!connect())
    return;
  XTestFakeButtonEvent(as_display(display_), button, False, CurrentTime);
  flush();
}

void Game::click(Point p, int button, milliseconds hold) {
  // The move comes first because a button event carries no position; it happens wherever the
  // pointer is.
  move_pointer(p);
  button_down(button);
  pause_for(hold);
  button_up(button);
}

void Game::click_cell(int cell) {
  click(cell_centre(cell));
  park_pointer();
}

} // namespace e2e
