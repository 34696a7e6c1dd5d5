// Gems drawn from signed distance fields: the distance to a stone's outline
// gives both its antialiased edge and, through its slope, the facets that
// catch the light.
#include "gems.h"

#include "game_constants.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

namespace {

constexpr float pi = 3.14159265358979f;

struct Vec2 {
  float x = 0, y = 0;
};
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 a) { return std::sqrt(dot(a, a)); }

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalised(Vec3 a) {
  const float l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

using Polygon = std::vector<Vec2>;

// Exact signed distance to a closed polygon, negative inside.
float polygon_distance(const Polygon &v, Vec2 p) {
  float d = dot(p - v[0], p - v[0]);
  float s = 1;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    const Vec2 e = v[j] - v[i];
    const Vec2 w = p - v[i];
    const Vec2 b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
    d = std::min(d, dot(b, b));
    const bool c1 = p.y >= v[i].y;
    const bool c2 = p.y < v[j].y;
    const bool c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
      s = -s;
  }
  return s * std::sqrt(d);
}

Polygon regular(int corners, float radius, float first_angle, Vec2 shift) {
  Polygon v;
  for (int k = 0; k < corners; ++k) {
    const float a = first_angle + 2 * pi * float(k) / float(corners);
    v.push_back(
        {shift.x + radius * std::cos(a), shift.y + radius * std::sin(a)});
  }
  return v;
}

Polygon star(int points, float outer, float inner, Vec2 shift) {
  Polygon v;
  for (int k = 0; k < 2 * points; ++k) {
    const float a = -pi / 2 + pi * float(k) / float(points);
    const float r = k % 2 ? inner : outer;
    v.push_back({shift.x + r * std::cos(a), shift.y + r * std::sin(a)});
  }
  return v;
}

Polygon cut_square(float half, float corner) {
  const float h = half, c = half - corner;
  return {{-c, -h}, {c, -h}, {h, -c}, {h, c},
          {c, h},   {-c, h}, {-h, c}, {-h, -c}};
}

Polygon cross(float arm, float reach) {
  const float a = arm, r = reach;
  return {{-a, -r}, {a, -r}, {a, -a}, {r, -a}, {r, a},   {a, a},
          {a, r},   {-a, r}, {-a, a}, {-r, a}, {-r, -a}, {-a, -a}};
}

Polygon heart() {
  constexpr int curve_steps = 96;
  // The classic heart curve spans about 32 units across; its lobes and
  // point sit 2.5 units below the middle.
  constexpr float span = 16.5f;
  constexpr float drop = 2.5f;
  Polygon v;
  for (int k = 0; k < curve_steps; ++k) {
    const float t = 2 * pi * float(k) / curve_steps;
    const float x = 16 * std::pow(std::sin(t), 3.0f);
    const float y = -(13 * std::cos(t) - 5 * std::cos(2 * t) -
                      2 * std::cos(3 * t) - std::cos(4 * t));
    v.push_back({x / span, (y - drop) / span});
  }
  return v;
}

// How a stone's surface rises from its outline: faceted stones in two steps
// of flat facets up to a flat table, polished ones as a smooth dome.
enum class Cut { faceted, dome };

struct Kind {
  Cut cut;
  // Depth of the whole dome, for polished stones.
  float dome_depth;
  Polygon outline; // empty for the round stones, drawn from circles
  float ring_mid;  // for the ring: the radius of the band's middle
  // A faceted stone with a curved outline: its sloped rim turns through
  // every direction, so a sharp glint would catch it only in dashes.
  bool curved = false;
};

