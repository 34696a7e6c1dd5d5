// Where the game has no sound driver of its own (Windows, the web), the
// library's drivers play as they are (see sound_driver.h).
#include "sound_driver.h"

void use_game_sound_driver() {}
