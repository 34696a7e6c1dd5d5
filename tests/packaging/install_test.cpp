// `cmake --install` into a fresh prefix: the tree a player's system gets, its
// metadata as the desktop's own validators see it, and the installed command
// started from an unrelated folder.
#include "installed_game.h"

#include "files.h"
#include "game_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string app_id = "io.github.mivetran.veskaro";
const std::string data_dir = "share/games/veskaro";
const std::string command_dir = "games";
const std::string desktop_entry = "share/applications/" + app_id + ".desktop";
const int icon_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

class InstalledTree : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    const CommandResult install = run_command(
        "cmake --install '" VESKARO_BUILD_DIR "' --prefix " + prefix());
    ASSERT_EQ(install.status, 0) << install.output;
  }
  std::string prefix() const { return tmp.path() + "/prefix"; }
  std::string installed(const std::string &path) const {
    return prefix() + "/" + path;
  }

  TempDir tmp;
};

bool is_executable(const std::string &path) {
  return access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> folder_listing(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(InstalledTree, CommandGameAndFilesSitWhereDebianKeepsGames) {
  const struct {
    std::string path;
    const char *kind; // what `file` calls it
    bool executable;
  } expected[] = {
      {command_dir + "/veskaro", "POSIX shell script", true},
      {"lib/games/veskaro/veskaro", "ELF", true},
      {data_dir + "/" + game_files::title_picture, "PC bitmap", false},
      {data_dir + "/" + game_files::removal_sound, "WAVE audio", false},
      {"share/applications/" + app_id + ".desktop", "text", false},
      {"share/metainfo/" + app_id + ".metainfo.xml", "XML", false},
      {"share/man/man6/veskaro.6.gz", "gzip compressed", false},
  };
  for (const auto &file : expected) {
    SCOPED_TRACE(file.path);
    const CommandResult kind = run_command("file -b " + installed(file.path));
    EXPECT_NE(kind.output.find(file.kind), std::string::npos) << kind.output;
    EXPECT_EQ(is_executable(installed(file.path)), file.executable);
  }
}

using kit::read_file;

TEST_F(InstalledTree, DataFolderHoldsExactlyTheGamesFilesUnchanged) {
  std::vector<std::string> names = game_files::all();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(folder_listing(installed(data_dir)), names);
  const std::string data = data_dir + "/";
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(installed(data + name)),
              read_file(VESKARO_SOURCE_DIR "/assets/" + name));
  }
}

TEST_F(InstalledTree, MenuEntryStartsTheCommandAndShowsAGemIconInEverySize) {
  const std::string entry = read_file(installed(desktop_entry));
  // games/ is on no PATH under a prefix like ~/.local: the entry names the
  // installed command itself.
  const std::string exec = desktop_value(entry, "Exec");
  EXPECT_EQ(exec, installed(command_dir + "/veskaro"));
  EXPECT_TRUE(is_executable(exec)) << exec;
  EXPECT_EQ(desktop_value(entry, "Categories"), "Game;LogicGame;");

  const std::string icon = desktop_value(entry, "Icon");
  ASSERT_FALSE(icon.empty());
  for (int size : icon_sizes) {
    const std::string side = std::to_string(size);
    const std::string path = installed(std::string("share/icons/hicolor/")
                                           .append(side)
                                           .append("x")
                                           .append(side)
                                           .append("/apps/")
                                           .append(icon)
                                           .append(".png"));
    SCOPED_TRACE(path);
    // Format, size and how much of the square the gems cover.
    const CommandResult shape = run_command(
        "convert " + path + " -format '%m %w %h %[fx:mean.a]' info:");
    std::istringstream fields(shape.output);
    std::string format;
    int width = 0, height = 0;
    double covered = 0;
    fields >> format >> width >> height >> covered;
    EXPECT_EQ(format, "PNG") << shape.output;
    EXPECT_EQ(width, size);
    EXPECT_EQ(height, size);
    EXPECT_GT(covered, 0.2) << "the icon is (nearly) empty";
    EXPECT_LT(covered, 0.95) << "the gems' black surround was not cut away";
  }
}