// Kinds 1..9. The three of the three-kind game are the most unlike: a
// polished round stone, a square cut and a triangle.
const std::vector<Kind> &kinds() {
  static const std::vector<Kind> table = {
      {Cut::dome, 1.0f, {}, 0},
      {Cut::faceted, 0, cut_square(0.8f, 0.2f), 0},
      {Cut::faceted, 0, regular(3, 1.1f, -pi / 2, {0, 0.25f}), 0},
      {Cut::faceted, 0, {{0, -1.02f}, {0.8f, 0}, {0, 1.02f}, {-0.8f, 0}}, 0},
      {Cut::faceted, 0, star(5, 1.03f, 0.47f, {0, 0.07f}), 0},
      {Cut::faceted, 0, regular(6, 0.94f, 0, {0, 0}), 0},
      {Cut::faceted, 0, cross(0.34f, 0.9f), 0},
      {Cut::faceted, 0, heart(), 0, true},
      {Cut::dome, 0.3f, {}, 0.66f},
  };
  return table;
}

// Signed distance in units of the stone's radius.
float distance(const Kind &k, Vec2 p) {
  if (!k.outline.empty())
    return polygon_distance(k.outline, p);
  if (k.ring_mid > 0)
    return std::abs(length(p) - k.ring_mid) - k.dome_depth;
  return length(p) - 1;
}

// The outward direction of the outline nearest p, from the field's slope.
Vec2 outward(const Kind &k, Vec2 p) {
  constexpr float e = 1e-3f;
  const Vec2 g = {distance(k, {p.x + e, p.y}) - distance(k, {p.x - e, p.y}),
                  distance(k, {p.x, p.y + e}) - distance(k, {p.x, p.y - e})};
  const float l = length(g);
  return l > 0 ? g * (1 / l) : Vec2{};
}

// Facet steps of a faceted stone, from the outline inwards: each as deep
// as `width` and as steep as `slope`.
struct Step {
  float width, slope;
};
constexpr Step steps[] = {{0.2f, 1.25f}, {0.17f, 0.45f}};

Vec3 surface_normal(const Kind &k, Vec2 p, float depth) {
  const Vec2 out = outward(k, p);
  if (k.cut == Cut::dome) {
    const float q = std::clamp(1 - depth / k.dome_depth, 0.0f, 1.0f);
    return {out.x * q, out.y * q, std::sqrt(1 - q * q)};
  }
  float reached = 0;
  for (const Step &s : steps) {
    reached += s.width;
    if (depth < reached)
      return normalised({out.x * s.slope, out.y * s.slope, 1});
  }
  return {0, 0, 1};
}

const Vec3 light = normalised({-0.55f, -0.75f, 0.95f});
const Vec3 half_way = normalised({light.x, light.y, light.z + 1});
const Colour white = {255, 255, 255};

// The colour of the stone at a point of its surface (p in radii from its
// centre, depth radii inside its outline, n its normal).
Colour shade(const Kind &k, Colour body, Vec2 p, float depth, Vec3 n,
             float pixel) {
  const float lambert = std::max(0.0f, dot(n, light));
  // The table glows brighter towards the light, as a clear stone does.
  const bool table = k.cut == Cut::faceted && n.z == 1;
  const float across = table ? -0.22f * (p.x + p.y) + 0.08f : 0.0f;
  const float level = 0.16f + 1.05f * lambert + across;
  Colour c = level <= 1 ? body * level : mix(body, white, (level - 1) * 0.9f);
  if (!k.curved || table || k.cut == Cut::dome) {
    const float shine = k.cut == Cut::dome ? 90.0f : 400.0f;
    const float glint = std::pow(std::max(0.0f, dot(n, half_way)), shine);
    c = mix(c, white, std::min(1.0f, glint * 0.95f));
  }
  if (k.cut == Cut::dome) {
    // Light passing through a polished stone gathers on the side away
    // from the lamp.
    const float far = std::max(0.0f, 0.55f * (p.x + p.y) * (1 - n.z));
    c = c + mix(body, white, 0.35f) * (0.9f * far);
  } else {
    // A soft gloss on the upper left of the stone.
    const Vec2 gloss = {p.x + 0.3f, p.y + 0.38f};
    const float g = std::exp(-dot(gloss, gloss) / 0.02f);
    c = mix(c, white, 0.55f * g);
  }
  // A darker edge keeps neighbouring stones apart.
  if (depth < 1.2f * pixel)
    c = c * 0.55f;
  return c;
}

