// VESKARO's check of its picture and sound files (see asset_check.h).
#include "asset_check.h"

#include "file_layout.h"
#include "platform.h"

#include <cerrno>
#include <iterator>
#include <new>

namespace asset_check {

namespace {

// The library's reader takes at most 256 entries of 4 bytes from what lies
// between the headers and the rows, and skips the rest.
constexpr std::uintmax_t bmp_palette_read_max =
    file_layout::bmp_palette_entry_size * 256;
constexpr std::uint32_t wav_rate_max = 192000;

// A sound's chunks and samples must end within this many bytes of the file's
// start: thousands of times the game's own sounds, and a bound on what the
// library reads and holds for one sound.
constexpr std::uintmax_t wav_bytes_max = std::uintmax_t(16) << 20;
// A sound file has a handful of chunks before its samples.
constexpr int wav_chunks_max = 64;

// Bytes already read, looked at piece by piece as a file is.
class read_bytes {
  const std::vector<unsigned char> &bytes_;

public:
  explicit read_bytes(const std::vector<unsigned char> &bytes)
      : bytes_(bytes) {}
  std::uintmax_t size() const { return bytes_.size(); }
  std::vector<unsigned char> read(std::uintmax_t at,
                                  std::uintmax_t count) const {
    if (at > size() || count > size() - at)
      return {};
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(at);
    return {from, from + static_cast<std::ptrdiff_t>(count)};
  }
};

bool tag_at(const std::vector<unsigned char> &f, std::size_t at,
            const char (&tag)[5]) {
  return std::equal(tag, tag + 4, f.begin() + static_cast<std::ptrdiff_t>(at));
}

// The red, green and blue masks of a BI_BITFIELDS picture, which follow its
// header. The library reads them there and the pixels right after them,
// wherever the file says its pixels start; it takes 5-5-5 and 5-6-5 in 16
// bits and 8-8-8 in 32, judged by the red and blue masks alone, and shows
// any other layout wrong or not at all.
bool bmp_bit_fields_fit(const std::vector<unsigned char> &f, int bits) {
  struct Layout {
    int bits;
    std::uint32_t red, green, blue;
  };
  constexpr Layout read_right[] = {{16, 0x7c00, 0x03e0, 0x001f},
                                   {16, file_layout::bmp_red_565,
                                    file_layout::bmp_green_565,
                                    file_layout::bmp_blue_565},
                                   {32, 0xff0000, 0x00ff00, 0x0000ff}};
  constexpr std::size_t masks_at = file_layout::bmp_headers_size;
  if (f.size() < file_layout::bmp_headers_size + file_layout::bmp_masks_size ||
      file_layout::le(f, file_layout::bmp_pixels_at, 4) !=
          file_layout::bmp_headers_size + file_layout::bmp_masks_size)
    return false;
  const Layout file = {bits, file_layout::le(f, masks_at, 4),
                       file_layout::le(f, masks_at + 4, 4),
                       file_layout::le(f, masks_at + 8, 4)};
  return std::any_of(std::begin(read_right), std::end(read_right),
                     [&file](const Layout &l) {
                       return l.bits == file.bits && l.red == file.red &&
                              l.green == file.green && l.blue == file.blue;
                     });
}

// The bytes of a picture's rows, by its headers.
std::uintmax_t bmp_rows_size(const std::vector<unsigned char> &f) {
  return file_layout::bmp_stride(
             file_layout::le(f, file_layout::bmp_width_at, 4),
             file_layout::le(f, file_layout::bmp_bits_at, 2)) *
         file_layout::le(f, file_layout::bmp_height_at, 4);
}

// The body of a "fmt " chunk: 8- or 16-bit PCM, mono or stereo, at a rate
// a sound card plays.
bool wav_format_fits(const std::vector<unsigned char> &f) {
  const std::uint32_t channels =
      file_layout::le(f, file_layout::wav_channels_at, 2);
  const std::uint32_t rate = file_layout::le(f, file_layout::wav_rate_at, 4);
  const std::uint32_t bits = file_layout::le(f, file_layout::wav_bits_at, 2);
  return file_layout::le(f, 0, 2) == file_layout::wav_pcm &&
         (channels == 1 || channels == 2) && rate > 0 && rate <= wav_rate_max &&
         (bits == 8 || bits == 16);
}

// The length of a RIFF WAVE of 8- or 16-bit PCM, mono or stereo, whose rate
// is one a sound card plays: its bytes from the start to the end of its
// samples, every chunk inside the file. 0 for any other file. Only the
// headers are read, each where it lies (file is an opened_file or
// read_bytes); whatever follows the samples is never looked at.
template <typename Pieces> std::uintmax_t wav_length(Pieces &file) {
  const std::vector<unsigned char> riff =
      file.read(0, file_layout::wav_riff_header_size);
  if (riff.empty() || !tag_at(riff, 0, "RIFF") || !tag_at(riff, 8, "WAVE"))
    return 0;
  bool format_ok = false;
  std::uintmax_t at = file_layout::wav_riff_header_size;
  for (int chunk = 0; chunk < wav_chunks_max; ++chunk) {
    const std::vector<unsigned char> header =
        file.read(at, file_layout::wav_chunk_header_size);
    if (header.empty())
      return 0;
    const std::uintmax_t size = file_layout::le(header, 4, 4);
    const std::uintmax_t body = at + file_layout::wav_chunk_header_size;
    if (body + size > file.size())
      return 0;
    if (tag_at(header, 0, "fmt ")) {
      const std::vector<unsigned char> f =
          size < file_layout::wav_format_size
              ? std::vector<unsigned char>{}
              : file.read(body, file_layout::wav_format_size);
      if (f.empty())
        return 0;
      format_ok = wav_format_fits(f);
    } else if (tag_at(header, 0, "data")) {
      return format_ok && body + size <= wav_bytes_max ? body + size : 0;
    }
    at = body + size + (size & 1);
  }
  return 0;
}

} // namespace

// The size and the error are written by the opening itself, after their
// own initialisers have run.
opened_file::opened_file(const char *path) {
  in_ = open_regular_file(path, &size_, &error_);
}

opened_file::~opened_file() {
  if (in_)
    std::fclose(in_);
}

bool opened_file::read_onto(std::vector<unsigned char> &bytes,
                            std::uintmax_t at, std::uintmax_t count) {
  if (!in_ || at > size_ || count > size_ - at || !seek_file(in_, at))
    return false;
  const std::size_t before = bytes.size();
  // More than this process can hold (a 32-bit one, as in a browser) is
  // out of memory too.
  if (count > bytes.max_size() - before) {
    error_ = ENOMEM;
    return false;
  }
  const auto length = static_cast<std::size_t>(count);
  try {
    bytes.resize(before + length);
  } catch (const std::bad_alloc &) {
    error_ = ENOMEM;
    return false;
  }
  if (std::fread(bytes.data() + before, 1, length, in_) != length) {
    if (std::ferror(in_))
      error_ = errno;
    return false;
  }
  return true;
}

// The count bytes at offset at, or nothing unless they all lie in the file.
std::vector<unsigned char> opened_file::read(std::uintmax_t at,
                                             std::uintmax_t count) {
  std::vector<unsigned char> bytes;
  return read_onto(bytes, at, count) ? bytes : std::vector<unsigned char>{};
}

bool bmp_fits(const std::vector<unsigned char> &f, std::uintmax_t file_size) {
  if (f.size() < file_layout::bmp_headers_size || f[0] != 'B' || f[1] != 'M' ||
      file_layout::le(f, file_layout::bmp_info_size_at, 4) !=
          file_layout::bmp_info_header_size)
    return false;
  const std::int32_t w = static_cast<std::int32_t>(
      file_layout::le(f, file_layout::bmp_width_at, 4));
  const std::int32_t h = static_cast<std::int32_t>(
      file_layout::le(f, file_layout::bmp_height_at, 4));
  const int bits =
      static_cast<int>(file_layout::le(f, file_layout::bmp_bits_at, 2));
  const std::uint32_t compression =
      file_layout::le(f, file_layout::bmp_compression_at, 4);
  const std::uint32_t colours =
      file_layout::le(f, file_layout::bmp_colours_at, 4);
  const bool paletted = bits == 1 || bits == 4 || bits == 8;
  const bool direct = bits == 16 || bits == 24 || bits == 32;
  if (w <= 0 || h <= 0 || !(paletted || direct))
    return false;
  if (!(compression == file_layout::bmp_uncompressed ||
        (compression == file_layout::bmp_bit_fields &&
         bmp_bit_fields_fit(f, bits))))
    return false;
  const std::uintmax_t palette =
      paletted ? 4 * std::uintmax_t(colours ? colours : 1u << bits) : 0;
  const std::uintmax_t offset =
      file_layout::le(f, file_layout::bmp_pixels_at, 4);
  return offset >= file_layout::bmp_headers_size + palette &&
         offset + bmp_rows_size(f) <= file_size;
}

bool bmp_within(const std::vector<unsigned char> &f, std::int32_t max_width,
                std::int32_t max_height) {
  if (f.size() < file_layout::bmp_headers_size)
    return false;
  const std::int32_t w = static_cast<std::int32_t>(
      file_layout::le(f, file_layout::bmp_width_at, 4));
  const std::int32_t h = static_cast<std::int32_t>(
      file_layout::le(f, file_layout::bmp_height_at, 4));
  return -max_width <= w && w <= max_width && -max_height <= h &&
         h <= max_height;
}

std::vector<unsigned char> read_checked_bmp_head(opened_file &file,
                                                 std::int32_t max_width,
                                                 std::int32_t max_height) {
  std::vector<unsigned char> f = file.read(0, file_layout::bmp_headers_size);
  if (f.empty())
    return {};
  if (file_layout::le(f, file_layout::bmp_compression_at, 4) ==
          file_layout::bmp_bit_fields &&
      !file.read_onto(f, f.size(), file_layout::bmp_masks_size))
    return {};
  if (!bmp_within(f, max_width, max_height) || !bmp_fits(f, file.size()))
    return {};
  const std::uintmax_t palette_end = std::min<std::uintmax_t>(
      file_layout::le(f, file_layout::bmp_pixels_at, 4),
      file_layout::bmp_headers_size + bmp_palette_read_max);
  if (!file.read_onto(f, f.size(), palette_end - f.size()))
    return {};
  return f;
}

std::vector<unsigned char> read_checked_wav(opened_file &file) {
  const std::uintmax_t length = wav_length(file);
  std::vector<unsigned char> bytes =
      length == 0 ? std::vector<unsigned char>{} : file.read(0, length);
  read_bytes read_back(bytes);
  return !bytes.empty() && wav_length(read_back) == length
             ? bytes
             : std::vector<unsigned char>{};
}

} // namespace asset_check
