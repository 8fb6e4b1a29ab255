// Turns a picture into what the terminal shows: kitty graphics, sixel, or
// block symbols with their colours. Kept apart from the terminal renderer so
// that only the program that shows pictures carries the library that does it.
#pragma once

#include <cstdint>

#include "screen/picture.h"

namespace scr {

// rgb: width × height pixels, 3 bytes each, rows top down. For sixel and
// kitty the picture is exactly cols × cellWidth by rows × cellHeight pixels
// (the caller pads it); symbols take any size and fill the cells.
PictureOutput EncodePicture(const uint8_t* rgb, int width, int height,
                            const PictureSupport& support, int col, int row, int cols, int rows);

}  // namespace scr
