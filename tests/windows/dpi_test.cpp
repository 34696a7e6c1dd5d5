// The manifest's choice of DPI at work. The game is not DPI-aware, so on a
// screen scaled to 150% or 200% Windows enlarges its window by the scale
// and the 800x600 board keeps its size to the eye; Wine 10 does the same,
// Wine 8 scales no program and leaves the window at 800x600. Either way the
// window opens and the game plays, with no message: the library's check of
// the window's size holds when the frame comes out other than it reckoned
// (allegro-ports/windows/patches/05-window-size.patch).
#include "windows_release.h"

#include "e2e_steps.h"

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

using namespace windows_release;

// Windows' own DPI, of a screen at 100%.
constexpr int unscaled_dpi = 96;

struct ScaledScreen {
  const char *name;
  int dpi;
};

void PrintTo(const ScaledScreen &c, std::ostream *out) { *out << c.name; }

class OnAScaledScreen : public testing::TestWithParam<ScaledScreen> {};

TEST_P(OnAScaledScreen,
       the_game_s_window_opens_at_the_board_s_size_to_the_eye) {
  const ScaledScreen c = GetParam();
  TempDir tmp;
  const OwnPrefix prefix(tmp.path() + "/prefix");
  ASSERT_TRUE(prefix.made());
  const CommandResult scale =
      prefix.wine("reg add " + shell_quoted("HKCU\\Control Panel\\Desktop") +
                  " /v LogPixels /t REG_DWORD /f /d " + std::to_string(c.dpi));
  ASSERT_EQ(scale.status, 0) << scale.output;

  Game game(prefix.game(exe(), ""));
  ASSERT_TRUE(game.start());
  ASSERT_TRUE(game.wait_for_window()) << game.output();
  const Point unscaled{sx_size, sy_size};
  const Point scaled{sx_size * c.dpi / unscaled_dpi,
                     sy_size * c.dpi / unscaled_dpi};
  wait_until(
      [&] {
        const Point now = game.window_size();
        return now == unscaled || now == scaled || !game.running();
      },
      start_timeout);
  const Point size = game.window_size();
  std::printf("at %d dpi the window is %dx%d\n", c.dpi, size.x, size.y);
  EXPECT_TRUE(size == unscaled || size == scaled)
      << size.x << "x" << size.y << "\n"
      << kit::message_text();
  pause_for(second_look);
  EXPECT_EQ(kit::message_text(), "");
  game.close_window();
  const auto status = game.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
}

INSTANTIATE_TEST_SUITE_P(Dpi, OnAScaledScreen,
                         testing::Values(ScaledScreen{"at_150_percent", 144},
                                         ScaledScreen{"at_200_percent", 192}),
                         by_name);

} // namespace
} // namespace e2e
