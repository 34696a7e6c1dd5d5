// Colours, images and the board on screen; see picture.h.
#include "picture.h"

#include <array>
#include <cstdlib>

namespace kit {

namespace {

constexpr int red_bits = 5;
constexpr int green_bits = 6;
constexpr int blue_bits = 5;
constexpr int byte_bits = 8;
// Distance from a cell's centre of the points that vote on its gem: well
// inside the small circle.
constexpr int vote_spread = board_grid::small_radius / 2;
constexpr double most_of_a_picture = 0.99;

// Takes the first gem that matches, not the closest: black is tried before the gems and lower
// kinds before higher ones, so the order settles a colour within tolerance of two.
int nearest_gem(Rgb seen) {
  if (shows_colour(seen, black_rgb))
    return 0;
  for (int gem = 1; gem <= gem_kinds_max; ++gem)
    if (shows_colour(seen, gem_rgb(gem)))
      return gem;
  return unknown_gem;
}

} // namespace

// Adding max / 2 before the division turns truncation into rounding to the nearest: 16 in 5 bits
// gives (4080 + 15) / 31 = 132. `bits` must be at least 1, or max is 0 and the division fails.
int widen(unsigned value, int bits) {
  const unsigned max = (1u << bits) - 1;
  return static_cast<int>((value * 255 + max / 2) / max);
}

// Drops the low bits of each channel, then widens what is left. A channel of 200 becomes 25 and
// then 206 in 5 bits, but 50 and then 202 in 6, so a grey can come back tinted. Channels must be
// within 0..255.
Rgb as_16_bit(Rgb c) {
  const auto keep = [](int v, int bits) {
    return widen(static_cast<unsigned>(v) >> (byte_bits - bits), bits);
  };
  return {keep(c.r, red_bits), keep(c.g, green_bits), keep(c.b, blue_bits)};
}

bool shows_colour(Rgb seen, Rgb drawn, int tolerance) {
  const auto near = [tolerance](Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= tolerance &&
           std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
  };
  return near(seen, drawn) || near(seen, as_16_bit(drawn));
}

// `gem` must be 1 or more: the tables start at kind 1, so 0 would read before them.
Rgb gem_rgb(int gem) { return {TCR[gem - 1], TCG[gem - 1], TCB[gem - 1]}; }

double share_shown(const Image &shot, const Image &picture,
                   std::optional<Rgb> skip) {
  if (shot.empty() || picture.empty())
    return 0.0;
  // Only the area both images cover is compared, and `skip` must match a picture pixel exactly,
  // without tolerance. If nothing is left to compare the share is 0, so a wholly masked picture
  // never counts as shown.
  long counted = 0;
  long shown = 0;
  for (int y = 0; y < picture.height && y < shot.height; ++y) {
    for (int x = 0; x < picture.width && x < shot.width; ++x) {
      const Rgb p = picture.at(x, y);
      if (skip && p == *skip)
        continue;
      ++counted;
      if (shows_colour(shot.at(x, y), p))
        ++shown;
    }
  }
  return counted == 0
             ? 0.0
             : static_cast<double>(shown) / static_cast<double>(counted);
}

bool shows_picture(const Image &shot, const Image &picture,
                   std::optional<Rgb> skip) {
  // The sizes are checked first because share_shown ignores whatever lies outside the shot.
  // Comparing with 1.0 is exact here: equal counts divide to exactly 1.
  return shot.width >= picture.width && shot.height >= picture.height &&
         share_shown(shot, picture, skip) == 1.0;
}

bool shows_most_of(const Image &shot, const Image &picture,
                   std::optional<Rgb> skip) {
  return share_shown(shot, picture, skip) >= most_of_a_picture;
}

int gem_at(const Image &shot, int cell) {
  const Point c = cell_centre(cell);
  const std::array<Point, 5> points = {{c,
                                        {c.x - vote_spread, c.y},
                                        {c.x + vote_spread, c.y},
                                        {c.x, c.y - vote_spread},
                                        {c.x, c.y + vote_spread}}};
  // Slot 0 counts votes for black, so an empty cell needs a majority too. With five points, three
  // must agree; unknown colours have no vote, and the function returns as soon as a third one
  // arrives.
  std::array<int, gem_kinds_max + 1> votes{};
  for (Point p : points) {
    const int gem = nearest_gem(shot.at(p));
    if (gem != unknown_gem &&
        ++votes[gem] > static_cast<int>(points.size()) / 2)
      return gem;
  }
  return unknown_gem;
}

Board read_board(const Image &shot) {
  Board board{};
  // An empty shot has no pixels to index, so each of its cells reads as unknown.
  for (int cell = 0; cell < board_cells; ++cell)
    board[cell] = shot.empty() ? unknown_gem : gem_at(shot, cell);
  return board;
}

bool highlighted(const Image &shot, int cell) {
  // A point between the two radii, right of the centre.
  const int between = (board_grid::small_radius + board_grid::hover_radius) / 2;
  const Point c = cell_centre(cell);
  const int gem = gem_at(shot, cell);
  // An empty cell is black at both points and would match itself, hence gem > 0.
  return gem > 0 && nearest_gem(shot.at(c.x + between, c.y)) == gem;
}

} // namespace kit
