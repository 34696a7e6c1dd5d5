// The Windows release as a player meets it: the zip's one folder, the game
// started from anywhere, and the installer's round trip (a silent install
// into a Wine prefix of the test's own, the game started from the
// Start-menu shortcut, the entry in "Apps & features", and a silent
// uninstall that leaves nothing behind).
#include "windows_release.h"

#include "e2e_steps.h"
#include "game_constants.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

namespace fs = std::filesystem;
using kit::read_file;
using namespace windows_release;

std::string with_windows_line_ends(const std::string &text) {
  std::string out;
  for (char c : text)
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Each file of the release folder `dir` is the one it must be.
void expect_release_files(const std::string &dir) {
  const std::string source = VESKARO_SOURCE_DIR;
  const std::string assets = source + "/assets/", here = dir + "/";
  for (const std::string &name : game_files::all())
    EXPECT_EQ(read_file(here + name), read_file(assets + name)) << name;
  EXPECT_EQ(read_file(dir + "/veskaro.exe"), read_file(exe()));
  EXPECT_EQ(read_file(dir + "/LICENSE.txt"),
            with_windows_line_ends(read_file(source + "/LICENSE")));
  EXPECT_EQ(read_file(dir + "/README.txt"),
            with_windows_line_ends(
                read_file(source + "/packaging/windows/README.txt")));
}

TEST(Zip, holds_one_folder_with_the_game_its_files_the_readme_and_licence) {
  const CommandResult listing = run_command("unzip -Z1 " + shell_quoted(zip()));
  ASSERT_EQ(listing.status, 0) << listing.output;
  const std::string top = folder + "/";
  std::vector<std::string> expected = {top};
  for (const std::string &name : release_names())
    expected.push_back(top + name);
  std::vector<std::string> entries = lines_of(listing.output);
  std::sort(entries.begin(), entries.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);

  TempDir unpacked;
  const CommandResult unzip =
      run_command("unzip -q " + shell_quoted(zip()) + " -d " +
                  shell_quoted(unpacked.path()));
  ASSERT_EQ(unzip.status, 0) << unzip.output;
  expect_release_files(unpacked.path() + "/" + folder);
}

// The game unpacked from the zip, started through its full path from a
// folder of the test's choosing.
struct StartCase {
  const char *name;
  bool from_the_game_s_files; // else from an empty folder
  const char *removed;        // from the working folder, or nullptr
  const char *message;        // what the game says, or nullptr: the title
};

void PrintTo(const StartCase &c, std::ostream *out) { *out << c.name; }

class StartedFrom : public testing::TestWithParam<StartCase> {};

TEST_P(StartedFrom, a_folder_not_its_own_the_game_finds_its_files) {
  const StartCase c = GetParam();
  TempDir tmp;
  const CommandResult unzip = run_command("unzip -q " + shell_quoted(zip()) +
                                          " -d " + shell_quoted(tmp.path()));
  ASSERT_EQ(unzip.status, 0) << unzip.output;
  const std::string empty = tmp.path() + "/elsewhere";
  fs::create_directory(empty);
  if (c.removed)
    std::remove(c.removed);

  GameOptions options;
  options.launcher = {game_launcher()};
  options.command = {tmp.path() + "/" + folder + "/veskaro.exe"};
  // The harness's folder holds a copy of the game's files.
  options.working_dir = c.from_the_game_s_files ? "" : empty;
  const TitleRun run = start_and_quit_from_title(
      options, std::string(VESKARO_SOURCE_DIR) + "/assets/" + title_file);
  if (!c.message) {
    expect_title_then_clean_exit(run);
    return;
  }
  EXPECT_FALSE(run.title_seen);
  // Windows' box shows the text as it is: the game's first line, then the
  // missing file named on a line of its own.
  EXPECT_EQ(run.message.substr(0, run.message.find('\n')), c.message)
      << run.message;
  EXPECT_NE(run.message.find(std::string("\n") + c.removed + " is not in "),
            std::string::npos)
      << run.message;
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, start_up_failure_status);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, StartedFrom,
    testing::Values(
        StartCase{"an_empty_folder_the_exe_s_own", false, nullptr, nullptr},
        // A folder with the game's files is the game's, as it always was.
        StartCase{"a_folder_of_the_game_s_files_those", true, game_over_file,
                  "gfx file not found!"}),
    by_name);

// What a shortcut starts: lnkinfo's reading of it.
struct Shortcut {
  std::string target;
  std::string working_dir;
  std::string description;
};

