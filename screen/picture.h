// Pictures over the text screen. What a terminal can show (kitty graphics,
// sixel, or a likeness in Unicode block symbols), and a picture made ready
// for it: the cells it covers and what is sent there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scr {

enum class PictureKind { None, Symbols, Sixel, Kitty };

struct PictureSupport {
    PictureKind kind = PictureKind::None;
    // One cell in pixels (sixel and kitty); 0 when the terminal does not say.
    int cellWidth = 0, cellHeight = 0;
    bool direct = false;    // symbols in 24-bit colour, else the 256-colour palette
    bool sextants = false;  // the terminal draws sextant symbols itself
    bool tmux = false;      // graphics pass through a terminal multiplexer
};

// One cell of a symbol picture.
struct PictureCell {
    char32_t ch = U' ';
    uint32_t fore = 0, back = 0;       // 0xRRGGBB
    int foreIndex = 0, backIndex = 0;  // the same in the 256-colour palette
    bool operator==(const PictureCell&) const = default;
};

// A picture ready for the terminal: it covers cols × rows cells from (col,
// row), 1-based. Symbols: cells, row by row; sixel and kitty: the bytes that
// draw it with the cursor at its top left cell, pixelWidth × pixelHeight.
struct PictureOutput {
    PictureKind kind = PictureKind::None;
    int col = 1, row = 1, cols = 0, rows = 0;
    int pixelWidth = 0, pixelHeight = 0;
    std::vector<PictureCell> cells;
    std::string bytes;
    std::size_t Bytes() const { return bytes.size() + cells.size() * sizeof(PictureCell); }
};

}  // namespace scr
