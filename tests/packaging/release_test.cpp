// release.sh end to end, on a clone of this commit: dist/ holds the commit's
// source archive, the Debian package and the Windows game built from it,
// and the checksums of them all; the package then passes its own tests
// (debian/tests) with autopkgtest in a fresh Debian root, when that may be
// made here (VESKARO_TEST_SYSTEM_PACKAGE=1, as root, as CI runs). The tests
// in fresh roots of every release, which take hours, are left out.
#include "installed_game.h"

#include "files.h"
#include "game_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

using kit::file_exists;
using kit::read_file;

const std::string version = VESKARO_VERSION;
const std::string stem = "veskaro-" + version;

// A set, so listings compare whatever their order; blank lines and repeats are lost.
std::set<std::string> lines_of(const std::string &text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      lines.insert(line);
  return lines;
}

std::string first_line(const std::string &text) {
  return text.substr(0, text.find('\n'));
}

class Release : public SharedWork {
protected:
  // Runs once for the suite, since a release is far too slow to build for each test. It only
  // records the outcome; SetUp judges it before each test.
  static void SetUpTestSuite() {
    const CommandResult head =
        run_command("git -C '" VESKARO_SOURCE_DIR "' rev-parse HEAD");
    if (head.status != 0) {
      skip_reason = "the source tree is no git checkout: nothing to release";
      return;
    }
    commit = first_line(head.output);
    work = new TempDir;
    clone = work->path() + "/veskaro";
    // The clone is put on the commit read above, so uncommitted changes in the source tree take no
    // part in the release. The steps are joined by &&, so run.status is that of the first one to
    // fail, or of release.sh.
    run = run_command("git clone -q '" VESKARO_SOURCE_DIR "' " + clone +
                      " && cd " + clone + " && git checkout -q --detach " +
                      commit + " && ./release.sh --no-fresh-roots");
  }
  void SetUp() override {
    SharedWork::SetUp();
    // GTEST_SKIP returns only from SharedWork::SetUp, not from this function. Without this check
    // the assertion below would also fail a skipped test, because run.status is still -1 when no
    // release was made.
    if (IsSkipped())
      return;
    ASSERT_EQ(run.status, 0) << run.output;
  }
  static std::string in_dist(const std::string &name) {
    return clone + "/dist/" + name;
  }
  static std::string deb() {
    // The package's file name carries the architecture of the machine that builds it, so it is
    // asked for here: version 1.2 on amd64 gives veskaro_1.2_amd64.deb. first_line drops the
    // newline that would otherwise end up in the path.
    const CommandResult arch = run_command("dpkg-architecture -qDEB_HOST_ARCH");
    return in_dist("veskaro_" + version + "_" + first_line(arch.output) +
                   ".deb");
  }

  // Static because SetUpTestSuite fills them before any fixture object exists, and each test gets
  // a fresh object.
  static std::string commit;
  static std::string clone;
  static CommandResult run;
};

std::string Release::commit;
std::string Release::clone;
CommandResult Release::run;

