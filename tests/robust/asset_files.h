// Pictures and sounds written byte by byte, the way the game's files are laid
// out on disk, so a test can hand the game any variant of them: classic
// Windows BMPs of every depth, PCM WAVs of any shape, and broken copies.
#ifndef VESKARO_TESTS_ASSET_FILES_H
#define VESKARO_TESTS_ASSET_FILES_H

#include "file_layout.h"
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

// Where the fields sit in the plain WAV written here: the RIFF header, the
// "fmt " chunk, then the "data" chunk.
constexpr std::size_t wav_format_at =
    file_layout::wav_riff_header_size + file_layout::wav_chunk_header_size;
constexpr std::size_t wav_channels_at =
    wav_format_at + file_layout::wav_channels_at;
constexpr std::size_t wav_rate_at = wav_format_at + file_layout::wav_rate_at;
constexpr std::size_t wav_data_chunk_at =
    wav_format_at + file_layout::wav_format_size;
constexpr std::size_t wav_data_size_at = wav_data_chunk_at + 4;
constexpr std::size_t wav_header_size =
    wav_data_chunk_at + file_layout::wav_chunk_header_size;

// A classic Windows 3.x BMP, bottom-up, uncompressed: the left half of the
// picture in one colour and the right half in the other, so a reader that
// swaps rows, columns or channels shows it. Paletted depths store the two
// colours as entries 0 and 1.
inline bytes bmp(int bits, int w, int h, Rgb left, Rgb right) {
  const bool paletted = bits <= 8;
  // 16-bit pixels are 5-5-5, the layout of an uncompressed 16-bit BMP.
  const auto five_bits = [](int v) { return std::uint32_t(v) >> 3; };
  const auto byte = [](int v) { return static_cast<unsigned char>(v); };
  const int palette_entries = paletted ? (1 << std::min(bits, 8)) : 0;
  const std::size_t stride =
      file_layout::bmp_stride(std::size_t(w), std::size_t(bits));
  const std::size_t offset =
      file_layout::bmp_headers_size +
      file_layout::bmp_palette_entry_size * std::size_t(palette_entries);

  bytes out = file_layout::bmp_headers(
      std::uint32_t(bits), std::uint32_t(w), std::uint32_t(h),
      file_layout::bmp_uncompressed, std::uint32_t(offset),
      std::uint32_t(stride * std::size_t(h)), std::uint32_t(palette_entries));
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
          row[x / 8] = byte(row[x / 8] | 0x80 >> (x % 8));
        break;
      case 4:
        row[x / 2] = byte(row[x / 2] | (is_right ? 1 : 0) << (x % 2 ? 0 : 4));
        break;
      case 8:
        row[x] = byte(is_right ? 1 : 0);
        break;
      case 16: {
        file_layout::set_le(row, 2 * std::size_t(x), 2,
                            five_bits(c.r) << 10 | five_bits(c.g) << 5 |
                                five_bits(c.b));
        break;
      }
      case 24:
      case 32: {
        const std::size_t at = std::size_t(x) * (bits / 8);
        row[at] = byte(c.b);
        row[at + 1] = byte(c.g);
        row[at + 2] = byte(c.r);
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
  const std::size_t stride =
      file_layout::bmp_stride(std::size_t(w), std::size_t(bits));
  const std::size_t offset =
      file_layout::bmp_headers_size + file_layout::bmp_masks_size + gap;
  bytes out = file_layout::bmp_headers(
      std::uint32_t(bits), std::uint32_t(w), std::uint32_t(h),
      file_layout::bmp_bit_fields, std::uint32_t(offset),
      std::uint32_t(stride * std::size_t(h)), 0);
  file_layout::put32(out, m.red);
  file_layout::put32(out, m.green);
  file_layout::put32(out, m.blue);
  out.insert(out.end(), gap, 0);
  for (int y = 0; y < h; ++y) {
    bytes row(stride, 0);
    for (int x = 0; x < w; ++x) {
      const Rgb c = x >= w / 2 ? right : left;
      const std::uint32_t p =
          in_mask(c.r, m.red) | in_mask(c.g, m.green) | in_mask(c.b, m.blue);
      file_layout::set_le(row, std::size_t(x) * std::size_t(bits / 8), bits / 8,
                          p);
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
  const std::size_t extra =
      v5_info_header_size - file_layout::bmp_info_header_size;
  classic.insert(classic.begin() + file_layout::bmp_headers_size, extra, 0);
  file_layout::set_le(classic, file_layout::bmp_info_size_at, 4,
                      v5_info_header_size);
  file_layout::set_le(classic, file_layout::bmp_pixels_at, 4,
                      file_layout::le(classic, file_layout::bmp_pixels_at, 4) +
                          std::uint32_t(extra));
  file_layout::set_le(classic, file_layout::bmp_file_size_at, 4,
                      std::uint32_t(classic.size()));
  return classic;
}

// A PCM WAV of a quiet tone: RIFF, "fmt " and "data" chunks.
inline bytes wav(int bits, int channels, int rate, int frames) {
  const auto sample_bytes = std::uint32_t(bits / 8);
  const auto frame_bytes = std::uint32_t(channels) * sample_bytes;
  const std::uint32_t data_size = std::uint32_t(frames) * frame_bytes;
  bytes out = {'R', 'I', 'F', 'F'};
  file_layout::put32(
      out, std::uint32_t(wav_header_size - file_layout::wav_chunk_header_size) +
               data_size);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  file_layout::put32(out, std::uint32_t(file_layout::wav_format_size));
  file_layout::put16(out, file_layout::wav_pcm);
  file_layout::put16(out, std::uint32_t(channels));
  file_layout::put32(out, std::uint32_t(rate));
  file_layout::put32(out, std::uint32_t(rate) * frame_bytes);
  file_layout::put16(out, frame_bytes);
  file_layout::put16(out, std::uint32_t(bits));
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  file_layout::put32(out, data_size);
  for (int f = 0; f < frames * channels; ++f) {
    const int level = (f / channels) % 32 < 16 ? 1000 : -1000;
    if (bits == 8)
      out.push_back(static_cast<unsigned char>(128 + level / 256));
    else
      file_layout::put16(out, static_cast<std::uint16_t>(level));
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
