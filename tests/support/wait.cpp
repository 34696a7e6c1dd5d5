// The bounded wait and the watchdog; see wait.h.
#include "wait.h"

#include <cstdio>
#include <cstdlib>

namespace kit {

void pause_for(milliseconds duration) { std::this_thread::sleep_for(duration); }

// `ready` is asked before the clock is read, so it runs at least once even with a zero timeout,
// and once more after the last sleep.
bool wait_until(const std::function<bool()> &ready, milliseconds timeout,
                milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ready())
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(poll);
  }
}

// The thread must stay the last member: members are built in the order of their declaration, and
// it uses the others at once.
Watchdog::Watchdog(std::chrono::seconds limit_, std::string what_)
    : limit(limit_), what(std::move(what_)),
      deadline(std::chrono::steady_clock::now() + limit_), thread([this] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished) {
          // reset() may have moved the deadline during the wait, so a timeout counts only if the
          // current deadline has passed too.
          if (changed.wait_until(lock, deadline) == std::cv_status::timeout &&
              !finished && std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "%s did not end within %lld s\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::_Exit(EXIT_FAILURE);
          }
        }
      }) {}

// The lock is released before join(), since the thread needs the mutex to see `finished` and
// leave.
Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  changed.notify_one();
  thread.join();
}

void Watchdog::reset() {
  std::lock_guard<std::mutex> lock(mutex);
  deadline = std::chrono::steady_clock::now() + limit;
  changed.notify_one();
}

} // namespace kit
