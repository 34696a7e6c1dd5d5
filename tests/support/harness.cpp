// The harness guard; see harness.h.
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kit {

namespace {
constexpr int refused_status = 2;
} // namespace

void require_harness_folder(const char *program) {
  namespace fs = std::filesystem;
  const char *fresh = std::getenv("VESKARO_TEST_DIR");
  std::error_code error;
  const bool inside =
      fresh && *fresh &&
      fs::equivalent(fs::current_path(error), fs::path(fresh), error) && !error;
  if (inside)
    return;
  // The harness starts the program inside the fresh folder: by its full
  // path, then.
  const std::string self = fs::read_symlink("/proc/self/exe", error).string();
  const char *path = self.empty() ? program : self.c_str();
  std::fprintf(stderr,
               "%s: refusing to run: its cases delete and overwrite the game's "
               "files in the current folder.\nRun it through the harness, "
               "which copies them into a fresh folder first:\n"
               "  tests/harness/run-in-x %s\nor with ctest.\n",
               program, path);
  std::exit(refused_status);
}

} // namespace kit
