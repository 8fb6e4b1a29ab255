// The colour chooser ("Farbpalette"): two palettes of the 16 colours with an
// arrow over the current choice, a sample box showing the pair, and three
// items to move between.
#include "dialogs/chooser.h"

#include <string>
#include <string_view>

#include "screen/terminal.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace dlg {

namespace {

// Top left corner of the chooser; fixed for the whole run.
constexpr int kX = 26;
constexpr int kY = 9;

constexpr std::string_view kBlock = "■"_cp;
constexpr std::string_view kArrowDown = "↓"_cp;

// Items are numbered from 1 in this order. The first letters are the keys ChooseColors accepts,
// and the lengths set the clickable width in Click.
constexpr std::string_view kItems[3] = {"Vordergrund", "Hintergrund", "Ende & Farben sichern"};

// `item` runs from 1 to 3 and lands on rows 11, 13 and 15.
void DrawItem(scr::ColorPair win, int item, bool selected) {
    std::string_view text = kItems[item - 1];
    int col = kX + 2, row = kY + 2 * item;
    if (selected) {
        scr::WriteAt(col, row, 15, 0, text);
        return;
    }
    scr::WriteAt(col, row, win, text);
    // The first letter is written again in bright white to show the key that selects the item.
    scr::WriteAt(col, row, 15, win.back, text.substr(0, 1));
}

// Blanks all 16 places first, which removes the old arrow without knowing where it was. `colour`
// must be 0 to 15: colour 5 puts the arrow in column 44.
void DrawArrow(scr::ColorPair win, int row, int colour) {
    scr::WriteAt(kX + 13, row, 0, win.back, std::string(16, ' '));
    scr::WriteAt(kX + 13 + colour, row, 0, win.back, kArrowDown);
}

// Pads to two places, so the right edge of the sample box stays put when a colour goes from 9 to
// 10.
std::string TwoDigits(int n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? " " + s : s;
}

void DrawSample(int fore, int back) {
    const int col = kX + 33;
    scr::WriteAt(col, kY + 2, fore, back, "╒═════════════════╕"_cp);
    scr::WriteAt(col, kY + 3, fore, back,
                 std::string("│ Vordergrund: "_cp) + TwoDigits(fore) + std::string(" │"_cp));
    scr::WriteAt(col, kY + 4, fore, back,
                 std::string("│ Hintergrund: "_cp) + TwoDigits(back) + std::string(" │"_cp));
    scr::WriteAt(col, kY + 5, fore, back, "╘═════════════════╛"_cp);
}

void DrawWindow(scr::ColorPair win, int fore, int back) {
    scr::DrawBox(kX, kY, kX + 30, kY + 8, win.fore, win.back, scr::kDoubleTop);
    scr::DrawShadowRect(kX, kY, kX + 30, kY + 8);
    scr::WriteAt(kX + 9, kY, win, "◄Farbpalette►"_cp);
    for (int item = 1; item <= 3; ++item) DrawItem(win, item, false);
    // The upper row shows each colour as the block itself, the lower one as the background around
    // a block. Column 39 + i stands for colour i in both, which Click relies on.
    for (int i = 0; i < 16; ++i) {
        scr::WriteAt(kX + 13 + i, kY + 2, i, win.back, kBlock);
        if (i == 8)
            scr::WriteAt(kX + 13 + i, kY + 4, 7, 8, kBlock);
        else
            scr::WriteAt(kX + 13 + i, kY + 4, win.back, i, kBlock);
    }
    DrawSample(fore, back);
    DrawArrow(win, kY + 1, fore);
    DrawArrow(win, kY + 3, back);
}

// One step through the 16 colours, wrapping at both ends.
int Step(int colour, int by) {
    // Adding 16 keeps the remainder from going negative: 0 and -1 give 15, 15 and 1 give 0.
    return (colour + by + 16) % 16;
}

// Nothing means that no colour changed. The current item may still have, which the caller notices
// by comparing it with the item drawn last.
enum class ClickResult { Nothing, Colour, Accept };

// A left click with its place: a swatch sets that colour for its palette's
// item, an item's text makes it current, "Ende & Farben sichern" accepts.
ClickResult Click(int col, int row, int& current, int& fore, int& back) {
    // The palette begins in column 39, so a click in column 44 is colour 5.
    int swatch = col - (kX + 13);
    bool onSwatch = swatch >= 0 && swatch < 16;
    if (onSwatch && row == kY + 2) {
        // The palette's item becomes current as well, so the arrow keys go on from the colour just
        // clicked.
        current = 1;
        fore = swatch;
        return ClickResult::Colour;
    }
    if (onSwatch && row == kY + 4) {
        current = 2;
        back = swatch;
        return ClickResult::Colour;
    }
    for (int item = 1; item <= 3; ++item) {
        // "Vordergrund" covers columns 28 to 38 and so ends just before the swatches on the same
        // row.
        int first = kX + 2, last = first + static_cast<int>(kItems[item - 1].size()) - 1;
        if (row != kY + 2 * item || col < first || col > last) continue;
        if (item == 3) return ClickResult::Accept;
        current = item;
        return ClickResult::Nothing;
    }
    return ClickResult::Nothing;
}

}  // namespace

