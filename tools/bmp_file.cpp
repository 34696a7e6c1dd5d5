// Writing 16-bit memory bitmaps as 5-6-5 and 8-bit paletted BMP files.
#include "bmp_file.h"

#include "file_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

namespace art {

namespace {

using Bytes = file_layout::bytes;
using file_layout::put16;
using file_layout::put32;

constexpr int palette_size = 256;

std::uint32_t stride_of(int width, int bits) {
  return static_cast<std::uint32_t>(file_layout::bmp_stride(
      static_cast<std::uintmax_t>(width), static_cast<std::uintmax_t>(bits)));
}

// Both headers of a bottom-up picture whose pixels follow `extra` bytes of
// masks or palette.
Bytes headers(const BITMAP *bmp, int bits, std::uint32_t compression,
              std::uint32_t extra, std::uint32_t colours) {
  const auto rows_at =
      static_cast<std::uint32_t>(file_layout::bmp_headers_size) + extra;
  return file_layout::bmp_headers(
      static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bmp->w),
      static_cast<std::uint32_t>(bmp->h), compression, rows_at,
      stride_of(bmp->w, bits) * static_cast<std::uint32_t>(bmp->h), colours);
}

// The rows from the bottom up, each padded to four bytes.
template <typename Pixel>
void put_rows(Bytes &out, const BITMAP *bmp, int bits, Pixel pixel) {
  const std::uint32_t stride = stride_of(bmp->w, bits);
  for (int y = bmp->h - 1; y >= 0; --y) {
    const std::size_t row_start = out.size();
    for (int x = 0; x < bmp->w; ++x)
      pixel(out, x, y);
    out.resize(row_start + stride, 0);
  }
}

bool write_file(const std::string &path, const Bytes &content) {
  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (!out)
    return false;
  const bool written =
      std::fwrite(content.data(), 1, content.size(), out) == content.size();
  return std::fclose(out) == 0 && written;
}

// A 16-bit colour in the file's 5-6-5 layout, whatever the library's own
// order of the channels.
unsigned as_565(int colour) {
  return unsigned(getr16(colour) >> 3) << 11 |
         unsigned(getg16(colour) >> 2) << 5 | unsigned(getb16(colour) >> 3);
}

int distance(int a, int b) {
  const int dr = getr16(a) - getr16(b);
  const int dg = getg16(a) - getg16(b);
  const int db = getb16(a) - getb16(b);
  // The eye weighs green most and blue least.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The palette: the mask colour first, then, one at a time, the colour that
// the palette so far shows worst, weighed by how many pixels have it. The
// common colours come in first and exactly; the rare ones far from all of
// them (a glint, a gem's own hue) still get an entry. Ties go by colour, so
// the same picture always gives the same file.
std::vector<int> chosen_colours(BITMAP *bmp, int mask) {
  std::map<int, long> counts;
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x)
      ++counts[getpixel(bmp, x, y)];
  counts.erase(mask);
  std::vector<std::pair<int, long>> left(counts.begin(), counts.end());
  std::vector<long> nearest(left.size(), std::numeric_limits<int>::max());
  std::vector<int> palette = {mask};
  while (palette.size() < palette_size && !left.empty()) {
    std::size_t worst = 0;
    for (std::size_t k = 1; k < left.size(); ++k)
      if (left[k].second * nearest[k] > left[worst].second * nearest[worst])
        worst = k;
    const int colour = left[worst].first;
    palette.push_back(colour);
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(worst));
    nearest.erase(nearest.begin() + static_cast<std::ptrdiff_t>(worst));
    for (std::size_t k = 0; k < left.size(); ++k)
      nearest[k] = std::min<long>(nearest[k], distance(left[k].first, colour));
  }
  return palette;
}

// The entry that shows a colour: its own, or the nearest other than the
// mask's.
unsigned char entry_of(const std::vector<int> &palette, int colour) {
  const auto own = std::find(palette.begin(), palette.end(), colour);
  if (own != palette.end())
    return static_cast<unsigned char>(own - palette.begin());
  std::size_t best = 1;
  int best_distance = std::numeric_limits<int>::max();
  for (std::size_t e = 1; e < palette.size(); ++e) {
    const int d = distance(palette[e], colour);
    if (d < best_distance) {
      best_distance = d;
      best = e;
    }
  }
  return static_cast<unsigned char>(best);
}

} // namespace

bool write_bmp_565(const std::string &path, BITMAP *bmp) {
  if (bitmap_color_depth(bmp) != 16)
    return false;
  constexpr int bits = 16;
  Bytes out =
      headers(bmp, bits, file_layout::bmp_bit_fields,
              static_cast<std::uint32_t>(file_layout::bmp_masks_size), 0);
  put32(out, file_layout::bmp_red_565);
  put32(out, file_layout::bmp_green_565);
  put32(out, file_layout::bmp_blue_565);
  put_rows(out, bmp, bits, [bmp](Bytes &o, int x, int y) {
    put16(o, as_565(getpixel(bmp, x, y)));
  });
  return write_file(path, out);
}

bool write_bmp_8(const std::string &path, BITMAP *bmp) {
  if (bitmap_color_depth(bmp) != 16)
    return false;
  constexpr int bits = 8;
  const std::vector<int> palette = chosen_colours(bmp, bitmap_mask_color(bmp));
  Bytes out = headers(bmp, bits, file_layout::bmp_uncompressed,
                      static_cast<std::uint32_t>(
                          file_layout::bmp_palette_entry_size * palette.size()),
                      std::uint32_t(palette.size()));
  for (const int colour : palette)
    out.insert(out.end(), {static_cast<unsigned char>(getb16(colour)),
                           static_cast<unsigned char>(getg16(colour)),
                           static_cast<unsigned char>(getr16(colour)), 0});
  std::map<int, unsigned char> entries;
  put_rows(out, bmp, bits, [&](Bytes &o, int x, int y) {
    const int colour = getpixel(bmp, x, y);
    auto known = entries.find(colour);
    if (known == entries.end())
      known = entries.emplace(colour, entry_of(palette, colour)).first;
    o.push_back(known->second);
  });
  return write_file(path, out);
}

bool write_bmp_24(const std::string &path, BITMAP *bmp) {
  return save_bmp(path.c_str(), bmp, nullptr) == 0;
}

} // namespace art
