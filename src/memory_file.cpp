// A read-only library file over bytes in memory (see memory_file.h).
#include "memory_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The library hands back the pointer that open() gave it as user data, which is this object.
MEMORY_FILE &MEMORY_FILE::of(void *file) {
  return *static_cast<MEMORY_FILE *>(file);
}

int MEMORY_FILE::close(void *) { return 0; }
int MEMORY_FILE::get(void *file) {
  MEMORY_FILE &m = of(file);
  // The bytes are unsigned, so 0xFF comes back as 255 and is not mistaken for EOF.
  return m.left() > 0 ? m.bytes[m.at++] : EOF;
}
// Only steps back: c is not stored, and the next get returns the byte already there.
int MEMORY_FILE::unget(int c, void *file) {
  MEMORY_FILE &m = of(file);
  if (m.at == 0)
    return EOF;
  --m.at;
  return c;
}
long MEMORY_FILE::read(void *to, long n, void *file) {
  MEMORY_FILE &m = of(file);
  // A negative n becomes 0 before the cast, which would make it huge. With 10 bytes, at 8 and n 4,
  // 2 are copied.
  const std::size_t count =
      std::min(m.left(), static_cast<std::size_t>(std::max(n, 0L)));
  std::memcpy(to, m.bytes.data() + m.at, count);
  m.at += count;
  return static_cast<long>(count);
}
int MEMORY_FILE::put(int, void *) { return EOF; }
long MEMORY_FILE::write(const void *, long, void *) { return 0; }
int MEMORY_FILE::skip(void *file, int offset) {
  MEMORY_FILE &m = of(file);
  if (offset < 0 || static_cast<std::size_t>(offset) > m.left()) {
    m.at = m.bytes.size();
    return -1;
  }
  m.at += static_cast<std::size_t>(offset);
  return 0;
}
int MEMORY_FILE::at_end(void *file) { return of(file).left() == 0; }
int MEMORY_FILE::failed(void *) { return 0; }
PACKFILE *MEMORY_FILE::open() {
  // Static because the PACKFILE keeps a pointer to the table after open() returns.
  static const PACKFILE_VTABLE vtable = {close, get,  unget,  read,  put,
                                         write, skip, at_end, failed};
  return pack_fopen_vtable(&vtable, this);
}
