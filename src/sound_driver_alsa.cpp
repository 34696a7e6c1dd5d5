// VESKARO's sound driver on ALSA (see sound_driver.h).
//
// The library's own ALSA driver writes to the device from the library's one
// background thread, which also reads the keyboard and mouse, and opens and
// closes it on the game's thread: a device that blocks on open (a FIFO
// nobody reads), takes no more samples, or sits behind a stalled sound
// server freezes the start, the input or the end for good. This driver uses
// the library's mixer as that one does, but only its own thread touches the
// device, and nobody waits on that thread for long: the start never waits
// for it, the input thread knows nothing of it, and the end waits a bounded
// while for the device to close, then leaves the thread to it.
#include "sound_driver.h"

#include <allegro.h>

#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// What the mixer makes: 16-bit stereo at 44.1 kHz, 1024 frames (23 ms) at a
// time; ALSA converts it for the device where the device wants another form.
constexpr unsigned sample_rate = 44100;
constexpr int channels = 2;
constexpr snd_pcm_uframes_t chunk_frames = 1024;
constexpr std::chrono::microseconds chunk_time(1000000LL * chunk_frames /
                                               sample_rate);
// The sound the device holds ahead of the speaker, about what the library's
// own ALSA driver held.
constexpr unsigned device_latency_us = 100000;
// The longest wait on the device before the thread looks again whether the
// game is ending.
constexpr int device_wait_ms = 50;
// After a wait on a full device, the least pause before the next write, so
// that no device can keep the thread in a busy loop.
constexpr std::chrono::milliseconds full_device_pause(1);
// How long the game's end waits for the device to close.
constexpr std::chrono::milliseconds close_wait(500);

// What the game and the thread that feeds the device share. Both hold it:
// the game may leave the thread behind in a device that never returns, and
// the thread must then still find everything it touches.
struct SoundLine {
  std::string device_name;
  std::mutex lock;
  std::condition_variable changed;
  bool ending = false; // the game is removing its sound
  bool closed = false; // the thread is done with the device

  bool is_ending() {
    const std::lock_guard<std::mutex> hold(lock);
    return ending;
  }

  // Waits until `until` or the game's end; true at the end.
  bool ending_by(clock_type::time_point until) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_until(hold, until, [this] { return ending; });
  }
};

// A failing device is reported once, whatever it does next: a desktop's
// session log gets one line, not one on every write.
void report_failure(int error) {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true))
    std::fprintf(stderr,
                 "veskaro: the sound device failed (%s); the game plays on "
                 "without sound while it fails\n",
                 snd_strerror(error));
}

// ALSA's own words go to standard error as ALSA writes them, but each place
// in ALSA speaks once: a device that fails on every write would repeat them
// on every write.
void alsa_error_once(const char *file, int line, const char *function,
                     int error, const char *format, ...) {
  static std::mutex guard;
  static std::array<std::pair<const char *, int>, 64> heard{};
  static std::size_t heard_count = 0;
  {
    const std::lock_guard<std::mutex> hold(guard);
    for (std::size_t i = 0; i < heard_count; ++i)
      if (heard[i].first == file && heard[i].second == line)
        return;
    if (heard_count < heard.size())
      heard[heard_count++] = {file, line};
  }
  std::fprintf(stderr, "ALSA lib %s:%i:(%s) ", file, line, function);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  if (error != 0)
    std::fprintf(stderr, ": %s", snd_strerror(error));
  std::fputc('\n', stderr);
}

// Opens and sets up the device; nullptr when it cannot play, which leaves
// the game silent as a missing device does. May block for good: a FIFO
// nobody reads is opened only when a reader comes.
snd_pcm_t *open_device(const std::string &name) {
  snd_pcm_t *pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK) < 0)
    return nullptr;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                         channels, sample_rate, 1, device_latency_us) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// The next chunk of the library's mixer; false once the game is ending,
// after which the thread never touches the mixer again.
bool mix(SoundLine &line, std::vector<std::int16_t> &chunk) {
  const std::lock_guard<std::mutex> hold(line.lock);
  if (line.ending)
    return false;
  _mix_some_samples(reinterpret_cast<uintptr_t>(chunk.data()), 0, TRUE);
  return true;
}

// Writes one chunk, waiting on a full device a bounded while at a time,
// until the device has taken it, has failed on it, or the game ends. A
// write may still block inside ALSA (a FIFO whose reader stopped): then only
// this thread waits.
void write_chunk(SoundLine &line, snd_pcm_t *pcm, const std::int16_t *samples) {
  snd_pcm_uframes_t left = chunk_frames;
  while (left > 0 && !line.is_ending()) {
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, left);
    if (written > 0) {
      left -= static_cast<snd_pcm_uframes_t>(written);
      samples += written * channels;
      continue;
    }
    if (written == 0 || written == -EAGAIN) {
      snd_pcm_wait(pcm, device_wait_ms);
      line.ending_by(clock_type::now() + full_device_pause);
      continue;
    }
    // An underrun or a suspended device is put right quietly, as ALSA's own
    // players do.
    if (snd_pcm_recover(pcm, static_cast<int>(written), 1) == 0)
      continue;
    // The chunk is dropped and the device tried again a chunk later, so
    // that sound comes back when the device does.
    report_failure(static_cast<int>(written));
    line.ending_by(clock_type::now() + chunk_time);
    return;
  }
}

