/*
 * Puts a modal error box over the 80 x 25 text screen and blocks until it is acknowledged. The
 * whole screen and the cursor shape are saved before drawing and put back after the key, so the
 * caller goes on with the screen it had.
 */
#include "screen/errorwin.h"

#include <string>

#include "screen/terminal.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace scr {

void ShowErrorWindow(std::string_view kind, std::string_view address, int number,
                     std::string_view text) {
    constexpr int kW = 54, kH = 11;
    // Centred in 1-based cells: columns 14 to 67, rows 8 to 18.
    constexpr int c1 = (80 - kW) / 2 + 1, r1 = (25 - kH) / 2 + 1;
    constexpr int c2 = c1 + kW - 1, r2 = r1 + kH - 1;
    bool mono = VideoMode() == 7;
    int fore = mono ? 0 : 15, back = mono ? 7 : 4;
    RectBuffer saved;
    SaveRect(1, 1, 80, 25, saved);
    CursorShape cursor = GetCursor();
    SetCursor(CursorShape::Hidden);
    DrawBox(c1, r1, c2, r2, fore, back, kDouble);
    auto line = [&](int row, std::string_view label, std::string_view value) {
        std::string s = std::string(label) + std::string(value);
        // Cut to 48 characters: a line starting at column 17 then ends at 64 at the latest, clear
        // of the right border at 67.
        if (static_cast<int>(s.size()) > kW - 6) s.resize(kW - 6);
        WriteAt(c1 + 3, row, fore, back, s);
    };
    std::string k(kind);
    WriteAt(c1 + (kW - static_cast<int>(k.size())) / 2, r1 + 1, fore, back, k);
    line(r1 + 3, "Adresse : ", address);
    line(r1 + 4, "Nummer  : ", std::to_string(number));
    line(r1 + 5, "Art     : ", text);
    std::string_view end = "Programmbearbeitung beendet !";
    WriteAt(c1 + (kW - static_cast<int>(end.size())) / 2, r1 + 7, fore, back, end);
    std::string_view key = "<─┘=Eingabe"_cp;
    WriteAt(c1 + (kW - static_cast<int>(key.size())) / 2, r1 + 9, fore, back, key);
    for (;;) {
        int k2 = GetKey();
        if (k2 == kEnter || k2 == kEsc) break;
    }
    RestoreRect(1, 1, 80, 25, saved);
    SetCursor(cursor);
    Flush();
}

}  // namespace scr
