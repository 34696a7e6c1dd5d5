// Every file the game needs, and one tile, replaced in turn by a broken copy
// or by a good file of another kind, or left as it is but not to be read,
// and the real game started on it: a good file is read and played, a broken
// one is refused with the game's message for that file (a tile: plain
// circles instead), one that cannot be read with the system's reason after
// the message, and nothing crashes, hangs or leaves a half-drawn window.
#include "asset_files.h"
#include "cases.h"
#include "e2e_steps.h"
#include "files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace e2e;
using namespace kit;
using asset_files::bytes;
using kit::model::dealt;

// A start-up that burns more than this much processor time before it shows
// the title or gives up counts as a hang: every file tried here is small, or
// all but its headers is a hole that must not be read.
constexpr double start_up_cpu_limit_s = 1.0;

// What a corrupt header claims, in a file of tiny_file_size bytes.
constexpr std::size_t tiny_file_size = 100;
constexpr std::size_t cut_header_size = 20;
constexpr std::uint32_t absurd_side = 100000;   // w * h overflows an int
constexpr std::uint32_t huge_side = 20000;      // 400 million missing pixels
constexpr std::uint32_t minus_one = 0xffffffff; // -1 read as a signed side
constexpr std::uint32_t absurd_length = 0xfffffff0;
constexpr std::uint32_t os2_header_size = 12;
constexpr std::uint32_t far_offset = 0x7fffffff;
constexpr std::uint32_t rle8 = 1;
constexpr std::uint32_t pcm_float = 3;
constexpr unsigned seven_channels = 7;

// Sizes of files that are mostly a hole (nothing written, nothing stored):
// a header claiming a picture of gigabytes, and a sound followed by
// gigabytes.
constexpr std::uint32_t sparse_picture_width = 26000;
constexpr std::uint32_t sparse_picture_height = 25600;
constexpr std::uintmax_t sparse_picture_size =
    file_layout::bmp_headers_size +
    file_layout::bmp_stride(sparse_picture_width, 24) * sparse_picture_height;
constexpr std::uintmax_t gib = std::uintmax_t(1) << 30;
constexpr std::uint32_t two_gib_of_samples = 0x7ff00000;
// Enough room for the game, far too little for a file read whole.
constexpr long one_gib_of_address_space_kib = 1024L * 1024;

// The two halves of every good picture written here: a reader that swaps
// rows, columns or channels shows it.
constexpr Rgb left_rgb{255, 128, 0};
constexpr Rgb right_rgb{0, 128, 255};

enum class Kind { picture, sound };
enum class Outcome { plays, refused };
// A good file that the game may not read: its mode forbids it, or its name
// is a symbolic link to itself.
enum class Access { readable, not_permitted, link_loop };

struct GameFile {
  const char *name;
  Kind kind;
  const char *message; // nullptr: a tile, whose loss is no error
  int width, height;   // of the good pictures written in its place
};

constexpr int tile_side = board_grid::tile_size;
const std::string first_tile = game_files::tile(1, false);

const GameFile tried_files[] = {
    {game_files::title_picture, Kind::picture, "gfx file not found!", sx_size,
     sy_size},
    {game_files::game_over_picture, Kind::picture, "gfx file not found!",
     sx_size, sy_size},
    {first_tile.c_str(), Kind::picture, nullptr, tile_side, tile_side},
    {game_files::removal_sound, Kind::sound, "sound_01.wav file not found!", 0,
     0},
    {game_files::refusal_sound, Kind::sound, "sound_02.wav file not found!", 0,
     0},
};

// A variant is written over the game's file; `original` is the file as it
// was, the game's own.
using maker = std::function<bytes(const bytes &original, const GameFile &)>;

struct Variant {
  const char *name;
  Kind kind;
  Outcome outcome;
  maker make; // empty: a folder takes the file's name
  // The file is then grown to this size by a hole at its end (0: left as
  // made).
  std::uintmax_t grown_to = 0;
  // The game runs under `ulimit -v` of this size (0: no limit).
  long address_space_kib = 0;
  Access access = Access::readable;
};

// The system's reason the game gives on the message's second line, for a
// file that is there but cannot be read (nullptr: none).
const char *reason(Access access) {
  switch (access) {
  case Access::not_permitted:
    return std::strerror(EACCES);
  case Access::link_loop:
    return std::strerror(ELOOP);
  case Access::readable:
    break;
  }
  return nullptr;
}

