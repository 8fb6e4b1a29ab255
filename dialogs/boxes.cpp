/*
 * Draws boxes centred on an 80 x 25 text screen and, except for the notice, waits for the user's
 * answer. The waiting boxes follow one order: save the whole screen, draw over it, read input, put
 * the screen back. The saved screens live in two buffers shared by all calls, one for messages and
 * one for questions. A notice saves nothing and returns at once, so its caller has to clear it
 * away.
 */
#include "dialogs/boxes.h"

#include <algorithm>
#include <array>

#include "screen/terminal.h"
#include "screen/video.h"

namespace dlg {

namespace {

// Message and info boxes can share a buffer because each restores it before returning. The
// question has its own, so a message shown meanwhile would not overwrite the screen saved under
// it.
scr::RectBuffer g_msgBuffer;
scr::RectBuffer g_confBuffer;

// Counts bytes, which equals columns only for text with one byte per character.
int Len(std::string_view s) {
    return static_cast<int>(s.size());
}

void OkButton(int row) {
    scr::WriteAt(38, row, 0, 7, " OK ");
}

// Waits for the buttons to be released before restoring, so that the click closing this box is
// over when the next screen reads input.
void WaitAndRestore(scr::RectBuffer& buf) {
    scr::WaitKey();
    scr::WaitButtonsUp();
    scr::RestoreRect(1, 1, 80, 25, buf);
}

}  // namespace

void ShowMessage(scr::ColorPair colours, std::string_view text) {
    scr::SetCursor(scr::CursorShape::Hidden);
    int L = Len(text);
    // With 20 characters c is 29: the frame spans columns 29 to 52 and the text 31 to 50, with one
    // blank on either side.
    int c = (80 - (L + 2)) / 2;
    scr::SaveRect(1, 1, 80, 25, g_msgBuffer);
    scr::DrawBox(c, 11, c + L + 3, 15, colours.fore, colours.back, scr::kSingle);
    scr::DrawShadow(c, 11, L + 4, 5);
    scr::WriteAt(c + 2, 12, colours, text);
    OkButton(14);
    WaitAndRestore(g_msgBuffer);
}

void ShowNotice(scr::ColorPair colours, std::string_view text) {
    scr::SetCursor(scr::CursorShape::Hidden);
    int L = Len(text);
    int c = (80 - (L + 2)) / 2;
    scr::DrawBox(c, 12, c + L + 3, 14, colours.fore, colours.back, scr::kSingle);
    scr::DrawShadow(c, 12, L + 4, 3);
    scr::WriteAt(c + 2, 13, colours, text);
    // No key is awaited here, so the box is sent out explicitly before the work goes on.
    scr::Flush();
}

void ShowInfoBox(scr::ColorPair colours, std::string_view line1, std::string_view line2,
                 std::string_view line3, std::string_view line4, std::string_view line5, int grow) {
    scr::SetCursor(scr::CursorShape::Hidden);
    std::array<std::string_view, 5> lines{line1, line2, line3, line4, line5};
    // The first line counts even when empty, the others only with text. Three lines of at most 30
    // characters give w = 33, r = 11 and c = 23: a frame from row 11 to 18, text from row 12 and
    // the button on row 17.
    int n = 1;
    int longest = 0;
    for (int k = 0; k < 5; ++k) {
        if (k > 0 && !lines[k].empty()) ++n;
        longest = std::max(longest, Len(lines[k]));
    }
    int w = 3 + longest;
    int r = (25 - n) / 2;
    int c = (80 - w) / 2;
    scr::SaveRect(1, 1, 80, 25, g_msgBuffer);
    // Growing is only the opening effect; the final box is drawn afterwards in both cases.
    if (grow == 1) scr::GrowBox(c, r, c + w, r + n + 4, colours.fore, colours.back, scr::kSingle);
    scr::DrawBox(c, r, c + w, r + n + 4, colours.fore, colours.back, scr::kSingle);
    scr::DrawShadow(c, r, w + 1, n + 5);
    scr::WriteAt(c + 2, r + 1, colours, line1);
    for (int k = 1; k < 5; ++k)
        if (!lines[k].empty()) scr::WriteAt(c + 2, r + k + 1, colours, lines[k]);
    OkButton(r + n + 3);
    WaitAndRestore(g_msgBuffer);
}

void AskYesNo(scr::ColorPair colours, int& answer, std::string_view text, Layout layout) {
    int L = Len(text);
    int W = L + 2;
    int c = (80 - W) / 2;
    scr::SaveRect(1, 1, 80, 25, g_confBuffer);
    int win = scr::WinCreate(c, 10, W, 5);
    uint8_t attr = scr::Attr(colours);
    scr::WinSetColors(win, attr, attr, attr);
    scr::WinShadow(win);
    scr::WinAktivieren(win);
    scr::WinWrite(win, 1, 1, text);

    // Mode 7 is the monochrome text mode, where the hot letters stand out by brightness instead of
    // colour.
    bool mono = scr::VideoMode() == 7;
    int hotFore = mono ? 15 : 11;
    int restFore = mono ? colours.fore : 14;
    int jaCol = layout == Layout::A ? 33 : 35;
    int neinCol = layout == Layout::A ? 39 : 41;
    // Paints both buttons plain; the top of the loop then paints the selected one over it.
    // Changing `ja` without calling this first would leave two buttons highlighted.
    auto drawUnselected = [&] {
        scr::WriteAt(jaCol, 13, hotFore, colours.back, " J");
        scr::WriteAt(jaCol + 2, 13, restFore, colours.back, "a ");
        scr::WriteAt(neinCol, 13, hotFore, colours.back, " N");
        scr::WriteAt(neinCol + 2, 13, restFore, colours.back, "ein ");
    };
    drawUnselected();
    bool ja = true;
    for (;;) {
        if (ja)
            scr::WriteAt(jaCol, 13, 0, 7, " Ja ");
        else
            scr::WriteAt(neinCol, 13, 0, 7, " Nein ");
        int k = scr::GetPointKey();
        scr::Pointer at = scr::LastPointer();
        if (at.kind == scr::Pointer::Move || (at.kind == scr::Pointer::Press && at.button == 1)) {
            // The pointer selects the button it is on; a click there answers.
            // A click beside the buttons answers nothing: with " Ja " selected
            // from the start, it would say yes to what was never looked at.
            bool onJa = at.row == 13 && at.col >= jaCol && at.col < jaCol + 4;
            bool onNein = at.row == 13 && at.col >= neinCol && at.col < neinCol + 6;
            if (!onJa && !onNein) continue;
            // Past the check above the pointer is on one of the buttons, so "not on Ja" means "on
            // Nein". Moving within the selected button repaints nothing.
            if (onJa != ja) {
                drawUnselected();
                ja = onJa;
            }
            if (at.kind == scr::Pointer::Press) {
                scr::WaitButtonsUp();
                answer = ja ? 1 : 0;
                break;
            }
            continue;
        }
        if (k == scr::kEnter || k == scr::kMouseLeftButton) {
            answer = ja ? 1 : 0;
            break;
        }
        if (k == scr::kEsc || k == scr::kMouseRightButton || k == 'N' || k == 'n') {
            if (k == scr::kMouseRightButton) scr::WaitButtonsUp();
            answer = 0;
            break;
        }
        if (k == 'J' || k == 'j') {
            answer = 1;
            break;
        }
        // The mouse codes have a direction and stop at the end button, while either arrow key
        // simply switches to the other one.
        if ((k == scr::kMouseLeft && !ja) || (k == scr::kMouseRight && ja) || k == scr::kLeft ||
            k == scr::kRight) {
            drawUnselected();
            ja = !ja;
        }
    }
    scr::WinClose(win);
    scr::RestoreRect(1, 1, 80, 25, g_confBuffer);
}

}  // namespace dlg
