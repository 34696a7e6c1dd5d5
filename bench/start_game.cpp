// The game's start-up and shutdown alone: the controller is made (library,
// window, sound, every picture, sound and tile) and released again, without
// showing the title screen.
#include "veskaro.h"

int main(int, char **) {
  { VESKARO game; }
  return 0;
}
END_OF_MAIN()
