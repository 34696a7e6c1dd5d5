// The game's start-up until its first frame is presented: the controller
// made as main makes it, the title drawn and presented as the first round of
// the title loop does, then the clock printed (clock_ns).
#include "bare_window.h"
#include "veskaro.h"

#include <cstdio>

int main(int, char **) {
  VESKARO game;
  blit(game.screen_game_01, game.screen_buffer, 0, 0, 0, 0,
       game.screen_game_01->w, game.screen_game_01->h);
  game.present();
  std::printf("%lld\n", clock_ns());
  return 0;
}
END_OF_MAIN()
