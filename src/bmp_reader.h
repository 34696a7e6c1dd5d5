// VESKARO's reading of a checked BMP into a picture in the game's colour.
#ifndef VESKARO_BMP_READER_H
#define VESKARO_BMP_READER_H

#include "asset_check.h"

#include <allegro.h>

#include <vector>

// The two layouts the game's own pictures are stored in, 16 bits a pixel
// through 5-6-5 colour masks and 8 bits through a palette, are copied
// straight into the picture row by row: the library's reader takes every
// pixel through its file layer a byte or two at a time, 30 times as long
// for the title (6 ms) and 10 times for the game-over picture, for the same
// picture. Each copy does what that reader does in the game's 16-bit
// colour, to the pixel and to the palette it fills in; every other layout
// goes through the reader itself.
enum class bmp_layout { copied_565, copied_paletted, read_by_library };

// The layout of a checked picture, by its head (read_checked_bmp_head).
bmp_layout layout_of(const std::vector<unsigned char> &f);

// The picture of a checked file whose head has been read, its palette put
// in palette as the library's reader puts it; nullptr when its rows cannot
// be read or there is no memory for it.
BITMAP *read_checked_picture(asset_check::opened_file &file,
                             const std::vector<unsigned char> &head,
                             RGB *palette);

#endif
