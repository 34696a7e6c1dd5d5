// The game's start-up and shutdown alone: the controller is made (library,
// window, sound, every picture, sound and tile) and released again, without
// showing the title screen.
#include "veskaro.h"

#include <memory>

int main(int, char **) {
  const auto game = std::make_unique<VESKARO>();
  return 0;
}
END_OF_MAIN()
