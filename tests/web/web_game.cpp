// The web edition played in headless Chromium through browser.js (see
// web_game.h).
#include "web_game.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

using namespace kit;
using namespace std::chrono_literals;

// How long one command may take: a page load through the service worker
// loads the site twice.
constexpr int answer_timeout_ms = 60000;
// Both names are relative: the child process inherits this working directory, so the name sent in
// a command and the one opened here can mean the same file.
const char *const shot_file = "web-shot.ppm";
const char *const frames_prefix = "web-frame";

// With the variable unset the result is an empty string, which still takes its place in the
// argument list, so the options after it keep their positions.
std::string site_folder() {
  const char *site = std::getenv("VESKARO_WEB_SITE");
  return site ? site : "";
}

const char *key_code(Key key) {
  switch (key) {
  case Key::digit_3:
    return "Digit3";
  case Key::digit_9:
    return "Digit9";
  case Key::space:
    return "Space";
  case Key::escape:
    return "Escape";
  }
  return "";
}

// A binary PPM as browser.js writes it; an empty image when it is not one.
Image read_ppm(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, top = 0;
  in >> magic >> width >> height >> top;
  // Exactly one byte separates the header from the pixels. Skipping whitespace instead would also
  // swallow leading samples whose values happen to be 10 or 32.
  in.get();
  Image image;
  // A top value of 255 means one byte a sample, which the size of the buffer below relies on.
  if (!in || magic != "P6" || width <= 0 || height <= 0 || top != 255)
    return image;
  std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
  in.read(reinterpret_cast<char *>(rgb.data()),
          static_cast<std::streamsize>(rgb.size()));
  // A file cut short fails the read. The image gets its size only after this check, so a caller
  // sees a whole picture or an empty one.
  if (!in)
    return image;
  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t(width) * height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  return image;
}

// The value of `name` in the one-level JSON object browser.js answers:
// its text for a string, else the bare word or number; nullopt when absent.
std::optional<std::string> json_field(const std::string &json,
                                      const std::string &name) {
  // The quotes and colon keep the search off other text: a quote inside a string value is escaped,
  // so \"ended\": in a console message does not match "ended":. The value must follow the colon
  // without a space.
  const std::string key = "\"" + name + "\":";
  std::size_t at = json.find(key);
  if (at == std::string::npos)
    return std::nullopt;
  at += key.size();
  if (json[at] != '"') {
    const std::size_t end = json.find_first_of(",}", at);
    return json.substr(at, end - at);
  }
  std::string text;
  for (++at; at < json.size() && json[at] != '"'; ++at) {
    if (json[at] == '\\' && at + 1 < json.size()) {
      ++at;
      // Only \n is translated; any other escape yields the character after the backslash, so \"
      // gives a quote and \t gives the letter t.
      text += json[at] == 'n' ? '\n' : json[at];
    } else {
      text += json[at];
    }
  }
  return text;
}

} // namespace

WebGame::WebGame(WebOptions o) : options(std::move(o)) {}

WebGame::~WebGame() {
  if (pid > 0) {
    // The browser answers no quit: it closes.
    const std::string quit = "quit\n";
    if (write(to_browser, quit.data(), quit.size()) < 0)
      kill(pid, SIGTERM);
    close(to_browser);
    // WNOHANG returns 0 while the child still runs, so this polls for up to ten seconds; the call
    // that succeeds also reaps the child.
    bool gone = wait_until(
        [this] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 10000ms);
    if (!gone) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  if (from_browser >= 0)
    close(from_browser);
}

// Launches the browser script with its two pipes, then sends "open" as a handshake: the result is
// true only once that is answered "ok". After a failed handshake the child may still run, and the
// destructor ends it.
bool WebGame::start() {
  std::vector<std::string> args = {
      "node", std::string(VESKARO_SOURCE_DIR) + "/tests/web/browser.js",
      site_folder()};
  if (!options.isolation_headers)
    args.push_back("--no-isolation");
  for (const std::string &file : options.left_out) {
    args.push_back("--leave-out");
    args.push_back(file);
  }
  if (options.touch)
    args.push_back("--touch");
  if (options.insecure)
    args.push_back("--insecure");

  // Named from the child's side: it reads commands from `in` and writes answers to `out`.
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0)
    return false;
  pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // Errors go to a file so that standard output carries nothing but answers; output() reads the
    // file back.
    const int log = open(".browser.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0)
      dup2(log, STDERR_FILENO);
    // The child must drop its copy of in[1] in particular: while it held that writing end, its
    // standard input would never reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1]})
      close(fd);
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test program, which would otherwise run or be written twice.
    _exit(127);
  }
  // Without the parent's copy of out[1], a read returns 0 as soon as the child is gone, so ask()
  // gives up at once instead of waiting for its timeout.
  close(in[0]);
  close(out[1]);
  to_browser = in[1];
  from_browser = out[0];
  return pid > 0 && ask("open") == "ok";
}