// sRGB levels (0..255) and light (0..1), and the luminance the eye sees.
float to_light(float level) {
  const float v = std::clamp(level / 255, 0.0f, 1.0f);
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}
float to_level(float light_amount) {
  const float v = std::clamp(light_amount, 0.0f, 1.0f);
  return 255 * (v <= 0.0031308f ? 12.92f * v
                                : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f);
}
float luminance(Colour c) {
  return 0.2126f * to_light(c.r) + 0.7152f * to_light(c.g) +
         0.0722f * to_light(c.b);
}

// A highlighted stone catches `gain` times the light. Where that would go
// past full strength the colour is held at its hue, and only turns a little
// paler, so a bright stone keeps its colour when it lights up.
constexpr float paling = 0.3f;

Colour lit_up(Colour c, float gain) {
  const float r = to_light(c.r) * gain, g = to_light(c.g) * gain,
              b = to_light(c.b) * gain;
  const float top = std::max({r, g, b});
  if (top <= 1)
    return {to_level(r), to_level(g), to_level(b)};
  // Held at its hue: scaled back to full strength.
  const float held[] = {r / top, g / top, b / top};
  // Paler: the luminance gained kept, the colour towards white.
  const float y = std::min(1.0f, 0.2126f * r + 0.7152f * g + 0.0722f * b);
  float keep = 1;
  for (float ch : {r, g, b})
    if (ch > 1)
      keep = std::min(keep, (1 - y) / (ch - y));
  const float scaled[] = {r, g, b};
  float out[3];
  for (int i = 0; i < 3; ++i)
    out[i] = held[i] + ((y + (scaled[i] - y) * keep) - held[i]) * paling;
  return {to_level(out[0]), to_level(out[1]), to_level(out[2])};
}

// The highlighted stone's light ring and glow, outside its outline.
constexpr float ring_width = 1.6f; // pixels
constexpr float glow_reach = 2.6f; // pixels for the glow to fall to a third
// Where the glow has died out completely, so that it ends before the edge
// of the tile instead of being cut off by it.
constexpr float glow_end = 4.0f; // pixels

Colour halo(Colour body, float outside_px) {
  const Colour ring = mix(body, white, 0.7f);
  if (outside_px < ring_width)
    return ring;
  const float fade =
      std::clamp((glow_end - outside_px) / (glow_end - ring_width), 0.0f, 1.0f);
  return mix(body, white, 0.3f) *
         (0.75f * fade * std::exp(-(outside_px - ring_width) / glow_reach));
}

constexpr int samples = 4; // per pixel and axis
constexpr float shadow_alpha = 0.55f;
constexpr Vec2 shadow_offset = {0.06f, 0.1f}; // radii
constexpr float shadow_blur = 0.12f;          // radii

// A stone's shape at one place and size, sampled once, so that it can be
// shaded again and again in other colours.
struct SurfaceSample {
  Vec2 p;
  float depth;
  Vec3 n;
};
struct StonePixel {
  int x, y;
  float shadow;                      // opacity of the drop shadow
  std::vector<SurfaceSample> inside; // the samples on the stone
  std::vector<float> outside_px;     // the others: pixels out of the outline
};

