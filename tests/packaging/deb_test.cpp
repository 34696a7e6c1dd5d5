// The Debian package end to end on this machine: packed by CPack, installed
// with apt, played from `/`, and purged without a trace.
#include "installed_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string package = "veskaro";
// Where Debian puts games on a player's PATH.
const std::string games_on_path = "/usr/games";
const std::string title = "/usr/share/games/veskaro/screen_game_01.bmp";
const std::string apt = "DEBIAN_FRONTEND=noninteractive apt-get -y -q "
                        "-o DPkg::Lock::Timeout=120 ";

bool package_installed() {
  return run_command("dpkg-query -W -f='${Status}' " + package +
                     " | grep -q 'install ok installed'")
             .status == 0;
}

CommandResult purge() { return run_command(apt + "remove --purge " + package); }

// A package left behind by a failed check is taken off again.
struct PurgeOnExit {
  ~PurgeOnExit() {
    if (package_installed())
      purge();
  }
};

std::string find_deb(const std::string &dir) {
  std::string found;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name.rfind(package + "_", 0) == 0 && name.size() > 4 &&
          name.compare(name.size() - 4, 4, ".deb") == 0)
        found = dir + "/" + name;
    }
    closedir(d);
  }
  return found;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != "/.")
      lines.push_back(line);
  return lines;
}

bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(DebianPackage, InstallsPlaysFromRootAndPurgesWithoutATrace) {
  if (geteuid() != 0)
    GTEST_SKIP() << "installs a system package: run as root";

  TempDir out;
  ASSERT_FALSE(out.path().empty());
  const CommandResult pack = run_command(
      "cpack -G DEB --config '" VESKARO_BUILD_DIR "/CPackConfig.cmake' -B " +
      out.path());
  ASSERT_EQ(pack.status, 0) << pack.output;
  const std::string deb = find_deb(out.path());
  ASSERT_FALSE(deb.empty()) << pack.output;

  const CommandResult fields =
      run_command("dpkg-deb -f " + deb + " Depends Section");
  EXPECT_NE(fields.output.find("liballegro4.4"), std::string::npos)
      << fields.output;
  EXPECT_NE(fields.output.find("Section: games"), std::string::npos)
      << fields.output;

  PurgeOnExit cleanup;
  const CommandResult install = run_command(apt + "install " + deb);
  ASSERT_EQ(install.status, 0) << install.output;
  ASSERT_TRUE(package_installed());
  const std::vector<std::string> owned =
      lines_of(run_command("dpkg-query -L " + package).output);
  EXPECT_NE(std::find(owned.begin(), owned.end(), games_on_path + "/veskaro"),
            owned.end());

  const TitleRun run = start_and_quit_from_title(
      "veskaro", "/", std::string(std::getenv("PATH")) + ":" + games_on_path,
      title);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.message, "") << "the game stopped with a message";
  EXPECT_TRUE(run.title_seen)
      << "closest frame: " << run.wrong_pixels << " pixels off, worst channel "
      << run.worst_channel_error;
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 0);

  const CommandResult removal = purge();
  ASSERT_EQ(removal.status, 0) << removal.output;
  EXPECT_FALSE(package_installed());
  // Folders such as /usr/share stay for the other packages that use them;
  // every file, and every folder of the game's own, must be gone.
  for (const std::string &path : owned) {
    const bool own_folder = path.find("veskaro") != std::string::npos;
    if (exists(path) && (own_folder || !is_folder(path)))
      ADD_FAILURE() << "left behind: " << path;
  }
}

} // namespace