void feed(SoundLine &line, snd_pcm_t *pcm) {
  std::vector<std::int16_t> chunk(chunk_frames * channels);
  while (mix(line, chunk)) {
    write_chunk(line, pcm, chunk.data());
    // A device that takes everything at once (the null device) is fed at
    // twice the speed of sound at most, not in a busy loop.
    if (line.ending_by(clock_type::now() + chunk_time / 2))
      return;
  }
}

void *feeding_thread(void *shared_line) {
  const std::unique_ptr<std::shared_ptr<SoundLine>> held(
      static_cast<std::shared_ptr<SoundLine> *>(shared_line));
  SoundLine &line = **held;
  if (snd_pcm_t *pcm = open_device(line.device_name)) {
    feed(line, pcm);
    // May wait until a stalled server goes on.
    snd_pcm_close(pcm);
  }
  {
    const std::lock_guard<std::mutex> hold(line.lock);
    line.closed = true;
  }
  line.changed.notify_all();
  return nullptr;
}

// The thread takes no signal: the game's handlers run on its own thread, and
// a write into a FIFO whose reader has gone fails (EPIPE) instead of ending
// the game (SIGPIPE). It is detached: nobody ever has to wait for its end.
bool start_feeding(const std::shared_ptr<SoundLine> &line) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto *handed_over = new std::shared_ptr<SoundLine>(line);
  pthread_t thread;
  const bool started =
      pthread_create(&thread, &attributes, feeding_thread, handed_over) == 0;
  if (!started)
    delete handed_over;
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

std::shared_ptr<SoundLine> line_in_use;

DIGI_DRIVER game_driver{};

int game_driver_detect(int input) { return input ? FALSE : TRUE; }

// Never waits for the device: the thread opens it, and until it does (or
// for good, when it cannot) the game plays silent.
int game_driver_init(int input, int voices) {
  if (input) {
    ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
             get_config_text("Input is not supported"));
    return -1;
  }
  game_driver.voices = voices;
  if (_mixer_init(static_cast<int>(chunk_frames) * channels, sample_rate, TRUE,
                  TRUE, &game_driver.voices) != 0) {
    ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
             get_config_text("Can not init software mixer"));
    return -1;
  }
  auto line = std::make_shared<SoundLine>();
  // The library's own ALSA driver reads the same setting.
  line->device_name = get_config_string("sound", "alsa_device", "default");
  if (!start_feeding(line)) {
    _mixer_exit();
    return -1;
  }
  line_in_use = line;
  return 0;
}

// Waits a bounded while for the device to close. A device that does not (a
// stalled server holds the close until it goes on) is left to its thread:
// the thread no longer touches the mixer, and the game keeps no state that
// could be lost by ending without it.
void game_driver_exit(int input) {
  if (input || !line_in_use)
    return;
  const std::shared_ptr<SoundLine> line = std::move(line_in_use);
  {
    std::unique_lock<std::mutex> hold(line->lock);
    line->ending = true;
    line->changed.notify_all();
    line->changed.wait_for(hold, close_wait, [&] { return line->closed; });
  }
  _mixer_exit();
}

int game_driver_buffer_size() { return static_cast<int>(chunk_frames); }

// The driver's table: the library's mixer for every voice, as the library's
// own ALSA driver has it, and no input.
DIGI_DRIVER make_game_driver() {
  DIGI_DRIVER d{};
  d.id = DIGI_ALSA;
  d.name = empty_string;
  d.desc = empty_string;
  d.ascii_name = "ALSA";
  d.max_voices = MIXER_MAX_SFX;
  d.def_voices = MIXER_DEF_SFX;
  d.detect = game_driver_detect;
  d.init = game_driver_init;
  d.exit = game_driver_exit;
  d.buffer_size = game_driver_buffer_size;
  d.init_voice = _mixer_init_voice;
  d.release_voice = _mixer_release_voice;
  d.start_voice = _mixer_start_voice;
  d.stop_voice = _mixer_stop_voice;
  d.loop_voice = _mixer_loop_voice;
  d.get_position = _mixer_get_position;
  d.set_position = _mixer_set_position;
  d.get_volume = _mixer_get_volume;
  d.set_volume = _mixer_set_volume;
  d.ramp_volume = _mixer_ramp_volume;
  d.stop_volume_ramp = _mixer_stop_volume_ramp;
  d.get_frequency = _mixer_get_frequency;
  d.set_frequency = _mixer_set_frequency;
  d.sweep_frequency = _mixer_sweep_frequency;
  d.stop_frequency_sweep = _mixer_stop_frequency_sweep;
  d.get_pan = _mixer_get_pan;
  d.set_pan = _mixer_set_pan;
  d.sweep_pan = _mixer_sweep_pan;
  d.stop_pan_sweep = _mixer_stop_pan_sweep;
  d.set_echo = _mixer_set_echo;
  d.set_tremolo = _mixer_set_tremolo;
  d.set_vibrato = _mixer_set_vibrato;
  return d;
}

} // namespace

// Under the library's ALSA id, first in the list: autodetection takes it
// before the library's own, and a player's configuration that names ALSA
// gets it too.
void use_game_sound_driver() {
  snd_lib_error_set_handler(alsa_error_once);
  game_driver = make_game_driver();
  _unix_register_digi_driver(DIGI_ALSA, &game_driver, TRUE, TRUE);
}
