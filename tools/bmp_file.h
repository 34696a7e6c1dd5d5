// The picture files the generator writes: the BMP layouts the game copies
// into its pictures itself, each holding the game's 16-bit colours exactly
// or within a stated loss.
#ifndef VESKARO_TOOLS_BMP_FILE_H
#define VESKARO_TOOLS_BMP_FILE_H

#include <allegro.h>

#include <string>

namespace art {

// 16 bits a pixel in the red 5, green 6, blue 5 layout of the game's
// screen, behind the plain 40-byte header and its three colour masks: the
// reader copies the pixels as they are, and nothing is lost.
bool write_bmp_565(const std::string &path, BITMAP *bmp);

// 8 bits a pixel, uncompressed, with a palette of the picture's 256 most
// common colours; any other colour is shown as the nearest of them. The
// mask colour always has an entry of its own, and no other colour is ever
// shown as it, so what is see-through stays exactly so.
bool write_bmp_8(const std::string &path, BITMAP *bmp);

// The library's own writer, 24 bits a pixel: the pictures as they are
// drawn, to compare the files above with.
bool write_bmp_24(const std::string &path, BITMAP *bmp);

} // namespace art

#endif
