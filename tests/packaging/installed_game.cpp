// Starts an installed VESKARO from outside, through the kit's e2e::Game, the
// way a player would.
#include "installed_game.h"

#include "files.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace e2e;

// Start-up under a loaded machine can take seconds; these only bound a hang.
constexpr milliseconds title_timeout = 20000ms;
constexpr milliseconds exit_timeout_installed = 10000ms;

int exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pixels of the window that do not show `expected`.
long wrong_pixels(const Image &shot, const Image &expected) {
  if (shot.width != expected.width || shot.height != expected.height)
    return static_cast<long>(expected.pixels.size());
  long wrong = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i)
    wrong += !shows_colour(shot.pixels[i], expected.pixels[i]);
  return wrong;
}

} // namespace

std::string shell_quoted(const std::string &text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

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
    run_command("rm -rf " + shell_quoted(dir));
}

std::string SharedWork::skip_reason;
TempDir *SharedWork::work = nullptr;

TitleRun start_and_quit_from_title(const std::string &command,
                                   const std::string &working_dir,
                                   const std::string &path_env,
                                   const std::string &title) {
  GameOptions options;
  options.command = {command};
  options.working_dir = working_dir;
  options.environment = {{"PATH", path_env}};
  return start_and_quit_from_title(options, title);
}

TitleRun start_and_quit_from_title(const GameOptions &options,
                                   const std::string &title) {
  TitleRun run;
  const Image expected = load_picture(title);
  if (expected.empty())
    return run;
  const char *message_log = std::getenv("VESKARO_MESSAGE_LOG");
  if (message_log != nullptr)
    std::remove(message_log);

  Game game(options);
  run.started = game.start();
  if (run.started && game.wait_for_window(title_timeout)) {
    wait_until(
        [&] {
          const long wrong = wrong_pixels(game.screenshot(), expected);
          if (run.wrong_pixels < 0 || wrong < run.wrong_pixels)
            run.wrong_pixels = wrong;
          run.title_seen = wrong == 0;
          return run.title_seen || !game.running();
        },
        title_timeout);
  }
  if (run.title_seen) {
    // Without a window manager the keyboard goes to the window under the
    // pointer, so the pointer is put on the window first.
    game.move_pointer(window_centre);
    game.press_key(Key::escape);
  }
  if (const auto status = game.wait_exit(exit_timeout_installed)) {
    run.exited = true;
    run.exit_status = status->exited ? status->code : -1;
  }
  run.message = kit::message_text();
  return run;
}
