// The title screen's digit keys after a dead key or a compose sequence, on
// the real program: keys that the X input method alone makes characters of.
#include "e2e_steps.h"

#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

// Keys a player may press before the game's own: a dead key of a European
// layout, and the start of a compose sequence. They make a character of the
// next key, which the game never reads; the key itself must still act.
struct LeadIn {
  const char *name;
  std::vector<std::string> keysyms;
};

void PrintTo(const LeadIn &lead_in, std::ostream *out) { *out << lead_in.name; }

// Puts keys the test server's keyboard lacks on spare key codes, as a
// player's layout has them, before the game starts: a mapping changed
// while it runs would make the library read its keyboard afresh.
bool give_the_keyboard(const std::vector<std::string> &keysyms) {
  Display *d = XOpenDisplay(nullptr);
  if (!d)
    return false;
  int low = 0, high = 0, per_code = 0;
  XDisplayKeycodes(d, &low, &high);
  KeySym *map = XGetKeyboardMapping(d, static_cast<KeyCode>(low),
                                    high - low + 1, &per_code);
  bool all = map != nullptr;
  int code = high;
  for (const std::string &name : keysyms) {
    KeySym sym = XStringToKeysym(name.c_str());
    if (!all || sym == NoSymbol || XKeysymToKeycode(d, sym) != 0)
      continue;
    // A key code with nothing on it, from the top.
    const auto spare = [&](int c) {
      for (int k = 0; k < per_code; ++k)
        if (map[(c - low) * per_code + k] != NoSymbol)
          return false;
      return true;
    };
    while (code >= low && !spare(code))
      --code;
    all = code >= low;
    if (all)
      XChangeKeyboardMapping(d, code--, 1, &sym, 1);
  }
  if (map)
    XFree(map);
  XSync(d, False);
  XCloseDisplay(d);
  return all;
}

class AfterALeadIn : public testing::TestWithParam<LeadIn> {};

TEST_P(AfterALeadIn, the_digit_still_chooses_the_game) {
  use_simple_drawing();
  ASSERT_TRUE(give_the_keyboard(GetParam().keysyms));
  Game game;
  open_game(game);
  for (const std::string &keysym : GetParam().keysyms)
    game.press_key_named(keysym);
  const Board board = choose_game(game, Key::digit_3, 3);
  EXPECT_TRUE(dealt(board, 3)) << board_text(board);
}

INSTANTIATE_TEST_SUITE_P(TitleKeys, AfterALeadIn,
                         testing::Values(LeadIn{"dead_key", {"dead_acute"}},
                                         LeadIn{"compose_sequence",
                                                {"Multi_key", "numbersign"}}),
                         by_name);

} // namespace
} // namespace e2e