// Root reads any file whatever its mode: the game runs without the two
// capabilities that let it.
std::vector<std::string> without_reading_everything(const std::string &game) {
  if (geteuid() != 0)
    return {game};
  const std::string caps = "-dac_override,-dac_read_search";
  return {"setpriv", "--inh-caps=" + caps, "--bounding-set=" + caps, "--",
          game};
}

bytes first_bytes(const bytes &b, std::size_t n) {
  return bytes(b.begin(),
               b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
}

bytes picture(int bits, const GameFile &f) {
  return asset_files::bmp(bits, f.width, f.height, left_rgb, right_rgb);
}

using asset_files::masks_5_6_5;
using asset_files::masks_8_8_8;
// Red and blue of 5-6-5 around a green of 5 bits: the library goes by red
// and blue alone and would read 6.
constexpr asset_files::masks masks_5_5_5_green_in_5_6_5{0xf800, 0x03e0, 0x001f};
constexpr asset_files::masks masks_blue_first{0x001f, 0x07e0, 0xf800};
constexpr std::size_t masks_gap = 4;

bytes fields_picture(int bits, const GameFile &f, asset_files::masks m,
                     std::size_t gap = 0) {
  return asset_files::bmp_bit_fields(bits, f.width, f.height, left_rgb,
                                     right_rgb, m, gap);
}

maker with_fields(int bits, asset_files::masks m, std::size_t gap = 0) {
  return [=](const bytes &, const GameFile &f) {
    return fields_picture(bits, f, m, gap);
  };
}

// A tiny file whose header claims a picture of w x h.
bytes claiming_size(const GameFile &f, std::uint32_t w, std::uint32_t h) {
  bytes b = first_bytes(picture(24, f), tiny_file_size);
  file_layout::set_le(b, file_layout::bmp_width_at, 4, w);
  file_layout::set_le(b, file_layout::bmp_height_at, 4, h);
  return b;
}

bytes patched32(bytes b, std::size_t at, std::uint32_t v) {
  file_layout::set_le(b, at, 4, v);
  return b;
}

bytes patched16(bytes b, std::size_t at, std::uint32_t v) {
  file_layout::set_le(b, at, 2, v);
  return b;
}

constexpr int sound_frames = 4000;
constexpr int cd_rate = 44100;
constexpr int common_rate = 22050;
constexpr int low_rate = 11025;

bytes sound(int bits, int channels, int rate) {
  return asset_files::wav(bits, channels, rate, sound_frames);
}

std::vector<Variant> variants() {
  using file_layout::bmp_compression_at;
  using file_layout::bmp_info_size_at;
  const auto P = Kind::picture;
  const auto S = Kind::sound;
  const auto ok = Outcome::plays;
  const auto no = Outcome::refused;
  const auto good_sound = [](int bits, int channels, int rate) {
    return [=](const bytes &, const GameFile &) {
      return sound(bits, channels, rate);
    };
  };
  std::vector<Variant> all = {
      // Pictures.
      {"empty", P, no, [](const bytes &, const GameFile &) { return bytes{}; }},
      {"header_cut_short", P, no,
       [](const bytes &o, const GameFile &) {
         return first_bytes(o, cut_header_size);
       }},
      {"pixels_cut_short", P, no,
       [](const bytes &o, const GameFile &) {
         return first_bytes(o, o.size() / 2);
       }},
      {"wrong_magic", P, no,
       [](bytes o, const GameFile &) {
         std::swap(o.at(0), o.at(1));
         return o;
       }},
      {"absurd_size", P, no,
       [](const bytes &, const GameFile &f) {
         return claiming_size(f, absurd_side, absurd_side);
       }},
      {"huge_size", P, no,
       [](const bytes &, const GameFile &f) {
         return claiming_size(f, huge_side, huge_side);
       }},
      {"size_minus_one", P, no,
       [](const bytes &, const GameFile &f) {
         return claiming_size(f, minus_one, minus_one);
       }},
      {"os2_header_size", P, no,
       [](const bytes &, const GameFile &f) {
         return patched32(picture(24, f), bmp_info_size_at, os2_header_size);
       }},
      {"rle_runs_past_the_rows", P, no,
       [](const bytes &, const GameFile &f) {
         bytes b = patched32(picture(8, f), bmp_compression_at, rle8);
         const std::size_t pixels =
             file_layout::le(b, file_layout::bmp_pixels_at, 4);
         std::fill(b.begin() + static_cast<std::ptrdiff_t>(pixels), b.end(),
                   0xff);
         return b;
       }},
      // Found by the fuzz target (tests/fuzz): the library spins to a far
      // pixel offset, allocates a negative size for top-down rows, and makes
      // a black picture of a depth that does not exist.
      {"pixels_offset_past_the_end", P, no,
       [](const bytes &, const GameFile &f) {
         return patched32(picture(24, f), file_layout::bmp_pixels_at,
                          far_offset);
       }},
      {"rows_top_down", P, no,
       [](const bytes &, const GameFile &f) {
         return patched32(picture(24, f), file_layout::bmp_height_at,
                          static_cast<std::uint32_t>(-f.height));
       }},
      {"zero_bits_per_pixel", P, no,
       [](const bytes &, const GameFile &f) {
         return patched16(picture(24, f), file_layout::bmp_bits_at, 0);
       }},
      {"v5_header", P, no,
       [](const bytes &, const GameFile &f) {
         return asset_files::with_v5_header(picture(24, f));
       }},
      {"folder", P, no, nullptr},
      // No picture larger than the screen can be shown whole.
      {"wider_than_the_screen", P, no,
       [](const bytes &, const GameFile &) {
         return asset_files::bmp(24, sx_size + 1, sy_size, left_rgb, right_rgb);
       }},
      {"higher_than_the_screen", P, no,
       [](const bytes &, const GameFile &) {
         return asset_files::bmp(24, sx_size, sy_size + 1, left_rgb, right_rgb);
       }},
      {"gigabytes_of_rows_in_a_hole", P, no,
       [](const bytes &, const GameFile &f) {
         return claiming_size(f, sparse_picture_width, sparse_picture_height);
       },
       sparse_picture_size},
      // The library reads these wrong or not at all: rows after a gap
      // (it takes them right after the masks), masks in 24 bits, masks it
      // mistakes for 5-6-5, and blue in the high bits.
      {"bit_fields_rows_after_a_gap", P, no,
       with_fields(16, masks_5_6_5, masks_gap)},
      {"bit_fields_in_24_bits", P, no, with_fields(24, masks_8_8_8)},
      {"bit_fields_green_of_5_in_5_6_5", P, no,
       with_fields(16, masks_5_5_5_green_in_5_6_5)},
      {"bit_fields_blue_first", P, no, with_fields(16, masks_blue_first)},
      // Sounds.
      {"empty", S, no, [](const bytes &, const GameFile &) { return bytes{}; }},
      {"header_cut_short", S, no,
       [](const bytes &o, const GameFile &) {
         return first_bytes(o, cut_header_size);
       }},
      {"samples_cut_short", S, no,
       [](const bytes &o, const GameFile &) {
         return first_bytes(o, o.size() / 2);
       }},
      {"wrong_magic", S, no,
       [](bytes o, const GameFile &) {
         o.at(3) = 'X';
         return o;
       }},
      {"absurd_length", S, no,
       [](const bytes &, const GameFile &) {
         return patched32(
             first_bytes(sound(16, 1, common_rate), tiny_file_size),
             asset_files::wav_data_size_at, absurd_length);
       }},
      {"rate_zero", S, no,
       [](const bytes &, const GameFile &) {
         return patched32(sound(16, 1, common_rate), asset_files::wav_rate_at,
                          0);
       }},
      {"seven_channels", S, no,
       [](const bytes &, const GameFile &) {
         return patched16(sound(16, 1, common_rate),
                          asset_files::wav_channels_at, seven_channels);
       }},
      {"float_samples", S, no,
       [](const bytes &, const GameFile &) {
         return patched16(sound(16, 1, common_rate), asset_files::wav_format_at,
                          pcm_float);
       }},
      {"folder", S, no, nullptr},
      // Only the headers are read, so a file's size costs nothing; what
      // follows the samples is never read.
      {"two_gigabytes_after_the_samples", S, ok,
       [](const bytes &o, const GameFile &) { return o; }, 2 * gib},
      {"forty_gigabytes_after_the_samples", S, ok,
       [](const bytes &o, const GameFile &) { return o; }, 40 * gib},
      {"two_gigabytes_after_the_samples_in_one_gigabyte_of_memory", S, ok,
       [](const bytes &o, const GameFile &) { return o; }, 2 * gib,
       one_gib_of_address_space_kib},
      {"two_gigabytes_of_samples", S, no,
       [](const bytes &, const GameFile &) {
         return patched32(sound(16, 1, common_rate),
                          asset_files::wav_data_size_at, two_gib_of_samples);
       },
       asset_files::wav_header_size + two_gib_of_samples},
      {"two_gigabytes_of_empty_chunks", S, no,
       [](const bytes &, const GameFile &) {
         return first_bytes(sound(16, 1, common_rate),
                            asset_files::wav_data_chunk_at);
       },
       2 * gib},
      {"wav_8_bit_mono", S, ok, good_sound(8, 1, common_rate)},
      {"wav_8_bit_stereo", S, ok, good_sound(8, 2, common_rate)},
      {"wav_16_bit_stereo", S, ok, good_sound(16, 2, common_rate)},
      {"wav_11025_hz", S, ok, good_sound(16, 1, low_rate)},
      {"wav_44100_hz", S, ok, good_sound(16, 1, cd_rate)},
      {"wav_extra_chunk_before_the_samples", S, ok,
       [](const bytes &, const GameFile &) {
         bytes b = sound(16, 1, common_rate);
         const bytes list = {'L', 'I', 'S', 'T', 4,   0,
                             0,   0,   'v', 'e', 's', 'k'};
         b.insert(b.begin() + asset_files::wav_data_chunk_at, list.begin(),
                  list.end());
         // The RIFF chunk holds everything after its own header.
         file_layout::set_le(
             b, file_layout::wav_riff_size_at, 4,
             static_cast<std::uint32_t>(b.size() -
                                        file_layout::wav_chunk_header_size));
         return b;
       }},
  };
  // The good file, but not to be read.
  const auto as_it_was = [](const bytes &o, const GameFile &) { return o; };
  for (const Kind kind : {P, S}) {
    all.push_back(
        {"not_permitted", kind, no, as_it_was, 0, 0, Access::not_permitted});
    all.push_back({"link_loop", kind, no, as_it_was, 0, 0, Access::link_loop});
  }
  // Every picture layout the check accepts, played.
  for (const asset_files::layout &l : asset_files::accepted_layouts)
    all.push_back({l.name, P, ok, [l](const bytes &, const GameFile &f) {
                     return asset_files::bmp_in(l, f.width, f.height, left_rgb,
                                                right_rgb);
                   }});
  return all;
}

struct Case {
  GameFile file;
  Variant variant;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const GameFile &f : tried_files)
    for (const Variant &v : variants())
      if (v.kind == f.kind)
        all.push_back({f, v});
  return all;
}

