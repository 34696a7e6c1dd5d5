// The floor of the web edition: the least program built with the game's own
// flags (main on a worker thread, the same pool of threads and memory) that
// reads the title picture from its packed files, hands it to the page's
// painter once and then sleeps. What the game costs beyond it is the game's.
#include <emscripten.h>
#include <emscripten/threading.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { width = 800, height = 600, row_bytes = width * 2 };

static uint16_t screen_pixels[width * height];

int main(void) {
  FILE *f = fopen("screen_game_01.bmp", "rb");
  if (!f)
    return 1;
  static unsigned char picture[row_bytes * height + 4096];
  const size_t size = fread(picture, 1, sizeof(picture), f);
  fclose(f);
  // A 16-bit 5-6-5 picture, its rows from the bottom up.
  const uint32_t offset = picture[10] | picture[11] << 8 | picture[12] << 16;
  if (offset + (size_t)row_bytes * height > size)
    return 1;
  for (int y = 0; y < height; ++y)
    memcpy(screen_pixels + y * width,
           picture + offset + (height - 1 - y) * row_bytes, row_bytes);
  MAIN_THREAD_EM_ASM({ floorShow($0, $1, $2); }, screen_pixels, width, height);
  static int never = 0;
  for (;;)
    emscripten_futex_wait(&never, 0, INFINITY);
}
