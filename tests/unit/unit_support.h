// What the in-process tests share: a player on a second thread that writes
// the library's input state while a loop of the game runs, a start-up in a
// child process for the cases that end the program, and small helpers for
// the game's files, its sounds and its standard output.
#ifndef VESKARO_TESTS_UNIT_SUPPORT_H
#define VESKARO_TESTS_UNIT_SUPPORT_H

#include "game_probe.h"
#include "game_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Long enough for the game's loops to see a held key or button.
inline constexpr auto hold_time = 80ms;
// Long enough for the window to open and show its first frames.
inline constexpr auto window_timeout = 5000ms;
// A loop that has not returned by then never will.
inline constexpr auto loop_timeout = 60s;

inline void pause_for(milliseconds time) { std::this_thread::sleep_for(time); }

// Polls `condition` until it holds or `timeout` has passed.
template <class Condition>
bool eventually(Condition condition, milliseconds timeout = window_timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    pause_for(5ms);
  }
}

// Ends the test program when a loop of the game does not return in time, so
// that a fault shows as a failure instead of a hang.
class Watchdog {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread thread;

public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread([this, limit] {
          std::unique_lock<std::mutex> lock(mutex);
          if (!done.wait_for(lock, limit, [this] { return finished; })) {
            std::fprintf(stderr, "a loop of the game did not return\n");
            std::_Exit(EXIT_FAILURE);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    done.notify_one();
    thread.join();
  }
};

// The player, on a second thread, writing key[], mouse_x, mouse_y and
// mouse_b the way the library's input thread does.
class Player {
  std::atomic<bool> returned{false};

public:
  // Runs `loop` (a loop of the game) on this thread and `moves` on the
  // player's. After the moves ESC is held until the loop has returned, so
  // every run ends.
  void play(const std::function<void()> &loop,
            const std::function<void()> &moves) {
    Watchdog watchdog(loop_timeout);
    returned = false;
    std::thread player([&] {
      moves();
      key[KEY_ESC] = 1;
      wait_for_return(loop_timeout);
      key[KEY_ESC] = 0;
      mouse_b = 0;
    });
    loop();
    returned = true;
    player.join();
  }

  bool wait_for_return(milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!returned && std::chrono::steady_clock::now() < deadline)
      pause_for(1ms);
    return returned;
  }
  bool loop_returned() const { return returned; }

  static void hold_key(int scancode) {
    key[scancode] = 1;
    pause_for(hold_time);
    key[scancode] = 0;
  }
  static void point_at(int x, int y) {
    mouse_x = x;
    mouse_y = y;
  }
  static void set_buttons(int buttons) { mouse_b = buttons; }
  // A press held long enough to be seen, then the release.
  static void click(int buttons) {
    set_buttons(buttons);
    pause_for(hold_time);
    set_buttons(0);
  }
};

inline constexpr int left_button = 1;
inline constexpr int right_button = 2;

// Any voice playing `sample` (any sample when null) within `time`.
inline bool sample_plays_within(milliseconds time,
                                const SAMPLE *sample = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  do {
    for (int voice = 0; voice < DIGI_VOICES; ++voice) {
      const SAMPLE *playing = voice_check(voice);
      if (playing && (!sample || playing == sample))
        return true;
    }
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// A game ready to play: the mode chosen, the board dealt from rows of
// digits, no marks, no walk made yet.
inline void set_up_game(VESKARO &game, int mode, const std::string &rows) {
  VeskaroProbe::mode(game) = mode;
  set_board(game, rows);
  for (int i = 0; i < board_cells; ++i)
    VeskaroProbe::marks(game)[i] = 0;
  game.walk_activations = 0;
}

// What board_text() shows for a board written as rows of digits.
inline std::string board_text_of(const std::string &rows) {
  std::string text;
  int i = 0;
  for (char ch : rows) {
    if (std::isspace(static_cast<unsigned char>(ch)))
      continue;
    text += ch;
    text += (i++ % board_columns == board_columns - 1) ? '\n' : ' ';
  }
  return text;
}

inline int centre_x(VESKARO &game, int cell) {
  return game.get_cx(cell) + CELL::cell_size / 2;
}
inline int centre_y(VESKARO &game, int cell) {
  return game.get_cy(cell) + CELL::cell_size / 2;
}

// Screen pixels come back from the 16-bit screen through a 24-bit X server:
// a channel may differ by the rounding of its 5 or 6 bits.
inline bool shows(const Rgb &seen, int r, int g, int b) {
  constexpr int rounding = 8;
  return std::abs(seen.r - r) <= rounding && std::abs(seen.g - g) <= rounding &&
         std::abs(seen.b - b) <= rounding;
}
inline bool shows_black(const Rgb &seen) { return shows(seen, 0, 0, 0); }

// The library draws its pointer sprite into the screen where the pointer
// was last seen: screen pixels there are the pointer's, not the game's.
inline bool near_pointer(int x, int y) {
  constexpr int sprite_size = 16;
  const int px = SCREEN_W / 2;
  const int py = SCREEN_H / 2;
  return px <= x && x < px + sprite_size && py <= y && y < py + sprite_size;
}

inline bool all_black(BITMAP *bitmap) {
  const int black_pixel = makecol(0, 0, 0);
  for (int y = 0; y < bitmap->h; ++y)
    for (int x = 0; x < bitmap->w; ++x)
      if (getpixel(bitmap, x, y) != black_pixel)
        return false;
  return true;
}

// ---------------------------------------------------------------------------
// The game's files, in the test's own copy of them (the working directory).

inline void remove_file(const std::string &name) {
  ASSERT_EQ(std::remove(name.c_str()), 0) << name;
}

// Writes a one-colour picture before the game starts; the library is
// started without a display for it and shut down again.
inline void write_picture(const std::string &name, int w, int h, int r, int g,
                          int b) {
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(24);
  BITMAP *picture = create_bitmap(w, h);
  clear_to_color(picture, makecol(r, g, b));
  const int written = save_bmp(name.c_str(), picture, nullptr);
  destroy_bitmap(picture);
  allegro_exit();
  ASSERT_EQ(written, 0) << name;
}

inline std::string read_file(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool file_exists(const std::string &name) {
  return std::ifstream(name).good();
}

// The text of the library's message box, as the stand-in box records it.
inline std::string message_path() {
  const char *log = std::getenv("VESKARO_MESSAGE_LOG");
  return log ? log : ".message";
}

// ---------------------------------------------------------------------------
// Standard output.

inline std::string capture_stdout(const std::function<void()> &write) {
  std::fflush(stdout);
  std::FILE *sink = std::tmpfile();
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(sink), STDOUT_FILENO);
  write();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::rewind(sink);
  std::string text;
  for (int ch = std::fgetc(sink); ch != EOF; ch = std::fgetc(sink))
    text += static_cast<char>(ch);
  std::fclose(sink);
  return text;
}

// ---------------------------------------------------------------------------
// A start-up in a child process, for the cases that end the program.

inline constexpr const char *started_mark = "[game started]";

struct StartUp {
  int status = -1; // exit status; -1 when killed or not ended in time
  std::string output;
  bool started() const {
    return output.find(started_mark) != std::string::npos;
  }
};

inline StartUp start_in_child(const std::function<void()> &before = {}) {
  int out[2];
  if (pipe(out) != 0)
    return {};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    if (before)
      before();
    {
      VESKARO game;
      std::printf("%s\n", started_mark);
      std::fflush(stdout);
    }
    std::_Exit(EXIT_SUCCESS);
  }
  close(out[1]);

  StartUp result;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  pollfd readable{out[0], POLLIN, 0};
  char chunk[512];
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&readable, 1, 100) <= 0)
      continue;
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0)
      break;
    result.output.append(chunk, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int wait_status = 0;
  if (std::chrono::steady_clock::now() >= deadline)
    kill(child, SIGKILL);
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status))
    result.status = WEXITSTATUS(wait_status);
  return result;
}

#endif
