// The committed pictures and sounds, read back with the library in the
// game's 16-bit colour: their sizes and formats, what the tiles, the overlay
// and the sounds must look and sound like, and that make_assets makes them
// byte for byte.
#include "board_media.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string assets_dir = VESKARO_SOURCE_DIR "/assets/";
constexpr int tile_size = CELL::cell_size + 1;

std::vector<std::string> asset_names() {
  std::vector<std::string> names = game_files::all();
  std::sort(names.begin(), names.end());
  return names;
}

// The library with memory bitmaps only, in the game's colour depth, so
// pictures are converted on loading exactly as in the game.
void start_library() {
  static const bool started = [] {
    const bool ok = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    set_color_depth(colour_depth);
    return ok;
  }();
  ASSERT_TRUE(started);
}

using Bitmap = std::unique_ptr<BITMAP, void (*)(BITMAP *)>;

Bitmap load_picture(const std::string &name) {
  return Bitmap(load_bmp((assets_dir + name).c_str(), default_palette),
                destroy_bitmap);
}

using kit::Rgb;

Rgb at(BITMAP *bmp, int x, int y) {
  const int p = getpixel(bmp, x, y);
  return {getr(p), getg(p), getb(p)};
}

int brightness(Rgb c) { return std::max({c.r, c.g, c.b}); }
bool lit(Rgb c) { return brightness(c) > 40; }

float saturation(Rgb c) {
  const int top = brightness(c);
  const int low = std::min({c.r, c.g, c.b});
  return top == 0 ? 0.0f : float(top - low) / top;
}

// Hue in degrees, 0 red, 120 green, 240 blue.
float hue(Rgb c) {
  const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  const float top = std::max({r, g, b}), span = top - std::min({r, g, b});
  if (span == 0)
    return 0;
  float h = top == r   ? (g - b) / span
            : top == g ? 2 + (b - r) / span
                       : 4 + (r - g) / span;
  h *= 60;
  return h < 0 ? h + 360 : h;
}

float hue_apart(float a, float b) {
  const float d = std::abs(a - b);
  return std::min(d, 360 - d);
}

template <typename T> T median(std::vector<T> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Which pixels of a tile show the stone (or its glow).
std::vector<bool> silhouette(BITMAP *tile) {
  std::vector<bool> s;
  for (int y = 0; y < tile->h; ++y)
    for (int x = 0; x < tile->w; ++x)
      s.push_back(lit(at(tile, x, y)));
  return s;
}

std::vector<unsigned char> bytes_of(const fs::path &path) {
  return asset_check::file_bytes(path.c_str());
}

// ---------------------------------------------------------------------------

TEST(Regeneration, make_assets_draws_exactly_the_committed_files) {
#ifndef VESKARO_MAKE_ASSETS
  GTEST_SKIP() << "make_assets is not built here (no libsndfile)";
#else
  char folder[] = "/tmp/veskaro-assets.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string command =
      std::string("'") + VESKARO_MAKE_ASSETS + "' '" + folder + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::vector<std::string> made;
  for (const auto &entry : fs::directory_iterator(folder))
    made.push_back(entry.path().filename().string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, asset_names());
  for (const std::string &name : asset_names())
    EXPECT_TRUE(bytes_of(fs::path(folder) / name) ==
                bytes_of(assets_dir + name))
        << name << " differs from the committed file";
  fs::remove_all(folder);
#endif
}

TEST(Regeneration, make_assets_fails_on_a_folder_it_cannot_write_into) {
#ifndef VESKARO_MAKE_ASSETS
  GTEST_SKIP() << "make_assets is not built here (no libsndfile)";
#else
  const std::string command = std::string("'") + VESKARO_MAKE_ASSETS +
                              "' /nonexistent/veskaro 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
#endif
}

// ---------------------------------------------------------------------------

struct PictureCase {
  std::string name;
  int width, height;
};

std::vector<PictureCase> picture_cases() {
  std::vector<PictureCase> cases = {
      {game_files::title_picture, sx_size, sy_size},
      {game_files::game_over_picture, sx_size, sy_size}};
  for (int kind = 1; kind <= gem_kinds_max; ++kind)
    for (bool highlighted : {false, true})
      cases.push_back(
          {game_files::tile(kind, highlighted), tile_size, tile_size});
  return cases;
}

void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.name; }

