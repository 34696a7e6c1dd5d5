// Pictures and sounds written byte by byte, the way the game's files are laid
// out on disk, so a test can hand the game any variant of them: classic
// Windows BMPs of every depth, PCM WAVs of any shape, and broken copies.
#ifndef VESKARO_TESTS_ASSET_FILES_H
#define VESKARO_TESTS_ASSET_FILES_H

#include "picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace asset_files {

using bytes = std::vector<unsigned char>;

using kit::Rgb;

constexpr std::size_t bmp_file_header_size = 14;
constexpr std::size_t bmp_info_header_size = 40;
constexpr std::size_t bmp_headers_size =
    bmp_file_header_size + bmp_info_header_size;
// Where the header fields sit in a classic BMP and in the WAVs written here.
constexpr std::size_t bmp_file_size_at = 2;
constexpr std::size_t bmp_pixels_at = 10;
constexpr std::size_t bmp_info_size_at = 14;
constexpr std::size_t bmp_width_at = 18;
constexpr std::size_t bmp_height_at = 22;
constexpr std::size_t bmp_bits_at = 28;
constexpr std::size_t bmp_compression_at = 30;
constexpr std::size_t wav_riff_size_at = 4;
constexpr std::size_t wav_riff_header_size = 8;
constexpr std::size_t wav_format_at = 20;
constexpr std::size_t wav_channels_at = 22;
constexpr std::size_t wav_rate_at = 24;
constexpr std::size_t wav_data_chunk_at = 36;
constexpr std::size_t wav_data_size_at = 40;
constexpr std::size_t wav_header_size = 44;

inline void put16(bytes &out, unsigned v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}

inline void put32(bytes &out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

inline void set32(bytes &out, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k)
    out.at(at + k) = (v >> (8 * k)) & 0xff;
}

inline void set16(bytes &out, std::size_t at, unsigned v) {
  out.at(at) = v & 0xff;
  out.at(at + 1) = (v >> 8) & 0xff;
}

inline std::uint32_t get32(const bytes &in, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k)
    v = (v << 8) | in.at(at + k);
  return v;
}

// The file header and the 40-byte information header of a bottom-up BMP
// whose rows of `pixel_bytes` start at `offset`.
inline bytes bmp_headers(int bits, int w, int h, std::uint32_t compression,
                         std::size_t offset, std::size_t pixel_bytes,
                         int palette_entries) {
  bytes out;
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + pixel_bytes);
  put32(out, 0);
  put32(out, offset);
  put32(out, bmp_info_header_size);
  put32(out, w);
  put32(out, h);
  put16(out, 1);
  put16(out, bits);
  put32(out, compression);
  put32(out, pixel_bytes);
  put32(out, 2835); // 72 dpi
  put32(out, 2835);
  put32(out, palette_entries);
  put32(out, 0);
  return out;
}