// gtest prints a case as this, in test lists and failures.
void PrintTo(const Case &c, std::ostream *out) {
  *out << c.file.name << " as " << c.variant.name;
}

std::string case_name(const testing::TestParamInfo<Case> &info) {
  return kit::test_name(
      std::filesystem::path(info.param.file.name).stem().string() + "_" +
      info.param.variant.name);
}

// Processor time of the children this process has reaped.
double reaped_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto s = [](const timeval &t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
  };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// The good pictures written here, as the screen shows them.
Image pattern(int width, int height) {
  Image image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.pixels.push_back(x >= width / 2 ? right_rgb : left_rgb);
  return image;
}

// A cell drawn with the good tile written here: its two halves.
bool shows_pattern_tile(const Image &shot, int cell) {
  constexpr int left_x = 10, right_x = 50, middle_y = 30;
  const Point o = cell_origin(cell);
  return shows_colour(shot.at(o.x + left_x, o.y + middle_y), left_rgb) &&
         shows_colour(shot.at(o.x + right_x, o.y + middle_y), right_rgb);
}

bool some_cell_shows_pattern_tile(const Image &shot) {
  for (int cell = 0; cell < board_cells; ++cell)
    if (shows_pattern_tile(shot, cell))
      return true;
  return false;
}

class GameFileVariant : public testing::TestWithParam<Case> {};

