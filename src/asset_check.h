// VESKARO's reading of its picture and sound files: each file opened once,
// its bytes read once, and checked before anything is made of them.
#ifndef VESKARO_ASSET_CHECK_H
#define VESKARO_ASSET_CHECK_H

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "file_layout.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

// The library's picture and sound readers trust the sizes a file's header
// claims: on a short or damaged file they read on past its end, allocate
// absurd amounts, spin through millions of missing pixels or write past the
// picture they made. A file is handed to them only when its header fits the
// file's real size; any other file counts as unreadable.
//
// The check and the picture or sound are made from the same bytes, read
// once from one open file: a file swapped for another between a check and
// a second open would be read unchecked.
namespace asset_check {

// The library's reader takes at most 256 entries of 4 bytes from what lies
// between the headers and the rows, and skips the rest.
constexpr std::uintmax_t bmp_palette_read_max =
    file_layout::bmp_palette_entry_size * 256;
constexpr std::uint32_t wav_rate_max = 192000;

// One of the game's files, opened once; its size, and the bytes read from
// it where they lie. C stdio keeps the reading clear of the stream
// library's locale set-up, which would hold more memory than a header.
class opened_file {
  std::FILE *in_ = nullptr;
  std::uintmax_t size_ = 0;
  int error_ = 0;

public:
  explicit opened_file(const char *path) {
#ifdef _WIN32
    in_ = std::fopen(path, "rb");
#else
    // A FIFO in a file's place would hold the open until someone writes to
    // it: the open does not wait, and only a regular file is read.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    in_ = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (fd >= 0 && !in_) {
      error_ = errno;
      close(fd);
      return;
    }
#endif
    if (!in_) {
      if (errno != ENOENT)
        error_ = errno;
      return;
    }
#ifdef _WIN32
    struct _stati64 status = {};
    const bool known = _fstati64(_fileno(in_), &status) == 0;
    const bool regular = (status.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat status = {};
    const bool known = fstat(fileno(in_), &status) == 0;
    const bool regular = S_ISREG(status.st_mode);
#endif
    if (!known)
      error_ = errno;
    if (!known || !regular) {
      std::fclose(in_);
      in_ = nullptr;
      return;
    }
    size_ = static_cast<std::uintmax_t>(status.st_size);
  }
  opened_file(const opened_file &) = delete;
  opened_file &operator=(const opened_file &) = delete;
  ~opened_file() {
    if (in_)
      std::fclose(in_);
  }

  std::uintmax_t size() const { return size_; }

  // Why the file could not be read although it is there (the system's
  // error number: memory, descriptors, permission, a link loop); 0 when it
  // is missing, is no regular file, or was read.
  int error() const { return error_; }

