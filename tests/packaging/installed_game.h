// The player's side of an installed VESKARO: shell commands, throw-away
// folders, and starting the installed command to see its title screen.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
  int status = -1; // exit status, or -1 when the command did not end normally
  std::string output; // standard output and error together
};

// Runs a command line through /bin/sh.
CommandResult run_command(const std::string &command);

// A folder of its own under $TMPDIR, removed with everything in it when the
// object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return dir; }

private:
  std::string dir;
};

// The names of the files the game reads from its working folder.
std::vector<std::string> game_file_names();

std::string read_file(const std::string &path);

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb; // width * height * 3, rows from the top
};

// Any picture ImageMagick reads, as 8-bit RGB.
Picture read_picture(const std::string &path);

struct TitleRun {
  bool started = false;
  bool title_seen = false;
  int worst_channel_error = -1; // on the closest frame seen
  long wrong_pixels = -1;       // likewise
  bool exited = false;
  int exit_status = -1;
  std::string message; // what the game put in its message box, if anything
};

// Starts `command` (a path, or a name looked up in `path_env`) from
// `working_dir` as a player would, waits for `title` to fill the top-left of
// the X screen, holds ESC and waits for the game to end. Every wait is
// bounded; a game still running at the end is killed.
TitleRun start_and_quit_from_title(const std::string &command,
                                   const std::string &working_dir,
                                   const std::string &path_env,
                                   const std::string &title);
