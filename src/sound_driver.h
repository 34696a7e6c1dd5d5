// VESKARO's own digital sound driver where ALSA is (Linux): the library's
// mixer, fed to ALSA by a thread of the game's, so that a sound device that
// blocks, stalls, fails or dies never holds up the game, its input or its
// end. Elsewhere (Windows, the web) the library's own drivers play.
#ifndef VESKARO_SOUND_DRIVER_H
#define VESKARO_SOUND_DRIVER_H

// Puts the game's driver first in the library's list of sound drivers, where
// install_sound's autodetection takes it; call it after allegro_init, which
// makes the list. Without a driver of the game's it does nothing.
void use_game_sound_driver();

#endif