TEST_F(Release, DistHoldsEveryPieceOnceWithChecksumsThatHold) {
  std::set<std::string> expected = {stem + ".tar.gz",
                                    deb().substr(deb().rfind('/') + 1),
                                    stem + "-win64.zip"};
  // Made only where the clone's builds make them.
  if (file_exists(in_dist(stem + "-win64-setup.exe")))
    expected.insert(stem + "-win64-setup.exe");
  if (file_exists(clone + "/build-web.sh"))
    expected.insert(stem + "-web.zip");

  std::set<std::string> listed = expected;
  // The checksum file lies in dist/ but does not list itself, hence two sets. Both are compared
  // for equality, so a stray file fails as surely as a missing one.
  listed.insert("SHA256SUMS");
  EXPECT_EQ(lines_of(run_command("ls -A " + clone + "/dist").output), listed);

  std::set<std::string> summed;
  // A line is the digest, two spaces and the file name; skipping the two spaces leaves the name
  // alone.
  for (const std::string &line : lines_of(read_file(in_dist("SHA256SUMS"))))
    summed.insert(line.substr(line.find("  ") + 2));
  EXPECT_EQ(summed, expected);
  // The names in SHA256SUMS are relative, so the check has to run inside dist/.
  const CommandResult check = run_command(
      "cd " + clone + "/dist && sha256sum --check --strict " + "SHA256SUMS");
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(Release, SourceArchiveIsTheCommitsTrackedFilesMadeTheSameAgain) {
  const std::string archive = in_dist(stem + ".tar.gz");
  const std::string top = stem + "/";
  std::set<std::string> tracked;
  for (const std::string &path :
       lines_of(run_command("git -C " + clone + " ls-tree -r --name-only HEAD")
                    .output))
    tracked.insert(top + path);
  std::set<std::string> archived;
  // tar lists folders too, with a slash at the end. Git tracks only files, so folders are left out
  // before comparing.
  for (const std::string &entry :
       lines_of(run_command("tar -tzf " + archive).output))
    if (entry.back() != '/')
      archived.insert(entry);
  EXPECT_EQ(archived, tracked) << "the archive is not the commit's files";

  // Rebuilds the archive and compares it byte for byte. git archive stamps the files with the
  // commit's time and gzip -n stores no name or time of its own, so the same commit gives the same
  // bytes. cmp stands last because a pipeline's status is that of its last command.
  const CommandResult again =
      run_command("git -C " + clone + " archive --format=tar --prefix=" + stem +
                  "/ " + commit + " | gzip -9n | cmp - " + archive);
  EXPECT_EQ(again.status, 0) << again.output;
}

TEST_F(Release, PackageIsTheGameOfThisVersionWithItsHome) {
  // Asked for several fields, dpkg-deb prints each with its name. Error output is captured too, so
  // even a warning would break this exact comparison.
  const CommandResult fields =
      run_command("dpkg-deb -f " + deb() + " Package Version Homepage");
  EXPECT_EQ(fields.output, "Package: veskaro\nVersion: " + version +
                               "\nHomepage: https://github.com/mivetran/"
                               "veskaro\n");
  const std::set<std::string> contents = lines_of(
      run_command("dpkg-deb --fsys-tarfile " + deb() + " | tar -t").output);
  for (const char *path :
       {"./usr/games/veskaro", "./usr/lib/games/veskaro/veskaro",
        "./usr/share/icons/hicolor/256x256/apps/veskaro.png"})
    EXPECT_EQ(contents.count(path), 1u) << path;
}

TEST_F(Release, WindowsZipHoldsTheGameBesideItsFiles) {
  const std::set<std::string> entries =
      lines_of(run_command("unzip -Z1 " + in_dist(stem + "-win64.zip")).output);
  // At the zip's top or in a folder of its own.
  const auto holds = [&](const std::string &file) {
    return std::any_of(
        entries.begin(), entries.end(), [&](const std::string &entry) {
          // The slash makes the match cover a whole file name: game/sound_01.wav counts for
          // sound_01.wav, but my_sound_01.wav does not. The size test comes first because the
          // subtraction after it would wrap around for an entry shorter than the tail.
          const std::string tail = "/" + file;
          return entry == file || (entry.size() > tail.size() &&
                                   entry.compare(entry.size() - tail.size(),
                                                 tail.size(), tail) == 0);
        });
  };
  for (const char *file : {"veskaro.exe", "screen_game_01.bmp", "sound_01.wav"})
    EXPECT_TRUE(holds(file)) << file;
}

TEST_F(Release, PackagePassesItsOwnTestsWithAutopkgtestInAFreshDebianRoot) {
  const char *wanted = std::getenv("VESKARO_TEST_SYSTEM_PACKAGE");
  if (wanted == nullptr || std::string(wanted) != "1" || geteuid() != 0)
    GTEST_SKIP() << "makes a Debian root with debootstrap: set "
                    "VESKARO_TEST_SYSTEM_PACKAGE=1 and run as root";
  // The tests of the source the package was built from: the archive's.
  const CommandResult autopkgtest = run_command(
      clone + "/tests/packaging/run-autopkgtest.sh " + deb() + " " + clone +
      "/build-release/deb/" + stem + " " + work->path() + "/autopkgtest");
  EXPECT_EQ(autopkgtest.status, 0) << autopkgtest.output;
  const std::set<std::string> summary =
      lines_of(read_file(work->path() + "/autopkgtest/output/summary"));
  for (const char *test : {"smoke", "metadata"})
    EXPECT_TRUE(std::any_of(summary.begin(), summary.end(),
                            [&](const std::string &line) {
                              // A summary line holds a test's name, padding and its result.
                              // Reading by words ignores the padding and anything after the
                              // result, and a line with only one word leaves result empty, so it
                              // cannot pass.
                              std::istringstream words(line);
                              std::string name, result;
                              words >> name >> result;
                              return name == test && result == "PASS";
                            }))
        << test << " did not pass:\n"
        << autopkgtest.output;
}

} // namespace