struct Validator {
  const char *name;
  std::string file;
  std::string command; // the file's path is appended
  bool silent;         // any output is a complaint
};

void PrintTo(const Validator &check, std::ostream *out) { *out << check.name; }

class ShippedMetadata : public InstalledTree,
                        public ::testing::WithParamInterface<Validator> {};

TEST_P(ShippedMetadata, PassesItsValidatorWithoutComplaint) {
  const Validator &check = GetParam();
  const CommandResult result =
      run_command(check.command + " " + installed(check.file));
  EXPECT_EQ(result.status, 0) << result.output;
  if (check.silent) {
    EXPECT_EQ(result.output, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Validators, ShippedMetadata,
    ::testing::Values(
        Validator{"desktop_entry", desktop_entry, "desktop-file-validate",
                  true},
        Validator{"appstream", "share/metainfo/" + app_id + ".metainfo.xml",
                  "appstreamcli validate --no-net --pedantic", false},
        // Only the warnings reach the pipe; the page itself is discarded.
        Validator{"manual_page", "share/man/man6/veskaro.6.gz",
                  "MANWIDTH=80 man -l --warnings 2>&1 >/dev/null", true}),
    kit::by_name);

TEST_F(InstalledTree, ManualPageTellsTheControlsAndTheFilesTheGameReads) {
  const CommandResult page = run_command(
      "MANWIDTH=80 man -l " + installed("share/man/man6/veskaro.6.gz"));
  ASSERT_EQ(page.status, 0) << page.output;
  for (const char *text : {"NAME", "DESCRIPTION", "CONTROLS", "FILES", "ESC",
                           "SPACE", "left button"})
    EXPECT_NE(page.output.find(text), std::string::npos) << text;
  for (const std::string &file :
       {std::string(game_files::title_picture),
        std::string(game_files::game_over_picture), game_files::tile(1, false),
        game_files::tile(gem_kinds_max, true),
        std::string(game_files::removal_sound),
        std::string(game_files::refusal_sound)})
    EXPECT_NE(page.output.find(file), std::string::npos) << file;
}

// How a player reaches the installed command.
enum class Way { command_on_the_path, link_on_the_path, menu_entry };
struct Route {
  const char *name;
  Way way;
};

void PrintTo(const Route &route, std::ostream *out) { *out << route.name; }

class StartedFromRoot : public InstalledTree,
                        public ::testing::WithParamInterface<Route> {};

TEST_P(StartedFromRoot, ShowsTheTitleScreenAndQuitsOnEscape) {
  std::string command = "veskaro";
  const char *path_now = std::getenv("PATH");
  std::string path = path_now ? path_now : "";
  switch (GetParam().way) {
  case Way::command_on_the_path:
    path = installed(command_dir) + ":" + path;
    break;
  case Way::link_on_the_path: {
    const std::string bin = tmp.path() + "/home-bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(symlink(installed(command_dir + "/veskaro").c_str(),
                      (bin + "/veskaro").c_str()),
              0);
    path = bin + ":" + path;
    break;
  }
  case Way::menu_entry:
    // What a desktop runs, with the prefix on no PATH.
    command = desktop_value(read_file(installed(desktop_entry)), "Exec");
    break;
  }
  const TitleRun run = start_and_quit_from_title(
      command, "/", path,
      installed(data_dir + "/" + game_files::title_picture));
  expect_title_then_clean_exit(run);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, StartedFromRoot,
    ::testing::Values(Route{"command_on_the_path", Way::command_on_the_path},
                      Route{"link_to_the_command", Way::link_on_the_path},
                      Route{"menu_entry", Way::menu_entry}),
    kit::by_name);

} // namespace
