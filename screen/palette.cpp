#include "screen/palette.h"

namespace scr {

namespace {

// DOS colour number (0-7) to the ANSI one: blue and red, cyan and brown swap.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

long Distance(uint32_t a, uint32_t b) {
    long dr = static_cast<long>((a >> 16) & 0xFF) - static_cast<long>((b >> 16) & 0xFF);
    long dg = static_cast<long>((a >> 8) & 0xFF) - static_cast<long>((b >> 8) & 0xFF);
    long db = static_cast<long>(a & 0xFF) - static_cast<long>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

uint32_t PaletteRgb(int entry) {
    if (entry >= 232) {
        uint32_t v = static_cast<uint32_t>(8 + 10 * (entry - 232));
        return v << 16 | v << 8 | v;
    }
    int i = entry - 16;
    auto level = [](int n) { return static_cast<uint32_t>(kCubeLevels[n]); };
    return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
}

int Nearest256(uint32_t rgb) {
    int best = 16;
    for (int e = 17; e < 256; ++e)
        if (Distance(PaletteRgb(e), rgb) < Distance(PaletteRgb(best), rgb)) best = e;
    return best;
}

int ColourNumber(ColourMode mode, int dos) {
    switch (mode) {
        case ColourMode::Cube:
            return Nearest256(kVgaRgb[dos & 15]);
        case ColourMode::Direct:
            // Numbers below 8 stand for the palette's own colours in a direct
            // colour entry (1 would be its red); black goes as the darkest
            // grey that is RGB.
            return dos == 0 ? 0x010101 : static_cast<int>(kVgaRgb[dos & 15]);
        case ColourMode::Eight:
            return kAnsi[dos & 7];
        default:
            return kAnsi[dos & 7] + (dos & 8);
    }
}

ColourMode ChooseColourMode(const ColourFacts& f) {
    if (f.noColor || f.colours < 8) return ColourMode::Mono;
    // A cell whose fore- and background agree is drawn blank with another
    // pair of its background, so 240 pairs carry all 16 x 16 attributes;
    // eight colours need 56, and 8 more for bright on its own dark colour.
    if (f.colours >= 16 && f.pairs - 1 >= 240) {
        if (f.ansiOnly) return ColourMode::Full16;
        if (f.rgb && f.colours >= 0x1000000) return ColourMode::Direct;
        if (f.colours >= 256) return ColourMode::Cube;
        return ColourMode::Full16;
    }
    if (f.pairs - 1 >= 56) return ColourMode::Eight;
    return ColourMode::Mono;
}

}  // namespace scr