std::vector<StonePixel> sample_stone(const Kind &k, const Canvas &canvas,
                                     const GemPlacement &at) {
  std::vector<StonePixel> stone;
  const float pixel = 1 / at.radius; // one pixel in radii
  const int reach = static_cast<int>(std::ceil(at.radius * 1.25f + 8));
  const int x0 = static_cast<int>(at.cx) - reach;
  const int y0 = static_cast<int>(at.cy) - reach;
  for (int y = y0; y <= y0 + 2 * reach; ++y) {
    for (int x = x0; x <= x0 + 2 * reach; ++x) {
      if (!canvas.inside(x, y))
        continue;
      StonePixel px{x, y, 0, {}, {}};
      if (at.shadow) {
        const Vec2 centre = {(float(x) + 0.5f - at.cx) * pixel,
                             (float(y) + 0.5f - at.cy) * pixel};
        const float d = distance(k, centre - shadow_offset);
        px.shadow =
            std::clamp(0.5f - d / shadow_blur, 0.0f, 1.0f) * shadow_alpha;
      }
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const Vec2 p = {
              (float(x) + (float(sx) + 0.5f) / samples - at.cx) * pixel,
              (float(y) + (float(sy) + 0.5f) / samples - at.cy) * pixel};
          const float d = distance(k, p);
          if (d < 0)
            px.inside.push_back({p, -d, surface_normal(k, p, -d)});
          else if (at.highlighted)
            px.outside_px.push_back(d / pixel);
        }
      }
      if (px.shadow > 0 || !px.inside.empty() || !px.outside_px.empty())
        stone.push_back(std::move(px));
    }
  }
  return stone;
}

// How a kind's stone is coloured: its body and, highlighted, the light it
// gains.
struct Finish {
  Colour body;
  float highlight_gain;
};

void paint_samples(Canvas &canvas, const Kind &k, const Finish &finish,
                   const std::vector<StonePixel> &stone,
                   const GemPlacement &at) {
  const float pixel = 1 / at.radius;
  constexpr float n = samples * samples;
  for (const StonePixel &px : stone) {
    if (px.shadow > 0)
      canvas.set(px.x, px.y, canvas.at(px.x, px.y) * (1 - px.shadow));
    Colour sum, glow;
    for (const SurfaceSample &s : px.inside) {
      Colour c = shade(k, finish.body, s.p, s.depth, s.n, pixel);
      if (at.highlighted)
        c = lit_up(c, finish.highlight_gain);
      sum = sum + c;
    }
    for (float out : px.outside_px)
      // cppcheck-suppress useStlAlgorithm
      glow = glow + halo(finish.body, out);
    // The glow adds light to what lies beneath; the stone covers it.
    const float covered = float(px.inside.size());
    if (covered > 0)
      canvas.blend(px.x, px.y, sum * (1 / covered), covered / n);
    canvas.add(px.x, px.y, glow, 1 / n);
  }
}

// The colour of each kind's stone at full strength, by kind: its
// simple-drawing colour at its brightest, except where two kinds would look
// alike to eyes with only two kinds of cones. The violet heart, next to the
// blue sphere in lightness, is paler than the circle's violet, or the two
// would be one colour without red cones; the cyan leans a little to blue,
// away from the green cube for eyes without blue cones. Grey and white keep
// their level.
const Colour stone_colours[gem_kinds_max] = {
    {0, 0, 255},     {0, 255, 0},    {255, 0, 0},
    {255, 255, 0},   {255, 0, 255},  {0, 238, 255},
    {250, 250, 250}, {161, 76, 255}, {120, 120, 120}};

Colour full_colour(int kind) { return stone_colours[kind - 1]; }

// Below 1 the full colour darkened, above 1 the same hue paler, up to white
// at 2, and beyond it brighter than white, so that the lit side of the
// stone runs into full white: lighter all the way, whatever the hue.
Colour body_at(int kind, float tone) {
  const Colour full = full_colour(kind);
  if (tone <= 1)
    return full * tone;
  return tone <= 2 ? mix(full, white, tone - 1) : white * (tone - 1);
}

// What a tile shows once dithered to the game's colours: the mean lightness
// (CIE L*) of the pixels its stone lights, and the mean luminance of the
// whole tile.
struct Seen {
  float lightness, luminance;
};
constexpr float seen_from = 40; // brightest channel, as a viewer tells it

