// libFuzzer target: one input is handed to the game's picture loading and
// then to its sound loading, exactly as the game loads its files at start-up
// (the file read once, its header checked, then the game's own copy of its
// rows or the library's reader), through a real file as the game reads
// them. A crash, a sanitizer report, a hang or an absurd
// allocation is a finding; add the input to the bad asset table in
// tests/robust/bad_assets_test.cpp as a regression case.
#include "game_constants.h"
#include "media_loading.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The game draws in 16-bit colour, so its pictures are converted to it.
constexpr int game_colour_depth = colour_depth;

const std::string &input_path() {
  static const std::string path = [] {
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/veskaro-fuzz-" +
           std::to_string(getpid());
  }();
  return path;
}

bool write_input(const std::uint8_t *data, std::size_t size) {
  std::FILE *f = std::fopen(input_path().c_str(), "wb");
  if (!f)
    return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Memory bitmaps and samples need the library but no display.
  if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0)
    std::abort();
  set_color_depth(game_colour_depth);
  // Without a window the library keeps 16-bit colour blue first; the game's
  // window keeps it red first, as its 5-6-5 files do, and the game copies
  // such files itself: that copy is fuzzed too.
  _rgb_r_shift_16 = 11;
  _rgb_g_shift_16 = 5;
  _rgb_b_shift_16 = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (!write_input(data, size))
    std::abort();
  if (BITMAP *picture = load_checked_bmp(input_path().c_str()))
    destroy_bitmap(picture);
  if (SAMPLE *sound = load_checked_sample(input_path().c_str()))
    destroy_sample(sound);
  std::remove(input_path().c_str());
  return 0;
}
