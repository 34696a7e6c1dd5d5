// VESKARO's calls to the system shared by the Linux and web editions (see
// platform.h): signals and the opening of its files, POSIX on both.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

void hold_quit_signals(bool hold) {
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &quit, nullptr);
}

std::FILE *open_regular_file(const char *path, std::uintmax_t *size,
                             int *error) {
  *size = 0;
  *error = 0;
  // A FIFO in a file's place would hold the open until someone writes to
  // it: the open does not wait, and only a regular file is read.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT)
      *error = errno;
    return nullptr;
  }
  std::FILE *in = fdopen(fd, "rb");
  if (!in) {
    *error = errno;
    close(fd);
    return nullptr;
  }
  struct stat status = {};
  const bool known = fstat(fileno(in), &status) == 0;
  if (!known)
    *error = errno;
  if (!known || !S_ISREG(status.st_mode)) {
    std::fclose(in);
    return nullptr;
  }
  *size = static_cast<std::uintmax_t>(status.st_size);
  return in;
}

bool seek_file(std::FILE *file, std::uintmax_t at) {
  return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0;
}
