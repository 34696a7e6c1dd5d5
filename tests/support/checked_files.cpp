// The game's own file checks on a file by its name (see checked_files.h).
#include "checked_files.h"

#include "asset_check.h"

#include <cstdint>

namespace checked_files {

namespace {

// A picture file that passes the check, read once and in order: its head
// (read_checked_bmp_head) and its rows, which in this copy follow right
// after it (its pixel offset says so): the same picture to the library's
// reader. Nothing for any other file.
std::vector<unsigned char> read_checked_bmp(asset_check::opened_file &file,
                                            std::int32_t max_width,
                                            std::int32_t max_height) {
  std::vector<unsigned char> f =
      asset_check::read_checked_bmp_head(file, max_width, max_height);
  if (f.empty())
    return {};
  const asset_check::bmp_rows rows(f);
  const std::uintmax_t rows_at = f.size();
  if (!file.read_onto(f, rows.at, rows.stride * rows.h))
    return {};
  file_layout::set_le(f, file_layout::bmp_pixels_at, 4,
                      static_cast<std::uint32_t>(rows_at));
  return f;
}

} // namespace

bool picture_fits(const char *path) {
  asset_check::opened_file file(path);
  return !read_checked_bmp(file, INT32_MAX, INT32_MAX).empty();
}

bool sound_fits(const char *path) {
  asset_check::opened_file file(path);
  return !asset_check::read_checked_wav(file).empty();
}

std::vector<unsigned char> file_bytes(const char *path) {
  asset_check::opened_file file(path);
  return file.read(0, file.size());
}

} // namespace checked_files