class Picture : public testing::TestWithParam<PictureCase> {
protected:
  void SetUp() override { start_library(); }
};

TEST_P(Picture, loads_as_the_game_loads_it_at_its_full_size) {
  const PictureCase &c = GetParam();
  EXPECT_TRUE(asset_check::bmp_fits((assets_dir + c.name).c_str()));
  Bitmap bmp = load_picture(c.name);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->w, c.width);
  EXPECT_EQ(bmp->h, c.height);
  EXPECT_EQ(bitmap_color_depth(bmp.get()), colour_depth);
}

// The generator draws in the game's 16-bit colour and the file holds those
// colours widened to bytes, so loading loses nothing: the game shows each
// pixel exactly as an image viewer shows the file.
TEST_P(Picture, keeps_every_colour_of_the_file_in_the_game_s_16_bit_colour) {
  const std::vector<unsigned char> file =
      bytes_of(assets_dir + GetParam().name);
  Bitmap bmp = load_picture(GetParam().name);
  ASSERT_TRUE(bmp);
  constexpr int bytes_per_pixel = 3;
  ASSERT_EQ(asset_check::le(file, asset_check::bmp_bits_at, 2),
            8u * bytes_per_pixel);
  const std::uint32_t pixels_at =
      asset_check::le(file, asset_check::bmp_pixels_at, 4);
  const int stride = (bmp->w * bytes_per_pixel + 3) / 4 * 4;
  long changed = 0;
  for (int y = 0; y < bmp->h; ++y) {
    // Rows run from the bottom up, each pixel blue, green, red.
    const unsigned char *row =
        file.data() + pixels_at + std::size_t(bmp->h - 1 - y) * stride;
    for (int x = 0; x < bmp->w; ++x) {
      const unsigned char *p = row + x * bytes_per_pixel;
      const Rgb seen = at(bmp.get(), x, y);
      changed += seen.r != p[2] || seen.g != p[1] || seen.b != p[0];
    }
  }
  EXPECT_EQ(changed, 0) << "pixels whose colour the game changes";
}

INSTANTIATE_TEST_SUITE_P(Assets, Picture, testing::ValuesIn(picture_cases()),
                         [](const testing::TestParamInfo<PictureCase> &info) {
                           std::string n = info.param.name.substr(
                               0, info.param.name.find('.'));
                           return n;
                         });

// ---------------------------------------------------------------------------

class Tile : public testing::TestWithParam<int> {
protected:
  void SetUp() override {
    start_library();
    ASSERT_TRUE(normal = load_picture(game_files::tile(GetParam(), false)));
    ASSERT_TRUE(highlighted = load_picture(game_files::tile(GetParam(), true)));
  }
  Bitmap normal{nullptr, destroy_bitmap};
  Bitmap highlighted{nullptr, destroy_bitmap};
};

TEST_P(Tile, shows_the_simple_drawing_colour_of_its_kind) {
  const int kind = GetParam();
  const Rgb table = {TCR[kind - 1], TCG[kind - 1], TCB[kind - 1]};
  std::vector<float> hues, saturations;
  std::vector<int> levels;
  for (int y = 0; y < tile_size; ++y) {
    for (int x = 0; x < tile_size; ++x) {
      const Rgb c = at(normal.get(), x, y);
      if (!lit(c))
        continue;
      saturations.push_back(saturation(c));
      levels.push_back(brightness(c));
      // Glints and deep shadow carry no colour worth comparing.
      if (saturation(c) > 0.35f)
        hues.push_back(hue(c));
    }
  }
  ASSERT_FALSE(levels.empty());
  // White and grey have no hue: their brightness tells them apart.
  if (saturation(table) == 0) {
    EXPECT_LT(median(saturations), 0.12f);
    // Lit and shaded, the stone's middle tone sits a little under the
    // flat colour: white stays white and grey stays grey.
    const float level = float(median(levels)) / brightness(table);
    EXPECT_GT(level, 0.6f);
    EXPECT_LT(level, 1.1f);
    return;
  }
  ASSERT_FALSE(hues.empty());
  // Blue and violet lie 28 degrees apart; each tile keeps well within half.
  EXPECT_LT(hue_apart(median(hues), hue(table)), 10.0f)
      << "tile hue " << median(hues) << ", simple drawing " << hue(table);
}

