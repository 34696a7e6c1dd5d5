// A read-only library file over bytes in memory, so that the library's
// readers take the bytes the game has read and checked.
#ifndef VESKARO_MEMORY_FILE_H
#define VESKARO_MEMORY_FILE_H

#include <allegro.h>

#include <cstddef>
#include <vector>

class MEMORY_FILE {
  const std::vector<unsigned char> &bytes;
  std::size_t at = 0;

  static MEMORY_FILE &of(void *file);
  std::size_t left() const { return bytes.size() - at; }

  static int close(void *);
  static int get(void *file);
  static int unget(int c, void *file);
  static long read(void *to, long n, void *file);
  static int put(int, void *);
  static long write(const void *, long, void *);
  static int skip(void *file, int offset);
  static int at_end(void *file);
  static int failed(void *);

public:
  explicit MEMORY_FILE(const std::vector<unsigned char> &b) : bytes(b) {}

  // Valid until pack_fclose, which must come before this object goes.
  PACKFILE *open();
};

#endif
