// VESKARO's check of its picture and sound files before the library reads
// them.
#ifndef VESKARO_ASSET_CHECK_H
#define VESKARO_ASSET_CHECK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

// The library's picture and sound readers trust the sizes a file's header
// claims: on a short or damaged file they read on past its end, allocate
// absurd amounts, spin through millions of missing pixels or write past the
// picture they made. A file is handed to them only when its header fits the
// file's real size; any other file counts as unreadable.
namespace asset_check {

constexpr std::uintmax_t bmp_headers_size = 54;
constexpr std::uintmax_t bmp_info_header_size = 40;
// Where the fields of the two BMP headers sit.
constexpr std::size_t bmp_pixels_at = 10;
constexpr std::size_t bmp_info_size_at = 14;
constexpr std::size_t bmp_width_at = 18;
constexpr std::size_t bmp_height_at = 22;
constexpr std::size_t bmp_bits_at = 28;
constexpr std::size_t bmp_compression_at = 30;
constexpr std::size_t bmp_colours_at = 46;
constexpr int bmp_uncompressed = 0;
constexpr int bmp_bit_fields = 3;
constexpr std::uintmax_t wav_riff_header_size = 12;
constexpr std::uintmax_t wav_chunk_header_size = 8;
constexpr std::uintmax_t wav_format_size = 16;
// Where the fields of the "fmt " chunk sit in its body.
constexpr std::size_t wav_channels_at = 2;
constexpr std::size_t wav_rate_at = 4;
constexpr std::size_t wav_bits_at = 14;
constexpr int wav_pcm = 1;
constexpr std::uint32_t wav_rate_max = 192000;

// At most count bytes from the start of a file, or nothing when it is no
// readable regular file. C stdio keeps the check clear of the stream
// library's locale set-up, which would hold more memory than a header.
inline std::vector<unsigned char> file_start(const char *path,
                                             std::uintmax_t count) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return {};
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::FILE *in = error ? nullptr : std::fopen(path, "rb");
  if (!in)
    return {};
  std::vector<unsigned char> bytes(std::min(count, size));
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  std::fclose(in);
  return bytes;
}

// The whole file, or nothing when it is no readable regular file.
inline std::vector<unsigned char> file_bytes(const char *path) {
  return file_start(path, UINTMAX_MAX);
}

inline bool tag_at(const std::vector<unsigned char> &f, std::size_t at,
                   const char (&tag)[5]) {
  return std::equal(tag, tag + 4, f.begin() + static_cast<std::ptrdiff_t>(at));
}

inline std::uint32_t le(const std::vector<unsigned char> &f, std::size_t at,
                        int size) {
  std::uint32_t v = 0;
  for (int k = size - 1; k >= 0; --k)
    v = (v << 8) | f[at + k];
  return v;
}

// A Windows 3.x BMP, uncompressed (RLE runs are not bounded by the reader),
// whose palette and rows lie inside the file.
inline bool bmp_fits(const char *path) {
  // The rows are checked against the file's size, not read: only the
  // headers are needed.
  const std::vector<unsigned char> f = file_start(path, bmp_headers_size);
  std::error_code error;
  const std::uintmax_t file_size = std::filesystem::file_size(path, error);
  if (error || f.size() < bmp_headers_size || f[0] != 'B' || f[1] != 'M' ||
      le(f, bmp_info_size_at, 4) != bmp_info_header_size)
    return false;
  const std::int32_t w = static_cast<std::int32_t>(le(f, bmp_width_at, 4));
  const std::int32_t h = static_cast<std::int32_t>(le(f, bmp_height_at, 4));
  const int bits = static_cast<int>(le(f, bmp_bits_at, 2));
  const int compression = static_cast<int>(le(f, bmp_compression_at, 4));
  const std::uint32_t colours = le(f, bmp_colours_at, 4);
  const bool paletted = bits == 1 || bits == 4 || bits == 8;
  const bool direct = bits == 16 || bits == 24 || bits == 32;
  if (w <= 0 || h <= 0 || !(paletted || direct))
    return false;
  if (!(compression == bmp_uncompressed ||
        (direct && compression == bmp_bit_fields)))
    return false;
  const std::uintmax_t palette =
      paletted ? 4 * std::uintmax_t(colours ? colours : 1u << bits) : 0;
  const std::uintmax_t stride = (std::uintmax_t(w) * bits + 31) / 32 * 4;
  const std::uintmax_t offset = le(f, bmp_pixels_at, 4);
  return offset >= bmp_headers_size + palette &&
         offset + stride * std::uintmax_t(h) <= file_size;
}

// A RIFF WAVE of 8- or 16-bit PCM, mono or stereo, whose chunks all lie
// inside the file and whose rate is one a sound card plays.
inline bool wav_fits(const char *path) {
  const std::vector<unsigned char> f = file_bytes(path);
  if (f.size() < wav_riff_header_size || !tag_at(f, 0, "RIFF") ||
      !tag_at(f, 8, "WAVE"))
    return false;
  bool format_ok = false;
  std::uintmax_t at = wav_riff_header_size;
  while (at + wav_chunk_header_size <= f.size()) {
    const std::uintmax_t size = le(f, at + 4, 4);
    const std::uintmax_t body = at + wav_chunk_header_size;
    if (body + size > f.size())
      return false;
    if (tag_at(f, at, "fmt ")) {
      if (size < wav_format_size)
        return false;
      const std::uint32_t channels = le(f, body + wav_channels_at, 2);
      const std::uint32_t rate = le(f, body + wav_rate_at, 4);
      const std::uint32_t bits = le(f, body + wav_bits_at, 2);
      format_ok = le(f, body, 2) == wav_pcm &&
                  (channels == 1 || channels == 2) && rate > 0 &&
                  rate <= wav_rate_max && (bits == 8 || bits == 16);
    } else if (tag_at(f, at, "data")) {
      return format_ok;
    }
    at = body + size + (size & 1);
  }
  return false;
}

} // namespace asset_check

#endif
