// The game's window as another X client sees it: its caption and size, the
// pixels it shows, the pointer over it, and the close button of a window
// manager. Kept apart from the library's headers, which clash with Xlib's.
#ifndef VESKARO_TESTS_GAME_WINDOW_H
#define VESKARO_TESTS_GAME_WINDOW_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

class GameWindow {
public:
  GameWindow();
  ~GameWindow();
  GameWindow(const GameWindow &) = delete;
  GameWindow &operator=(const GameWindow &) = delete;

  // Waits for the game's top-level window to be mapped.
  bool find(std::chrono::milliseconds timeout);
  // Waits until no top-level window is mapped any more.
  bool gone(std::chrono::milliseconds timeout);

  std::string caption();
  // The library names its window from its own thread: waits for the name.
  bool caption_becomes(const std::string &name,
                       std::chrono::milliseconds timeout);
  int width();
  int height();

  Rgb pixel(int x, int y);
  // The whole window, row by row.
  std::vector<Rgb> capture();

  // The library moves the pointer to the window's centre a moment after the
  // window opens, which overwrites the pointer position the game reads:
  // waits until that has happened.
  bool wait_for_pointer_warp(std::chrono::milliseconds timeout);

  // What a window manager sends when the player uses the close button.
  void close();

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

#endif
