// The seam between the program and the terminal: one small interface with two
// implementations, the ncursesw terminal (screen/curses_terminal.h) and the
// headless terminal for tests (screen/headless.h). On top of it: GetKey with
// its one-byte codes and the relative-mouse emulation, waiting, beeping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/picture.h"
#include "screen/video.h"

namespace scr {

// Key codes of GetKey: a character as its CP437 code, an extended key as its
// second code + 128, the mouse as 127-134.
enum Key : int {
    kBackspace = 8,
    kTab = 9,
    kEnter = 13,
    kCtrlP = 16,
    kCtrlY = 25,
    kEsc = 27,
    kMouseDown = 127,
    kMouseUp = 128,
    kMouseLeft = 130,
    kMouseRight = 131,
    kMouseLeftButton = 133,
    kMouseRightButton = 134,
    kF1 = 128 + 59,
    kF2 = 128 + 60,
    kF3 = 128 + 61,
    kF4 = 128 + 62,
    kF5 = 128 + 63,
    kF8 = 128 + 66,
    kF10 = 128 + 68,
    kHome = 128 + 71,
    kUp = 128 + 72,
    kPgUp = 128 + 73,
    kLeft = 128 + 75,
    kRight = 128 + 77,
    kEnd = 128 + 79,
    kDown = 128 + 80,
    kPgDn = 128 + 81,
    kIns = 128 + 82,
    kDel = 128 + 83,
    kShiftF1 = 128 + 84,
    kCtrlF1 = 128 + 94,
    kAltF1 = 128 + 104,
    kCtrlLeft = 128 + 115,
    kCtrlRight = 128 + 116,
};

constexpr bool IsMouseCode(int code) {
    return code == kMouseDown || code == kMouseUp || code == kMouseLeft || code == kMouseRight ||
           code == kMouseLeftButton || code == kMouseRightButton;
}

// One event as a terminal reports it.
struct Event {
    enum Kind {
        None,          // nothing arrived within the timeout
        Key,           // code: a GetKey code (the headless terminal may send mouse codes here)
        MouseMove,     // col, row: where the pointer is now
        MousePress,    // button: 1 left, 2 middle, 3 right; col, row
        MouseRelease,  // button (0: the terminal did not say which); col, row
        Resize,        // the terminal changed its size; the screen was redrawn
        MouseWheel,    // button: 4 up (away from the user), 5 down; col, row
    };
    Kind kind = None;
    int code = 0;
    int col = 0, row = 0;
    int button = 0;
    // For Key: what the code stands for. Characters above 127 share their
    // byte with extended keys and mouse codes; Unknown classifies by code.
    enum Source { Unknown, Char, Extended, Mouse } source = Unknown;
};

class Terminal {
  public:
    virtual ~Terminal() = default;
    // Brings the terminal in line with the video memory (changed cells only).
    virtual void Present(const Video& video) = 0;
    // Waits for the next event; timeoutMs < 0 waits for ever.
    virtual Event Next(int timeoutMs) = 0;
    virtual bool HasMouse() const = 0;
    // False on a terminal without colours (or NO_COLOR set): video mode 7.
    virtual bool HasColour() const = 0;
    virtual void Beep() = 0;
    virtual void Sleep(int ms) = 0;
    // Hands the terminal to another program (the OS shell) and takes it back.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // While suspended: clears the terminal's normal screen and writes the line
    // at its top, for the program the terminal is handed to.
    virtual void SayOnMainScreen(std::string_view cp437Line) = 0;
    // What pictures the terminal can show over the screen.
    virtual PictureSupport Pictures() const { return {}; }
    // Draws a picture over its cells (after the screen is flushed); it stays
    // until HidePicture, which gives its cells back to the text screen.
    virtual void ShowPicture(const PictureOutput&) {}
    virtual void HidePicture() {}
    // Leaves the terminal in its normal modes. With lastWords, what the video
    // memory shows above the cursor row stays visible on a cleared screen.
    virtual void Close(const Video* lastWords) = 0;
};

// The terminal in use; the program sets it once at start, tests per test.
void SetTerminal(Terminal* term);
Terminal& Term();
bool HasTerminal();

// GetKey: one byte as above. Flushes the screen before it waits.
int GetKey();
// GetKey that also answers kResized when the terminal changed its size (and
// the text screen was drawn anew), for a screen that draws more than text.
constexpr int kResized = 0x100;
int GetKeyOrResize();

// Where the mouse was when it gave the last code of GetKey or GetPointKey.
// Kind None when the code came from a key, or from a mouse code without a
// place (a test script's, say): then only its code counts.
struct Pointer {
    enum Kind { None, Move, Press, Wheel };
    Kind kind = None;
    int col = 0, row = 0;  // 1-based screen cell
    int button = 0;        // Press: 1 left, 3 right; Wheel: 4 up, 5 down
};
Pointer LastPointer();

// GetKey for screens whose items can be pointed at: every move of the
// pointer answers at once (no threshold), with the code of its direction,
// and LastPointer says where it went.
int GetPointKey();
// Hands the last mouse press back, to be read again by whatever reads next:
// a click outside a menu closes it and still lands where it was aimed.
void PutBackPress();
// A key or a mouse button; mouse moves are ignored.
int WaitKey();
// Waits until no mouse button is held.
void WaitButtonsUp();
void Beep();
// 7 on a monochrome terminal, else 3.
int VideoMode();
// Pointer moves count left/right only beyond this many columns (default 1).
void SetMouseThreshold(int columns);
int MouseThreshold();
// Pause; flushes first so that the user sees what was drawn.
void Delay(int ms);
// Flush now.
void Flush();
// During long work: flushes at most every 40 ms.
void Tick();

// The standard keyboard input the line editors read: a character, or 0
// followed by the second code of an extended key. Mouse events are skipped;
// with rightButtonIsEsc the right button reads as Esc (27), for an input that
// Esc leaves.
struct KbdKey {
    uint8_t ch;
    uint8_t scan;
};
KbdKey ReadKbd(bool rightButtonIsEsc = false);

// What the last GetKey code stood for.
Event::Source LastKeySource();

// Forgets the mouse reference point and held buttons (new terminal, tests).
void ResetInput();

}  // namespace scr
