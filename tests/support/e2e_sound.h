// Sound devices the tests play the real game into, as desktops and careless
// set-ups give them: ALSA's file plugin writing what the library mixes to a
// file, a FIFO or a full disk, and a PulseAudio server of the test's own.
// Each device is an ALSA configuration in the test's folder that the game is
// pointed at through ALSA_CONFIG_PATH.
//
//   SoundServer server;                 // pulseaudio on a socket of the test
//   ASSERT_TRUE(server.start());
//   GameOptions options;
//   options.environment = {sound_device(server.device())};
//   Game game(options);                 // the game plays through it
//   server.stall();                     // SIGSTOP: the server takes nothing
#ifndef VESKARO_TESTS_SUPPORT_E2E_SOUND_H
#define VESKARO_TESTS_SUPPORT_E2E_SOUND_H

#include "e2e_game.h"

#include <string>
#include <utility>

namespace e2e {

// A default sound device of ALSA: the bodies of its PCM and of its control
// (the mixer) definitions.
struct AlsaDevice {
  std::string pcm;
  std::string control = "type hw card 0";
};

// Writes an ALSA configuration whose default sound device is `device` to
// `config` in the current folder, and returns the environment entry that
// points a program at it.
std::pair<std::string, std::string>
sound_device(const AlsaDevice &device,
             const std::string &config = ".alsa-device.conf");

// A device that writes everything the library mixes to `path`, as raw
// samples, while passing it on to the null device, which takes it at once.
AlsaDevice file_device(const std::string &path);

// A reader of a FIFO, as a recorder a player pointed the sound at: it takes
// everything written until it is stopped (SIGSTOP), and ends with the test.
class FifoReader {
public:
  explicit FifoReader(const std::string &fifo);
  bool start() { return process_.start(); }
  void stop();

private:
  Game process_;
};

// A PulseAudio server of the test's own, in a folder of the test's, playing
// into a null sink, as a desktop's sound server does into a sound card.
class SoundServer {
public:
  SoundServer();
  // Starts it and waits until it takes connections.
  bool start();
  // The device that plays through this server, its mixer too, as a
  // desktop's ALSA set-up has it.
  AlsaDevice device() const;
  // SIGSTOP: the server stalls, taking and answering nothing.
  void stall();
  // SIGCONT: the stalled server goes on.
  void go_on();
  // SIGKILL: the server dies.
  void kill();
  // What the server said about itself.
  std::string log() const;

private:
  std::string folder_;
  Game process_;
};

} // namespace e2e

#endif
