// The player's side of an installed VESKARO: shell commands, throw-away
// folders, and the installed command started through the kit's e2e::Game to
// see its title screen.
#pragma once

#include "cases.h"
#include "e2e_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct CommandResult {
  int status = -1; // exit status, or -1 when the command did not end normally
  std::string output; // standard output and error together
};

// Runs a command line through /bin/sh.
CommandResult run_command(const std::string &command);
// `text` as one word of such a command line.
std::string shell_quoted(const std::string &text);

// The value of `key` in a desktop entry's text.
std::string desktop_value(const std::string &entry, const std::string &key);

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

// A suite whose cases share what its set-up made once in a folder of its
// own (a package, a release), or a reason to skip them all; one such suite
// to a program.
class SharedWork : public ::testing::Test {
protected:
  static void TearDownTestSuite() {
    delete work;
    work = nullptr;
  }
  void SetUp() override {
    if (!skip_reason.empty())
      GTEST_SKIP() << skip_reason;
  }

  static std::string skip_reason;
  static TempDir *work;
};

struct TitleRun {
  bool started = false;
  bool title_seen = false;
  double closest_share = 0; // of the title's pixels, on the closest frame
  bool exited = false;
  int exit_status = -1;
  std::string message; // what the game put in its message box, if anything
};

// Starts `command` (a path, or a name looked up in `path_env`) from
// `working_dir` as a player would, waits for every pixel of the window to
// show the picture `title`, quits with ESC and waits for the game to end.
// Every wait is bounded; a game still running at the end is killed.
TitleRun start_and_quit_from_title(const std::string &command,
                                   const std::string &working_dir,
                                   const std::string &path_env,
                                   const std::string &title);
// The same for the game `options` start (with a launcher such as Wine, an
// environment of its own).
TitleRun start_and_quit_from_title(const e2e::GameOptions &options,
                                   const std::string &title);

// The run started, showed the title without a message, and ESC ended it
// with status 0.
inline void expect_title_then_clean_exit(const TitleRun &run) {
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.message, "") << "the game stopped with a message";
  EXPECT_TRUE(run.title_seen)
      << "closest frame: " << run.closest_share * 100 << "% of the title";
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 0);
}
