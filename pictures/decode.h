// Reading a picture for the card screen: decoded and scaled in one go by the
// image library the catalogue uses, which is loaded at the first picture (the
// main program starts without it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pics {

// 8-bit RGB, rows top down.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The picture scaled to the largest size that fits boxWidth × boxHeight with
// its own aspect ratio (a large JPEG shrinks while it is read); transparent
// parts on white. False, with the library's reason, for a file that is no
// JPEG, PNG or WebP picture or cannot be read whole.
bool ReadPicture(const std::filesystem::path& path, int boxWidth, int boxHeight, Image& out,
                 std::string& error);

}  // namespace pics
