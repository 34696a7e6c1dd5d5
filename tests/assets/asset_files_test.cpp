// The committed pictures and sounds, read back with the library in the
// game's 16-bit colour: their sizes and formats, what the tiles, the overlay
// and the sounds must look and sound like, and that make_assets makes them
// byte for byte.
#include "game_constants.h"

#include "cases.h"
#include "checked_files.h"
#include "file_layout.h"
#include "picture.h"
#include <allegro.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string assets_dir = VESKARO_SOURCE_DIR "/assets/";
constexpr int tile_size = board_grid::tile_size;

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
  return top == 0 ? 0.0f : float(top - low) / float(top);
}

// Hue in degrees, 0 red, 120 green, 240 blue.
float hue(Rgb c) {
  const float r = float(c.r) / 255.0f, g = float(c.g) / 255.0f,
              b = float(c.b) / 255.0f;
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
  return checked_files::file_bytes(path.c_str());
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

// Each picture in a file layout the game copies into its pictures itself,
// without a loss the player sees: 16 bits through 5-6-5 colour masks where
// every colour counts, 8 bits with a palette for the overlay, which is
// mostly mask.
struct PictureCase {
  std::string name;
  int width, height;
  int bits;
  // What 8 bits cost against the picture as drawn: the share of pixels
  // shown in another colour, and how far any of them moves in a channel
  // (of 0..255). The mask colour is kept exactly in every picture.
  double changed_share = 0;
  int largest_change = 0;
};

constexpr int title_bits = 16, overlay_bits = 8, tile_bits = 16;
constexpr double overlay_changed_share = 0.02;
constexpr int overlay_largest_change = 64;

std::vector<PictureCase> picture_cases() {
  std::vector<PictureCase> cases = {
      {game_files::title_picture, sx_size, sy_size, title_bits},
      {game_files::game_over_picture, sx_size, sy_size, overlay_bits,
       overlay_changed_share, overlay_largest_change}};
  for (int kind = 1; kind <= gem_kinds_max; ++kind)
    for (bool highlighted : {false, true})
      cases.push_back({game_files::tile(kind, highlighted), tile_size,
                       tile_size, tile_bits});
  return cases;
}

void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.name; }

class Picture : public testing::TestWithParam<PictureCase> {
protected:
  void SetUp() override { start_library(); }
};

TEST_P(Picture, loads_as_the_game_loads_it_at_its_full_size) {
  const PictureCase &c = GetParam();
  EXPECT_TRUE(checked_files::picture_fits((assets_dir + c.name).c_str()));
  Bitmap bmp = load_picture(c.name);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->w, c.width);
  EXPECT_EQ(bmp->h, c.height);
  EXPECT_EQ(bitmap_color_depth(bmp.get()), colour_depth);
}

// The pixels of a BMP file as the game's 16-bit colours, read here without
// the library: 24 bits, 16 bits through 5-6-5 masks, or 8 bits through a
// palette; rows run from the bottom up.
std::vector<int> file_colours(const std::vector<unsigned char> &file, int w,
                              int h) {
  using file_layout::le;
  const int bits = static_cast<int>(le(file, file_layout::bmp_bits_at, 2));
  const std::uint32_t compression =
      le(file, file_layout::bmp_compression_at, 4);
  const std::size_t pixels_at = le(file, file_layout::bmp_pixels_at, 4);
  const std::size_t palette_at = file_layout::bmp_headers_size -
                                 file_layout::bmp_info_header_size +
                                 le(file, file_layout::bmp_info_size_at, 4);
  const std::size_t stride =
      file_layout::bmp_stride(std::size_t(w), std::size_t(bits));
  std::vector<int> colours;
  for (int y = 0; y < h; ++y) {
    const unsigned char *row =
        file.data() + pixels_at + std::size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      if (bits == 24) {
        const unsigned char *p = row + 3 * x;
        colours.push_back(makecol16(p[2], p[1], p[0]));
      } else if (bits == 16 && compression == file_layout::bmp_bit_fields &&
                 le(file, palette_at, 4) == file_layout::bmp_red_565 &&
                 le(file, palette_at + 4, 4) == file_layout::bmp_green_565 &&
                 le(file, palette_at + 8, 4) == file_layout::bmp_blue_565) {
        const unsigned p = row[2 * x] | row[2 * x + 1] << 8;
        colours.push_back(makecol16(static_cast<int>((p >> 11) << 3),
                                    static_cast<int>(((p >> 5) & 0x3f) << 2),
                                    static_cast<int>((p & 0x1f) << 3)));
      } else if (bits == 8 && compression == file_layout::bmp_uncompressed) {
        const unsigned char *entry = file.data() + palette_at + 4 * row[x];
        colours.push_back(makecol16(entry[2], entry[1], entry[0]));
      } else {
        ADD_FAILURE() << bits << "-bit pixels in a layout not read here";
        return {};
      }
    }
  }
  return colours;
}

