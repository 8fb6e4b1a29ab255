// The 80x25 text screen as video memory, and the toolkit operations that draw
// on it. Every operation reads and writes only this array; a renderer copies
// it to the terminal (screen/terminal.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scr {

constexpr int kCols = 80;
constexpr int kRows = 25;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

enum class CursorShape { Hidden, Underline, Half, Full };

struct Video {
    std::array<Cell, kCols * kRows> cells{};
    int cursorCol = 1;  // 1-based
    int cursorRow = 1;
    CursorShape cursor = CursorShape::Underline;
    uint8_t textAttr = 0x07;  // colours of the standard text output

    Cell& At(int col, int row) { return cells[(row - 1) * kCols + (col - 1)]; }
    const Cell& At(int col, int row) const { return cells[(row - 1) * kCols + (col - 1)]; }
};

// The one screen of the program.
Video& Vid();

// A foreground and a background colour, 0-15 each.
struct ColorPair {
    int fore = 7;
    int back = 0;
    bool operator==(const ColorPair&) const = default;
};

// Attribute byte of a colour pair: background x 16 + foreground.
constexpr uint8_t Attr(int fore, int back) {
    return static_cast<uint8_t>((back << 4) + fore);
}
constexpr uint8_t Attr(ColorPair c) {
    return Attr(c.fore, c.back);
}

// Frame styles of DrawFrame.
enum FrameStyle : int { kBlank = 0, kSingle = 1, kDouble = 2, kDoubleSide = 3, kDoubleTop = 4 };

// --- direct writes ---------------------------------------------------------
// Texts are CP437 bytes. A text running past column 80 continues on the next
// row, as in video memory; nothing is written past the last cell.
void WriteAt(int col, int row, int fore, int back, std::string_view text);
void WriteAt(int col, int row, ColorPair colours, std::string_view text);
void WriteAttrAt(int col, int row, uint8_t attr, std::string_view text);
void WriteInPlace(int col, int row, std::string_view text);  // characters only
void WriteCentred(int row, int fore, int back, std::string_view text);
void ClearRect(int c1, int r1, int c2, int r2, int fore, int back);
void FillRect(int c1, int r1, int c2, int r2, int fore, int back, uint8_t ch);
void DrawFrame(int c1, int r1, int c2, int r2, int fore, int back, int style);
void DrawBox(int c1, int r1, int c2, int r2, int fore, int back, int style);
void GrowBox(int c1, int r1, int c2, int r2, int fore, int back, int style);
// Shadow of the box at (c, r), w columns by h rows: dark grey on black.
void DrawShadow(int c, int r, int w, int h);
// Second form: only the background of the shadow cells turns black.
void DrawShadowRect(int c1, int r1, int c2, int r2);

// --- saving and restoring --------------------------------------------------
using RectBuffer = std::vector<uint8_t>;  // 2 bytes a cell
void SaveRect(int c1, int r1, int c2, int r2, RectBuffer& buf);
void RestoreRect(int c1, int r1, int c2, int r2, const RectBuffer& buf);
void PushScreen(int c1, int r1, int c2, int r2);
void PopScreen();
int ScreenStackDepth();

// --- cursor and the standard text output -----------------------------------
void SetCursor(CursorShape shape);
CursorShape GetCursor();
void GotoXY(int col, int row);
int WhereX();
int WhereY();
void TextColor(int fore);
void TextBackground(int back);
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
// Writes at the cursor in the text colours and moves the cursor on.
void WriteText(std::string_view text);
// Clears the whole screen in the text colours; cursor to (1, 1).
void ClrScr();

// --- kit windows -------------------------------------------------------------
// At most 15 windows are active at once. Handles are small positive numbers.
int WinCreate(int col, int row, int width, int height);
void WinSetColors(int win, uint8_t frameAttr, uint8_t titleAttr, uint8_t insideAttr);
// Style bits: 1 left, 2 bottom, 4 right, 8 top double; 0 all single.
void WinSetFrame(int win, int bits);
// Position 0-2 top left, centre, right; 3-5 bottom left, centre, right.
void WinSetTitle(int win, std::string_view title, int position);
void WinShadow(int win);
void WinAktivieren(int win);
// Writes at an inner position (1-based), wrapping at the inner edge.
void WinWrite(int win, int innerCol, int innerRow, std::string_view text);
void WinClose(int win);

// Forgets windows and the screen stack and blanks the screen (program start, tests).
void ResetVideo();

}  // namespace scr