std::optional<Shortcut> read_shortcut(const std::string &path) {
  if (!fs::exists(path))
    return std::nullopt;
  const CommandResult info = run_command("lnkinfo " + shell_quoted(path));
  Shortcut shortcut;
  for (const std::string &line : lines_of(info.output)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos)
      continue;
    std::string value = line.substr(colon + 2);
    // Newer lnkinfo writes each backslash twice.
    for (std::size_t at = value.find("\\\\"); at != std::string::npos;
         at = value.find("\\\\", at + 1))
      value.erase(at, 1);
    if (line.find("Local path") != std::string::npos)
      shortcut.target = value;
    else if (line.find("Working directory") != std::string::npos)
      shortcut.working_dir = value;
    else if (line.find("Description") != std::string::npos)
      shortcut.description = value;
  }
  return shortcut;
}

TEST(Installer, installs_silently_starts_from_its_shortcut_uninstalls_cleanly) {
  TempDir tmp;
  const OwnPrefix prefix(tmp.path() + "/prefix");
  ASSERT_TRUE(prefix.made());
  const std::vector<std::string> before = prefix.user_files();

  const CommandResult install = prefix.wine(shell_quoted(installer()) + " /S");
  ASSERT_EQ(install.status, 0) << install.output;
  const std::string game_folder = prefix.game_folder();
  const std::string game = game_folder + "\\veskaro.exe";
  expect_release_files(prefix.here(game_folder));

  // The Start-menu entry starts the game in its folder, and it plays; the
  // desktop shortcut is there only when ticked.
  const std::optional<Shortcut> entry =
      read_shortcut(prefix.start_menu_entry());
  ASSERT_TRUE(entry) << "no Start-menu entry";
  EXPECT_EQ(entry->target, game);
  EXPECT_EQ(entry->working_dir, game_folder);
  EXPECT_EQ(entry->description, "Play VESKARO, a puzzle game of joined gems");
  EXPECT_FALSE(fs::exists(prefix.desktop_shortcut()));
  expect_title_then_clean_exit(start_and_quit_from_title(
      prefix.game(entry->target, prefix.here(entry->working_dir)),
      prefix.here(game_folder) + "/" + title_file));

  // Properties and Task Manager tell the setup and the uninstaller apart.
  EXPECT_EQ(version_texts_of(installer())["FileDescription"],
            "VESKARO " + version + " setup");
  EXPECT_EQ(version_texts_of(prefix.here(game_folder) +
                             "/uninstall.exe")["FileDescription"],
            "VESKARO " + version + " uninstaller");

  // "Apps & features" lists it.
  auto values = prefix.registry_values(uninstall_key);
  const std::pair<const char *, std::string> expected[] = {
      {"DisplayName", "VESKARO"},
      {"DisplayVersion", version},
      {"Publisher", "mivetran"},
      {"DisplayIcon", game + ",0"},
      {"InstallLocation", game_folder},
      {"URLInfoAbout", "https://github.com/mivetran/veskaro"},
      {"HelpLink", "https://github.com/mivetran/veskaro/issues"},
      {"URLUpdateInfo", "https://github.com/mivetran/veskaro/releases"}};
  for (const auto &[name, value] : expected)
    EXPECT_EQ(values[name], value) << name;
  // Today, as YYYYMMDD.
  const std::time_t now = std::time(nullptr);
  char today[9];
  std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
  EXPECT_EQ(values["InstallDate"], today);
  // In KiB: about the release folder's size.
  const long kib = std::stol(values["EstimatedSize"], nullptr, 16);
  long bytes = 0;
  for (const auto &file : fs::directory_iterator(prefix.here(game_folder)))
    bytes += static_cast<long>(file.file_size());
  constexpr long kib_bytes = 1024, slack_kib = 100;
  EXPECT_LE(std::abs(kib - bytes / kib_bytes), slack_kib)
      << values["EstimatedSize"];

  // The silent uninstall, as an administrator's tools call it.
  const std::string quiet = values["QuietUninstallString"];
  ASSERT_EQ(quiet, "\"" + game_folder + "\\uninstall.exe\" /S");
  const CommandResult uninstall =
      prefix.wine(shell_quoted(game_folder + "\\uninstall.exe") + " /S", true);
  ASSERT_EQ(uninstall.status, 0) << uninstall.output;
  EXPECT_TRUE(prefix.registry_values(uninstall_key).empty())
      << "the uninstall key stays";
  EXPECT_EQ(prefix.user_files(), before)
      << "files and folders of the player's are not as they were";
  // Nothing of the game's anywhere in the player's registry.
  EXPECT_EQ(read_file(prefix.dir() + "/user.reg").find("VESKARO"),
            std::string::npos);
}

} // namespace
} // namespace e2e
