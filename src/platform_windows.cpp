// VESKARO's direct calls to Windows (see platform.h): the folder the game
// starts in, the opening of its files, and the words for files not where
// the game looks. The rest is the library's own on Windows.
#include "platform.h"

#include "game_constants.h"

#include <allegro.h>
#include <winalleg.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// The full name of the running .exe, in Windows' own wide characters so that
// any folder name works; empty if Windows does not say.
std::wstring program_file() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(),
                                            static_cast<DWORD>(name.size()));
    if (length == 0)
      return {};
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2); // cut short: a longer path
  }
}

} // namespace

// Windows asks a program to end through its window, not by a signal:
// nothing to hold.
void hold_quit_signals(bool) {}

void start_in_the_game_folder_when_needed() {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(game_files::title_picture, error))
    return;
  const std::wstring program = program_file();
  if (program.empty())
    return;
  const fs::path folder = fs::path(program).parent_path();
  if (fs::exists(folder / game_files::title_picture, error))
    fs::current_path(folder, error);
}

void name_game_window() {}
void skip_compose_table() {}
void end_at_once_when_the_display_goes() {}
void leave_no_screen_memory_behind() {}
void show_frames_now() {}

std::FILE *open_regular_file(const char *path, std::uintmax_t *size,
                             int *error) {
  *size = 0;
  *error = 0;
  std::FILE *in = std::fopen(path, "rb");
  if (!in) {
    if (errno != ENOENT)
      *error = errno;
    return nullptr;
  }
  struct _stati64 status = {};
  const bool known = _fstati64(_fileno(in), &status) == 0;
  if (!known)
    *error = errno;
  if (!known || (status.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(in);
    return nullptr;
  }
  *size = static_cast<std::uintmax_t>(status.st_size);
  return in;
}

bool seek_file(std::FILE *file, std::uintmax_t at) {
  return _fseeki64(file, static_cast<__int64>(at), SEEK_SET) == 0;
}

std::string where_the_game_files_belong() {
  return "Keep veskaro.exe in the folder with its pictures and sounds: "
         "extract the whole zip, not the game alone, and start the game "
         "from there.";
}
