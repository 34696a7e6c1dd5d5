// Starts an installed VESKARO from outside, through the X server the test
// runs in, the way a player would.
#include "installed_game.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Start-up under a loaded machine can take seconds; these only bound a hang.
constexpr milliseconds title_timeout{20000};
constexpr milliseconds exit_timeout{10000};
constexpr milliseconds poll_interval{50};
// The game polls the keyboard; a press shorter than a frame can be missed.
constexpr milliseconds key_hold{100};
// The window is 16-bit: an 8-bit channel comes back with its low bits lost.
constexpr int channel_tolerance = 10;

int exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string &text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Comparison {
  int worst = 0;
  long wrong = 0;
};

// Compares the top-left of the X screen with `expected`.
Comparison compare_screen(Display *display, const Picture &expected) {
  Comparison result{256, expected.width * long(expected.height)};
  XImage *image =
      XGetImage(display, DefaultRootWindow(display), 0, 0, expected.width,
                expected.height, AllPlanes, ZPixmap);
  if (image == nullptr)
    return result;
  result = {};
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      const int shown[3] = {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff),
                            int(pixel & 0xff)};
      const unsigned char *want =
          &expected.rgb[(std::size_t(y) * expected.width + x) * 3];
      int pixel_worst = 0;
      for (int c = 0; c < 3; ++c)
        pixel_worst = std::max(pixel_worst, std::abs(shown[c] - want[c]));
      result.worst = std::max(result.worst, pixel_worst);
      if (pixel_worst > channel_tolerance)
        ++result.wrong;
    }
  XDestroyImage(image);
  return result;
}

// Without a window manager the keyboard goes to the window under the pointer,
// so the pointer is put on the window first.
void hold_escape(Display *display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  XTestFakeKeyEvent(display, escape, True, CurrentTime);
  XFlush(display);
  std::this_thread::sleep_for(key_hold);
  XTestFakeKeyEvent(display, escape, False, CurrentTime);
  XFlush(display);
}

bool wait_for_exit(pid_t pid, int &status) {
  const auto deadline = Clock::now() + exit_timeout;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return true;
    std::this_thread::sleep_for(poll_interval);
  }
  return false;
}

} // namespace

CommandResult run_command(const std::string &command) {
  CommandResult result;
  FILE *pipe = popen(("exec 2>&1; " + command).c_str(), "r");
  if (pipe == nullptr)
    return result;
  char chunk[4096];
  std::size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
    result.output.append(chunk, got);
  result.status = exit_code(pclose(pipe));
  return result;
}

TempDir::TempDir() {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
      "/veskaro-packaging.XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr)
    dir = pattern;
}

TempDir::~TempDir() {
  if (!dir.empty())
    run_command("rm -rf " + quoted(dir));
}

std::vector<std::string> game_file_names() {
  std::vector<std::string> names = {"screen_game_01.bmp", "screen_game_02.bmp",
                                    "sound_01.wav", "sound_02.wav"};
  constexpr int gem_kinds = 9;
  for (int gem = 0; gem < gem_kinds; ++gem) {
    names.push_back("gem_" + std::to_string(gem) + ".bmp");
    names.push_back("gem_" + std::to_string(gem) + "h.bmp");
  }
  return names;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Picture read_picture(const std::string &path) {
  Picture picture;
  std::istringstream size(
      run_command("convert " + quoted(path) + " -format '%w %h' info:").output);
  size >> picture.width >> picture.height;
  const std::string rgb =
      run_command("convert " + quoted(path) + " -depth 8 rgb:-").output;
  if (rgb.size() != std::size_t(picture.width) * picture.height * 3)
    return {};
  picture.rgb.assign(rgb.begin(), rgb.end());
  return picture;
}

TitleRun start_and_quit_from_title(const std::string &command,
                                   const std::string &working_dir,
                                   const std::string &path_env,
                                   const std::string &title) {
  TitleRun run;
  const Picture expected = read_picture(title);
  Display *display = XOpenDisplay(nullptr);
  if (expected.rgb.empty() || display == nullptr) {
    if (display != nullptr)
      XCloseDisplay(display);
    return run;
  }
  const char *message_log = std::getenv("VESKARO_MESSAGE_LOG");
  if (message_log != nullptr)
    std::remove(message_log);

  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(working_dir.c_str()) == 0) {
      setenv("PATH", path_env.c_str(), 1);
      execlp(command.c_str(), command.c_str(), static_cast<char *>(nullptr));
    }
    _exit(127);
  }
  run.started = pid > 0;
  int status = 0;
  if (run.started) {
    bool ended = false;
    const auto deadline = Clock::now() + title_timeout;
    while (!run.title_seen && Clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      const Comparison seen = compare_screen(display, expected);
      if (run.wrong_pixels < 0 || seen.wrong < run.wrong_pixels) {
        run.wrong_pixels = seen.wrong;
        run.worst_channel_error = seen.worst;
      }
      run.title_seen = seen.wrong == 0;
      if (!run.title_seen)
        std::this_thread::sleep_for(poll_interval);
    }
    if (run.title_seen) {
      hold_escape(display, expected.width / 2, expected.height / 2);
      ended = wait_for_exit(pid, status);
    }
    run.exited = ended;
    if (ended) {
      run.exit_status = exit_code(status);
    } else {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  XCloseDisplay(display);
  if (message_log != nullptr)
    run.message = read_file(message_log);
  return run;
}
