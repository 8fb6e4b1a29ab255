/*
 * Holds the text screen as one static grid of character and attribute cells and does all drawing
 * by changing those cells; the terminal is reached only through Delay and VideoMode. Boxes, frames
 * and window text go through Put, which drops what lies off the screen, while the positioned
 * writers run on from one row into the next. On top of that sit a stack of saved areas and a table
 * of windows, which both put back the cells they found. Overlapping areas therefore have to be
 * undone in the reverse order of their drawing.
 */
#include "screen/video.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "screen/terminal.h"

namespace scr {

namespace {

Video g_video;

// One saved area with the cursor's place and shape. The text attribute is not in it, so a colour
// set after PushScreen outlives PopScreen.
struct Pushed {
    int c1, r1, c2, r2;
    RectBuffer cells;
    int cursorCol, cursorRow;
    CursorShape cursor;
};
std::vector<Pushed> g_stack;
constexpr int kStackDepth = 30;

// Width and height include the frame, so the inside is two less each way. The fields sc1 to sr2
// are the rectangle that saved holds, shadow included, as it was at activation; WinClose goes by
// them.
struct Window {
    bool used = false;
    bool active = false;
    int col = 1, row = 1, width = 2, height = 2;
    uint8_t frameAttr = 0x07, titleAttr = 0x07, insideAttr = 0x07;
    int frameBits = 0;
    std::string title;
    int titlePos = 1;
    bool shadow = false;
    RectBuffer saved;
    int sc1 = 0, sr1 = 0, sc2 = 0, sr2 = 0;
};
constexpr int kMaxWindows = 15;
std::array<Window, kMaxWindows + 1> g_windows;  // index 0 unused

bool OnScreen(int col, int row) {
    return col >= 1 && col <= kCols && row >= 1 && row <= kRows;
}

void Put(int col, int row, uint8_t ch, uint8_t attr) {
    if (OnScreen(col, row)) g_video.At(col, row) = Cell{ch, attr};
}

// A handle is good from WinCreate to WinClose. After that it throws, until WinCreate gives the
// same number to a new window.
Window& Win(int win) {
    if (win < 1 || win > kMaxWindows || !g_windows[win].used)
        throw std::logic_error("unknown window handle");
    return g_windows[win];
}

struct FrameChars {
    uint8_t tl, tr, bl, br, top, bottom, left, right;
};

// A corner depends on the two edges that meet there. In the parameter names the first letter
// stands for the horizontal edge and the second for the vertical one: a double top with a single
// left side picks ds, 213.
FrameChars CharsFor(bool topD, bool bottomD, bool leftD, bool rightD) {
    auto corner = [](bool h, bool v, uint8_t ss, uint8_t ds, uint8_t sd, uint8_t dd) {
        return h ? (v ? dd : ds) : (v ? sd : ss);
    };
    FrameChars f;
    f.tl = corner(topD, leftD, 218, 213, 214, 201);
    f.tr = corner(topD, rightD, 191, 184, 183, 187);
    f.bl = corner(bottomD, leftD, 192, 212, 211, 200);
    f.br = corner(bottomD, rightD, 217, 190, 189, 188);
    f.top = topD ? 205 : 196;
    f.bottom = bottomD ? 205 : 196;
    f.left = leftD ? 186 : 179;
    f.right = rightD ? 186 : 179;
    return f;
}

FrameChars CharsForStyle(int style) {
    switch (style) {
        case kSingle:
            return CharsFor(false, false, false, false);
        case kDouble:
            return CharsFor(true, true, true, true);
        case kDoubleSide:
            return CharsFor(false, false, true, true);
        case kDoubleTop:
            return CharsFor(true, true, false, false);
        // A style that is none of the named ones is itself the character code for all eight
        // places: 219 gives a frame of solid blocks.
        default: {
            uint8_t c = style == kBlank ? ' ' : static_cast<uint8_t>(style);
            return FrameChars{c, c, c, c, c, c, c, c};
        }
    }
}

void DrawFrameChars(int c1, int r1, int c2, int r2, uint8_t attr, const FrameChars& f) {
    for (int c = c1 + 1; c < c2; ++c) {
        Put(c, r1, f.top, attr);
        Put(c, r2, f.bottom, attr);
    }
    for (int r = r1 + 1; r < r2; ++r) {
        Put(c1, r, f.left, attr);
        Put(c2, r, f.right, attr);
    }
    Put(c1, r1, f.tl, attr);
    Put(c2, r1, f.tr, attr);
    Put(c1, r2, f.bl, attr);
    Put(c2, r2, f.br, attr);
}

// The shadow cells of a box at (c, r), w x h, each passed to fn.
template <typename Fn>
void ForShadowCells(int c, int r, int w, int h, Fn fn) {
    // The shadow is two columns wide at the right, starting one row down, and one row high below,
    // starting two columns in. A 10 x 4 box at (5, 3) gets columns 15-16 in rows 4-7, then columns
    // 7-14 in row 7. No cell is visited twice.
    for (int row = r + 1; row <= r + h; ++row)
        for (int col = c + w; col <= c + w + 1; ++col)
            if (OnScreen(col, row)) fn(g_video.At(col, row));
    for (int col = c + 2; col <= c + w - 1; ++col)
        if (OnScreen(col, r + h)) fn(g_video.At(col, r + h));
}

}  // namespace

Video& Vid() {
    return g_video;
}

// The start must be on the screen or nothing is written. From there the text runs on through the
// grid: three characters from the last column put one there and two at the start of the next row.
// What would go past the last cell is dropped.
void WriteAttrAt(int col, int row, uint8_t attr, std::string_view text) {
    if (row < 1 || row > kRows || col < 1 || col > kCols) return;
    int pos = (row - 1) * kCols + (col - 1);
    for (unsigned char ch : text) {
        if (pos >= kCols * kRows) break;
        g_video.cells[pos++] = Cell{ch, attr};
    }
}

void WriteAt(int col, int row, int fore, int back, std::string_view text) {
    WriteAttrAt(col, row, Attr(fore, back), text);
}

void WriteAt(int col, int row, ColorPair colours, std::string_view text) {
    WriteAttrAt(col, row, Attr(colours), text);
}

// Changes characters only; each cell keeps the attribute it has. Wrapping and cutting work as in
// WriteAttrAt.
void WriteInPlace(int col, int row, std::string_view text) {
    if (row < 1 || row > kRows || col < 1 || col > kCols) return;
    int pos = (row - 1) * kCols + (col - 1);
    for (unsigned char ch : text) {
        if (pos >= kCols * kRows) break;
        g_video.cells[pos++].ch = ch;
    }
}

void WriteCentred(int row, int fore, int back, std::string_view text) {
    // Ten characters start at column 35; 79, the longest text that still starts on the screen, at
    // column 1.
    WriteAt(40 - static_cast<int>(text.size()) / 2, row, fore, back, text);
}

void FillRect(int c1, int r1, int c2, int r2, int fore, int back, uint8_t ch) {
    uint8_t attr = Attr(fore, back);
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) Put(c, r, ch, attr);
}

