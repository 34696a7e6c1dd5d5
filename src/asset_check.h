// VESKARO's check of its picture and sound files: each file opened once,
// its bytes read once, and checked before anything is made of them.
#ifndef VESKARO_ASSET_CHECK_H
#define VESKARO_ASSET_CHECK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "file_layout.h"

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

// One of the game's files, opened once; its size, and the bytes read from
// it where they lie. C stdio keeps the reading clear of the stream
// library's locale set-up, which would hold more memory than a header.
class opened_file {
  std::FILE *in_ = nullptr;
  std::uintmax_t size_ = 0;
  int error_ = 0;

public:
  explicit opened_file(const char *path);
  opened_file(const opened_file &) = delete;
  opened_file &operator=(const opened_file &) = delete;
  ~opened_file();

  std::uintmax_t size() const { return size_; }

  // Why the file could not be read although it is there (the system's
  // error number: memory, descriptors, permission, a link loop); 0 when it
  // is missing, is no regular file, or was read.
  int error() const { return error_; }

  // Appends the count bytes at offset at to bytes; false unless they all
  // lie in the file and were read.
  bool read_onto(std::vector<unsigned char> &bytes, std::uintmax_t at,
                 std::uintmax_t count);

  // The count bytes at offset at, or nothing unless they all lie in the file.
  std::vector<unsigned char> read(std::uintmax_t at, std::uintmax_t count);
};

// A Windows 3.x BMP, uncompressed (RLE runs are not bounded by the reader)
// or in one of the bit-field layouts the library reads right, whose palette
// and rows lie inside the file. f holds the file's headers and, for bit
// fields, its masks.
bool bmp_fits(const std::vector<unsigned char> &f, std::uintmax_t file_size);

// A picture at most max_width wide and max_height high, by its header. The
// library makes a picture whole in memory before it can be drawn: a header
// claiming 26000 x 25600 costs gigabytes for a picture no window shows
// whole. (A negative height, rows stored top-down, is let through here and
// refused by bmp_fits.)
bool bmp_within(const std::vector<unsigned char> &f, std::int32_t max_width,
                std::int32_t max_height);

// The headers of a picture file at most max_width x max_height that passes
// the check, read once from the start of the file, with what the library's
// reader takes of the bytes before the rows (the palette; it skips the
// rest). Its rows are left to be read where the headers say. Nothing for any
// other file.
std::vector<unsigned char> read_checked_bmp_head(opened_file &file,
                                                 std::int32_t max_width,
                                                 std::int32_t max_height);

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

// A sound file that passes the check, read once: its bytes from the start
// to the end of its samples, checked again as read. The library's WAV reader
// reads on past the samples to the end of the file, chunk header after
// chunk header, and skips a chunk byte by byte: on a file of gigabytes that
// takes minutes, so it is handed these bytes alone. Nothing for any other
// file.
std::vector<unsigned char> read_checked_wav(opened_file &file);

} // namespace asset_check

#endif
