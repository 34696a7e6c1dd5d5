// The Debian package end to end on this machine: built from debian/ with
// dpkg-buildpackage, checked by lintian, installed with apt, its binary
// checked for Debian's hardening, played from the menu entry and from `/`,
// and purged without a trace. It installs a system package, so it runs only
// when asked to (VESKARO_TEST_SYSTEM_PACKAGE=1, as CI does) and as root.
#include "installed_game.h"

#include "files.h"
#include "game_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kit::read_file;

const std::string package = "veskaro";
const std::string binary = "/usr/lib/games/veskaro/veskaro";
// Where Debian puts games on a player's PATH.
const std::string games_on_path = "/usr/games";
const std::string title =
    std::string("/usr/share/games/veskaro/") + game_files::title_picture;
const std::string desktop_entry =
    "/usr/share/applications/io.github.mivetran.veskaro.desktop";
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

// The one file in `dir` whose name starts with `start` and ends with `end`.
std::string find_file(const std::string &dir, const std::string &start,
                      const std::string &end) {
  std::string found;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name.rfind(start, 0) == 0 && name.size() > end.size() &&
          name.compare(name.size() - end.size(), end.size(), end) == 0)
        found.assign(dir).append("/").append(name);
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

// This test's PATH without the games folders: a desktop's PATH need not
// hold them.
std::string path_without_games() {
  std::string kept;
  const char *path = std::getenv("PATH");
  std::istringstream entries(path ? path : "");
  for (std::string entry; std::getline(entries, entry, ':');)
    if (entry != games_on_path && entry != "/usr/local/games")
      kept += (kept.empty() ? "" : ":") + entry;
  return kept;
}

// hardening-check asking for what the binary can have. Control-flow
// protection cannot be had on Debian 12 or 13: their C start files lack the
// notes. Branch protection is AArch64's; Debian 13's hardening-check asks for
// it on every architecture, Debian 12's knows no such check.
std::string hardening_check() {
  std::string command = "hardening-check --nocfprotection ";
#if !defined(__aarch64__)
  if (run_command("hardening-check --help 2>&1 | grep -q -e "
                  "--nobranchprotection")
          .status == 0)
    command += "--nobranchprotection ";
#endif
  return command;
}

// The package is built once, from a copy of the source tree (dpkg-buildpackage
// writes beside the tree it builds), and shared by the cases.
class DebianPackage : public SharedWork {
protected:
  static void SetUpTestSuite() {
    const char *wanted = std::getenv("VESKARO_TEST_SYSTEM_PACKAGE");
    if (wanted == nullptr || std::string(wanted) != "1") {
      skip_reason = "builds and installs the system package: set "
                    "VESKARO_TEST_SYSTEM_PACKAGE=1 to run it";
      return;
    }
    if (geteuid() != 0) {
      skip_reason = "installs a system package: run as root";
      return;
    }
    work = new TempDir;
    const std::string source = work->path() + "/veskaro";
    build = run_command("mkdir " + source +
                        " && tar -C '" VESKARO_SOURCE_DIR "' -c "
                        "--exclude=./.git --exclude='./build*' --exclude=./out "
                        "--exclude=./dist "
                        ". | tar -C " +
                        source + " -x && cd " + source +
                        " && dpkg-buildpackage -us -uc -b");
    deb = find_file(work->path(), package + "_", ".deb");
    changes = find_file(work->path(), package + "_", ".changes");
  }
  void SetUp() override {
    SharedWork::SetUp();
    if (IsSkipped())
      return;
    ASSERT_EQ(build.status, 0) << build.output;
    ASSERT_FALSE(deb.empty()) << build.output;
    ASSERT_FALSE(changes.empty()) << build.output;
  }

  static CommandResult build;
  static std::string deb;
  static std::string changes;
};

CommandResult DebianPackage::build;
std::string DebianPackage::deb;
std::string DebianPackage::changes;

TEST_F(DebianPackage, LintianFindsNoErrorAndNoWarning) {
  const CommandResult lint =
      run_command("lintian --fail-on error,warning " + changes);
  EXPECT_EQ(lint.status, 0) << lint.output;
  for (const std::string &line : lines_of(lint.output))
    EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;
}

TEST_F(DebianPackage, InstallsHardenedPlaysFromTheMenuAndRootAndPurgesClean) {
  const CommandResult fields =
      run_command("dpkg-deb -f " + deb + " Version Depends Section");
  EXPECT_NE(fields.output.find("Version: " VESKARO_VERSION), std::string::npos)
      << fields.output;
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
  for (const std::string &path :
       {games_on_path + "/veskaro", binary, title, desktop_entry,
        std::string("/usr/share/icons/hicolor/48x48/apps/veskaro.png"),
        std::string(
            "/usr/share/metainfo/io.github.mivetran.veskaro.metainfo.xml"),
        std::string("/usr/share/man/man6/veskaro.6.gz"),
        std::string("/usr/share/doc/veskaro/copyright")})
    EXPECT_NE(std::find(owned.begin(), owned.end(), path), owned.end())
        << "not in the package: " << path;

  // Fortify, stack protector, relro and bindnow, PIE.
  const CommandResult hardening = run_command(hardening_check() + binary);
  EXPECT_EQ(hardening.status, 0) << hardening.output;

  const std::string exec = desktop_value(read_file(desktop_entry), "Exec");
  EXPECT_EQ(exec, games_on_path + "/veskaro");
  // From the menu, with no games folder on the PATH; from a shell, the
  // command by name.
  for (const auto &[command, path] :
       {std::pair{exec, path_without_games()},
        std::pair{std::string("veskaro"),
                  path_without_games() + ":" + games_on_path}}) {
    SCOPED_TRACE(command);
    const TitleRun run = start_and_quit_from_title(command, "/", path, title);
    expect_title_then_clean_exit(run);
  }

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
