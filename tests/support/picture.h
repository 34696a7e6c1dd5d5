// Pictures as the tests see them: one colour type with one rounding rule for
// what the game's 16-bit colour looks like read back through the 24-bit X
// server, an image, and the board read off the screen when the game draws
// its gems as plain circles.
#ifndef VESKARO_TESTS_SUPPORT_PICTURE_H
#define VESKARO_TESTS_SUPPORT_PICTURE_H

#include "board.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb &o) const {
    return r == o.r && g == o.g && b == o.b;
  }
  bool operator!=(const Rgb &o) const { return !(*this == o); }
};

inline constexpr Rgb black_rgb{0, 0, 0};
// The mask colour of the game-over picture: its pixels leave the board seen.
inline constexpr Rgb mask_colour{255, 0, 255};

// A channel of `bits` bits spread over 0..255, rounded to the nearest: how
// the X server and the library widen the game's 5- and 6-bit channels.
int widen(unsigned value, int bits);
// `colour` as the game's 16-bit screen (5 bits red and blue, 6 bits green)
// shows it, read back from the 24-bit X server.
Rgb as_16_bit(Rgb colour);

// Per-channel tolerance for screen reads, beyond the 16-bit rounding.
inline constexpr int colour_tolerance = 3;
// True when the screen pixel `seen` shows `drawn`, exactly or after the
// 16-bit rounding.
bool shows_colour(Rgb seen, Rgb drawn, int tolerance = colour_tolerance);

// The colour simple drawing paints gem kind 1..9 with, from the game.
Rgb gem_rgb(int gem);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels; // row by row, top-left first

  bool empty() const { return pixels.empty(); }
  Rgb at(int x, int y) const { return pixels[y * width + x]; }
  Rgb at(Point p) const { return at(p.x, p.y); }
};

// Loads a picture file with the library's own reader (no display needed);
// an empty image when it cannot be read.
Image load_picture(const std::string &path);

// Share (0..1) of the pixels of `picture` that `shot` shows, leaving out the
// pixels of `picture` that hold `skip` when it is given.
double share_shown(const Image &shot, const Image &picture,
                   std::optional<Rgb> skip = std::nullopt);
// `shot` shows `picture` from its top-left corner, every pixel of it but
// those that hold `skip`: the one meaning of a picture being on screen.
bool shows_picture(const Image &shot, const Image &picture,
                   std::optional<Rgb> skip = std::nullopt);
// `shot` shows most of `picture` (99% of the pixels compared): what a test
// that the picture is not on screen rules out, so that a picture caught
// with a few pixels still to come counts against it too.
bool shows_most_of(const Image &shot, const Image &picture,
                   std::optional<Rgb> skip = std::nullopt);

// ---------------------------------------------------------------------------
// The board in simple drawing, read off a screenshot: each cell's gem from
// the colour at its centre, where a few points around it vote, since the
// library's own pointer may cover the centre itself.

// 0 for black, 1..9 for a gem colour, unknown_gem for anything else.
int gem_at(const Image &shot, int cell);
Board read_board(const Image &shot);
// The cell shows the hover circle rather than the plain one.
bool highlighted(const Image &shot, int cell);

} // namespace kit

#endif
