// VESKARO's check of its picture and sound files before the library reads
// them.
#ifndef VESKARO_ASSET_CHECK_H
#define VESKARO_ASSET_CHECK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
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
constexpr std::uintmax_t bmp_masks_size = 12;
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

// The red, green and blue masks of a BI_BITFIELDS picture, which follow its
// header. The library reads them there and the pixels right after them,
// wherever the file says its pixels start; it takes 5-5-5 and 5-6-5 in 16
// bits and 8-8-8 in 32, judged by the red and blue masks alone, and shows
// any other layout wrong or not at all.
inline bool bmp_bit_fields_fit(const std::vector<unsigned char> &f, int bits) {
  struct Layout {
    int bits;
    std::uint32_t red, green, blue;
  };
  constexpr Layout read_right[] = {{16, 0x7c00, 0x03e0, 0x001f},
                                   {16, 0xf800, 0x07e0, 0x001f},
                                   {32, 0xff0000, 0x00ff00, 0x0000ff}};
  constexpr std::size_t masks_at = bmp_headers_size;
  if (f.size() < bmp_headers_size + bmp_masks_size ||
      le(f, bmp_pixels_at, 4) != bmp_headers_size + bmp_masks_size)
    return false;
  const Layout file = {bits, le(f, masks_at, 4), le(f, masks_at + 4, 4),
                       le(f, masks_at + 8, 4)};
  return std::any_of(std::begin(read_right), std::end(read_right),
                     [&file](const Layout &l) {
                       return l.bits == file.bits && l.red == file.red &&
                              l.green == file.green && l.blue == file.blue;
                     });
}

// A Windows 3.x BMP, uncompressed (RLE runs are not bounded by the reader)
// or in one of the bit-field layouts the library reads right, whose palette
// and rows lie inside the file.
inline bool bmp_fits(const char *path) {
  // The rows are checked against the file's size, not read: only the
  // headers and the masks are needed.
  const std::vector<unsigned char> f =
      file_start(path, bmp_headers_size + bmp_masks_size);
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
        (compression == bmp_bit_fields && bmp_bit_fields_fit(f, bits))))
    return false;
  const std::uintmax_t palette =
      paletted ? 4 * std::uintmax_t(colours ? colours : 1u << bits) : 0;
  const std::uintmax_t stride = (std::uintmax_t(w) * bits + 31) / 32 * 4;
  const std::uintmax_t offset = le(f, bmp_pixels_at, 4);
  return offset >= bmp_headers_size + palette &&
         offset + stride * std::uintmax_t(h) <= file_size;
}

// A picture at most max_width wide and max_height high, by its header (a
// negative height, rows stored top-down, counts by its size). The library
// makes a picture whole in memory before it can be drawn: a header claiming
// 26000 x 25600 costs gigabytes for a picture no window shows whole.
inline bool bmp_within(const char *path, std::int32_t max_width,
                       std::int32_t max_height) {
  const std::vector<unsigned char> f = file_start(path, bmp_headers_size);
  if (f.size() < bmp_headers_size)
    return false;
  const std::int32_t w = static_cast<std::int32_t>(le(f, bmp_width_at, 4));
  const std::int32_t h = static_cast<std::int32_t>(le(f, bmp_height_at, 4));
  return -max_width <= w && w <= max_width && -max_height <= h &&
         h <= max_height;
}

// The pieces of a file a check needs, read where they lie: the bytes between
// them are seeked over, so a check costs the same on a file of any size.
class file_pieces {
  std::FILE *in_ = nullptr;
  std::uintmax_t size_ = 0;

public:
  explicit file_pieces(const char *path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
      return;
    size_ = std::filesystem::file_size(path, error);
    if (!error)
      in_ = std::fopen(path, "rb");
  }
  file_pieces(const file_pieces &) = delete;
  file_pieces &operator=(const file_pieces &) = delete;
  ~file_pieces() {
    if (in_)
      std::fclose(in_);
  }

  std::uintmax_t size() const { return size_; }

  // The count bytes at offset at, or nothing unless they all lie in the file.
  std::vector<unsigned char> read(std::uintmax_t at, std::size_t count) {
    if (!in_ || at > size_ || count > size_ - at || !seek(at))
      return {};
    std::vector<unsigned char> bytes(count);
    if (std::fread(bytes.data(), 1, count, in_) != count)
      return {};
    return bytes;
  }

private:
  bool seek(std::uintmax_t at) {
#ifdef _WIN32
    return _fseeki64(in_, static_cast<__int64>(at), SEEK_SET) == 0;
#else
    return fseeko(in_, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
  }
};

// A sound's chunks and samples must end within this many bytes of the file's
// start: thousands of times the game's own sounds, and a bound on what the
// library reads and holds for one sound.
constexpr std::uintmax_t wav_bytes_max = std::uintmax_t(16) << 20;
// A sound file has a handful of chunks before its samples.
constexpr int wav_chunks_max = 64;

// The length of a RIFF WAVE of 8- or 16-bit PCM, mono or stereo, whose rate
// is one a sound card plays: its bytes from the start to the end of its
// samples, every chunk inside the file. 0 for any other file. Only the
// headers are read; whatever follows the samples is never looked at.
inline std::uintmax_t wav_length(const char *path) {
  file_pieces file(path);
  const std::vector<unsigned char> riff = file.read(0, wav_riff_header_size);
  if (riff.empty() || !tag_at(riff, 0, "RIFF") || !tag_at(riff, 8, "WAVE"))
    return 0;
  bool format_ok = false;
  std::uintmax_t at = wav_riff_header_size;
  for (int chunk = 0; chunk < wav_chunks_max; ++chunk) {
    const std::vector<unsigned char> header =
        file.read(at, wav_chunk_header_size);
    if (header.empty())
      return 0;
    const std::uintmax_t size = le(header, 4, 4);
    const std::uintmax_t body = at + wav_chunk_header_size;
    if (body + size > file.size())
      return 0;
    if (tag_at(header, 0, "fmt ")) {
      const std::vector<unsigned char> f =
          size < wav_format_size ? std::vector<unsigned char>{}
                                 : file.read(body, wav_format_size);
      if (f.empty())
        return 0;
      const std::uint32_t channels = le(f, wav_channels_at, 2);
      const std::uint32_t rate = le(f, wav_rate_at, 4);
      const std::uint32_t bits = le(f, wav_bits_at, 2);
      format_ok = le(f, 0, 2) == wav_pcm && (channels == 1 || channels == 2) &&
                  rate > 0 && rate <= wav_rate_max && (bits == 8 || bits == 16);
    } else if (tag_at(header, 0, "data")) {
      return format_ok && body + size <= wav_bytes_max ? body + size : 0;
    }
    at = body + size + (size & 1);
  }
  return 0;
}

inline bool wav_fits(const char *path) { return wav_length(path) != 0; }

} // namespace asset_check

#endif
