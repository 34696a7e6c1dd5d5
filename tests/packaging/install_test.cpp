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

// The edges of an icon: no gem runs off the square, and each stone's
// outline is as sharp as a drawing at the icon's size makes it. Across an
// outline drawn at size the cover goes from none to full within about a
// pixel, so pixels partly covered are about as many as the outline's; a
// picture scaled up spreads the same edge over two or more, with its
// stair-steps. A small icon is drawn larger and averaged down, and its
// stones of a few pixels are mostly outline: it is held to a looser bound.
void expect_sharp_edges(const std::string &png, int size) {
  // Drawn at their own size from this size on: the four tiles' square.
  constexpr int drawn_at_size_from = 2 * (board_grid::tile_size);
  const double partial_per_outline = size >= drawn_at_size_from ? 0.8 : 1.25;
  constexpr double faint = 1.0 / 3; // the most cover the square's edge shows

  const CommandResult raw = run_command("convert " + png + " -depth 8 rgba:-");
  ASSERT_EQ(raw.output.size(), std::size_t(size) * size * 4) << raw.output;
  const auto alpha = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= size || y >= size)
      return 0.0;
    return static_cast<unsigned char>(raw.output[(y * size + x) * 4 + 3]) /
           255.0;
  };
  double edge_cover = 0;
  long partial = 0, outline = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double a = alpha(x, y);
      if (x == 0 || y == 0 || x == size - 1 || y == size - 1)
        edge_cover = std::max(edge_cover, a);
      partial += a > 0.1 && a < 0.9;
      outline += a >= 0.5 && std::min({alpha(x - 1, y), alpha(x + 1, y),
                                       alpha(x, y - 1), alpha(x, y + 1)}) < 0.5;
    }
  }
  EXPECT_LE(edge_cover, faint) << "a gem runs off the icon's edge";
  ASSERT_GT(outline, 0);
  EXPECT_LE(double(partial) / double(outline), partial_per_outline)
      << partial << " pixels partly covered along an outline of " << outline
      << ": the edges are blurred, as by scaling up";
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
    expect_sharp_edges(path, size);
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
        Validator{"appstream_util",
                  "share/metainfo/" + app_id + ".metainfo.xml",
                  "appstream-util validate-relax --nonet", false},
        // Only the warnings reach the pipe; the page itself is discarded.
        Validator{"manual_page", "share/man/man6/veskaro.6.gz",
                  "MANWIDTH=80 man -l --warnings 2>&1 >/dev/null", true}),
    kit::by_name);

// The texts between every <tag> and </tag> of `xml`.
std::vector<std::string> elements(const std::string &xml,
                                  const std::string &open,
                                  const std::string &tag) {
  std::vector<std::string> found;
  const std::string close = "</" + tag + ">";
  for (std::size_t at = xml.find(open); at != std::string::npos;
       at = xml.find(open, at)) {
    at += open.size();
    const std::size_t end = xml.find(close, at);
    if (end == std::string::npos)
      break;
    found.push_back(xml.substr(at, end - at));
  }
  return found;
}

// The game's home is its public repository: the metadata and the package
// name it, and the screenshot software centres show is a file of the
// release's tag there, the one in this tree.
TEST_F(InstalledTree, MetadataNamesTheGamesHomeAndScreenshotsOfItsRelease) {
  const std::string home = "https://github.com/mivetran/veskaro";
  const std::string release_files =
      "https://raw.githubusercontent.com/mivetran/veskaro/v" VESKARO_VERSION
      "/";
  const std::string metainfo =
      read_file(installed("share/metainfo/" + app_id + ".metainfo.xml"));
  EXPECT_EQ(elements(metainfo, "<url type=\"homepage\">", "url"),
            std::vector<std::string>{home});
  EXPECT_EQ(elements(metainfo, "<url type=\"bugtracker\">", "url"),
            std::vector<std::string>{home + "/issues"});
  const std::string control = read_file(VESKARO_SOURCE_DIR "/debian/control");
  for (const std::string &field : {"Homepage: " + home, "Vcs-Browser: " + home,
                                   "Vcs-Git: " + home + ".git"})
    EXPECT_NE(control.find("\n" + field + "\n"), std::string::npos) << field;

  const std::vector<std::string> images =
      elements(metainfo, "<image>", "image");
  ASSERT_FALSE(images.empty());
  for (const std::string &url : images) {
    SCOPED_TRACE(url);
    ASSERT_EQ(url.rfind(release_files, 0), 0u);
    const std::string file =
        std::string(VESKARO_SOURCE_DIR "/") + url.substr(release_files.size());
    const CommandResult kind = run_command("file -b " + file);
    EXPECT_EQ(kind.output.rfind("PNG image data, 800 x 600", 0), 0u)
        << kind.output;
  }
}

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