// Works directly on the caller's variables. A cancelled choice returns foreground 16, and
// background may have changed by then, so the caller must check for 16 before using either.
void ChooseColors(scr::ColorPair win, int& foreground, int& background) {
    if (foreground < 0 || foreground > 15) foreground = 7;
    if (background < 0 || background > 15) background = 0;
    // Each return below pops this saved screen again; a new way out has to do the same.
    scr::PushScreen(kX, kY, kX + 50, kY + 8);
    DrawWindow(win, foreground, background);

    // 0 is no item number, so the first pass highlights item 1 and has no old one to reset.
    int current = 1, drawn = 0;
    for (;;) {
        if (current != drawn) {
            DrawItem(win, current, true);
            if (drawn != 0) DrawItem(win, drawn, false);
            drawn = current;
        }
        int key = scr::GetPointKey();
        int step = 0;
        scr::Pointer at = scr::LastPointer();
        if (at.kind == scr::Pointer::Move) continue;  // pointing alone changes nothing here
        if (at.kind == scr::Pointer::Press && at.button == 1) {
            switch (Click(at.col, at.row, current, foreground, background)) {
                case ClickResult::Accept:
                    scr::WaitButtonsUp();
                    scr::PopScreen();
                    return;
                case ClickResult::Colour:
                    DrawSample(foreground, background);
                    DrawArrow(win, kY + 1, foreground);
                    DrawArrow(win, kY + 3, background);
                    break;
                case ClickResult::Nothing:
                    break;
            }
            // The click is dealt with; going on would also treat its key code as a key press.
            continue;
        }
        switch (key) {
            case 'V':
            case 'v':
                current = 1;
                break;
            case 'H':
            case 'h':
                current = 2;
                break;
            case 'E':
            case 'e':
            case scr::kEsc:
            case scr::kMouseRightButton:
                // 16 lies outside the colours 0 to 15 and so marks the choice as cancelled.
                foreground = 16;
                scr::PopScreen();
                return;
            case scr::kEnter:
            case scr::kMouseLeftButton:
                // Enter moves on to the next item and accepts only on the last one, so three
                // presses from the start keep both colours.
                if (current == 3) {
                    scr::PopScreen();
                    return;
                }
                ++current;
                break;
            case scr::kDown:
            case scr::kMouseDown:
                // Runs 1, 2, 3 and back to 1, as 3 % 3 + 1 is 1.
                current = current % 3 + 1;
                break;
            case scr::kUp:
            case scr::kMouseUp:
                current = current == 1 ? 3 : current - 1;
                break;
            case scr::kRight:
            case scr::kMouseRight:
                step = 1;
                break;
            case scr::kLeft:
            case scr::kMouseLeft:
                step = -1;
                break;
            default:
                scr::Beep();
                break;
        }
        // Keys that only changed the item, or were unknown, end here; the highlight follows at the
        // top of the loop.
        if (step == 0) continue;
        if (current == 1) {
            foreground = Step(foreground, step);
            DrawSample(foreground, background);
            DrawArrow(win, kY + 1, foreground);
        } else if (current == 2) {
            background = Step(background, step);
            DrawSample(foreground, background);
            DrawArrow(win, kY + 3, background);
        } else {
            // The third item has no colour to step through.
            scr::Beep();
        }
    }
}

}  // namespace dlg