TEST_P(Picture, is_stored_in_a_layout_the_game_copies_itself) {
  const std::vector<unsigned char> file =
      bytes_of(assets_dir + GetParam().name);
  ASSERT_GE(file.size(), file_layout::bmp_headers_size);
  EXPECT_EQ(file_layout::le(file, file_layout::bmp_bits_at, 2),
            unsigned(GetParam().bits));
}

// The game shows each pixel exactly as the file holds it: the library's
// reader changes no colour on the way into the game's 16-bit colour.
TEST_P(Picture, keeps_every_colour_of_the_file_in_the_game_s_16_bit_colour) {
  const std::vector<unsigned char> file =
      bytes_of(assets_dir + GetParam().name);
  Bitmap bmp = load_picture(GetParam().name);
  ASSERT_TRUE(bmp);
  const std::vector<int> colours = file_colours(file, bmp->w, bmp->h);
  ASSERT_EQ(colours.size(), std::size_t(bmp->w) * bmp->h);
  long changed = 0;
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x)
      changed += getpixel(bmp.get(), x, y) != colours[y * bmp->w + x];
  EXPECT_EQ(changed, 0) << "pixels whose colour the game changes";
}

// The pictures as drawn, written by the same generator in the library's own
// 24-bit BMP (the layout the game read before), once for all cases.
class AsDrawn {
public:
  static const std::string &folder() {
    static AsDrawn drawn;
    return drawn.path;
  }

private:
  AsDrawn() {
#ifdef VESKARO_MAKE_ASSETS
    char name[] = "/tmp/veskaro-as-drawn.XXXXXX";
    if (mkdtemp(name) == nullptr)
      return;
    const std::string command =
        std::string("'") + VESKARO_MAKE_ASSETS + "' --as-drawn '" + name + "'";
    if (std::system(command.c_str()) == 0)
      path = name;
#endif
  }
  ~AsDrawn() {
    if (!path.empty())
      fs::remove_all(path);
  }
  std::string path;
};

TEST_P(Picture, shows_the_pixels_as_drawn_within_its_stated_loss) {
#ifndef VESKARO_MAKE_ASSETS
  GTEST_SKIP() << "make_assets is not built here (no libsndfile)";
#else
  const PictureCase &c = GetParam();
  ASSERT_FALSE(AsDrawn::folder().empty()) << "make_assets --as-drawn failed";
  Bitmap shipped = load_picture(c.name);
  Bitmap drawn(
      load_bmp((AsDrawn::folder() + "/" + c.name).c_str(), default_palette),
      destroy_bitmap);
  ASSERT_TRUE(shipped && drawn);
  ASSERT_EQ(shipped->w, drawn->w);
  ASSERT_EQ(shipped->h, drawn->h);
  const int mask = makecol(255, 0, 255);
  long changed = 0, mask_changed = 0;
  int largest = 0;
  for (int y = 0; y < drawn->h; ++y) {
    for (int x = 0; x < drawn->w; ++x) {
      const int was = getpixel(drawn.get(), x, y);
      const int is = getpixel(shipped.get(), x, y);
      mask_changed += (was == mask) != (is == mask);
      if (was == is)
        continue;
      ++changed;
      const Rgb a = at(drawn.get(), x, y), b = at(shipped.get(), x, y);
      largest = std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g),
                          std::abs(a.b - b.b)});
    }
  }
  EXPECT_EQ(mask_changed, 0) << "pixels that became or stopped being mask";
  EXPECT_LE(changed, long(c.changed_share * drawn->w * drawn->h))
      << "pixels shown in another colour than drawn";
  EXPECT_LE(largest, c.largest_change) << "largest change of a channel";
#endif
}

INSTANTIATE_TEST_SUITE_P(Assets, Picture, testing::ValuesIn(picture_cases()),
                         kit::by_file_stem);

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
    const float level = float(median(levels)) / float(brightness(table));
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
    const int x = static_cast<int>(i) % tile_size,
              y = static_cast<int>(i) / tile_size;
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
                         [](const testing::TestParamInfo<int> &c) {
                           return "kind_" + std::to_string(c.param);
                         });

