// How VESKARO's pictures and sounds lie on disk, byte by byte: classic
// Windows BMPs and RIFF WAVEs of PCM samples, every number little-endian.
// The game's file check reads them by this description, and the tools that
// make the files and the tests that break them write them by it.
#ifndef VESKARO_FILE_LAYOUT_H
#define VESKARO_FILE_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace file_layout {

using bytes = std::vector<unsigned char>;

// A BMP: a 14-byte file header ("BM", the file's size, where the rows
// start), then a 40-byte information header, then the bit fields' masks or
// the palette, then the rows.
constexpr std::size_t bmp_file_header_size = 14;
constexpr std::size_t bmp_info_header_size = 40;
constexpr std::size_t bmp_headers_size =
    bmp_file_header_size + bmp_info_header_size;
constexpr std::size_t bmp_file_size_at = 2;
constexpr std::size_t bmp_pixels_at = 10;
constexpr std::size_t bmp_info_size_at = 14;
constexpr std::size_t bmp_width_at = 18;
constexpr std::size_t bmp_height_at = 22;
constexpr std::size_t bmp_bits_at = 28;
constexpr std::size_t bmp_compression_at = 30;
constexpr std::size_t bmp_colours_at = 46;
constexpr std::uint32_t bmp_uncompressed = 0;
constexpr std::uint32_t bmp_bit_fields = 3;
// The red, green and blue masks that follow the headers of a bit-field
// picture, 4 bytes each; those of 5-6-5, the game's own colour.
constexpr std::size_t bmp_masks_size = 3 * 4;
constexpr std::uint32_t bmp_red_565 = 0xf800;
constexpr std::uint32_t bmp_green_565 = 0x07e0;
constexpr std::uint32_t bmp_blue_565 = 0x001f;
// A palette entry: blue, green, red and a byte left 0.
constexpr std::size_t bmp_palette_entry_size = 4;
constexpr std::uint32_t bmp_pixels_per_metre = 2835; // 72 dpi

// The bytes of one row: rows are stored from the bottom up, each padded to
// whole 4 bytes. Wide enough for any width and depth a header can claim.
constexpr std::uintmax_t bmp_stride(std::uintmax_t width, std::uintmax_t bits) {
  return (width * bits + 31) / 32 * 4;
}

// A WAVE: "RIFF", the size of what follows, "WAVE", then chunks, each an
// 8-byte header (its tag and the size of its body) and its body, padded to
// an even length; the "fmt " chunk comes before the samples' "data" chunk.
constexpr std::size_t wav_riff_size_at = 4;
constexpr std::size_t wav_riff_header_size = 12;
constexpr std::size_t wav_chunk_header_size = 8;
constexpr std::size_t wav_format_size = 16;
// Where the fields of the "fmt " chunk sit in its body.
constexpr std::size_t wav_channels_at = 2;
constexpr std::size_t wav_rate_at = 4;
constexpr std::size_t wav_bits_at = 14;
constexpr std::uint32_t wav_pcm = 1;

// The number of size bytes at offset at.
inline std::uint32_t le(const bytes &f, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int k = size - 1; k >= 0; --k)
    v = (v << 8) | f[at + static_cast<std::size_t>(k)];
  return v;
}

inline void set_le(bytes &f, std::size_t at, int size, std::uint32_t v) {
  for (int k = 0; k < size; ++k)
    f[at + static_cast<std::size_t>(k)] =
        static_cast<unsigned char>(v >> (8 * k));
}

inline void put16(bytes &out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xff));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

inline void put32(bytes &out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Both headers of a bottom-up picture of w x h pixels whose rows of
// rows_size bytes start at rows_at, with colours palette entries.
inline bytes bmp_headers(std::uint32_t bits, std::uint32_t w, std::uint32_t h,
                         std::uint32_t compression, std::uint32_t rows_at,
                         std::uint32_t rows_size, std::uint32_t colours) {
  bytes out = {'B', 'M'};
  put32(out, rows_at + rows_size);
  put32(out, 0);
  put32(out, rows_at);
  put32(out, static_cast<std::uint32_t>(bmp_info_header_size));
  put32(out, w);
  put32(out, h);
  put16(out, 1);
  put16(out, bits);
  put32(out, compression);
  put32(out, rows_size);
  put32(out, bmp_pixels_per_metre);
  put32(out, bmp_pixels_per_metre);
  put32(out, colours);
  put32(out, colours);
  return out;
}

} // namespace file_layout

#endif
