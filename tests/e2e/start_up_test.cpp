// What the player sees when the game cannot start: a message naming the
// problem, a failure status, and no title screen.
#include "player_steps.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace e2e {
namespace {

// The stand-in message box writes the library's message here.
constexpr const char *message_file = ".message";
constexpr const char *not_a_picture = "this is not a picture\n";

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The library ends the text with a line break of its own.
std::string message_shown() {
  std::string text = read_file(message_file);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.pop_back();
  return text;
}

bool exists(const std::string &path) { return std::ifstream(path).good(); }

std::string original_title() {
  return std::string(VESKARO_SOURCE_DIR) + "/assets/" + title_file;
}

// Runs the game to its end, watching that the title never shows meanwhile.
void expect_no_title_until_exit(Game &game) {
  const Image title = load_picture(original_title());
  ASSERT_FALSE(title.empty());
  bool title_seen = false;
  const bool ended = wait_until(
      [&] {
        if (game.wait_for_window(milliseconds(0)))
          title_seen = title_seen || shows_title(game.screenshot(), title);
        return !game.running();
      },
      exit_timeout, milliseconds(1));
  ASSERT_TRUE(ended) << "the game did not end";
  EXPECT_FALSE(title_seen) << "the title screen was shown";
}

struct BrokenFolder {
  const char *name;
  std::vector<const char *> removed;
  std::vector<const char *> garbled;
  const char *message;
};

void PrintTo(const BrokenFolder &c, std::ostream *out) { *out << c.name; }

class MissingFile : public testing::TestWithParam<BrokenFolder> {};

TEST_P(MissingFile, is_named_in_a_message_and_the_game_ends_with_failure) {
  const BrokenFolder c = GetParam();
  for (const char *file : c.removed)
    std::remove(file);
  for (const char *file : c.garbled)
    std::ofstream(file, std::ios::trunc) << not_a_picture;

  Game game;
  ASSERT_TRUE(game.start());
  expect_no_title_until_exit(game);
  const auto status = game.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code != 0) << status->describe();
  EXPECT_EQ(message_shown(), c.message);
  // The message box was refused, so the library also printed it.
  EXPECT_NE(game.output().find(c.message), std::string::npos) << game.output();
}

INSTANTIATE_TEST_SUITE_P(
    CannotStart, MissingFile,
    testing::Values(
        BrokenFolder{"title_picture", {title_file}, {}, "gfx file not found!"},
        BrokenFolder{
            "game_over_picture", {game_over_file}, {}, "gfx file not found!"},
        BrokenFolder{"unreadable_title_picture",
                     {},
                     {title_file},
                     "gfx file not found!"},
        BrokenFolder{"removal_sound",
                     {"sound_01.wav"},
                     {},
                     "sound_01.wav file not found!"},
        BrokenFolder{"refusal_sound",
                     {"sound_02.wav"},
                     {},
                     "sound_02.wav file not found!"},
        BrokenFolder{"both_sounds_first_one_named",
                     {"sound_01.wav", "sound_02.wav"},
                     {},
                     "sound_01.wav file not found!"},
        BrokenFolder{"pictures_before_sounds",
                     {game_over_file, "sound_01.wav"},
                     {},
                     "gfx file not found!"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GameFiles, a_missing_tile_is_no_error_the_gems_are_drawn_as_circles) {
  std::remove("gem_0.bmp");
  Game game;
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  EXPECT_TRUE(dealt(board, 3)) << board_text(board);
  EXPECT_FALSE(exists(message_file)) << read_file(message_file);
}

TEST(CannotStart, without_a_display_the_game_says_so_and_ends_with_failure) {
  GameOptions options;
  options.unset_environment = {"DISPLAY"};
  Game game(options);
  ASSERT_TRUE(game.start());
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "the game did not end";
  EXPECT_TRUE(status->exited && status->code != 0) << status->describe();
  EXPECT_NE(game.output().find("display"), std::string::npos) << game.output();
  // No window came up on the test's own display either.
  EXPECT_FALSE(game.wait_for_window(milliseconds(0)));
}

} // namespace
} // namespace e2e