// Share of the pixels two outlines hold in common (intersection over union).
float overlap(const std::vector<bool> &a, const std::vector<bool> &b) {
  long both = 0, either = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 1.0f : float(both) / float(either);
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
// Lightness and contrast, as the eye weighs them: relative luminance and
// CIE L* from the sRGB pixels.

double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Linear {
  double r, g, b;
};

Linear linear(Rgb c) { return {linear(c.r), linear(c.g), linear(c.b)}; }

double luminance(Linear c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

double lab_f(double t) {
  return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}

double lightness(double y) { return 116 * lab_f(y) - 16; }

struct Lab {
  double l, a, b;
};

// CIELAB under the D65 white of sRGB.
Lab lab(Linear c) {
  const double x = (0.4124 * c.r + 0.3576 * c.g + 0.1805 * c.b) / 0.95047;
  const double y = luminance(c);
  const double z = (0.0193 * c.r + 0.1192 * c.g + 0.9505 * c.b) / 1.08883;
  return {116 * lab_f(y) - 16, 500 * (lab_f(x) - lab_f(y)),
          200 * (lab_f(y) - lab_f(z))};
}

double delta_e(Lab p, Lab q) {
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}

// How a colour looks to eyes with all three kinds of cones, and to eyes
// with only two: the simulations of Machado, Oliveira and Fernandes (2009)
// at full severity, on linear RGB.
struct Vision {
  const char *name;
  double m[3][3];
  double least_apart; // how far apart (CIE76) two kinds' mean colours must be
};
// Mean colours this far apart tell two small stones apart at a glance; for
// eyes that see only two of the three colour axes, half as far.
const Vision visions[] = {
    {"normal vision", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 20},
    {"protanopia",
     {{0.152286, 1.052583, -0.204868},
      {0.114503, 0.786281, 0.099216},
      {-0.003882, -0.048116, 1.051998}},
     10},
    {"deuteranopia",
     {{0.367322, 0.860646, -0.227968},
      {0.280085, 0.672501, 0.047413},
      {-0.011820, 0.042940, 0.968881}},
     10},
    {"tritanopia",
     {{1.255528, -0.076749, -0.178779},
      {-0.078411, 0.930809, 0.147602},
      {0.004733, 0.691367, 0.303900}},
     10},
};
constexpr std::size_t vision_count = std::size(visions);

Linear seen_with(const Vision &v, Linear c) {
  auto row = [&](int i) {
    return std::clamp(v.m[i][0] * c.r + v.m[i][1] * c.g + v.m[i][2] * c.b, 0.0,
                      1.0);
  };
  return {row(0), row(1), row(2)};
}

// What a tile shows of its stone: its pixels' mean lightness, the
// contrast of its lit part against the black board, and its mean colour
// as each viewer sees it.
struct StoneLook {
  double mean_lightness = 0;
  double contrast = 0; // of the brightest third, against black
  std::array<Lab, vision_count> colour{};
};

constexpr double black_luminance = 0.0;

double contrast_ratio(double lighter, double darker) {
  return (lighter + 0.05) / (darker + 0.05);
}

StoneLook look_of(BITMAP *tile) {
  StoneLook look;
  std::vector<double> ys;
  double l_sum = 0;
  std::array<Linear, vision_count> sums{};
  for (int y = 0; y < tile->h; ++y) {
    for (int x = 0; x < tile->w; ++x) {
      const Rgb c = at(tile, x, y);
      if (!lit(c))
        continue;
      const Linear v = linear(c);
      ys.push_back(luminance(v));
      l_sum += lightness(ys.back());
      for (std::size_t i = 0; i < vision_count; ++i) {
        const Linear seen = seen_with(visions[i], v);
        sums[i] = {sums[i].r + seen.r, sums[i].g + seen.g, sums[i].b + seen.b};
      }
    }
  }
  if (ys.empty())
    return look;
  const double n = double(ys.size());
  look.mean_lightness = l_sum / n;
  std::sort(ys.begin(), ys.end());
  const auto third = ys.begin() + long(ys.size() * 2 / 3);
  const double bright =
      std::accumulate(third, ys.end(), 0.0) / double(ys.end() - third);
  look.contrast = contrast_ratio(bright, black_luminance);
  for (std::size_t i = 0; i < vision_count; ++i)
    look.colour[i] = lab({sums[i].r / n, sums[i].g / n, sums[i].b / n});
  return look;
}

double tile_luminance(BITMAP *tile) {
  double sum = 0;
  for (int y = 0; y < tile->h; ++y)
    for (int x = 0; x < tile->w; ++x)
      sum += luminance(linear(at(tile, x, y)));
  return sum / (tile->w * tile->h);
}

constexpr double least_contrast = 3.0;
constexpr double least_lightness_apart = 6.0;
constexpr double least_highlight_gain = 1.8;

std::vector<StoneLook> stone_looks() {
  std::vector<StoneLook> looks;
  for (int kind = 1; kind <= gem_kinds_max; ++kind) {
    Bitmap normal = load_picture(game_files::tile(kind, false));
    looks.push_back(normal ? look_of(normal.get()) : StoneLook{});
  }
  return looks;
}

TEST(Tiles, every_kind_stands_out_on_the_board_and_apart_in_grey) {
  start_library();
  const std::vector<StoneLook> looks = stone_looks();
  std::printf("kind  L*    contrast  highlight\n");
  for (int kind = 1; kind <= gem_kinds_max; ++kind) {
    Bitmap normal = load_picture(game_files::tile(kind, false));
    Bitmap lit_up = load_picture(game_files::tile(kind, true));
    ASSERT_TRUE(normal && lit_up);
    const StoneLook &look = looks[kind - 1];
    // The whole tile, as the player sees it light up: the stone and the
    // ring around it.
    const double gain =
        tile_luminance(lit_up.get()) / tile_luminance(normal.get());
    std::printf("%d     %4.1f  %4.1f:1    %.2fx\n", kind, look.mean_lightness,
                look.contrast, gain);
    EXPECT_GE(look.contrast, least_contrast) << "kind " << kind;
    EXPECT_GE(gain, least_highlight_gain) << "kind " << kind;
  }
  double closest_grey = 100;
  for (int a = 0; a < gem_kinds_max; ++a) {
    for (int b = a + 1; b < gem_kinds_max; ++b) {
      const double grey =
          std::abs(looks[a].mean_lightness - looks[b].mean_lightness);
      closest_grey = std::min(closest_grey, grey);
      EXPECT_GE(grey, least_lightness_apart)
          << "kinds " << a + 1 << " and " << b + 1 << " look alike in grey";
    }
  }
  std::printf("closest pair: %.1f apart in L*\n", closest_grey);
}

// Each two kinds' mean colours, as drawn, far enough apart (CIE76) in
// every kind of colour vision; printed as a table per vision.
TEST(Tiles, every_two_kinds_differ_in_colour_for_every_kind_of_colour_vision) {
  start_library();
  const std::vector<StoneLook> looks = stone_looks();
  for (std::size_t v = 0; v < vision_count; ++v) {
    const Vision &vision = visions[v];
    std::printf("%s: mean colours apart (CIE76; Machado, Oliveira and "
                "Fernandes 2009, full severity)\nkind",
                vision.name);
    for (int b = 1; b < gem_kinds_max; ++b)
      std::printf("%6d", b);
    std::printf("\n");
    struct Pair {
      int a, b;
      double apart;
    };
    std::vector<Pair> pairs;
    for (int a = 2; a <= gem_kinds_max; ++a) {
      std::printf("%4d", a);
      for (int b = 1; b < a; ++b) {
        pairs.push_back(
            {b, a, delta_e(looks[a - 1].colour[v], looks[b - 1].colour[v])});
        std::printf("%6.1f", pairs.back().apart);
      }
      std::printf("\n");
    }
    const Pair closest = *std::min_element(
        pairs.begin(), pairs.end(),
        [](const Pair &p, const Pair &q) { return p.apart < q.apart; });
    std::printf("closest in %s: kinds %d and %d, %.1f apart (at least %.0f "
                "wanted)\n",
                vision.name, closest.a, closest.b, closest.apart,
                vision.least_apart);
    for (const Pair &p : pairs)
      EXPECT_GE(p.apart, vision.least_apart)
          << "kinds " << p.a << " and " << p.b << " look alike in "
          << vision.name;
  }
}

// ---------------------------------------------------------------------------

// The game-over picture goes straight onto the screen over the last board,
// through its mask colour: what it paints over each cell of the board.
struct CellCover {
  long pixels = 0; // of the cell's square (cell_size + 1 on each side)
  // The share of each kind's stone (its lit pixels) it paints over, and
  // the mean colour of what is left of the stone in view.
  std::array<double, gem_kinds_max> stone_share{};
  std::array<Lab, gem_kinds_max> stone_left{};
};

std::vector<CellCover> cover_of(BITMAP *overlay,
                                const std::vector<Bitmap> &tiles) {
  const int mask =
      makecol(kit::mask_colour.r, kit::mask_colour.g, kit::mask_colour.b);
  std::vector<CellCover> cover(kit::board_cells);
  for (int cell = 0; cell < kit::board_cells; ++cell) {
    const kit::Point o = kit::cell_origin(cell);
    auto covered = [&](int x, int y) {
      return getpixel(overlay, o.x + x, o.y + y) != mask;
    };
    for (int y = 0; y < tile_size; ++y)
      for (int x = 0; x < tile_size; ++x)
        cover[cell].pixels += covered(x, y);
    for (int kind = 1; kind <= gem_kinds_max; ++kind) {
      BITMAP *tile = tiles[kind - 1].get();
      long stone = 0, hidden = 0;
      Linear left{0, 0, 0};
      for (int y = 0; y < tile_size; ++y) {
        for (int x = 0; x < tile_size; ++x) {
          const Rgb c = at(tile, x, y);
          if (!lit(c))
            continue;
          ++stone;
          if (covered(x, y)) {
            ++hidden;
            continue;
          }
          const Linear v = linear(c);
          left = {left.r + v.r, left.g + v.g, left.b + v.b};
        }
      }
      const double n = double(std::max(stone - hidden, 1L));
      cover[cell].stone_share[kind - 1] = double(hidden) / double(stone);
      cover[cell].stone_left[kind - 1] =
          lab({left.r / n, left.g / n, left.b / n});
    }
  }
  return cover;
}

// Of any stone, the picture paints over no more than this, so that its
// outline still shows which kind it is.
constexpr double most_of_a_stone_covered = 0.2;

TEST(GameOverOverlay, leaves_every_gem_of_the_last_board_in_view) {
  start_library();
  Bitmap overlay = load_picture(game_files::game_over_picture);
  ASSERT_TRUE(overlay);
  ASSERT_EQ(overlay->w, sx_size);
  ASSERT_EQ(overlay->h, sy_size);
  ASSERT_EQ(makecol(kit::mask_colour.r, kit::mask_colour.g, kit::mask_colour.b),
            bitmap_mask_color(overlay.get()));
  std::vector<Bitmap> tiles;
  for (int kind = 1; kind <= gem_kinds_max; ++kind) {
    tiles.push_back(load_picture(game_files::tile(kind, false)));
    ASSERT_TRUE(tiles.back());
  }
  const std::vector<StoneLook> looks = stone_looks();
  const std::vector<CellCover> cover = cover_of(overlay.get(), tiles);
  constexpr long square = long(tile_size) * tile_size;

  std::printf("pixels of each cell's %ld the game-over picture paints over:\n",
              square);
  int hidden = 0, touched = 0;
  long most_pixels = 0;
  double most_share = 0;
  int most_kind = 0, most_cell = 0;
  for (int cell = 0; cell < kit::board_cells; ++cell) {
    const CellCover &c = cover[cell];
    std::printf("%5ld%s", c.pixels,
                kit::column_of(cell) == kit::board_columns - 1 ? "\n" : "");
    hidden += c.pixels == square;
    touched += c.pixels > 0;
    most_pixels = std::max(most_pixels, c.pixels);
    for (int kind = 1; kind <= gem_kinds_max; ++kind) {
      if (c.stone_share[kind - 1] > most_share) {
        most_share = c.stone_share[kind - 1];
        most_kind = kind;
        most_cell = cell;
      }
    }
  }
  std::printf("largest share (%%) of a stone it paints over, of any kind, in "
              "each cell:\n");
  for (int cell = 0; cell < kit::board_cells; ++cell) {
    const auto &shares = cover[cell].stone_share;
    std::printf("%5.1f%s",
                100 * *std::max_element(shares.begin(), shares.end()),
                kit::column_of(cell) == kit::board_columns - 1 ? "\n" : "");
  }
  std::printf("cells hidden whole: %d; cells partly covered: %d of %d; at "
              "most %ld pixels of a cell\n",
              hidden, touched - hidden, kit::board_cells, most_pixels);
  std::printf("at most %.1f%% of a stone covered (kind %d in cell %d)\n",
              100 * most_share, most_kind, most_cell);
  EXPECT_EQ(hidden, 0) << "cells the game-over picture hides whole";

  // Every stone keeps its kind: most of its outline in view, and what is
  // left of it nearer in colour to its own kind than to any other.
  std::vector<std::string> lost;
  for (int cell = 0; cell < kit::board_cells; ++cell) {
    for (int kind = 1; kind <= gem_kinds_max; ++kind) {
      const Lab left = cover[cell].stone_left[kind - 1];
      int nearest = 1;
      for (int other = 2; other <= gem_kinds_max; ++other)
        if (delta_e(left, looks[other - 1].colour[0]) <
            delta_e(left, looks[nearest - 1].colour[0]))
          nearest = other;
      if (cover[cell].stone_share[kind - 1] > most_of_a_stone_covered ||
          nearest != kind)
        lost.push_back("kind " + std::to_string(kind) + " in cell " +
                       std::to_string(cell));
    }
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " stones lose their kind, "
                            << (lost.empty() ? "" : lost.front());
}

// Around the lettering, in the middle of the screen, all is mask colour.
TEST(GameOverOverlay, is_mask_colour_around_lettering_centred_on_the_screen) {
  start_library();
  Bitmap overlay = load_picture(game_files::game_over_picture);
  ASSERT_TRUE(overlay);
  const int mask =
      makecol(kit::mask_colour.r, kit::mask_colour.g, kit::mask_colour.b);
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
  ASSERT_GE(right, left) << "the overlay is all mask: nothing to read";
  EXPECT_LE(std::abs(left - (sx_size - 1 - right)), 1);
  EXPECT_LT(std::abs((top + bottom) / 2 - sy_size / 2), sy_size / 8);
  // Room for the message and both keys.
  EXPECT_GE(right - left + 1, 320);
  EXPECT_GE(bottom - top + 1, 150);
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
  EXPECT_TRUE(
      checked_files::sound_fits((assets_dir + GetParam().name).c_str()));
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
    kit::by_file_stem);

using Sample = std::unique_ptr<SAMPLE, void (*)(SAMPLE *)>;

Sample load_sound(const std::string &name) {
  return Sample(load_sample((assets_dir + name).c_str()), destroy_sample);
}

// The samples of a 16-bit mono sound, -1..1.
std::vector<double> signal_of(const SAMPLE *s) {
  const auto *data = static_cast<const unsigned short *>(s->data);
  std::vector<double> v;
  v.reserve(s->len);
  for (unsigned long i = 0; i < s->len; ++i)
    v.push_back((data[i] - 0x8000) / double(full_scale + 1));
  return v;
}

constexpr double pi = 3.14159265358979323846;

// One second-order section, run over the signal.
struct Biquad {
  double b0, b1, b2, a1, a2;
  std::vector<double> run(const std::vector<double> &x) const {
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      y[i] = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x[i];
      y2 = y1;
      y1 = y[i];
    }
    return y;
  }
};

// The K-weighting of ITU-R BS.1770: a shelf that lifts the highs by 4 dB,
// as the head does, then a high-pass that drops what a listener hardly
// hears; both designed for the sound's own rate.
std::vector<double> k_weighted(const std::vector<double> &x, double rate) {
  const double shelf_f = 1681.974450955533, shelf_gain = 3.999843853973347;
  const double shelf_q = 0.7071752369554196;
  double k = std::tan(pi * shelf_f / rate);
  const double vh = std::pow(10.0, shelf_gain / 20);
  const double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1 + k / shelf_q + k * k;
  const Biquad shelf = {(vh + vb * k / shelf_q + k * k) / a0,
                        2 * (k * k - vh) / a0,
                        (vh - vb * k / shelf_q + k * k) / a0,
                        2 * (k * k - 1) / a0, (1 - k / shelf_q + k * k) / a0};
  const double pass_f = 38.13547087602444, pass_q = 0.5003270373238773;
  k = std::tan(pi * pass_f / rate);
  a0 = 1 + k / pass_q + k * k;
  const Biquad high_pass = {1, -2, 1, 2 * (k * k - 1) / a0,
                            (1 - k / pass_q + k * k) / a0};
  return high_pass.run(shelf.run(x));
}

// Momentary loudness (LUFS): the K-weighted power over the loudest 400 ms.
// Both sounds are shorter than that, so it weighs all of each.
double momentary_loudness(const std::vector<double> &x, double rate) {
  const std::vector<double> k = k_weighted(x, rate);
  const std::size_t window = std::size_t(0.4 * rate);
  std::vector<double> energy_to(k.size() + 1, 0.0);
  for (std::size_t i = 0; i < k.size(); ++i)
    energy_to[i + 1] = energy_to[i] + k[i] * k[i];
  double loudest = 0;
  for (std::size_t end = 1; end <= k.size(); ++end) {
    const std::size_t begin = end > window ? end - window : 0;
    loudest = std::max(loudest, energy_to[end] - energy_to[begin]);
  }
  return -0.691 + 10 * std::log10(loudest / double(window));
}

// Energy per frequency (Hz) of a stretch of the signal, by a plain Fourier
// transform up to half the rate.
std::vector<std::pair<double, double>> spectrum(const std::vector<double> &x,
                                                double rate,
                                                std::size_t from = 0,
                                                std::size_t to = 0) {
  if (to == 0)
    to = x.size();
  const std::size_t n = to - from;
  std::vector<std::pair<double, double>> bins;
  for (std::size_t f = 1; f < n / 2; ++f) {
    double re = 0, im = 0;
    const double step = 2 * pi * double(f) / double(n);
    for (std::size_t i = 0; i < n; ++i) {
      re += x[from + i] * std::cos(step * double(i));
      im -= x[from + i] * std::sin(step * double(i));
    }
    bins.push_back({double(f) * rate / double(n), re * re + im * im});
  }
  return bins;
}

double share_between(const std::vector<std::pair<double, double>> &bins,
                     double low, double high) {
  double inside = 0, all = 0;
  for (const auto &[f, e] : bins) {
    all += e;
    if (f >= low && f <= high)
      inside += e;
  }
  return all == 0 ? 0 : inside / all;
}

double strongest(const std::vector<std::pair<double, double>> &bins) {
  return std::max_element(
             bins.begin(), bins.end(),
             [](const auto &a, const auto &b) { return a.second < b.second; })
      ->first;
}

// What a laptop's small speakers play well, and what they hardly play.
constexpr double speaker_low = 300, speaker_high = 4000;

TEST(Sounds, refusal_is_heard_on_small_speakers_about_as_loud_as_a_removal) {
  start_library();
  Sample removal = load_sound(game_files::removal_sound);
  Sample refusal = load_sound(game_files::refusal_sound);
  ASSERT_TRUE(removal && refusal);
  double loudness[2] = {}, in_band[2] = {};
  int i = 0;
  for (const SAMPLE *s : {removal.get(), refusal.get()}) {
    const std::vector<double> x = signal_of(s);
    loudness[i] = momentary_loudness(x, s->freq);
    in_band[i] = share_between(spectrum(x, s->freq), speaker_low, speaker_high);
    std::printf("%s: loudness %.1f LUFS (K-weighted, 400 ms), %.0f%% of the "
                "energy between 300 Hz and 4 kHz\n",
                i == 0 ? "removal" : "refusal", loudness[i], 100 * in_band[i]);
    ++i;
  }
  std::printf("refusal against removal: %+.1f dB\n", loudness[1] - loudness[0]);
  EXPECT_GE(in_band[1], 0.8) << "too much of the refusal lies outside what "
                                "small speakers play";
  EXPECT_NEAR(loudness[1], loudness[0], 3.0);
}

TEST(Sounds, removal_chimes_high_and_refusal_falls_low) {
  start_library();
  Sample removal = load_sound(game_files::removal_sound);
  Sample refusal = load_sound(game_files::refusal_sound);
  ASSERT_TRUE(removal && refusal);
  const double chime =
      strongest(spectrum(signal_of(removal.get()), removal->freq));
  const std::vector<double> no = signal_of(refusal.get());
  const std::size_t half = no.size() / 2;
  const double first = strongest(spectrum(no, refusal->freq, 0, half));
  const double second = strongest(spectrum(no, refusal->freq, half, no.size()));
  std::printf("removal strongest at %.0f Hz; refusal at %.0f Hz, then %.0f "
              "Hz\n",
              chime, first, second);
  EXPECT_GT(chime, 1000);
  // A low "no", well under the chime, that falls.
  EXPECT_LT(first, chime / 2);
  EXPECT_LT(second, first);
}

} // namespace
