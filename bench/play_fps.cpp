// Frames per second of the real play loop: the game's own PLAY() runs a dealt
// three-kind board while every copy to the screen is counted (the link sends
// the library's blit through __wrap_blit). After the measuring window the
// close flag ends the loop as the window's close button would.
#include "in_process.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

extern "C" void __real_blit(BITMAP *source, BITMAP *dest, int source_x,
                            int source_y, int dest_x, int dest_y, int width,
                            int height);

namespace {

std::atomic<long> presents{0};

constexpr int kinds = 3;
constexpr auto warm_up = std::chrono::seconds(1);
constexpr auto window = std::chrono::seconds(3);

} // namespace

extern "C" void __wrap_blit(BITMAP *source, BITMAP *dest, int source_x,
                            int source_y, int dest_x, int dest_y, int width,
                            int height) {
  if (dest == screen)
    presents.fetch_add(1, std::memory_order_relaxed);
  __real_blit(source, dest, source_x, source_y, dest_x, dest_y, width, height);
}

int main(int, char **) {
  VESKARO game;
  VeskaroProbe::mode(game) = kinds;
  game.RESET();

  double fps = 0;
  std::thread stopwatch([&fps] {
    using clock = std::chrono::steady_clock;
    std::this_thread::sleep_for(warm_up);
    const long first = presents.load();
    const clock::time_point start = clock::now();
    std::this_thread::sleep_for(window);
    const long frames = presents.load() - first;
    const std::chrono::duration<double> took = clock::now() - start;
    fps = static_cast<double>(frames) / took.count();
    close_button_pressed = 1;
  });
  game.PLAY();
  stopwatch.join();
  std::printf("%s %.0f\n", game.get_GFX_MODE() ? "tiles" : "simple", fps);
  return 0;
}
END_OF_MAIN()