void ClearRect(int c1, int r1, int c2, int r2, int fore, int back) {
    FillRect(c1, r1, c2, r2, fore, back, ' ');
}

void DrawFrame(int c1, int r1, int c2, int r2, int fore, int back, int style) {
    DrawFrameChars(c1, r1, c2, r2, Attr(fore, back), CharsForStyle(style));
}

void DrawBox(int c1, int r1, int c2, int r2, int fore, int back, int style) {
    ClearRect(c1 + 1, r1 + 1, c2 - 1, r2 - 1, fore, back);
    DrawFrame(c1, r1, c2, r2, fore, back, style);
}

// The longer half sets the number of steps and the shorter one grows in proportion. For columns
// 20-60 and rows 5-15 the halves are 20 and 5, so steps 1 to 3 have no height yet and are skipped,
// and step 4 draws columns 36-44, rows 9-11. The loop ends one step early: the box in its full
// size is left to the caller.
void GrowBox(int c1, int r1, int c2, int r2, int fore, int back, int style) {
    int halfW = (c2 - c1) / 2, halfH = (r2 - r1) / 2;
    int steps = std::max(halfW, halfH);
    int cc = (c1 + c2) / 2, cr = (r1 + r2) / 2;
    for (int k = 1; k < steps; ++k) {
        int dw = halfW * k / steps, dh = halfH * k / steps;
        if (dw < 1 || dh < 1) continue;
        DrawBox(cc - dw, cr - dh, cc + dw, cr + dh, fore, back, style);
        Delay(30);
    }
}

// In colour the characters under the shadow stay readable in dark grey on black; in mode 7 they
// are replaced by the shade character 176.
void DrawShadow(int c, int r, int w, int h) {
    bool mono = VideoMode() == 7;
    ForShadowCells(c, r, w, h, [mono](Cell& cell) {
        if (mono)
            cell = Cell{176, 0x07};
        else
            cell.attr = 0x08;
    });
}

// Takes corners instead of a size, and clears only the background half of the attribute: 0x1F
// becomes 0x0F, so the text keeps its own colour.
void DrawShadowRect(int c1, int r1, int c2, int r2) {
    ForShadowCells(c1, r1, c2 - c1 + 1, r2 - r1 + 1, [](Cell& cell) { cell.attr &= 0x0F; });
}

