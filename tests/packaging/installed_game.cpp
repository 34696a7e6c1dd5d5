// Starts an installed VESKARO from outside, through the kit's e2e::Game, the
// way a player would.
#include "installed_game.h"

#include "e2e_steps.h"
#include "files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace kit;
using namespace std::chrono_literals;

// Start-up under a loaded machine can take seconds; these only bound a hang.
constexpr milliseconds title_timeout = 20000ms;
constexpr milliseconds exit_timeout_installed = 10000ms;

// Takes a raw wait status, as pclose returns it: a command ending with exit 3 gives 3, while one
// killed by a signal gives -1, which no normal exit status can equal.
int exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Single quotes stop the shell expanding anything but cannot hold a quote themselves, so each
// quote in the text closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s', and empty text becomes '', still one word.
std::string shell_quoted(const std::string &text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

CommandResult run_command(const std::string &command) {
  CommandResult result;
  // The redirection comes first, through exec, so it holds for the whole shell: in a && b the
  // errors of both are captured, where a trailing 2>&1 would catch only those of b.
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

// The '=' is part of the match, so Name does not pick up Name[de]. The first match wins, and a
// missing key gives the same empty string as an empty value.
std::string desktop_value(const std::string &entry, const std::string &key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0)
      return line.substr(key.size() + 1);
  return {};
}

TempDir::TempDir() {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
      "/veskaro-packaging.XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern then holds the folder's real name. On
  // failure dir stays empty and the destructor removes nothing.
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
    // Stops early when the game ends by itself, so a crash does not use up the timeout;
    // closest_share keeps the best frame for the failure text.
    wait_until(
        [&] {
          const Image shot = game.screenshot();
          run.closest_share =
              std::max(run.closest_share, share_shown(shot, expected));
          run.title_seen = shows_title(shot, expected);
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
  // Death by a signal also sets exited, with exit_status -1; after a timeout both keep their
  // defaults.
  if (const auto status = game.wait_exit(exit_timeout_installed)) {
    run.exited = true;
    run.exit_status = status->exited ? status->code : -1;
  }
  run.message = kit::message_text();
  return run;
}
