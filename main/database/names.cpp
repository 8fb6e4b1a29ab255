/*
 * Draws the dialog for a database name, tests typed text and derives a card-file name from it;
 * these steps do not call each other, so the caller must run the test before it builds the name.
 */
#include "main/database/names.h"

#include "screen/video.h"

namespace kt {

bool IsSafeTypedName(std::string_view text) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return false;
    if (text.find("..") != std::string_view::npos) return false;
    // A name without a base (".X") would make hidden files ".KTD", ".DAT", ".MAR".
    if (text.substr(0, text.find('.')).find_first_not_of(' ') == std::string_view::npos)
        return false;
    // Unsigned, because as a signed char an umlaut byte above 127 would be negative and fail the
    // test for control characters.
    for (unsigned char c : text) {
        if (c < 32 || c == 127) return false;
        if (c == '/' || c == '\\' || c == '*' || c == '?') return false;
    }
    return true;
}

std::string TypedCardFileName(std::string_view text) {
    auto dot = text.find('.');
    if (dot == std::string_view::npos) return std::string(text) + ".KTD";
    return std::string(text.substr(0, dot + 1)) + "KTD";
}

dlg::EditResult AskForName(const App& app, int boxCol, std::string_view prompt,
                           std::string_view hint) {
    // The editor below stays at column 37 whatever boxCol is, so only a boxCol of 21 to 36 frames
    // its eight cells.
    scr::DrawBox(boxCol, 10, boxCol + 24, 14, 0, 7, scr::kSingle);
    scr::DrawShadow(boxCol, 10, 25, 5);
    scr::WriteAt(boxCol + 2, 11, 0, 7, prompt);
    if (!hint.empty()) dlg::WriteFullLine(25, app.Frame(), hint);
    scr::SetCursor(scr::CursorShape::Underline);
    dlg::EditResult r = dlg::EditText(37, 13, 8, " ");
    scr::SetCursor(scr::CursorShape::Hidden);
    return r;
}

}  // namespace kt