void SaveRect(int c1, int r1, int c2, int r2, RectBuffer& buf) {
    int w = std::max(0, c2 - c1 + 1), h = std::max(0, r2 - r1 + 1);
    buf.resize(static_cast<std::size_t>(w) * h * 2);
    uint8_t* out = buf.data();
    // Whole rows may be copied only when the rectangle is entirely on the screen; a row reaching
    // over the edge would take in cells of the neighbouring row.
    bool inside = c1 >= 1 && c2 <= kCols && r1 >= 1 && r2 <= kRows;
    for (int r = r1; r <= r2; ++r) {
        if (inside) {
            // Cells are {char, attr} pairs, the buffer's own layout.
            static_assert(sizeof(Cell) == 2);
            std::memcpy(out, &g_video.At(c1, r), static_cast<std::size_t>(w) * 2);
            out += w * 2;
            continue;
        }
        for (int c = c1; c <= c2; ++c) {
            // Places off the screen are stored too, as default cells, so that RestoreRect finds
            // each cell at the same offset.
            Cell cell = OnScreen(c, r) ? g_video.At(c, r) : Cell{};
            *out++ = cell.ch;
            *out++ = cell.attr;
        }
    }
}

void RestoreRect(int c1, int r1, int c2, int r2, const RectBuffer& buf) {
    int w = std::max(0, c2 - c1 + 1), h = std::max(0, r2 - r1 + 1);
    // A buffer too small for the rectangle leaves the screen as it is, since reading on would run
    // past its end.
    if (buf.size() < static_cast<std::size_t>(w) * h * 2) return;
    const uint8_t* in = buf.data();
    bool inside = c1 >= 1 && c2 <= kCols && r1 >= 1 && r2 <= kRows;
    for (int r = r1; r <= r2; ++r) {
        if (inside) {
            std::memcpy(&g_video.At(c1, r), in, static_cast<std::size_t>(w) * 2);
            in += w * 2;
            continue;
        }
        for (int c = c1; c <= c2; ++c, in += 2)
            if (OnScreen(c, r)) g_video.At(c, r) = Cell{in[0], in[1]};
    }
}

// The 31st push without a pop throws and leaves the stack unchanged.
void PushScreen(int c1, int r1, int c2, int r2) {
    if (static_cast<int>(g_stack.size()) >= kStackDepth)
        throw std::logic_error("screen stack full");
    Pushed p{c1, r1, c2, r2, {}, g_video.cursorCol, g_video.cursorRow, g_video.cursor};
    SaveRect(c1, r1, c2, r2, p.cells);
    g_stack.push_back(std::move(p));
}

void PopScreen() {
    if (g_stack.empty()) return;
    // p refers into the stack, so pop_back must stay the last step.
    Pushed& p = g_stack.back();
    RestoreRect(p.c1, p.r1, p.c2, p.r2, p.cells);
    g_video.cursorCol = p.cursorCol;
    g_video.cursorRow = p.cursorRow;
    g_video.cursor = p.cursor;
    g_stack.pop_back();
}

int ScreenStackDepth() {
    return static_cast<int>(g_stack.size());
}

void SetCursor(CursorShape shape) {
    g_video.cursor = shape;
}
CursorShape GetCursor() {
    return g_video.cursor;
}

// The clamp keeps the cursor on the screen, where WriteText expects it.
void GotoXY(int col, int row) {
    g_video.cursorCol = std::clamp(col, 1, kCols);
    g_video.cursorRow = std::clamp(row, 1, kRows);
}
int WhereX() {
    return g_video.cursorCol;
}
int WhereY() {
    return g_video.cursorRow;
}

void TextColor(int fore) {
    // The low four bits are the foreground, the high four the background: 0x17 with colour 14
    // becomes 0x1E.
    g_video.textAttr = static_cast<uint8_t>((g_video.textAttr & 0xF0) | (fore & 0x0F));
}
void TextBackground(int back) {
    g_video.textAttr = static_cast<uint8_t>((g_video.textAttr & 0x0F) | ((back & 0x0F) << 4));
}
uint8_t TextAttr() {
    return g_video.textAttr;
}
void SetTextAttr(uint8_t attr) {
    g_video.textAttr = attr;
}

// Nothing scrolls: in the last cell neither branch moves the cursor, so further characters
// overwrite one another there. Control codes such as a line feed are stored as characters and do
// not move it either.
void WriteText(std::string_view text) {
    for (unsigned char ch : text) {
        Put(g_video.cursorCol, g_video.cursorRow, ch, g_video.textAttr);
        if (g_video.cursorCol < kCols) {
            ++g_video.cursorCol;
        } else if (g_video.cursorRow < kRows) {
            g_video.cursorCol = 1;
            ++g_video.cursorRow;
        }
    }
}

