// The tests' sound devices; see e2e_sound.h.
#include "e2e_sound.h"

#include <csignal>
#include <filesystem>
#include <fstream>

namespace e2e {

using namespace kit;

namespace {

std::string here() { return std::filesystem::current_path().string(); }

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

} // namespace

std::pair<std::string, std::string> sound_device(const AlsaDevice &device,
                                                 const std::string &config) {
  std::ofstream(config) << "pcm.!default { " << device.pcm << " }\n"
                        << "pcm.null { type null }\n"
                        << "ctl.!default { " << device.control << " }\n"
                        << "rawmidi.!default { type hw card 0 }\n";
  return {"ALSA_CONFIG_PATH", here() + "/" + config};
}

AlsaDevice file_device(const std::string &path) {
  return {"type file slave.pcm \"null\" file " + quoted(path) +
          " format \"raw\""};
}

namespace {

GameOptions fifo_reader(const std::string &fifo) {
  GameOptions options;
  options.command = {"cat", fifo};
  options.output_file = "/dev/null";
  return options;
}

} // namespace

FifoReader::FifoReader(const std::string &fifo) : process_(fifo_reader(fifo)) {}

void FifoReader::stop() { ::kill(process_.pid(), SIGSTOP); }

namespace {

const char *const server_socket = "native";
const char *const server_script = "server.pa";
const char *const sink_name = "quiet";

// pulseaudio in the foreground on its own script alone: a null sink and the
// socket, open to any client of the test's, and no other module, no D-Bus,
// no real-time scheduling, no pid file. Run as root (as in CI) it warns and
// goes on.
GameOptions pulseaudio(const std::string &folder) {
  GameOptions options;
  options.command = {"pulseaudio",
                     "--daemonize=no",
                     "-n",
                     "-F",
                     folder + "/" + server_script,
                     "--exit-idle-time=-1",
                     "--use-pid-file=no",
                     "--realtime=no",
                     "--high-priority=no",
                     "--log-target=stderr"};
  options.environment = {{"HOME", folder},
                         {"XDG_RUNTIME_DIR", folder},
                         {"XDG_CONFIG_HOME", folder},
                         {"PULSE_RUNTIME_PATH", folder},
                         {"PULSE_STATE_PATH", folder}};
  // With a display it would try to start a D-Bus daemon through X.
  options.unset_environment = {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
  options.output_file = folder + "/server.log";
  return options;
}

std::string server_folder() {
  std::string folder = here() + "/.pulse";
  std::filesystem::create_directories(folder);
  return folder;
}

} // namespace

SoundServer::SoundServer()
    : folder_(server_folder()), process_(pulseaudio(folder_)) {}

bool SoundServer::start() {
  std::ofstream(folder_ + "/" + server_script)
      << "load-module module-null-sink sink_name=" << sink_name << "\n"
      << "set-default-sink " << sink_name << "\n"
      << "load-module module-native-protocol-unix auth-anonymous=1 socket="
      << folder_ << "/" << server_socket << "\n";
  // A socket left by an earlier server of the same folder is no sign.
  const std::string socket = folder_ + "/" + server_socket;
  std::filesystem::remove(socket);
  if (!process_.start())
    return false;
  const auto listening = [&] { return std::filesystem::exists(socket); };
  wait_until([&] { return listening() || !process_.running(); }, start_timeout);
  return listening() && process_.running();
}

AlsaDevice SoundServer::device() const {
  const std::string pulse =
      "type pulse server " + quoted("unix:" + folder_ + "/" + server_socket);
  return {pulse, pulse};
}

void SoundServer::stall() { ::kill(process_.pid(), SIGSTOP); }
void SoundServer::go_on() { ::kill(process_.pid(), SIGCONT); }
void SoundServer::kill() { ::kill(process_.pid(), SIGKILL); }
std::string SoundServer::log() const { return process_.output(); }

} // namespace e2e
