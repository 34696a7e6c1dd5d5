// The web edition of VESKARO played from outside, in headless Chromium, the
// way a player plays it in a browser tab: the site served on 127.0.0.1 and
// opened in Debian's Chromium by browser.js, which this class drives line by
// line (keys, the mouse, a finger's tap, the page's close request), reading
// the game's canvas back as a picture and the page's state (its title, the
// notice it shows the player, how the game ended, the sound it played).
//
// It offers what e2e::Game offers a test, so that the steps of e2e_steps.h
// (open a game, choose one, click and check, play to the end) play the web
// edition as they play the desktop program.
#ifndef VESKARO_TESTS_WEB_WEB_GAME_H
#define VESKARO_TESTS_WEB_WEB_GAME_H

#include "e2e_game.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct WebOptions {
  // The host sends the cross-origin isolation headers; false: it cannot,
  // and the site's service worker adds them.
  bool isolation_headers = true;
  // Game files served as if they had never been packed.
  std::vector<std::string> left_out;
  // The page is on a touch screen.
  bool touch = false;
  // Opened over plain http under a host name, not 127.0.0.1: a browser then
  // allows neither isolation nor service workers.
  bool insecure = false;
};

// The page's state, as the player sees it.
struct PageState {
  bool answered = false; // false: the browser did not answer
  std::string title;
  bool isolated = false;
  bool served_by_worker = false;
  bool kept_offline = false; // the site's worker keeps a whole build
  long frames_painted = 0;
  std::optional<int> ended;          // the game's exit status, once it ended
  bool unsupported = false;          // the page says the browser cannot run it
  std::optional<std::string> notice; // what the page tells the player
  std::string icon;
  std::string log; // the page's last console lines
};

// Samples the page sent to its speakers since the last look.
struct SoundHeard {
  long loud = 0; // samples not silent
  double peak = 0;
};

// A frame the page painted, and on how many animation frames in a row.
struct PaintedFrame {
  kit::Image picture;
  int repeats = 0;
};

class WebGame {
public:
  explicit WebGame(WebOptions options = {});
  ~WebGame();
  WebGame(const WebGame &) = delete;
  WebGame &operator=(const WebGame &) = delete;

  // Starts the browser and opens the page.
  bool start();
  // The game paints its screen onto the page.
  bool wait_until_ready(kit::milliseconds timeout = start_timeout);
  bool running();
  // The game's exit status once the page says it ended.
  std::optional<int> wait_exit(kit::milliseconds timeout = exit_timeout);
  std::string output();
  PageState state();

  kit::Image screenshot();
  kit::Image
  wait_for_screen(const std::function<bool(const kit::Image &)> &seen,
                  kit::milliseconds timeout = start_timeout);

  void key_down(kit::Key key) { key_by_code(key, true); }
  void key_up(kit::Key key) { key_by_code(key, false); }
  void press_key(kit::Key key, kit::milliseconds hold = kit::hold_time);
  void move_pointer(kit::Point p);
  void click(kit::Point p, kit::milliseconds hold = kit::hold_time);
  void click_cell(int cell);
  // A finger's tap on `cell`, resting on the glass for `hold`.
  void tap_cell(int cell, kit::milliseconds hold = kit::hold_time);
  // A finger on the page's button of `key`, held for `hold`.
  void press_button(kit::Key key, kit::milliseconds hold);
  void park_pointer() { move_pointer(kit::parking_spot); }
  // The close request a player makes on the page (the window's button).
  void close_window();
  // Cuts the page off the network and loads it again.
  void go_offline();

  SoundHeard sound_heard();
  // Keeps every frame the page paints from now on ...
  void record_frames();
  // ... until this, which returns them, each once per run of repeats.
  std::vector<PaintedFrame> recorded_frames();

private:
  void key_by_code(kit::Key key, bool down);
  std::string ask(const std::string &command);

  WebOptions options;
  pid_t pid = -1;
  int to_browser = -1;
  int from_browser = -1;
  std::string pending; // read from the browser, not yet a whole line
};

} // namespace e2e

#endif