// A classic Windows 3.x BMP, bottom-up, uncompressed: the left half of the
// picture in one colour and the right half in the other, so a reader that
// swaps rows, columns or channels shows it. Paletted depths store the two
// colours as entries 0 and 1.
inline bytes bmp(int bits, int w, int h, Rgb left, Rgb right) {
  const bool paletted = bits <= 8;
  // 16-bit pixels are 5-5-5, the layout of an uncompressed 16-bit BMP.
  const auto five_bits = [](int v) { return unsigned(v) >> 3; };
  const int palette_entries = paletted ? (1 << std::min(bits, 8)) : 0;
  const std::size_t stride = ((std::size_t(w) * bits + 31) / 32) * 4;
  const std::size_t offset = bmp_headers_size + 4 * palette_entries;

  constexpr std::uint32_t uncompressed = 0;
  bytes out = bmp_headers(bits, w, h, uncompressed, offset, stride * h,
                          palette_entries);
  for (int e = 0; e < palette_entries; ++e) {
    const Rgb c = e == 0 ? left : e == 1 ? right : kit::black_rgb;
    out.insert(out.end(), {static_cast<unsigned char>(c.b),
                           static_cast<unsigned char>(c.g),
                           static_cast<unsigned char>(c.r), 0});
  }
  for (int y = 0; y < h; ++y) {
    bytes row(stride, 0);
    for (int x = 0; x < w; ++x) {
      const bool is_right = x >= w / 2;
      const Rgb c = is_right ? right : left;
      switch (bits) {
      case 1:
        if (is_right)
          row[x / 8] |= 0x80 >> (x % 8);
        break;
      case 4:
        row[x / 2] |= (is_right ? 1 : 0) << (x % 2 ? 0 : 4);
        break;
      case 8:
        row[x] = is_right ? 1 : 0;
        break;
      case 16: {
        const unsigned p =
            five_bits(c.r) << 10 | five_bits(c.g) << 5 | five_bits(c.b);
        row[2 * x] = p & 0xff;
        row[2 * x + 1] = p >> 8;
        break;
      }
      case 24:
      case 32: {
        const std::size_t at = std::size_t(x) * (bits / 8);
        row[at] = c.b;
        row[at + 1] = c.g;
        row[at + 2] = c.r;
        break;
      }
      default:
        throw std::invalid_argument("no such BMP depth");
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The colour masks of a BI_BITFIELDS picture, red, green and blue.
struct masks {
  std::uint32_t red, green, blue;
};

// One channel of 0..255 placed in the bits of its mask.
inline std::uint32_t in_mask(int value, std::uint32_t mask) {
  int shift = 0, width = 0;
  while (mask && !((mask >> shift) & 1))
    ++shift;
  while ((mask >> (shift + width)) & 1)
    ++width;
  return (std::uint32_t(value) >> (8 - width)) << shift;
}

// The same two-colour picture of 16, 24 or 32 bits a pixel stored through
// colour masks: the 40-byte header, the three masks, then `gap` bytes and
// the rows, which the header says start after the gap.
inline bytes bmp_bit_fields(int bits, int w, int h, Rgb left, Rgb right,
                            masks m, std::size_t gap = 0) {
  constexpr std::uint32_t bit_fields = 3;
  const std::size_t stride = ((std::size_t(w) * bits + 31) / 32) * 4;
  const std::size_t offset = bmp_headers_size + 3 * 4 + gap;
  bytes out = bmp_headers(bits, w, h, bit_fields, offset, stride * h, 0);
  put32(out, m.red);
  put32(out, m.green);
  put32(out, m.blue);
  out.insert(out.end(), gap, 0);
  for (int y = 0; y < h; ++y) {
    bytes row(stride, 0);
    for (int x = 0; x < w; ++x) {
      const Rgb c = x >= w / 2 ? right : left;
      const std::uint32_t p =
          in_mask(c.r, m.red) | in_mask(c.g, m.green) | in_mask(c.b, m.blue);
      for (int k = 0; k < bits / 8; ++k)
        row[std::size_t(x) * (bits / 8) + k] = (p >> (8 * k)) & 0xff;
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

constexpr masks masks_5_5_5{0x7c00, 0x03e0, 0x001f};
constexpr masks masks_5_6_5{0xf800, 0x07e0, 0x001f};
constexpr masks masks_8_8_8{0xff0000, 0x00ff00, 0x0000ff};

// A picture layout the game reads: a depth, stored plainly or through
// colour masks.
struct layout {
  const char *name;
  int bits;
  std::optional<masks> fields;
};

// Every layout the game's check of a picture accepts.
inline const layout accepted_layouts[] = {
    {"bmp_1_bit", 1, std::nullopt},
    {"bmp_4_bit", 4, std::nullopt},
    {"bmp_8_bit", 8, std::nullopt},
    {"bmp_16_bit", 16, std::nullopt},
    {"bmp_24_bit", 24, std::nullopt},
    {"bmp_32_bit", 32, std::nullopt},
    {"bmp_16_bit_fields_5_5_5", 16, masks_5_5_5},
    {"bmp_16_bit_fields_5_6_5", 16, masks_5_6_5},
    {"bmp_32_bit_fields_8_8_8", 32, masks_8_8_8},
};

// The two-colour picture of bmp() in layout l.
inline bytes bmp_in(const layout &l, int w, int h, Rgb left, Rgb right) {
  return l.fields ? bmp_bit_fields(l.bits, w, h, left, right, *l.fields)
                  : bmp(l.bits, w, h, left, right);
}

// The same picture behind the 124-byte header (BITMAPV5HEADER) that most
// image tools write today.
inline bytes with_v5_header(bytes classic) {
  constexpr std::size_t v5_info_header_size = 124;
  const std::size_t extra = v5_info_header_size - bmp_info_header_size;
  classic.insert(classic.begin() + bmp_headers_size, extra, 0);
  set32(classic, bmp_info_size_at, v5_info_header_size);
  set32(classic, bmp_pixels_at, get32(classic, bmp_pixels_at) + extra);
  set32(classic, bmp_file_size_at, classic.size());
  return classic;
}

// A PCM WAV of a quiet tone: RIFF, "fmt " and "data" chunks.
inline bytes wav(int bits, int channels, int rate, int frames) {
  const int sample_bytes = bits / 8;
  const std::uint32_t data_size = frames * channels * sample_bytes;
  bytes out = {'R', 'I', 'F', 'F'};
  put32(out, 36 + data_size);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, 1); // PCM
  put16(out, channels);
  put32(out, rate);
  put32(out, rate * channels * sample_bytes);
  put16(out, channels * sample_bytes);
  put16(out, bits);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, data_size);
  for (int f = 0; f < frames * channels; ++f) {
    const int level = (f / channels) % 32 < 16 ? 1000 : -1000;
    if (bits == 8)
      out.push_back(static_cast<unsigned char>(128 + level / 256));
    else
      put16(out, static_cast<std::uint16_t>(level));
  }
  return out;
}

inline bytes read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string &path, const bytes &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(content.data()),
            static_cast<std::streamsize>(content.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

} // namespace asset_files

#endif