TEST_P(GameFileVariant, is_played_or_refused_with_its_message) {
  const GameFile &file = GetParam().file;
  const Variant &variant = GetParam().variant;
  const bool tile = file.message == nullptr;
  const bool refused = variant.outcome == Outcome::refused;

  const Image title = std::string(file.name) == title_file && !refused
                          ? pattern(sx_size, sy_size)
                          : load_picture(title_file);
  ASSERT_FALSE(title.empty());
  GameOptions options;
  if (variant.address_space_kib != 0) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs terabytes of address space";
#endif
    options.command = {"/bin/sh", "-c",
                       "ulimit -v " +
                           std::to_string(variant.address_space_kib) +
                           " && exec \"$0\"",
                       game_binary()};
  }
  const bytes original = asset_files::read_file(file.name);
  std::filesystem::remove(file.name);
  if (variant.make)
    asset_files::write_file(file.name, variant.make(original, file));
  else
    std::filesystem::create_directory(file.name);
  if (variant.grown_to != 0)
    std::filesystem::resize_file(file.name, variant.grown_to);
  if (variant.access == Access::not_permitted) {
    std::filesystem::permissions(file.name, std::filesystem::perms::none);
    options.command = without_reading_everything(game_binary());
  } else if (variant.access == Access::link_loop) {
    std::filesystem::remove(file.name);
    std::filesystem::create_symlink(file.name, file.name);
  }

  const double reaped_before = reaped_cpu_seconds();
  Game game(options);
  ASSERT_TRUE(game.start());

  if (refused && !tile) {
    const auto status = game.wait_exit(start_timeout);
    ASSERT_TRUE(status) << "the game went on (or hangs) on " << variant.name;
    EXPECT_LT(reaped_cpu_seconds() - reaped_before, start_up_cpu_limit_s);
    EXPECT_TRUE(status->exited && status->code != 0) << status->describe();
    const char *why = reason(variant.access);
    EXPECT_EQ(message_text(),
              message_box(why ? std::string(file.message) + "\n" + why
                              : std::string(file.message)));
    EXPECT_FALSE(sanitizer_spoke(game.output())) << game.output();
    expect_bounded_run(*status);
    return;
  }

  ASSERT_TRUE(game.wait_for_window()) << game.output();
  const Image shot = game.wait_for_screen(
      [&](const Image &s) { return shows_title(s, title); });
  const double start_up_cpu = cpu_seconds(game.pid());
  ASSERT_FALSE(shot.empty())
      << "title shown at " << share_shown(game.screenshot(), title) * 100
      << "%\n"
      << game.output();
  EXPECT_LT(start_up_cpu, start_up_cpu_limit_s);

  if (tile) {
    ASSERT_TRUE(game.wait_until_ready());
    game.press_key(Key::digit_3);
    const Image board = game.wait_for_screen([&](const Image &s) {
      return refused ? dealt(read_board(s), 3)
                     : some_cell_shows_pattern_tile(s);
    });
    EXPECT_FALSE(board.empty())
        << (refused ? "no plain circles: " : "the tile is not drawn: ")
        << board_text(read_board(game.screenshot()));
    EXPECT_TRUE(back_to_title(game, title));
  }

  game.press_key(Key::escape);
  const auto status = game.wait_exit();
  ASSERT_TRUE(status) << "ESC did not end the game";
  EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
  EXPECT_EQ(message_text(), "");
  EXPECT_FALSE(sanitizer_spoke(game.output())) << game.output();
  expect_bounded_run(*status);
}

