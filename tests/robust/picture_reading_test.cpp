// The game makes its pictures and sounds itself from the bytes it read and
// checked; the library's own readers, given the same file, must make the
// same thing. Held pixel for pixel, with the palette the reading leaves
// behind: every shipped picture and sound, and every picture layout the
// bad-file table plays, in the game's window as the game reads them.
#include "asset_files.h"
#include "bmp_reader.h"
#include "cases.h"
#include "game_constants.h"
#include "media_loading.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The library in the game's window and colour depth: the screen decides
// where 16-bit colour keeps red, green and blue, and so how both readings
// convert a picture.
void start_library() {
  static const bool started = [] {
    if (allegro_init() != 0)
      return false;
    set_color_depth(colour_depth);
    return set_gfx_mode(GFX_AUTODETECT_WINDOWED, sx_size, sy_size, 0, 0) == 0;
  }();
  ASSERT_TRUE(started);
}

using Bitmap = std::unique_ptr<BITMAP, void (*)(BITMAP *)>;
using Sample = std::unique_ptr<SAMPLE, void (*)(SAMPLE *)>;

// The two colours of the pictures written here, as in the bad-file table.
constexpr kit::Rgb left_rgb{255, 128, 0};
constexpr kit::Rgb right_rgb{0, 128, 255};
constexpr int tile_side = board_grid::tile_size;

struct PictureCase {
  std::string name;
  const asset_files::layout *layout; // nullptr: a shipped file
  int width, height;                 // of the picture written in a layout
};

void PrintTo(const PictureCase &c, std::ostream *out) { *out << c.name; }

std::vector<PictureCase> picture_cases() {
  std::vector<PictureCase> cases;
  for (const std::string &name : game_files::all())
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0)
      cases.push_back({name, nullptr, 0, 0});
  // A screen-wide picture and a tile, whose odd width pads every row.
  for (const asset_files::layout &l : asset_files::accepted_layouts) {
    cases.push_back(
        {std::string(l.name) + "_screen.bmp", &l, sx_size, sy_size});
    cases.push_back(
        {std::string(l.name) + "_tile.bmp", &l, tile_side, tile_side});
  }
  return cases;
}

std::string case_name(const testing::TestParamInfo<PictureCase> &info) {
  return kit::test_name(info.param.name.substr(0, info.param.name.size() - 4));
}

// Where a picture's pixels first differ, or "" when they are all the same.
std::string first_difference(BITMAP *ours, BITMAP *theirs) {
  if (ours->w != theirs->w || ours->h != theirs->h ||
      bitmap_color_depth(ours) != bitmap_color_depth(theirs))
    return "a picture of another size or depth";
  for (int y = 0; y < ours->h; ++y)
    for (int x = 0; x < ours->w; ++x)
      if (getpixel(ours, x, y) != getpixel(theirs, x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

bool same_palette(const PALETTE a, const PALETTE b) {
  for (int e = 0; e < PAL_SIZE; ++e)
    if (a[e].r != b[e].r || a[e].g != b[e].g || a[e].b != b[e].b)
      return false;
  return true;
}

class GamePicture : public testing::TestWithParam<PictureCase> {
protected:
  void SetUp() override { start_library(); }
};

TEST_P(GamePicture, is_the_librarys_own_reading_pixel_for_pixel) {
  const PictureCase &c = GetParam();
  if (c.layout)
    asset_files::write_file(
        c.name,
        asset_files::bmp_in(*c.layout, c.width, c.height, left_rgb, right_rgb));
  // The game reads into the library's default palette; the library reads
  // here into a copy of it as it was.
  PALETTE before;
  std::memcpy(before, default_palette, sizeof before);
  int why = -1;
  Bitmap ours(load_checked_bmp(c.name.c_str(), &why), destroy_bitmap);
  PALETTE ours_left;
  std::memcpy(ours_left, default_palette, sizeof ours_left);
  std::memcpy(default_palette, before, sizeof before);
  PALETTE theirs_left;
  std::memcpy(theirs_left, before, sizeof before);
  Bitmap theirs(load_bmp(c.name.c_str(), theirs_left), destroy_bitmap);

  ASSERT_TRUE(ours) << "the game refused it (reason " << why << ")";
  ASSERT_TRUE(theirs);
  EXPECT_EQ(bitmap_color_depth(ours.get()), colour_depth);
  EXPECT_EQ(first_difference(ours.get(), theirs.get()), "");
  EXPECT_TRUE(same_palette(ours_left, theirs_left));
  if (!c.layout) {
    // The game's own files are in the layouts it copies itself.
    asset_check::opened_file file(c.name.c_str());
    EXPECT_NE(
        layout_of(asset_check::read_checked_bmp_head(file, sx_size, sy_size)),
        bmp_layout::read_by_library);
  }
}

INSTANTIATE_TEST_SUITE_P(Reading, GamePicture,
                         testing::ValuesIn(picture_cases()), case_name);

class GameSound : public testing::TestWithParam<const char *> {
protected:
  void SetUp() override { start_library(); }
};

TEST_P(GameSound, is_the_librarys_own_reading_sample_for_sample) {
  Sample ours(load_checked_sample(GetParam()), destroy_sample);
  Sample theirs(load_sample(GetParam()), destroy_sample);
  ASSERT_TRUE(ours);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(ours->bits, theirs->bits);
  EXPECT_EQ(ours->stereo, theirs->stereo);
  EXPECT_EQ(ours->freq, theirs->freq);
  ASSERT_EQ(ours->len, theirs->len);
  const std::size_t bytes =
      ours->len * (ours->bits / 8) * (ours->stereo ? 2 : 1);
  EXPECT_EQ(std::memcmp(ours->data, theirs->data, bytes), 0);
}

INSTANTIATE_TEST_SUITE_P(Reading, GameSound,
                         testing::Values(game_files::removal_sound,
                                         game_files::refusal_sound),
                         kit::by_file_stem);

} // namespace
