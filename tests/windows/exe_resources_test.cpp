// What Windows reads from veskaro.exe itself before and while it runs: the
// icon Explorer, the taskbar and the window show, the version Properties
// shows, the manifest Windows starts it by; read back from the exe with
// icoutils' wrestool, and the icon from the game's window under Wine.
#include "windows_release.h"

#include "e2e_steps.h"

#include <cstdint>
#include <fstream>
#include <map>

namespace e2e {
namespace {

using namespace kit;
using namespace kit::model;

using kit::read_file;
using namespace windows_release;

// The sizes Windows shows an exe's icon in, from 100% to 200% scaling.
constexpr int windows_icon_sizes[] = {16, 24, 32, 48, 256};

struct Resource {
  const char *type; // wrestool's name for it
  const char *name;
};

TEST(ExeResources, list_the_icon_group_the_version_and_the_manifest) {
  const CommandResult listing =
      run_command("wrestool -l " + shell_quoted(exe()));
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::printf("%s", listing.output.c_str());
  const Resource expected[] = {{"[type=group_icon", "--name='ALLEGRO_ICON'"},
                               {"[type=version", "--name=1 "},
                               {"--type=24 ", "--name=1 "}};
  for (const Resource &r : expected) {
    bool found = false;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);)
      found = found || (line.find(r.type) != std::string::npos &&
                        line.find(r.name) != std::string::npos);
    EXPECT_TRUE(found) << r.type << " " << r.name;
  }
}

// A resource of the exe, as wrestool extracts it.
std::string resource(const std::string &type, const std::string &more = "") {
  const std::string file = "resource.bin";
  const CommandResult extract =
      run_command("wrestool -x " + more + " --type=" + type + " " +
                  shell_quoted(exe()) + " >" + file);
  EXPECT_EQ(extract.status, 0) << extract.output;
  return read_file(file);
}

std::uint32_t word_at(const std::string &bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k)
    value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

TEST(ExeResources, version_names_the_game_its_version_author_and_licence) {
  const std::string block = resource("version", "--raw");
  ASSERT_FALSE(block.empty());
  const auto texts = version_texts(block);
  const std::pair<const char *, std::string> expected[] = {
      {"ProductName", "VESKARO"},
      {"ProductVersion", VESKARO_VERSION},
      {"FileVersion", VESKARO_VERSION},
      {"CompanyName", "mivetran"},
      {"OriginalFilename", "veskaro.exe"}};
  for (const auto &[key, value] : expected) {
    const auto found = texts.find(key);
    ASSERT_NE(found, texts.end()) << key;
    EXPECT_EQ(found->second, value) << key;
  }
  const std::string copyright = texts.count("LegalCopyright") > 0
                                    ? texts.at("LegalCopyright")
                                    : std::string();
  EXPECT_NE(copyright.find("mivetran"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("MIT"), std::string::npos) << copyright;

  // The numbers Explorer sorts by: the version's date as year, month, day.
  const std::string signature = "\xbd\x04\xef\xfe";
  const std::size_t fixed = block.find(signature);
  ASSERT_NE(fixed, std::string::npos) << "no fixed version information";
  const std::string v = VESKARO_VERSION;
  const auto number = [&v](std::size_t at, std::size_t count) {
    return static_cast<std::uint32_t>(std::stoul(v.substr(at, count)));
  };
  const std::uint32_t year = number(0, 4), month = number(4, 2),
                      day = number(6, 2);
  EXPECT_EQ(word_at(block, fixed + 8), year << 16 | month);  // file, high
  EXPECT_EQ(word_at(block, fixed + 12), day << 16);          // file, low
  EXPECT_EQ(word_at(block, fixed + 16), year << 16 | month); // product
}

TEST(ExeResources, manifest_names_windows_versions_common_controls_and_dpi) {
  const std::string manifest = resource("24", "--raw");
  ASSERT_FALSE(manifest.empty());
  const char *expected[] = {
      // Windows 7 and Windows 10 and 11, the first and last supported.
      "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
      "name=\"Microsoft.Windows.Common-Controls\"",
      "version=\"6.0.0.0\"",
      "<requestedExecutionLevel level=\"asInvoker\"",
      ">false</dpiAware>",
      ">unaware</dpiAwareness>"};
  for (const char *text : expected)
    EXPECT_NE(manifest.find(text), std::string::npos) << text;
}

TEST(ExeResources, icon_is_the_menu_icon_at_every_size_windows_shows) {
  const std::string group = resource("group_icon", "--name=ALLEGRO_ICON");
  ASSERT_FALSE(group.empty());
  std::ofstream("icon.ico", std::ios::binary) << group;
  const CommandResult extract = run_command("icotool -x -o . icon.ico");
  ASSERT_EQ(extract.status, 0) << extract.output;
  for (int size : windows_icon_sizes) {
    SCOPED_TRACE(size);
    // icotool names each picture by its place in the group and its size.
    std::string pattern = "ls icon_*_";
    pattern.append(std::to_string(size)).append("x");
    pattern.append(std::to_string(size)).append("x32.png");
    const CommandResult named = run_command(pattern);
    ASSERT_EQ(named.status, 0) << "no " << size << "-pixel icon in the exe";
    const WindowIcon in_exe =
        read_icon_file(named.output.substr(0, named.output.find('\n')));
    const WindowIcon drawn = read_icon_file(menu_icon(size));
    ASSERT_FALSE(drawn.empty()) << menu_icon(size);
    EXPECT_EQ(pixels_apart(in_exe, drawn), 0);
  }
}

// Wine gives the window the icon the library asks Windows for, from the
// exe, in the sizes of the window's caption and of a task switcher.
TEST(GameWindow, shows_the_exe_s_icon) {
  Game game;
  open_game(game);
  // Wine sets the property on its own time, once the window is up.
  std::vector<WindowIcon> icons;
  wait_until(
      [&] {
        icons = game.window().net_wm_icons();
        return !icons.empty();
      },
      settle_timeout);
  ASSERT_FALSE(icons.empty()) << "the window offers no icon";
  for (const WindowIcon &icon : icons) {
    const int size = icon.picture.width;
    std::printf("window icon: %dx%d\n", size, icon.picture.height);
    SCOPED_TRACE(size);
    const WindowIcon drawn = read_icon_file(menu_icon(size));
    ASSERT_FALSE(drawn.empty()) << "the window's icon has a size of its own";
    EXPECT_EQ(pixels_apart(icon, drawn), 0);
  }
}

} // namespace
} // namespace e2e