INSTANTIATE_TEST_SUITE_P(RobustFiles, GameFileVariant,
                         testing::ValuesIn(cases()), case_name);

// The game started where none of its files are (the program copied out
// alone, or started from another folder): the message keeps its first line
// and names, on a second, the first file it needs and the folder it looked
// in, with what to do.
TEST(EmptyFolder, names_the_missing_title_picture_and_the_folder_it_looked_in) {
  const std::filesystem::path empty =
      std::filesystem::current_path() / "no_game_files";
  std::filesystem::create_directory(empty);
  GameOptions options;
  options.working_dir = empty.string();
  Game game(options);
  ASSERT_TRUE(game.start());
  const auto status = game.wait_exit(start_timeout);
  ASSERT_TRUE(status) << "the game went on (or hangs) without its files";
  EXPECT_TRUE(status->exited_with(start_up_failure_status))
      << status->describe();
  const std::string text = message_text();
  const std::string first_line = "gfx file not found!\n";
  ASSERT_EQ(text.substr(0, first_line.size()), first_line) << text;
  const std::string second_line = text.substr(first_line.size());
  EXPECT_NE(second_line.find(game_files::title_picture), std::string::npos)
      << text;
  EXPECT_NE(second_line.find(empty.string()), std::string::npos) << text;
  EXPECT_NE(second_line.find("build folder"), std::string::npos) << text;
  EXPECT_EQ(std::count(second_line.begin(), second_line.end(), '\n'), 1)
      << "one line, ended by the box's own line break: " << text;
  EXPECT_FALSE(sanitizer_spoke(game.output())) << game.output();
}

} // namespace
