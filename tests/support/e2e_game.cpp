// The child process of e2e::Game; the window's side is XWindow's.
#include "e2e_game.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

using namespace kit;
using namespace std::chrono_literals;

// The fields after the program's name, which ends with the last ')' (a
// name may hold spaces).
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  // Skipping two characters from the last ')' passes it and the space after it, so the first field
  // read is the process state.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  constexpr int utime_field = 12; // counted from the state field
  // Counting the state as field 1, eleven fields are thrown away and the next two read are utime
  // and stime.
  for (int k = 0; k < utime_field - 1; ++k)
    fields >> field;
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  // Both are in clock ticks: at 100 ticks a second, 150 + 50 gives 2.0 seconds.
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

namespace {

// A field of /proc/PID/status given in kB, e.g. "VmRSS:".
long status_kib(pid_t pid, const std::string &field_name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // Reading word by word makes the label, colon included, one word and its number the next. A
  // process that has ended but is not yet reaped has no Vm lines, which gives -1.
  for (std::string field; status >> field;) {
    if (field == field_name) {
      long kib = -1;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

} // namespace

long resident_kib(pid_t pid) { return status_kib(pid, "VmRSS:"); }

long peak_resident_kib(pid_t pid) { return status_kib(pid, "VmHWM:"); }

namespace {

constexpr milliseconds park_settle = 50ms;
constexpr milliseconds exit_poll = 1ms;
constexpr int exec_failed_status = 127;

// A descriptor that becomes readable when the child ends, so that a wait
// for the end wakes at once (the start-up benchmark times whole runs); -1
// where the kernel has none, and the wait polls instead.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // A kernel that lacks the call makes this -1 too, so callers test only the sign.
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

} // namespace

std::string ExitStatus::describe() const {
  return exited ? "exit status " + std::to_string(code)
                : "killed by signal " + std::to_string(code);
}

namespace {
std::string from_environment(const char *name, const char *otherwise) {
  const char *value = std::getenv(name);
  // A variable set to nothing counts as unset.
  return value && *value ? value : otherwise;
}
} // namespace

std::string game_binary() {
  return from_environment("VESKARO_GAME", VESKARO_GAME_BINARY);
}

std::string game_launcher() {
  return from_environment("VESKARO_GAME_LAUNCHER", "");
}

Game::Game(GameOptions options) : options_(std::move(options)) {
  if (options_.command.empty()) {
    // The launcher from the environment goes only with the default command; a command given in the
    // options runs without it, and a launcher given there wins.
    options_.command = {game_binary()};
    if (options_.launcher.empty() && !game_launcher().empty())
      options_.launcher = {game_launcher()};
  }
}

Game::~Game() {
  window_.reset();
  // Once status_ is set the child has been reaped and its pid may belong to another process, so
  // only an unreaped child is killed. The waitpid keeps it from staying a zombie.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pidfd_ >= 0)
    close(pidfd_);
}

bool Game::start() {
  // pid_ stays set after the program ends, so one Game starts one program; only a failed fork
  // leaves it free to try again.
  if (pid_ > 0)
    return false;
  std::vector<std::string> argv_text = options_.launcher;
  argv_text.insert(argv_text.end(), options_.command.begin(),
                   options_.command.end());
  // These pointers lead into argv_text, which must stay unchanged until the exec.
  std::vector<char *> argv;
  argv.reserve(argv_text.size() + 1);
  for (std::string &arg : argv_text)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  started_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ < 0)
    return false;
  if (pid_ == 0) {
    // Opened before the chdir below, so a relative name is resolved in the test's folder and not
    // in working_dir. Output and error share one descriptor's offset and so do not overwrite each
    // other.
    const int out =
        open(options_.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      close(out);
    }
    // Removal comes after setting, so a name in both lists ends up unset. A PATH set here is the
    // one execvp searches.
    for (const auto &[name, value] : options_.environment)
      setenv(name.c_str(), value.c_str(), 1);
    for (const std::string &name : options_.unset_environment)
      unsetenv(name.c_str());
    if (!options_.working_dir.empty() &&
        chdir(options_.working_dir.c_str()) != 0)
      _exit(exec_failed_status);
    execvp(argv[0], argv.data());
    // Reached only when the exec failed. start() still returns true in the parent, and the failure
    // shows as exit status 127. _exit keeps the child from running the test program's exit
    // handlers.
    _exit(exec_failed_status);
  }
  pidfd_ = open_pidfd(pid_);
  return true;
}

// Asking also reaps: the first call after the end stores status_, and later calls answer from it
// without waiting on the pid again.
bool Game::running() {
  if (pid_ <= 0 || status_)
    return false;
  int raw = 0;
  rusage usage{};
  const pid_t r = wait4(pid_, &raw, WNOHANG, &usage);
  if (r == 0)
    return true;
  if (r == pid_) {
    const auto seconds = [](const timeval &t) {
      return static_cast<double>(t.tv_sec) +
             static_cast<double>(t.tv_usec) / 1e6;
    };
    ExitStatus s;
    s.exited = WIFEXITED(raw);
    // A child killed by SIGKILL gives exited false and code 9.
    s.code = s.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    s.peak_memory_kib = usage.ru_maxrss;
    s.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // The clock stops when the end is noticed here, not when it happened, so a late call makes the
    // run look longer.
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                              started_)
                    .count();
    status_ = s;
  }
  return false;
}

std::optional<ExitStatus> Game::wait_exit(milliseconds timeout) {
  if (pid_ <= 0)
    return std::nullopt;
  // running() comes first so that a child already ended is recorded without a poll. The poll's own
  // result is not needed, as the check below decides.
  if (pidfd_ >= 0 && running()) {
    pollfd ended{pidfd_, POLLIN, 0};
    poll(&ended, 1, static_cast<int>(timeout.count()));
  }
  // With a pidfd the poll has already spent the timeout, so none is left to wait; without one,
  // this asks every exit_poll. On a timeout status_ is still empty.
  wait_until([this] { return !running(); }, pidfd_ >= 0 ? 0ms : timeout,
             exit_poll);
  return status_;
}

std::string Game::output() const {
  std::ifstream in(options_.output_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Game::kill_x_server() {
  const char *server = std::getenv("VESKARO_X_SERVER_PID");
  if (!server)
    return false;
  window_.reset();
  return kill(static_cast<pid_t>(std::atol(server)), SIGKILL) == 0;
}

XWindow &Game::window() {
  // Made on first use, and made anew if asked for after kill_x_server has let it go.
  if (!window_)
    window_ = std::make_unique<XWindow>();
  return *window_;
}

bool Game::wait_for_window(milliseconds timeout) {
  return window().find(timeout);
}

bool Game::wait_until_ready(milliseconds timeout, milliseconds warp_timeout) {
  if (!wait_for_window(timeout))
    return false;
  window().wait_for_pointer_warp(warp_timeout);
  // Park until the pointer stays parked: a late warp moves it again.
  const bool parked = wait_until(
      [this] {
        park_pointer();
        // The pause gives a late warp time to show before the pointer is read back.
        pause_for(park_settle);
        return pointer() == parking_spot;
      },
      timeout);
  // Keys go where the focus is, as a window manager would set it; set once
  // the window has its final size (Wine maps it again when it grows, which
  // drops an earlier focus).
  window().focus();
  return parked;
}

Image wait_for_picture(const std::function<Image()> &take,
                       const std::function<bool(const Image &)> &seen,
                       milliseconds timeout) {
  Image found;
  wait_until(
      [&] {
        Image shot = take();
        // An empty shot is refused before `seen` is asked, so `seen` always gets a real picture.
        if (shot.empty() || !seen(shot))
          return false;
        found = std::move(shot);
        return true;
      },
      timeout);
  return found;
}

Image Game::wait_for_screen(const std::function<bool(const Image &)> &seen,
                            milliseconds timeout) {
  return wait_for_picture([this] { return screenshot(); }, seen, timeout);
}

void Game::press_key(Key key, milliseconds hold) { window().press(key, hold); }

void Game::press_key_named(const std::string &keysym_name, milliseconds hold) {
  window().press_named(keysym_name, hold);
}

void Game::click(Point p, int button, milliseconds hold) {
  // The button calls carry no position, so the press lands wherever the pointer already is.
  move_pointer(p);
  button_down(button);
  pause_for(hold);
  button_up(button);
}

void Game::click_cell(int cell) {
  click(cell_centre(cell));
  park_pointer();
}

} // namespace e2e
