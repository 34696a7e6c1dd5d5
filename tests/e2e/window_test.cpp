// The game's window as a desktop sees it: its class, which ties it to the
// menu entry, and its icon, the game's own gems.
#include "e2e_steps.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

// The class the menu entry says its window has.
std::string menu_entry_window_class() {
  std::ifstream entry(std::string(VESKARO_SOURCE_DIR) +
                      "/packaging/io.github.mivetran.veskaro.desktop");
  const std::string key = "StartupWMClass=";
  for (std::string line; std::getline(entry, line);)
    if (line.rfind(key, 0) == 0)
      return line.substr(key.size());
  return {};
}

TEST(Window, has_the_class_its_menu_entry_names) {
  Game game;
  open_game(game);
  const auto [name, klass] = game.window().window_class();
  std::printf("WM_CLASS: \"%s\", \"%s\"\n", name.c_str(), klass.c_str());
  EXPECT_EQ(name, "veskaro");
  EXPECT_EQ(klass, "veskaro");
  EXPECT_EQ(menu_entry_window_class(), klass);
}

// Hue in degrees, 0 red, 120 green, 240 blue; -1 for a grey.
float hue(Rgb c) {
  const int top = std::max({c.r, c.g, c.b});
  const float span = float(top - std::min({c.r, c.g, c.b}));
  if (span < 40)
    return -1;
  float h = top == c.r   ? float(c.g - c.b) / span
            : top == c.g ? 2 + float(c.b - c.r) / span
                         : 4 + float(c.r - c.g) / span;
  h *= 60;
  return h < 0 ? h + 360 : h;
}

float hue_apart(float a, float b) {
  const float d = std::abs(a - b);
  return std::min(d, 360 - d);
}

TEST(Window, shows_the_game_s_four_gems_as_its_icon) {
  Game game;
  open_game(game);
  const WindowIcon icon = game.window().icon();
  ASSERT_FALSE(icon.empty()) << "the window names no icon";
  const int w = icon.picture.width, h = icon.picture.height;
  const long shown = std::count(icon.shown.begin(), icon.shown.end(), true);
  std::printf("icon: %dx%d, %ld of %d pixels shown\n", w, h, shown, w * h);
  EXPECT_GE(w, 32);
  EXPECT_EQ(w, h);
  // Four gems fill much of the square, and the corners are clear.
  EXPECT_GT(shown, long(w) * h / 4);
  for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
    EXPECT_FALSE(icon.shown[y * w + x]) << "corner " << x << ", " << y;

  // Kinds 1 to 4, blue, green, red and yellow, a square each, read in the
  // middle of their square.
  for (int kind = 1; kind <= 4; ++kind) {
    const int qx = (kind - 1) % 2 * w / 2, qy = (kind - 1) / 2 * h / 2;
    std::vector<float> hues;
    for (int y = qy + h / 8; y < qy + 3 * h / 8; ++y)
      for (int x = qx + w / 8; x < qx + 3 * w / 8; ++x)
        if (icon.shown[y * w + x] && hue(icon.picture.at(x, y)) >= 0)
          hues.push_back(hue(icon.picture.at(x, y)));
    ASSERT_FALSE(hues.empty()) << "no colour in the square of kind " << kind;
    const auto middle = hues.begin() + static_cast<long>(hues.size() / 2);
    std::nth_element(hues.begin(), middle, hues.end());
    const float seen = *middle;
    EXPECT_LT(hue_apart(seen, hue(gem_rgb(kind))), 15)
        << "kind " << kind << ": hue " << seen;
  }
}

} // namespace
} // namespace e2e