Seen seen(const Kind &k, const Finish &f, const std::vector<StonePixel> &stone,
          const GemPlacement &at) {
  Canvas tile(tile_size, tile_size);
  paint_samples(tile, k, f, stone, at);
  BITMAP *shown = tile.to_bitmap();
  float l = 0, y = 0;
  int count = 0;
  for (int py = 0; py < tile_size; ++py) {
    for (int px = 0; px < tile_size; ++px) {
      const int p = getpixel(shown, px, py);
      const Colour c = from_bytes(getr16(p), getg16(p), getb16(p));
      const float v = luminance(c);
      y += v;
      if (std::max({c.r, c.g, c.b}) <= seen_from)
        continue;
      l += v > 216.0f / 24389 ? 116 * std::cbrt(v) - 16 : 24389.0f / 27 * v;
      ++count;
    }
  }
  destroy_bitmap(shown);
  return {l / float(std::max(count, 1)), y / (tile_size * tile_size)};
}

// The nine kinds are spread evenly in lightness, from the blue sphere to
// the white cross, so that they stay apart in grey and for eyes that mix
// up red and green; each still in its own hue.
constexpr float darkest = 24.5f, lightness_step = 6.3f;
// Darkest first: blue, violet, red, magenta, grey, green, cyan, yellow and
// white; by kind.
constexpr int lightness_rank[gem_kinds_max] = {0, 5, 2, 7, 3, 6, 8, 1, 4};
// A highlighted tile, stone and ring, is about twice as bright as a plain
// one, and the stone itself catches at least this much more light.
constexpr float highlight_gain_wanted = 2.0f;
constexpr float least_stone_gain = 1.8f;

// Finds the tone of each kind that gives its rank's lightness on a tile,
// and the gain that makes its highlighted tile twice as bright; halving
// the range each step.
Finish solve_finish(int kind) {
  const Kind &k = kinds()[kind - 1];
  const Canvas tile(tile_size, tile_size);
  const float centre = tile_size / 2.0f;
  const GemPlacement plain = {centre, centre, tile_gem_radius, false, false};
  const GemPlacement bright = {centre, centre, tile_gem_radius, true, false};
  const std::vector<StonePixel> stone = sample_stone(k, tile, plain);
  const std::vector<StonePixel> lit_stone = sample_stone(k, tile, bright);
  const float wanted =
      darkest + lightness_step * float(lightness_rank[kind - 1]);
  constexpr int halvings = 16;
  float low = 0.2f, high = 3.0f;
  for (int i = 0; i < halvings; ++i) {
    const float tone = (low + high) / 2;
    (seen(k, {body_at(kind, tone), 1}, stone, plain).lightness < wanted
         ? low
         : high) = tone;
  }
  Finish f = {body_at(kind, (low + high) / 2), 1};

  const float plain_luminance = seen(k, f, stone, plain).luminance;
  low = least_stone_gain;
  high = 8;
  for (int i = 0; i < halvings; ++i) {
    const float gain = (low + high) / 2;
    const Finish tried = {f.body, gain};
    (seen(k, tried, lit_stone, bright).luminance <
             highlight_gain_wanted * plain_luminance
         ? low
         : high) = gain;
  }
  f.highlight_gain = high;
  return f;
}

const Finish &finish_of(int kind) {
  static const std::vector<Finish> finishes = [] {
    std::vector<Finish> all;
    for (int each = 1; each <= gem_kinds_max; ++each)
      all.push_back(solve_finish(each));
    return all;
  }();
  return finishes[kind - 1];
}

} // namespace

void paint_gem(Canvas &canvas, int kind, const GemPlacement &at) {
  const Kind &k = kinds()[kind - 1];
  paint_samples(canvas, k, finish_of(kind), sample_stone(k, canvas, at), at);
}

} // namespace art