void ClrScr() {
    for (Cell& c : g_video.cells) c = Cell{' ', g_video.textAttr};
    g_video.cursorCol = g_video.cursorRow = 1;
}

// Takes the lowest free slot and draws nothing; the window appears with WinAktivieren. The minimum
// of 2 leaves room for a frame around an empty inside.
int WinCreate(int col, int row, int width, int height) {
    for (int i = 1; i <= kMaxWindows; ++i)
        if (!g_windows[i].used) {
            g_windows[i] = Window{};
            Window& w = g_windows[i];
            w.used = true;
            w.col = col;
            w.row = row;
            w.width = std::max(width, 2);
            w.height = std::max(height, 2);
            return i;
        }
    throw std::logic_error("too many windows");
}

void WinSetColors(int win, uint8_t frameAttr, uint8_t titleAttr, uint8_t insideAttr) {
    Window& w = Win(win);
    w.frameAttr = frameAttr;
    w.titleAttr = titleAttr;
    w.insideAttr = insideAttr;
}

// A set bit makes an edge double: 8 top, 4 right, 2 bottom, 1 left. So 10 doubles top and bottom.
// Like colours and title, it shows at the next activation.
void WinSetFrame(int win, int bits) {
    Win(win).frameBits = bits;
}

void WinSetTitle(int win, std::string_view title, int position) {
    Window& w = Win(win);
    w.title = std::string(title);
    w.titlePos = position;
}

void WinShadow(int win) {
    Window& w = Win(win);
    // Only when the two shadow columns and the row below fit on the screen.
    w.shadow = w.col + w.width + 1 <= kCols && w.row + w.height <= kRows;
}

// Saving comes before any drawing and takes in the shadow's cells, so that WinClose removes the
// shadow as well. Activate a window once: a second call would save its own picture over what lay
// beneath.
void WinAktivieren(int win) {
    Window& w = Win(win);
    int c2 = w.col + w.width - 1, r2 = w.row + w.height - 1;
    w.sc1 = w.col;
    w.sr1 = w.row;
    w.sc2 = w.shadow ? c2 + 2 : c2;
    w.sr2 = w.shadow ? r2 + 1 : r2;
    SaveRect(w.sc1, w.sr1, w.sc2, w.sr2, w.saved);
    for (int r = w.row + 1; r < r2; ++r)
        for (int c = w.col + 1; c < c2; ++c) Put(c, r, ' ', w.insideAttr);
    DrawFrameChars(w.col, w.row, c2, r2, w.frameAttr,
                   CharsFor(w.frameBits & 8, w.frameBits & 2, w.frameBits & 1, w.frameBits & 4));
    if (!w.title.empty()) {
        int len = static_cast<int>(w.title.size());
        int inner = w.width - 2;
        int pos = w.titlePos % 3;
        // Positions 0, 1 and 2 are left, centre and right in the top edge, 3 to 5 the same in the
        // bottom one. With a window 20 wide at column 10, a title of 6 starts at column 11, 17 or
        // 23.
        int col = pos == 0 ? w.col + 1 : pos == 1 ? w.col + 1 + (inner - len) / 2 : c2 - len;
        int row = w.titlePos >= 3 ? r2 : w.row;
        WriteAttrAt(std::max(col, w.col), row, w.titleAttr,
                    std::string_view(w.title).substr(0, std::max(0, w.width)));
    }
    if (w.shadow) DrawShadow(w.col, w.row, w.width, w.height);
    w.active = true;
}

// Coordinates count from 1 inside the frame. A full line goes on at inner column 1, not at
// innerCol: four characters from column 17 of 18 fill 17 and 18, then 1 and 2 below. Text beyond
// the last inner row is dropped.
void WinWrite(int win, int innerCol, int innerRow, std::string_view text) {
    Window& w = Win(win);
    int innerW = w.width - 2, innerH = w.height - 2;
    int c = innerCol, r = innerRow;
    for (unsigned char ch : text) {
        if (c > innerW) {
            c = 1;
            ++r;
        }
        if (r > innerH) break;
        Put(w.col + c, w.row + r, ch, w.insideAttr);
        ++c;
    }
}

void WinClose(int win) {
    Window& w = Win(win);
    // A window that was created but never activated has no saved cells to put back; closing it
    // only frees its slot.
    if (w.active) RestoreRect(w.sc1, w.sr1, w.sc2, w.sr2, w.saved);
    w = Window{};
}

// Drops everything without restoring saved areas; window handles given out before become unknown.
// A reference from Vid stays valid, as the same object is assigned anew.
void ResetVideo() {
    g_video = Video{};
    g_stack.clear();
    for (auto& w : g_windows) w = Window{};
}

}  // namespace scr