TEST_P(Tile, highlighted_tile_is_the_same_stone_brighter_and_outlined) {
  const std::vector<bool> plain = silhouette(normal.get());
  const std::vector<bool> lit_up = silhouette(highlighted.get());
  long plain_count = 0, lit_count = 0, plain_light = 0, lit_light = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const int x = i % tile_size, y = i / tile_size;
    if (plain[i]) {
      EXPECT_TRUE(lit_up[i])
          << "stone pixel (" << x << ", " << y << ") is dark when highlighted";
      ++plain_count;
      plain_light += brightness(at(normal.get(), x, y));
      lit_light += brightness(at(highlighted.get(), x, y));
    }
    lit_count += lit_up[i];
  }
  // The outline adds a ring of light around the whole stone ...
  EXPECT_GT(lit_count, plain_count * 115 / 100);
  // ... and the stone itself shines clearly brighter.
  EXPECT_GT(lit_light, plain_light * 112 / 100);
}

TEST_P(Tile, edges_stay_black_like_the_gaps_between_cells) {
  for (BITMAP *tile : {normal.get(), highlighted.get()}) {
    for (int k = 0; k < tile_size; ++k) {
      for (const auto &[x, y] :
           {std::pair{k, 0}, std::pair{k, tile_size - 1}, std::pair{0, k},
            std::pair{tile_size - 1, k}}) {
        const Rgb c = at(tile, x, y);
        EXPECT_EQ(brightness(c), 0) << "edge pixel (" << x << ", " << y << ")";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, Tile, testing::Range(1, gem_kinds_max + 1),
                         [](const testing::TestParamInfo<int> &info) {
                           return "kind_" + std::to_string(info.param);
                         });

// Share of the pixels two outlines hold in common (intersection over union).
float overlap(const std::vector<bool> &a, const std::vector<bool> &b) {
  long both = 0, either = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 1.0f : float(both) / either;
}

TEST(Tiles, every_kind_has_an_outline_of_its_own) {
  start_library();
  std::vector<std::vector<bool>> outlines;
  for (int kind = 1; kind <= gem_kinds_max; ++kind) {
    Bitmap tile = load_picture(game_files::tile(kind, false));
    ASSERT_TRUE(tile);
    outlines.push_back(silhouette(tile.get()));
  }
  constexpr int three_kind_game = 3;
  for (int a = 0; a < gem_kinds_max; ++a) {
    for (int b = a + 1; b < gem_kinds_max; ++b) {
      // A player who cannot tell the colours apart tells the stones by
      // their outlines; those of the three-kind game differ most.
      const float most = b < three_kind_game ? 0.75f : 0.85f;
      EXPECT_LT(overlap(outlines[a], outlines[b]), most)
          << "kinds " << a + 1 << " and " << b + 1;
    }
  }
}

// ---------------------------------------------------------------------------

TEST(GameOverOverlay, is_mask_colour_around_a_solid_centred_panel) {
  start_library();
  Bitmap overlay = load_picture(game_files::game_over_picture);
  ASSERT_TRUE(overlay);
  const int mask =
      makecol(kit::mask_colour.r, kit::mask_colour.g, kit::mask_colour.b);
  ASSERT_EQ(mask, bitmap_mask_color(overlay.get()));
  int left = sx_size, right = -1, top = sy_size, bottom = -1;
  for (int y = 0; y < sy_size; ++y) {
    for (int x = 0; x < sx_size; ++x) {
      if (getpixel(overlay.get(), x, y) == mask)
        continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, left) << "the overlay is all mask: no panel";
  EXPECT_LE(std::abs(left - (sx_size - 1 - right)), 1);
  EXPECT_LE(std::abs(top - (sy_size - 1 - bottom)), 1);
  const int w = right - left + 1, h = bottom - top + 1;
  // Room for the message and both keys, yet most of the board stays seen.
  EXPECT_GE(w, 320);
  EXPECT_GE(h, 150);
  EXPECT_LT(long(w) * h, long(sx_size) * sy_size / 4);
  long holes = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      holes += getpixel(overlay.get(), x, y) == mask;
  EXPECT_EQ(holes, 0) << "mask-coloured pixels inside the panel";
}

// ---------------------------------------------------------------------------

struct SoundCase {
  std::string name;
  double seconds;
};

void PrintTo(const SoundCase &c, std::ostream *os) {
  *os << c.name << ", " << c.seconds << " s";
}

class Sound : public testing::TestWithParam<SoundCase> {
protected:
  void SetUp() override {
    start_library();
    sample.reset(load_sample((assets_dir + GetParam().name).c_str()));
    ASSERT_TRUE(sample);
  }
  // The library keeps 16-bit samples unsigned, silence at 0x8000.
  int value(unsigned long i) const {
    return static_cast<const unsigned short *>(sample->data)[i] - 0x8000;
  }
  std::unique_ptr<SAMPLE, void (*)(SAMPLE *)> sample{nullptr, destroy_sample};
};

constexpr double longest_sound = 0.3;
constexpr int full_scale = 32767;

TEST_P(Sound, loads_as_a_short_16_bit_mono_sample_of_its_length) {
  EXPECT_TRUE(asset_check::wav_fits((assets_dir + GetParam().name).c_str()));
  EXPECT_EQ(sample->bits, 16);
  EXPECT_EQ(sample->stereo, 0);
  const double seconds = double(sample->len) / sample->freq;
  EXPECT_NEAR(seconds, GetParam().seconds, 1.0 / sample->freq);
  EXPECT_LE(seconds, longest_sound);
}

TEST_P(Sound, fades_in_and_out_and_peaks_just_under_full_scale) {
  const unsigned long edge = sample->freq / 4000; // 0.25 ms
  int peak = 0;
  for (unsigned long i = 0; i < sample->len; ++i)
    peak = std::max(peak, std::abs(value(i)));
  EXPECT_GT(peak, full_scale * 8 / 10);
  EXPECT_LT(peak, full_scale * 99 / 100);
  for (unsigned long i = 0; i < edge; ++i) {
    EXPECT_LT(std::abs(value(i)), full_scale / 50) << "sample " << i;
    EXPECT_LT(std::abs(value(sample->len - 1 - i)), full_scale / 50)
        << "sample " << sample->len - 1 - i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Assets, Sound,
    testing::Values(SoundCase{game_files::removal_sound, 0.25},
                    SoundCase{game_files::refusal_sound, 0.16}),
    [](const testing::TestParamInfo<SoundCase> &info) {
      return info.param.name.substr(0, 8);
    });

// Sign changes per second: high for a chime, low for a thud.
double crossings_per_second(const SAMPLE *s) {
  const auto *data = static_cast<const unsigned short *>(s->data);
  long crossings = 0;
  for (unsigned long i = 1; i < s->len; ++i)
    crossings += (data[i - 1] >= 0x8000) != (data[i] >= 0x8000);
  return crossings * double(s->freq) / s->len;
}

TEST(Sounds, removal_chimes_high_and_refusal_thuds_low) {
  start_library();
  std::unique_ptr<SAMPLE, void (*)(SAMPLE *)> removal(
      load_sample((assets_dir + game_files::removal_sound).c_str()),
      destroy_sample);
  std::unique_ptr<SAMPLE, void (*)(SAMPLE *)> refusal(
      load_sample((assets_dir + game_files::refusal_sound).c_str()),
      destroy_sample);
  ASSERT_TRUE(removal && refusal);
  const double chime = crossings_per_second(removal.get());
  const double thud = crossings_per_second(refusal.get());
  // Twice a second per hertz: above about 1 kHz, and below about 250 Hz.
  EXPECT_GT(chime, 2000);
  EXPECT_LT(thud, 500);
}

} // namespace
