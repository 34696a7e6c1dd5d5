// The game's pauses seen by the tests (see PauseRecorder in in_process.h).
// A file of its own: only programs linked with -Wl,--wrap=rest take it, and
// with it the library's own rest as __real_rest.
#include "in_process.h"

namespace {
kit::PauseRecorder *recorder = nullptr;
} // namespace

namespace kit {

PauseRecorder::PauseRecorder(std::function<void(unsigned ms)> on_pause_)
    : on_pause(std::move(on_pause_)) {
  recorder = this;
}

PauseRecorder::~PauseRecorder() { recorder = nullptr; }

} // namespace kit

// While a recorder is alive every pause is handed to it, and the fall's
// pauses return at once; every other pause is the library's own.
extern "C" void __real_rest(unsigned int time);
extern "C" void __wrap_rest(unsigned int time) {
  if (recorder) {
    recorder->on_pause(time);
    if (time == static_cast<unsigned>(fall_pass_pause_ms))
      return;
  }
  __real_rest(time);
}
