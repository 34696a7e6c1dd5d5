// The player's SPACE key, pressed through the X server (XTest) for a game
// running in this process. Kept apart from the tests: the X headers' macros
// do not mix with the library's and gtest's.
#ifndef VESKARO_TESTS_X_KEYBOARD_H
#define VESKARO_TESTS_X_KEYBOARD_H

class XKeyboard {
public:
  XKeyboard();
  ~XKeyboard();
  XKeyboard(const XKeyboard &) = delete;
  XKeyboard &operator=(const XKeyboard &) = delete;

  bool ready() const { return display_ != nullptr; }
  void space(bool down);

private:
  void *display_; // Display*
};

#endif
