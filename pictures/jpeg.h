// The quick way for the commonest picture, a camera's JPEG: decoded by the
// JPEG library straight at an eighth, quarter or half of its size, scaled the
// rest of the way by averaging, and stored anew. The library is the one the
// image library itself reads JPEGs with, loaded by name at the first picture.
// Anything out of the ordinary (another colour model, a picture to be turned,
// a file the library warns about) is left to the image library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pics::jpeg {

// 8-bit RGB, rows top down; or Y, Cb and Cr as a JPEG holds them, which a
// picture decoded only to be shrunk and stored again keeps (its colours are
// converted neither way, and an average is the same in either).
struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool ycc = false;
};

// The picture in `file` (the whole file's bytes) decoded at the eighth,
// quarter, half or whole of its size: the smallest that still holds the size
// that fits boxWidth × boxHeight, which ShrinkToFit then makes. False when the
// quick way does not take it: then nothing is said about the file, the image
// library decides. `out` may be kept from picture to picture: its memory is
// used again.
bool DecodeForFit(std::string_view file, int boxWidth, int boxHeight, Rgb& out);

// `in` made to fit boxWidth × boxHeight (never enlarged), each pixel the
// average of the area it covers.
Rgb ShrinkToFit(const Rgb& in, int boxWidth, int boxHeight);

// A baseline JPEG of the picture, without metadata, with optimised tables.
bool Encode(const Rgb& image, int quality, std::string& out);

}  // namespace pics::jpeg
