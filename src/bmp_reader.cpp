// VESKARO's reading of a checked BMP (see bmp_reader.h).
#include "bmp_reader.h"

#include "file_layout.h"
#include "game_constants.h"
#include "memory_file.h"

#include <cstdint>
#include <cstring>

namespace {

// The file's 5-6-5 pixels are the picture's own only where the library
// keeps 16-bit colour little-endian, red at the top (its own shifts say
// where).
#ifdef ALLEGRO_LITTLE_ENDIAN
constexpr bool little_endian_pixels = true;
#else
constexpr bool little_endian_pixels = false;
#endif

bool library_keeps_565() {
  return little_endian_pixels && _rgb_r_shift_16 == 11 &&
         _rgb_g_shift_16 == 5 && _rgb_b_shift_16 == 0;
}

bool has_565_masks(const std::vector<unsigned char> &f) {
  using namespace file_layout;
  return le(f, bmp_headers_size, 4) == bmp_red_565 &&
         le(f, bmp_headers_size + 4, 4) == bmp_green_565 &&
         le(f, bmp_headers_size + 8, 4) == bmp_blue_565;
}

BITMAP *copy_565(asset_check::opened_file &file,
                 const std::vector<unsigned char> &head, RGB *palette) {
  const asset_check::bmp_rows rows(head);
  BITMAP *picture = create_bitmap_ex(colour_depth, rows.w, rows.h);
  if (!picture)
    return nullptr;
  const std::size_t row_bytes = std::size_t(rows.w) * 2;
  if (!asset_check::read_bmp_rows(
          file, rows, [&](int y, const unsigned char *row) {
            std::memcpy(picture->line[y], row, row_bytes);
          })) {
    destroy_bitmap(picture);
    return nullptr;
  }
  // What the reader leaves in the palette of a picture without one.
  generate_332_palette(palette);
  return picture;
}

// The reader's palette: blue, green and red of 8 bits and a spare byte an
// entry (all but the last), kept in the library's 6 bits.
void read_palette(const std::vector<unsigned char> &head, RGB *palette) {
  const std::size_t bytes = head.size() - file_layout::bmp_headers_size;
  const unsigned char *entry = &head[file_layout::bmp_headers_size];
  for (std::size_t i = 0, e = 0; i + 3 <= bytes && e < PAL_SIZE; ++e) {
    palette[e].b = entry[i] / 4;
    palette[e].g = entry[i + 1] / 4;
    palette[e].r = entry[i + 2] / 4;
    i += 3;
    if (i < bytes)
      ++i;
  }
}

// Every palette entry in the game's colour, by the library's own conversion
// of an 8-bit picture, into colours (PAL_SIZE pixels of one row).
bool convert_palette(RGB *palette, BITMAP *colours) {
  BITMAP *entries = create_bitmap_ex(8, PAL_SIZE, 1);
  if (!entries)
    return false;
  for (int e = 0; e < PAL_SIZE; ++e)
    entries->line[0][e] = static_cast<unsigned char>(e);
  select_palette(palette);
  blit(entries, colours, 0, 0, 0, 0, PAL_SIZE, 1);
  unselect_palette();
  destroy_bitmap(entries);
  return true;
}

BITMAP *copy_paletted(asset_check::opened_file &file,
                      const std::vector<unsigned char> &head, RGB *palette) {
  const asset_check::bmp_rows rows(head);
  read_palette(head, palette);
  BITMAP *colours = create_bitmap_ex(colour_depth, PAL_SIZE, 1);
  if (!colours)
    return nullptr;
  BITMAP *picture = convert_palette(palette, colours)
                        ? create_bitmap_ex(colour_depth, rows.w, rows.h)
                        : nullptr;
  if (picture) {
    const auto *colour =
        reinterpret_cast<const std::uint16_t *>(colours->line[0]);
    if (!asset_check::read_bmp_rows(
            file, rows, [&](int y, const unsigned char *index) {
              auto *line = reinterpret_cast<std::uint16_t *>(picture->line[y]);
              for (int x = 0; x < rows.w; ++x)
                line[x] = colour[index[x]];
            })) {
      destroy_bitmap(picture);
      picture = nullptr;
    }
  }
  destroy_bitmap(colours);
  return picture;
}

// Any other layout: the whole checked file in memory, through the
// library's reader.
BITMAP *read_with_library(asset_check::opened_file &file,
                          std::vector<unsigned char> head, RGB *palette) {
  const asset_check::bmp_rows rows(head);
  const std::size_t rows_at = head.size();
  if (!file.read_onto(head, rows.at, rows.stride * rows.h))
    return nullptr;
  file_layout::set_le(head, file_layout::bmp_pixels_at, 4,
                      static_cast<std::uint32_t>(rows_at));
  MEMORY_FILE memory(head);
  PACKFILE *in = memory.open();
  if (!in)
    return nullptr;
  BITMAP *picture = load_bmp_pf(in, palette);
  pack_fclose(in);
  return picture;
}

} // namespace

bmp_layout layout_of(const std::vector<unsigned char> &f) {
  using namespace file_layout;
  const std::uint32_t bits = le(f, bmp_bits_at, 2);
  const std::uint32_t compression = le(f, bmp_compression_at, 4);
  if (get_color_depth() != colour_depth)
    return bmp_layout::read_by_library;
  if (bits == 16 && compression == bmp_bit_fields && has_565_masks(f) &&
      library_keeps_565())
    return bmp_layout::copied_565;
  if (bits == 8 && compression == bmp_uncompressed &&
      (get_color_conversion() & COLORCONV_8_TO_16))
    return bmp_layout::copied_paletted;
  return bmp_layout::read_by_library;
}

BITMAP *read_checked_picture(asset_check::opened_file &file,
                             const std::vector<unsigned char> &head,
                             RGB *palette) {
  switch (layout_of(head)) {
  case bmp_layout::copied_565:
    return copy_565(file, head, palette);
  case bmp_layout::copied_paletted:
    return copy_paletted(file, head, palette);
  case bmp_layout::read_by_library:
    break;
  }
  return read_with_library(file, head, palette);
}
