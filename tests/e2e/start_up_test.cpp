// What the player sees when the game cannot start: a message naming the
// problem, a failure status, and no title screen. These cases are this
// level's alone: a run that cannot start ends the program, and only the
// real program's exit status and message box show what the player gets.
#include "e2e_steps.h"
#include "files.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;
using namespace std::chrono_literals;

using game_files::refusal_sound;
using game_files::removal_sound;

constexpr const char *not_a_picture = "this is not a picture\n";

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
        if (game.wait_for_window(0ms))
          title_seen = title_seen || shows_most_of(game.screenshot(), title);
        return !game.running();
      },
      start_timeout + exit_timeout, 1ms);
  ASSERT_TRUE(ended) << "the game did not end";
  EXPECT_FALSE(title_seen) << "the title screen was shown";
}

struct BrokenFolder {
  const char *name;
  std::vector<const char *> removed;
  std::vector<const char *> garbled;
  const char *message;
  // The first file the game needs that is not there, which the message's
  // second line names with the folder (nullptr: all are there).
  const char *missing;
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
  EXPECT_TRUE(status->exited_with(start_up_failure_status))
      << status->describe();
  // The Windows build's box (read and answered by the launcher) shows the
  // text as it is; the stand-in box here ends it with a line break.
  const bool on_x = game_launcher().empty();
  const std::string text = message_text();
  if (!c.missing) {
    EXPECT_EQ(text, on_x ? message_box(c.message) : c.message);
  } else {
    const std::string first_line = std::string(c.message) + "\n";
    ASSERT_EQ(text.substr(0, first_line.size()), first_line) << text;
    const std::string second_line = text.substr(first_line.size());
    EXPECT_EQ(second_line.rfind(std::string(c.missing) + " is not in ", 0), 0u)
        << text;
    if (on_x) {
      EXPECT_NE(second_line.find(std::filesystem::current_path().string()),
                std::string::npos)
          << text;
    }
  }
  // The stand-in refused the box, so the library also printed it.
  if (on_x) {
    EXPECT_NE(game.output().find(c.message), std::string::npos)
        << game.output();
  }
}

INSTANTIATE_TEST_SUITE_P(
    CannotStart, MissingFile,
    testing::Values(BrokenFolder{"title_picture",
                                 {title_file},
                                 {},
                                 "gfx file not found!",
                                 title_file},
                    BrokenFolder{"game_over_picture",
                                 {game_over_file},
                                 {},
                                 "gfx file not found!",
                                 game_over_file},
                    BrokenFolder{"unreadable_title_picture",
                                 {},
                                 {title_file},
                                 "gfx file not found!",
                                 nullptr},
                    BrokenFolder{"removal_sound",
                                 {removal_sound},
                                 {},
                                 "sound_01.wav file not found!",
                                 removal_sound},
                    BrokenFolder{"refusal_sound",
                                 {refusal_sound},
                                 {},
                                 "sound_02.wav file not found!",
                                 refusal_sound},
                    BrokenFolder{"both_sounds_first_one_named",
                                 {removal_sound, refusal_sound},
                                 {},
                                 "sound_01.wav file not found!",
                                 removal_sound},
                    BrokenFolder{"pictures_before_sounds",
                                 {game_over_file, removal_sound},
                                 {},
                                 "gfx file not found!",
                                 game_over_file},
                    BrokenFolder{"pictures_before_both_sounds",
                                 {game_over_file, removal_sound, refusal_sound},
                                 {},
                                 "gfx file not found!",
                                 game_over_file}),
    by_name);

TEST(GameFiles, a_missing_tile_is_no_error_the_gems_are_drawn_as_circles) {
  std::remove(game_files::tile(1, false).c_str());
  Game game;
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  EXPECT_TRUE(dealt(board, 3)) << board_text(board);
  EXPECT_EQ(message_text(), "");
}

} // namespace
} // namespace e2e