// Sends one command and waits for its one-line answer. An empty string stands for every failure:
// not started, a short write, a timeout or a closed pipe.
std::string WebGame::ask(const std::string &command) {
  if (to_browser < 0)
    return "";
  const std::string line = command + "\n";
  if (write(to_browser, line.data(), line.size()) !=
      static_cast<ssize_t>(line.size()))
    return "";
  // A read may bring part of a line or more than one. With "ok\n{" in `pending`, "ok" is returned
  // and "{" stays for the next call.
  for (;;) {
    const std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      std::string answer = pending.substr(0, end);
      pending.erase(0, end + 1);
      return answer;
    }
    pollfd ready{from_browser, POLLIN, 0};
    // The limit applies to each wait for more bytes, not to the answer as a whole.
    if (poll(&ready, 1, answer_timeout_ms) <= 0)
      return "";
    char buffer[4096];
    const ssize_t got = read(from_browser, buffer, sizeof buffer);
    if (got <= 0)
      return "";
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

PageState WebGame::state() {
  const std::string json = ask("state");
  PageState s;
  // "{}" counts as answered: the browser is there although the page has no fields to report.
  s.answered = json.size() > 1 && json.front() == '{';
  if (!s.answered)
    return s;
  auto field = [&](const char *name) {
    return json_field(json, name).value_or("");
  };
  s.title = field("title");
  s.isolated = field("isolated") == "true";
  s.served_by_worker = field("served_by_worker") == "true";
  s.kept_offline = field("kept_offline") == "true";
  // An absent field reads as "", which atol turns into 0, so such a page counts as having painted
  // nothing.
  s.frames_painted = std::atol(field("frames_painted").c_str());
  // A page between two documents (the reload through the service worker)
  // answers with no fields at all: it has not ended.
  if (const std::string ended = field("ended");
      !ended.empty() && ended != "null")
    s.ended = std::atoi(ended.c_str());
  s.unsupported = field("unsupported") == "true";
  if (field("notice") != "null")
    s.notice = field("notice");
  s.icon = field("icon");
  s.log = field("log");
  return s;
}

bool WebGame::wait_until_ready(milliseconds timeout) {
  return wait_until([this] { return state().frames_painted > 0; }, timeout,
                    50ms);
}

bool WebGame::running() {
  const PageState s = state();
  return s.answered && !s.ended;
}

// Gives nullopt when no end was reported in time, which includes a browser that does not answer.
std::optional<int> WebGame::wait_exit(milliseconds timeout) {
  std::optional<int> status;
  wait_until(
      [&] {
        status = state().ended;
        return status.has_value();
      },
      timeout, 50ms);
  return status;
}

std::string WebGame::output() {
  const PageState s = state();
  std::ostringstream text;
  text << "page title: " << s.title << "\nnotice: " << s.notice.value_or("")
       << "\nconsole: " << s.log << "\n";
  std::ifstream browser(".browser.out");
  text << browser.rdbuf();
  return text.str();
}

Image WebGame::screenshot() {
  if (ask(std::string("shot ") + shot_file) != "ok")
    return {};
  return read_ppm(shot_file);
}

Image WebGame::wait_for_screen(const std::function<bool(const Image &)> &seen,
                               milliseconds timeout) {
  return wait_for_picture([this] { return screenshot(); }, seen, timeout);
}

void WebGame::key_by_code(Key key, bool down) {
  ask(std::string("key ") + key_code(key) + (down ? " down" : " up"));
}

void WebGame::press_key(Key key, milliseconds hold) {
  key_down(key);
  pause_for(hold);
  key_up(key);
}

void WebGame::move_pointer(Point p) {
  ask("move " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// Each ask() returns after its answer, so the hold is timed from the acknowledged press, and the
// pointer is in place before it.
void WebGame::click(Point p, milliseconds hold) {
  move_pointer(p);
  ask("button down");
  pause_for(hold);
  ask("button up");
}

void WebGame::click_cell(int cell) {
  click(cell_centre(cell));
  park_pointer();
}

// The hold travels inside the command, so its length does not depend on a second exchange.
void WebGame::tap_cell(int cell, milliseconds hold) {
  const Point p = cell_centre(cell);
  ask("tap " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
      std::to_string(hold.count()));
}

void WebGame::press_button(Key key, milliseconds hold) {
  ask(std::string("press-button ") + key_code(key) + " " +
      std::to_string(hold.count()));
}

void WebGame::close_window() { ask("close"); }

void WebGame::go_offline() { ask("offline"); }

// Missing fields default to "0", so a browser that fails to answer is reported as silence.
SoundHeard WebGame::sound_heard() {
  const std::string json = ask("sound");
  SoundHeard heard;
  heard.loud = std::atol(json_field(json, "loud").value_or("0").c_str());
  heard.peak = std::atof(json_field(json, "peak").value_or("0").c_str());
  return heard;
}

void WebGame::record_frames() { ask("record"); }

// The answer lists one repeat count a picture: "3 1" pairs web-frame-0.ppm with 3 and
// web-frame-1.ppm with 1. An empty answer gives no frames, and an unreadable file still gives an
// entry, with an empty image.
std::vector<PaintedFrame> WebGame::recorded_frames() {
  std::istringstream counts(ask(std::string("frames ") + frames_prefix));
  std::vector<PaintedFrame> frames;
  int repeats = 0;
  for (int n = 0; counts >> repeats; ++n) {
    const std::string file =
        std::string(frames_prefix) + "-" + std::to_string(n) + ".ppm";
    frames.push_back({read_ppm(file), repeats});
    // Removed once read, so a later recording cannot pick up this picture.
    std::remove(file.c_str());
  }
  return frames;
}

} // namespace e2e
