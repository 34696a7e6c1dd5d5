// VESKARO's program entry: one game controller for the whole run.
#include "veskaro.h"

int main(int, char **) {
  VESKARO GAME;
  GAME.toggle_mode();
  return 0;
}
END_OF_MAIN()
