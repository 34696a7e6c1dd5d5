// The Windows release as its tests find it: the exe under test, the zip and
// the installer built beside it, their names, and the icons of the game's
// one icon pipeline to hold the exe's against.
#ifndef VESKARO_TESTS_WINDOWS_RELEASE_H
#define VESKARO_TESTS_WINDOWS_RELEASE_H

#include "e2e_game.h"
#include "files.h"
#include "installed_game.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace windows_release {

using kit::WindowIcon;

// The Windows game under test (VESKARO_GAME), and the folder it was built
// in, which holds the zip and the installer too.
inline std::string exe() { return e2e::game_binary(); }
inline std::string build_dir() {
  const std::string path = exe();
  return path.substr(0, path.rfind('/'));
}

inline const std::string version = VESKARO_VERSION;
// The one folder the zip holds, and the release's file names.
inline const std::string folder = "veskaro-" + version;
inline std::string zip() { return build_dir() + "/" + folder + "-win64.zip"; }
inline std::string installer() {
  return build_dir() + "/" + folder + "-win64-setup.exe";
}

// The game's icon at `size` pixels, as the icon pipeline of this build drew
// it for the Linux menu.
inline std::string menu_icon(int size) {
  const std::string side = std::to_string(size);
  return std::string(VESKARO_ICON_DIR) + "/" + side + "x" + side +
         "/veskaro.png";
}

// A picture file read with ImageMagick, with each pixel's opacity; empty
// when it cannot be read.
inline WindowIcon read_icon_file(const std::string &path) {
  WindowIcon icon;
  const std::string pam = "icon.pam";
  if (run_command("convert " + shell_quoted(path) + " -depth 8 PAM:" + pam)
          .status != 0)
    return icon;
  const std::string bytes = kit::read_file(pam);
  std::remove(pam.c_str());
  const std::size_t end = bytes.find("ENDHDR\n");
  if (end == std::string::npos)
    return icon;
  std::istringstream header(bytes.substr(0, end));
  int width = 0, height = 0, depth = 0;
  for (std::string key; header >> key;) {
    if (key == "WIDTH")
      header >> width;
    else if (key == "HEIGHT")
      header >> height;
    else if (key == "DEPTH")
      header >> depth;
  }
  const std::size_t start = end + 7;
  if (depth != 4 || bytes.size() - start != std::size_t(width) * height * 4)
    return icon;
  icon.picture.width = width;
  icon.picture.height = height;
  for (std::size_t p = start; p < bytes.size(); p += 4) {
    const auto byte = [&](std::size_t k) {
      return static_cast<int>(static_cast<unsigned char>(bytes[p + k]));
    };
    icon.picture.pixels.push_back({byte(0), byte(1), byte(2)});
    icon.alpha.push_back(byte(3));
    icon.shown.push_back(byte(3) > 0);
  }
  return icon;
}

// Pixels that differ in opacity, or in colour where they show at all; -1
// for pictures of different sizes.
inline long pixels_apart(const WindowIcon &a, const WindowIcon &b) {
  if (a.picture.width != b.picture.width ||
      a.picture.height != b.picture.height || a.alpha.size() != b.alpha.size())
    return -1;
  long apart = 0;
  for (std::size_t i = 0; i < a.alpha.size(); ++i)
    apart += a.alpha[i] != b.alpha[i] ||
             (a.alpha[i] > 0 && a.picture.pixels[i] != b.picture.pixels[i]);
  return apart;
}

} // namespace windows_release

#endif
