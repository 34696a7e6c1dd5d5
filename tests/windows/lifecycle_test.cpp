// Installing, updating and uninstalling as players do: with the game
// running (the question answered, or /S), over an older version and over
// the same one, the game alone in a folder of its own, and the release
// signed. Each ends with one whole install or none.
#include "windows_release.h"

#include "e2e_steps.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

namespace e2e {
namespace {

using namespace kit;
using namespace windows_release;
namespace fs = std::filesystem;

// What the installer and the uninstaller return when they could not do
// their work.
constexpr int failed_status = 2;
// Bounds for a whole install or uninstall, and for /S's wait for the game
// (about ten seconds) with room to spare.
constexpr milliseconds run_timeout{90000};
constexpr int close_attempts = 4;
constexpr milliseconds close_wait{5000};

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// One whole install of `version`: the release folder's files (and `extra`)
// with the uninstaller and nothing else, its entry, its Start-menu entry.
void expect_whole_install(const OwnPrefix &prefix, const std::string &version,
                          const std::vector<std::string> &extra = {}) {
  std::vector<std::string> expected = release_names();
  expected.insert(expected.end(), extra.begin(), extra.end());
  expected.push_back("uninstall.exe");
  std::sort(expected.begin(), expected.end());
  const std::string folder = prefix.here(prefix.game_folder());
  ASSERT_TRUE(fs::is_directory(folder)) << "no game folder";
  EXPECT_EQ(names_in(folder), expected);
  auto values = prefix.registry_values(uninstall_key);
  EXPECT_EQ(values["DisplayVersion"], version);
  EXPECT_EQ(values["InstallLocation"], prefix.game_folder());
  EXPECT_TRUE(fs::exists(prefix.start_menu_entry()));
}

// No install at all: the player's files as they were, no entry.
void expect_no_install(const OwnPrefix &prefix,
                       const std::vector<std::string> &before) {
  EXPECT_EQ(prefix.user_files(), before);
  EXPECT_TRUE(prefix.registry_values(uninstall_key).empty())
      << "the uninstall key stays";
}

// A program of the prefix run through run-under-wine, its message boxes'
// text in `message_log`.
GameOptions program(const OwnPrefix &prefix,
                    const std::vector<std::string> &command,
                    const std::string &message_log) {
  GameOptions options = prefix.game(command.front(), "");
  options.command = command;
  options.environment.emplace_back("VESKARO_MESSAGE_LOG", message_log);
  return options;
}

// Presses `key` in the visible window named `name` (the installer's or the
// uninstaller's, or the question it asks before it has a window) until no
// such window is left for two seconds (the question's box goes a moment
// before the pages come; the pages' caption ends in a space): each page's
// default button, then the last page's Close. False when one is still there
// after a minute.
bool answer_until_gone(const std::string &name, const std::string &key) {
  return run_command("gone=0; for _ in $(seq 1 120); do w=$(xdotool search "
                     "--onlyvisible --name " +
                     shell_quoted("^" + name + " *$") +
                     " | head -n 1); if [ -z \"$w\" ]; then gone=$((gone + "
                     "1)); [ $gone -ge 4 ] && exit 0; else gone=0; timeout 5 "
                     "xdotool windowfocus --sync \"$w\"; xdotool key " +
                     key + "; fi; sleep 0.5; done; exit 1")
             .status == 0;
}

// The text of a message box once Wine's trace gave it, "" when none came.
std::string wait_for_message(const std::string &log) {
  std::string text;
  wait_until([&] { return !(text = read_file(log)).empty(); }, start_timeout);
  return text;
}

const std::string running_question = "VESKARO is running. Close the game, "
                                     "then click Retry.\r\n\r\nCancel leaves "
                                     "VESKARO as it is.";

// An installer or uninstaller started while the game runs from its
// installed folder, and how the player answers.
struct RunningCase {
  const char *name;
  bool installer;  // else the uninstaller
  bool silent;     // /S
  const char *key; // the answer to the question: Escape (Cancel), Return
                   // (Retry, once the game is closed)
  bool installed_after;
};

void PrintTo(const RunningCase &c, std::ostream *out) { *out << c.name; }

class WhileTheGameRuns : public testing::TestWithParam<RunningCase> {};

TEST_P(WhileTheGameRuns, one_whole_install_or_none_stays) {
  const RunningCase c = GetParam();
  TempDir tmp;
  const OwnPrefix prefix(tmp.path() + "/prefix");
  ASSERT_TRUE(prefix.made());
  const std::vector<std::string> before = prefix.user_files();
  ASSERT_EQ(prefix.wine(shell_quoted(installer()) + " /S").status, 0);

  const std::string folder = prefix.game_folder();
  Game game(prefix.game(folder + "\\veskaro.exe", prefix.here(folder)));
  ASSERT_TRUE(game.start());
  ASSERT_TRUE(game.wait_for_window());
  // A game that stays is held still while it waits: its window and its exe
  // stay, its busy loop takes no cores from the machine. One the player
  // closes plays on (a window close can be lost on a game held still).
  if (c.installed_after)
    ::kill(game.pid(), SIGSTOP);

  std::vector<std::string> command;
  if (c.installer)
    command = {installer()};
  else
    command = {folder + "\\uninstall.exe"};
  if (c.silent)
    command.push_back("/S");
  // Where it fails, in place (as a newer installer runs it), so that its
  // exit status is its own, not that of the copy it would hand over to.
  if (!c.installer && c.installed_after)
    command.push_back("_?=" + folder);
  const std::string log = tmp.path() + "/message";
  Game run(program(prefix, command, log));
  ASSERT_TRUE(run.start());
  if (!c.silent) {
    EXPECT_EQ(wait_for_message(log), running_question);
    if (c.key == std::string("Return")) {
      // Closed as a player does, again if the first close is lost (Wine
      // can lose one while the question's box takes the focus).
      bool closed = false;
      for (int attempt = 0; attempt < close_attempts && !closed; ++attempt) {
        game.close_window();
        closed = game.wait_exit(close_wait).has_value();
      }
      ASSERT_TRUE(closed) << "the game did not close";
    }
    EXPECT_TRUE(answer_until_gone(
        c.installer ? "VESKARO Setup" : "VESKARO Uninstall", c.key));
  }
  const std::optional<ExitStatus> status = run.wait_exit(run_timeout);
  ASSERT_TRUE(status) << "still running";
  if (c.installed_after) {
    EXPECT_TRUE(status->exited_with(failed_status)) << status->describe();
    EXPECT_TRUE(game.running()) << "the game was ended";
    ::kill(game.pid(), SIGCONT);
    expect_whole_install(prefix, version);
  } else {
    // The uninstaller goes on from a copy of itself: to the end of that.
    run_command("WINEPREFIX=" + shell_quoted(prefix.dir()) +
                " timeout 60 wineserver --wait");
    EXPECT_EQ(read_file(log), running_question) << "another message";
    expect_no_install(prefix, before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WhileTheGameRuns,
    testing::Values(
        RunningCase{"uninstall_silent_fails", false, true, nullptr, true},
        RunningCase{"install_silent_fails", true, true, nullptr, true},
        RunningCase{"uninstall_cancelled", false, false, "Escape", true},
        RunningCase{"install_cancelled", true, false, "Escape", true},
        RunningCase{"uninstall_retried_once_the_game_is_closed", false, false,
                    "Return", false}),
    by_name);

// A file of the install the uninstaller cannot remove (here a folder of the
// same name, which Delete leaves): it says so with its exit status and
// keeps the entry, the Start-menu entry and itself, to try again once the
// cause is gone.
TEST(Uninstall, a_file_it_cannot_remove_keeps_the_entry_to_try_again) {
  TempDir tmp;
  const OwnPrefix prefix(tmp.path() + "/prefix");
  ASSERT_TRUE(prefix.made());
  const std::vector<std::string> before = prefix.user_files();
  ASSERT_EQ(prefix.wine(shell_quoted(installer()) + " /S").status, 0);
  const std::string folder = prefix.here(prefix.game_folder());
  const std::string stuck = folder + "/README.txt";
  fs::remove(stuck);
  fs::create_directories(stuck + "/inside");
  const std::string uninstaller = prefix.game_folder() + "\\uninstall.exe";

  const CommandResult failed =
      prefix.wine(shell_quoted(uninstaller) + " /S " +
                  shell_quoted("_?=" + prefix.game_folder()));
  EXPECT_EQ(failed.status, failed_status) << failed.output;
  EXPECT_EQ(prefix.registry_values(uninstall_key)["DisplayVersion"], version);
  EXPECT_TRUE(fs::exists(prefix.start_menu_entry()));
  EXPECT_TRUE(fs::exists(folder + "/uninstall.exe"));

  fs::remove_all(stuck);
  ASSERT_EQ(prefix.wine(shell_quoted(uninstaller) + " /S", true).status, 0);
  expect_no_install(prefix, before);
}

// An older build of the test's own: this release folder with one more file,
// as another version.
const std::string older_version = "20120101";
const std::string older_file = "older_notes.txt";

std::string build_older_installer(const std::string &dir) {
  const std::string stage = dir + "/veskaro-" + older_version;
  fs::copy(build_dir() + "/release/" + folder, stage);
  std::ofstream(stage + "/" + older_file) << "dropped by the next version\r\n";
  std::string files =
      read_file(build_dir() + "/packaging/windows/release-files.nsh");
  const auto after = [&](const std::string &line, const std::string &added) {
    const std::size_t at = files.find(line);
    if (at != std::string::npos)
      files.insert(at + line.size(), added);
  };
  after("!macro VESKARO_INSTALL_FILES\n",
        "  File \"${STAGE}\\" + older_file + "\"\n");
  after("!macro VESKARO_REMOVE_FILES\n",
        "  !insertmacro VESKARO_REMOVE \"$INSTDIR\\" + older_file + "\"\n");
  std::ofstream(dir + "/older-files.nsh") << files;
  const std::string setup = dir + "/older-setup.exe";
  const CommandResult made = run_command(
      shell_quoted(build_dir() + "/make-installer") + " " +
      shell_quoted(stage) + " " + shell_quoted(setup) +
      " -DVERSION=" + older_version + " -DFILE_VERSION=2012.1.1.0 " +
      shell_quoted("-DFILES=" + dir + "/older-files.nsh"));
  return made.status == 0 ? setup : "";
}

// An install there already, with a desktop shortcut, then this version's
// installer, unticked.
struct OverCase {
  const char *name;
  bool older; // else this version again: a repair
};

void PrintTo(const OverCase &c, std::ostream *out) { *out << c.name; }

class OverAnInstall : public testing::TestWithParam<OverCase> {};

TEST_P(OverAnInstall, the_new_install_replaces_it_whole) {
  const OverCase c = GetParam();
  TempDir tmp;
  const OwnPrefix prefix(tmp.path() + "/prefix");
  ASSERT_TRUE(prefix.made());
  const std::vector<std::string> before = prefix.user_files();
  const std::string first =
      c.older ? build_older_installer(tmp.path()) : installer();
  ASSERT_FALSE(first.empty()) << "no older installer";
  ASSERT_EQ(prefix.wine(shell_quoted(first) + " /S").status, 0);
  if (c.older)
    expect_whole_install(prefix, older_version, {older_file});
  // As the player ticked it then.
  fs::copy_file(prefix.start_menu_entry(), prefix.desktop_shortcut());

  ASSERT_EQ(prefix.wine(shell_quoted(installer()) + " /S").status, 0);
  expect_whole_install(prefix, version);
  EXPECT_FALSE(fs::exists(prefix.desktop_shortcut()))
      << "the desktop shortcut unticked stays";
  ASSERT_EQ(
      prefix
          .wine(shell_quoted(prefix.game_folder() + "\\uninstall.exe") + " /S",
                true)
          .status,
      0);
  expect_no_install(prefix, before);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OverAnInstall,
    testing::Values(OverCase{"an_older_version_with_one_more_file", true},
                    OverCase{"the_same_version_repaired", false}),
    by_name);

// Started from a folder that holds nothing but the exe (dragged to the
// desktop, or started from inside the zip): the message says which file is
// missing and where the game looked.
TEST(AloneInAFolder, the_game_names_the_file_it_misses_and_where_it_looked) {
  TempDir tmp;
  const std::string alone = tmp.path() + "/alone";
  fs::create_directory(alone);
  fs::copy_file(exe(), alone + "/veskaro.exe");
  GameOptions options;
  options.launcher = {game_launcher()};
  options.command = {alone + "/veskaro.exe"};
  options.working_dir = alone;
  const TitleRun run = start_and_quit_from_title(
      options, std::string(VESKARO_SOURCE_DIR) + "/assets/" + title_file);
  EXPECT_FALSE(run.title_seen);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, start_up_failure_status);
  const std::vector<std::string> lines = lines_of(run.message);
  ASSERT_FALSE(lines.empty()) << "no message";
  EXPECT_EQ(lines[0], "gfx file not found!");
  ASSERT_GE(lines.size(), 2U)
      << "no second line names the file: " << run.message;
  // As Wine names the folder; the game may write either slash.
  std::string where = lines[1];
  std::replace(where.begin(), where.end(), '/', '\\');
  std::string folder_named = "Z:" + alone;
  std::replace(folder_named.begin(), folder_named.end(), '/', '\\');
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    return text;
  };
  EXPECT_NE(where.find(title_file), std::string::npos) << lines[1];
  EXPECT_NE(lower(where).find(lower(folder_named)), std::string::npos)
      << lines[1];
}

// The release signed with a throwaway certificate: osslsigncode accepts
// the game, its uninstaller and its installer, and the signed installer
// installs, its game plays and its uninstaller removes it all.
TEST(SignedRelease, verifies_installs_plays_and_uninstalls) {
  TempDir tmp;
  const std::string cert = tmp.path() + "/cert.pem",
                    key = tmp.path() + "/key.pem";
  const CommandResult made =
      run_command("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
                  "'/CN=VESKARO test' -keyout " +
                  shell_quoted(key) + " -out " + shell_quoted(cert) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string out = tmp.path() + "/signed";
  const CommandResult signing = run_command(
      "VESKARO_SIGN_CERT=" + shell_quoted(cert) +
      " VESKARO_SIGN_KEY=" + shell_quoted(key) +
      " " VESKARO_SOURCE_DIR "/packaging/windows/sign-release.sh " +
      shell_quoted(build_dir()) + " " + shell_quoted(out) + " 2>&1");
  ASSERT_EQ(signing.status, 0) << signing.output;
  const auto verified = [&](const std::string &file) {
    const CommandResult check =
        run_command("osslsigncode verify -CAfile " + shell_quoted(cert) +
                    " -in " + shell_quoted(file) + " 2>&1");
    EXPECT_EQ(check.status, 0) << file << "\n" << check.output;
  };
  const std::string setup = out + "/" + folder + "-win64-setup.exe";
  verified(setup);
  const CommandResult unzip = run_command(
      "unzip -q " + shell_quoted(out + "/" + folder + "-win64.zip") + " -d " +
      shell_quoted(tmp.path() + "/unzipped"));
  ASSERT_EQ(unzip.status, 0) << unzip.output;
  verified(tmp.path() + "/unzipped/" + folder + "/veskaro.exe");

  const OwnPrefix prefix(tmp.path() + "/prefix");
  ASSERT_TRUE(prefix.made());
  const std::vector<std::string> before = prefix.user_files();
  ASSERT_EQ(prefix.wine(shell_quoted(setup) + " /S").status, 0);
  const std::string installed = prefix.here(prefix.game_folder());
  verified(installed + "/veskaro.exe");
  verified(installed + "/uninstall.exe");
  expect_title_then_clean_exit(start_and_quit_from_title(
      prefix.game(prefix.game_folder() + "\\veskaro.exe", installed),
      installed + "/" + title_file));
  ASSERT_EQ(
      prefix
          .wine(shell_quoted(prefix.game_folder() + "\\uninstall.exe") + " /S",
                true)
          .status,
      0);
  expect_no_install(prefix, before);
}

} // namespace
} // namespace e2e
