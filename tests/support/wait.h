// Time in the tests: how long a key or button is held, the one bounded wait
// on something observable, and the watchdog that turns a hang into a failure.
#ifndef VESKARO_TESTS_SUPPORT_WAIT_H
#define VESKARO_TESTS_SUPPORT_WAIT_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kit {

using std::chrono::milliseconds;

// A key or button held this long is seen by the game's polling loops; an
// instant press and release can fall between two polls.
inline constexpr milliseconds hold_time{80};

void pause_for(milliseconds duration);

// Polls `ready` every `poll` until it holds or `timeout` has passed; true
// when it held. Nothing a test decides may hang on a fixed sleep instead.
bool wait_until(const std::function<bool()> &ready, milliseconds timeout,
                milliseconds poll = milliseconds(10));

// Ends the test program with a failure when it is not disarmed (destroyed)
// within `limit` of its making or of the last reset(): a loop of the game
// that never returns shows as a failure instead of a hang.
class Watchdog {
public:
  Watchdog(std::chrono::seconds limit, std::string what);
  ~Watchdog();
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

  // Starts the time limit again, e.g. at each move of a long run.
  void reset();

private:
  std::mutex mutex;
  std::condition_variable changed;
  std::chrono::seconds limit;
  std::string what;
  std::chrono::steady_clock::time_point deadline;
  bool finished = false;
  std::thread thread;
};

} // namespace kit

#endif
