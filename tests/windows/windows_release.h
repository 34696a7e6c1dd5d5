// The Windows release as its tests find it: the exe under test, the zip and
// the installer built beside it, their names, and the icons of the game's
// one icon pipeline to hold the exe's against.
#ifndef VESKARO_TESTS_WINDOWS_RELEASE_H
#define VESKARO_TESTS_WINDOWS_RELEASE_H

#include "e2e_game.h"
#include "files.h"
#include "game_constants.h"
#include "installed_game.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace windows_release {

namespace fs = std::filesystem;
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

// The non-empty lines of a text, without Windows' line ends.
inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty())
      lines.push_back(line);
  }
  return lines;
}

// The texts of a version block (UTF-16): each key is followed by its value,
// after the zero padding that aligns it.
inline std::map<std::string, std::string>
version_texts(const std::string &block) {
  std::vector<std::string> runs(1);
  for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
    const unsigned unit = static_cast<unsigned char>(block[i]) |
                          static_cast<unsigned char>(block[i + 1]) << 8;
    if (unit >= 0x20 && unit < 0x7f)
      runs.back() += static_cast<char>(unit);
    else if (!runs.back().empty())
      runs.emplace_back();
  }
  std::map<std::string, std::string> texts;
  for (std::size_t i = 0; i + 1 < runs.size(); ++i)
    texts.emplace(runs[i], runs[i + 1]);
  return texts;
}

// The texts of the version block of the exe at `path` (what its
// Properties show); empty when it has none.
inline std::map<std::string, std::string>
version_texts_of(const std::string &path) {
  const CommandResult extract =
      run_command("wrestool -x --raw --type=version " + shell_quoted(path) +
                  " 2>/dev/null");
  return extract.status == 0 ? version_texts(extract.output)
                             : std::map<std::string, std::string>();
}

// The names of the release folder: the game, its files, the two texts.
inline std::vector<std::string> release_names() {
  std::vector<std::string> names = game_files::all();
  names.insert(names.end(), {"veskaro.exe", "README.txt", "LICENSE.txt"});
  std::sort(names.begin(), names.end());
  return names;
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

inline const std::string uninstall_key =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VESKARO";

// A Wine prefix of the test's own (copy-wine-prefix), for a test that
// changes it (an installer, the screen's DPI): its Windows paths, its
// folders on this machine, and Wine run in it.
class OwnPrefix {
public:
  explicit OwnPrefix(const std::string &dir) : dir_(dir) {
    const std::string scripts = VESKARO_SOURCE_DIR "/tests/windows/";
    const char *run_prefix = std::getenv("VESKARO_WINEPREFIX");
    made_ = run_prefix &&
            run_command(scripts + "copy-wine-prefix " +
                        shell_quoted(run_prefix) + " " + shell_quoted(dir_))
                    .status == 0;
    stop_ = scripts + "stop-wine " + shell_quoted(dir_);
    if (!made_)
      return;
    for (const auto &entry : fs::directory_iterator(dir_ + "/drive_c/users"))
      if (entry.path().filename() != "Public")
        user_ = entry.path().filename();
  }
  ~OwnPrefix() { run_command(stop_); }
  OwnPrefix(const OwnPrefix &) = delete;
  OwnPrefix &operator=(const OwnPrefix &) = delete;

  bool made() const { return made_ && !user_.empty(); }
  const std::string &dir() const { return dir_; }
  // The player's folder, C:\users\NAME, on this machine.
  std::string user_folder() const { return dir_ + "/drive_c/users/" + user_; }
  std::string windows_user_folder() const { return "C:\\users\\" + user_; }
  // Where the installer puts the game, as Windows names it, and its
  // shortcuts on this machine.
  std::string game_folder() const {
    return windows_user_folder() + "\\AppData\\Local\\Programs\\VESKARO";
  }
  std::string start_menu_entry() const {
    return user_folder() + "/AppData/Roaming/Microsoft/Windows/Start "
                           "Menu/Programs/VESKARO.lnk";
  }
  std::string desktop_shortcut() const {
    return user_folder() + "/Desktop/VESKARO.lnk";
  }
  // A Windows path under C:\ as a path on this machine.
  std::string here(const std::string &windows_path) const {
    std::string path = windows_path.substr(3);
    std::replace(path.begin(), path.end(), '\\', '/');
    return dir_ + "/drive_c/" + path;
  }

  // A Windows program run in the prefix, to its end; with `all`, to the end
  // of everything it started too (the uninstaller goes on from a copy of
  // itself) and of the prefix's Wine server, which then has written the
  // registry to its files.
  CommandResult wine(const std::string &arguments, bool all = false) const {
    CommandResult result = run_command(
        "VESKARO_WINEPREFIX=" + shell_quoted(dir_) +
        " VESKARO_WINE_IN_PLACE=1 " + e2e::game_launcher() + " " + arguments);
    if (all)
      run_command("WINEPREFIX=" + shell_quoted(dir_) + " wineserver --wait");
    return result;
  }

  e2e::GameOptions game(const std::string &program,
                        const std::string &working_dir) const {
    e2e::GameOptions options;
    options.launcher = {e2e::game_launcher()};
    options.command = {program};
    options.working_dir = working_dir;
    options.environment = {{"VESKARO_WINEPREFIX", dir_},
                           {"VESKARO_WINE_IN_PLACE", "1"}};
    return options;
  }

  // Every file and folder under the player's folder but the temporary
  // ones, which Windows empties itself.
  std::vector<std::string> user_files() const {
    std::vector<std::string> paths;
    const fs::path top = user_folder();
    for (auto it = fs::recursive_directory_iterator(top);
         it != fs::recursive_directory_iterator(); ++it) {
      const std::string path = fs::relative(it->path(), top);
      // %TEMP%: C:\users\NAME\Temp in Wine 8, ...\AppData\Local\Temp in
      // Wine 10.
      if (path.rfind("Temp/", 0) == 0 ||
          path.rfind("AppData/Local/Temp/", 0) == 0)
        continue;
      paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // The values of a registry key, from Wine's reg query; empty when the key
  // is not there.
  std::map<std::string, std::string>
  registry_values(const std::string &key) const {
    std::map<std::string, std::string> values;
    const CommandResult query = wine("reg query " + shell_quoted(key));
    if (query.status != 0)
      return values;
    // "    NAME    TYPE    VALUE"
    const std::string gap = "    ";
    for (const std::string &line : lines_of(query.output)) {
      if (line.rfind(gap, 0) != 0)
        continue;
      const std::size_t type = line.find(gap, gap.size());
      const std::size_t value =
          type == std::string::npos ? type : line.find(gap, type + gap.size());
      if (value != std::string::npos)
        values[line.substr(gap.size(), type - gap.size())] =
            line.substr(value + gap.size());
    }
    return values;
  }

private:
  std::string dir_;
  std::string user_;
  std::string stop_;
  bool made_ = false;
};

} // namespace windows_release

#endif
