// VESKARO's loading of its pictures and sounds (see media_loading.h).
#include "media_loading.h"

#include "asset_check.h"
#include "bmp_reader.h"
#include "game_constants.h"
#include "memory_file.h"
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

BITMAP *load_checked_bmp(const char *path, int *why) {
  asset_check::opened_file file(path);
  const std::vector<unsigned char> head =
      asset_check::read_checked_bmp_head(file, sx_size, sy_size);
  BITMAP *picture = nullptr;
  // Cleared first, so that an ENOMEM left by an earlier call is not taken below for this picture's
  // failure.
  errno = 0;
  if (!head.empty())
    picture = read_checked_picture(file, head, default_palette);
  // The file's own error comes first. ENOMEM counts only when the head passed and still no picture
  // came; a refused head gives 0, as a missing file does.
  const int error = file.error() ? file.error()
                    : !head.empty() && !picture && errno == ENOMEM ? ENOMEM
                                                                   : 0;
  if (why)
    *why = error;
  return picture;
}

SAMPLE *load_checked_sample(const char *path, int *why) {
  asset_check::opened_file file(path);
  const std::vector<unsigned char> bytes = asset_check::read_checked_wav(file);
  int error = file.error();
  SAMPLE *sample = nullptr;
  if (!bytes.empty()) {
    errno = 0;
    // The memory file only refers to bytes and holds its own read position, so both must outlive
    // the pack_fclose below.
    MEMORY_FILE memory(bytes);
    if (PACKFILE *in = memory.open()) {
      sample = load_wav_pf(in);
      pack_fclose(in);
    }
    if (!sample && errno == ENOMEM)
      error = ENOMEM;
  }
  if (why)
    *why = error;
  return sample;
}

namespace {

// The link itself is looked at, not its target: a dangling link counts as present. A status that
// cannot be read for another reason, such as a forbidden folder, is not reported as missing
// either.
bool missing(const char *path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() ==
         std::filesystem::file_type::not_found;
}

std::string working_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string("the working folder") : folder.string();
}

} // namespace

// With why 0 and the path present, what stands alone: the file was there but was refused.
std::string file_failure_message(const char *what, const char *path, int why) {
  std::string message = what;
  if (why != 0)
    message += std::string("\n") + std::strerror(why);
  else if (missing(path))
    message += std::string("\n") + path + " is not in " + working_folder() +
               ". " + where_the_game_files_belong();
  return message;
}
