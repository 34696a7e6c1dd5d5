// The game's sounds, heard through a sound device that writes to a file:
// ALSA's file plugin records everything the library mixes while passing it
// on to the null device.
#include "e2e_sound.h"
#include "e2e_steps.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

constexpr const char *sound_stream = ".sound.raw";
// The library mixes 16-bit samples; a sound lifts them clearly off the
// level of silence, which the stream holds before any sound plays.
constexpr int sound_threshold = 1024;
constexpr std::size_t bytes_per_sample = 2;
constexpr milliseconds sound_timeout(3000);
// Long enough for a sound to pass through the mixer's buffer.
constexpr milliseconds quiet_time(800);

std::string here() { return std::filesystem::current_path().string(); }

std::vector<std::uint16_t> samples_from(std::size_t byte_offset) {
  std::ifstream in(sound_stream, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(byte_offset));
  std::vector<std::uint16_t> samples;
  unsigned char pair[bytes_per_sample];
  while (in.read(reinterpret_cast<char *>(pair), sizeof pair))
    samples.push_back(static_cast<std::uint16_t>(pair[0] | pair[1] << 8));
  return samples;
}

std::size_t stream_size() {
  std::ifstream in(sound_stream, std::ios::binary | std::ios::ate);
  const auto size = in.tellg();
  // Whole samples only, so that reading on from here stays in step.
  return size < 0 ? 0
                  : static_cast<std::size_t>(size) / bytes_per_sample *
                        bytes_per_sample;
}

// Samples loud enough to be a sound rather than silence.
bool sound_in(const std::vector<std::uint16_t> &samples, int silence) {
  for (std::uint16_t s : samples)
    if (std::abs(static_cast<int>(s) - silence) > sound_threshold)
      return true;
  return false;
}

enum class Target { group, lone_gem, gap };

struct SoundCase {
  const char *name;
  Target target;
  bool heard;
};

void PrintTo(const SoundCase &c, std::ostream *out) { *out << c.name; }

class ClickSound : public testing::TestWithParam<SoundCase> {};

TEST_P(ClickSound, is_heard_for_a_removal_and_a_refusal_only) {
  use_simple_drawing();
  GameOptions options;
  options.environment = {
      sound_device(file_device(here() + "/" + sound_stream))};
  Game game(options);
  open_game(game);
  const Board board = choose_game(game, Key::digit_3, 3);
  ASSERT_TRUE(wait_until([] { return stream_size() > 0; }, sound_timeout))
      << "the game opened no sound device\n"
      << game.output();
  const std::vector<std::uint16_t> before = samples_from(0);
  ASSERT_FALSE(before.empty());
  // The stream starts with the mixer's silence, whatever its zero level.
  const int silence = before.front();
  ASSERT_FALSE(sound_in(before, silence)) << "sound before any click";

  const SoundCase c = GetParam();
  Point target = parking_spot;
  if (c.target == Target::gap) {
    target = Point{cell_origin(0).x + board_grid::tile_size, cell_centre(0).y};
  } else {
    const int cell = first_cell_of_region(board, c.target == Target::group);
    ASSERT_GE(cell, 0) << board_text(board);
    target = cell_centre(cell);
  }
  const std::size_t mark = stream_size();
  game.click(target);
  game.park_pointer();

  if (c.heard) {
    EXPECT_TRUE(wait_until(
        [&] { return sound_in(samples_from(mark), silence); }, sound_timeout))
        << "nothing heard";
  } else {
    pause_for(quiet_time);
    const std::vector<std::uint16_t> after = samples_from(mark);
    ASSERT_FALSE(after.empty()) << "the sound stream stopped";
    EXPECT_FALSE(sound_in(after, silence)) << "a sound for a click on no gem";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sound, ClickSound,
    testing::Values(SoundCase{"removal", Target::group, true},
                    SoundCase{"refusal", Target::lone_gem, true},
                    SoundCase{"gap_between_cells", Target::gap, false}),
    by_name);

} // namespace
} // namespace e2e