  // Appends the count bytes at offset at to bytes; false unless they all
  // lie in the file and were read.
  bool read_onto(std::vector<unsigned char> &bytes, std::uintmax_t at,
                 std::uintmax_t count) {
    if (!in_ || at > size_ || count > size_ - at || !seek(at))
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
  std::vector<unsigned char> read(std::uintmax_t at, std::uintmax_t count) {
    std::vector<unsigned char> bytes;
    return read_onto(bytes, at, count) ? bytes : std::vector<unsigned char>{};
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

inline bool tag_at(const std::vector<unsigned char> &f, std::size_t at,
                   const char (&tag)[5]) {
  return std::equal(tag, tag + 4, f.begin() + static_cast<std::ptrdiff_t>(at));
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
inline std::uintmax_t bmp_rows_size(const std::vector<unsigned char> &f) {
  return file_layout::bmp_stride(
             file_layout::le(f, file_layout::bmp_width_at, 4),
             file_layout::le(f, file_layout::bmp_bits_at, 2)) *
         file_layout::le(f, file_layout::bmp_height_at, 4);
}

// A Windows 3.x BMP, uncompressed (RLE runs are not bounded by the reader)
// or in one of the bit-field layouts the library reads right, whose palette
// and rows lie inside the file. f holds the file's headers and, for bit
// fields, its masks.
inline bool bmp_fits(const std::vector<unsigned char> &f,
                     std::uintmax_t file_size) {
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

// A picture at most max_width wide and max_height high, by its header (a
// negative height, rows stored top-down, counts by its size). The library
// makes a picture whole in memory before it can be drawn: a header claiming
// 26000 x 25600 costs gigabytes for a picture no window shows whole.
inline bool bmp_within(const std::vector<unsigned char> &f,
                       std::int32_t max_width, std::int32_t max_height) {
  if (f.size() < file_layout::bmp_headers_size)
    return false;
  const std::int32_t w = static_cast<std::int32_t>(
      file_layout::le(f, file_layout::bmp_width_at, 4));
  const std::int32_t h = static_cast<std::int32_t>(
      file_layout::le(f, file_layout::bmp_height_at, 4));
  return -max_width <= w && w <= max_width && -max_height <= h &&
         h <= max_height;
}

// The headers of a picture file at most max_width x max_height that passes
// the check, read once from the start of the file, with what the library's
// reader takes of the bytes before the rows (the palette; it skips the
// rest). Its rows are left to be read where the headers say. Nothing for any
// other file.
inline std::vector<unsigned char>
read_checked_bmp_head(opened_file &file, std::int32_t max_width,
                      std::int32_t max_height) {
  std::vector<unsigned char> f = file.read(0, file_layout::bmp_headers_size);
  if (f.empty())
    return {};
  if (file_layout::le(f, file_layout::bmp_compression_at, 4) ==
      file_layout::bmp_bit_fields)
    file.read_onto(f, f.size(), file_layout::bmp_masks_size);
  if (!bmp_within(f, max_width, max_height) || !bmp_fits(f, file.size()))
    return {};
  const std::uintmax_t palette_end = std::min<std::uintmax_t>(
      file_layout::le(f, file_layout::bmp_pixels_at, 4),
      file_layout::bmp_headers_size + bmp_palette_read_max);
  if (!file.read_onto(f, f.size(), palette_end - f.size()))
    return {};
  return f;
}

// A checked picture's size and where its rows lie in its file: stored from
// the bottom up, each padded to whole 4 bytes.
struct bmp_rows {
  int w, h;
  std::uintmax_t at, stride;

  explicit bmp_rows(const std::vector<unsigned char> &f)
      : w(static_cast<int>(file_layout::le(f, file_layout::bmp_width_at, 4))),
        h(static_cast<int>(file_layout::le(f, file_layout::bmp_height_at, 4))),
        at(file_layout::le(f, file_layout::bmp_pixels_at, 4)),
        stride(file_layout::bmp_stride(
            std::uintmax_t(w),
            file_layout::le(f, file_layout::bmp_bits_at, 2))) {}
};

// A checked picture's rows, read in order, a few at a time into one small
// buffer: take(y, row) gets each, y counted from the top of the picture.
// False when they could not all be read.
template <typename Take>
bool read_bmp_rows(opened_file &file, const bmp_rows &rows, Take take) {
  constexpr std::uintmax_t buffer_size = 64 * 1024;
  const int per_read =
      static_cast<int>(std::max<std::uintmax_t>(1, buffer_size / rows.stride));
  std::vector<unsigned char> buffer;
  for (int first = 0; first < rows.h; first += per_read) {
    const int count = std::min(per_read, rows.h - first);
    buffer.clear();
    if (!file.read_onto(buffer, rows.at + first * rows.stride,
                        count * rows.stride))
      return false;
    for (int k = 0; k < count; ++k)
      take(rows.h - 1 - (first + k),
           &buffer[static_cast<std::size_t>(k * rows.stride)]);
  }
  return true;
}

// A picture file that passes the check, read once and in order: its head
// (read_checked_bmp_head) and its rows, which in this copy follow right
// after it (its pixel offset says so): the same picture to the library's
// reader. Nothing for any other file.
inline std::vector<unsigned char> read_checked_bmp(opened_file &file,
                                                   std::int32_t max_width,
                                                   std::int32_t max_height) {
  std::vector<unsigned char> f =
      read_checked_bmp_head(file, max_width, max_height);
  if (f.empty())
    return {};
  const bmp_rows rows(f);
  const std::uintmax_t rows_at = f.size();
  if (!file.read_onto(f, rows.at, rows.stride * rows.h))
    return {};
  file_layout::set_le(f, file_layout::bmp_pixels_at, 4,
                      static_cast<std::uint32_t>(rows_at));
  return f;
}

// A sound's chunks and samples must end within this many bytes of the file's
// start: thousands of times the game's own sounds, and a bound on what the
// library reads and holds for one sound.
constexpr std::uintmax_t wav_bytes_max = std::uintmax_t(16) << 20;
// A sound file has a handful of chunks before its samples.
constexpr int wav_chunks_max = 64;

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
      const std::uint32_t channels =
          file_layout::le(f, file_layout::wav_channels_at, 2);
      const std::uint32_t rate =
          file_layout::le(f, file_layout::wav_rate_at, 4);
      const std::uint32_t bits =
          file_layout::le(f, file_layout::wav_bits_at, 2);
      format_ok = file_layout::le(f, 0, 2) == file_layout::wav_pcm &&
                  (channels == 1 || channels == 2) && rate > 0 &&
                  rate <= wav_rate_max && (bits == 8 || bits == 16);
    } else if (tag_at(header, 0, "data")) {
      return format_ok && body + size <= wav_bytes_max ? body + size : 0;
    }
    at = body + size + (size & 1);
  }
  return 0;
}

// A sound file that passes the check, read once: its bytes from the start
// to the end of its samples, checked again as read. The library's WAV reader
// reads on past the samples to the end of the file, chunk header after
// chunk header, and skips a chunk byte by byte: on a file of gigabytes that
// takes minutes, so it is handed these bytes alone. Nothing for any other
// file.
inline std::vector<unsigned char> read_checked_wav(opened_file &file) {
  const std::uintmax_t length = wav_length(file);
  std::vector<unsigned char> bytes =
      length == 0 ? std::vector<unsigned char>{} : file.read(0, length);
  read_bytes read_back(bytes);
  return !bytes.empty() && wav_length(read_back) == length
             ? bytes
             : std::vector<unsigned char>{};
}

// The checks on a file by its name, for the tests of the game's own files.
inline bool bmp_fits(const char *path) {
  opened_file file(path);
  return !read_checked_bmp(file, INT32_MAX, INT32_MAX).empty();
}

inline bool wav_fits(const char *path) {
  opened_file file(path);
  return !read_checked_wav(file).empty();
}

// The whole file, or nothing when it is no readable regular file.
inline std::vector<unsigned char> file_bytes(const char *path) {
  opened_file file(path);
  return file.read(0, file.size());
}

} // namespace asset_check

#endif
