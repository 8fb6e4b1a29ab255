// The sixteen text colours as the screens were drawn with them (the classic
// VGA values) and how a terminal is told to show them: as its own ANSI
// colours 0-15 (whatever its theme makes of them), as the nearest entries of
// the fixed part of the 256-colour palette, or exactly in direct colour.
#pragma once

#include <cstdint>

namespace scr {

enum class ColourMode {
    Mono,    // no colours: normal, bold and reverse video
    Eight,   // ANSI 0-7; bright foregrounds in bold
    Full16,  // ANSI 0-15, the terminal's own palette
    Cube,    // the 6x6x6 cube and grey ramp of the 256-colour palette (16-255)
    Direct,  // colour numbers are 24-bit RGB values
};

// 0xRRGGBB of DOS colour 0-15.
inline constexpr uint32_t kVgaRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// 0xRRGGBB of a 256-colour palette entry from 16 up (the part every terminal
// fixes the same way).
uint32_t PaletteRgb(int entry);

// The entry 16-255 nearest to an RGB value.
int Nearest256(uint32_t rgb);

// The terminal's colour number for DOS colour 0-15 (0-7 in Eight mode).
int ColourNumber(ColourMode mode, int dos);

// Which mode a terminal gets: colours it has, whether terminfo says direct
// colour (RGB), what COLORTERM and KARTOTEK_COLORS say, NO_COLOR.
struct ColourFacts {
    int colours = 0;        // terminfo colors (0: none)
    int pairs = 0;          // terminfo pairs
    bool rgb = false;       // terminfo RGB: colour numbers are RGB values
    bool noColor = false;   // NO_COLOR set and not empty
    bool ansiOnly = false;  // KARTOTEK_COLORS=ansi: the terminal's own palette
};
ColourMode ChooseColourMode(const ColourFacts& facts);

}  // namespace scr
