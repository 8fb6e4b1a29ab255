// Inside the terminal renderer: the class behind a Terminal on ncursesw and
// the few helpers its files share. Opening (screen/curses_open.cpp) decides
// which terminal, locale and entry to use and hands the result here; drawing
// and the program's modes are in curses_terminal.cpp, reading keys and the
// mouse in curses_input.cpp, pictures in curses_pictures.cpp. Only files of
// screen/ include this header: it brings in curses.h.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
// curses.h defines these as function-like macros on stdscr; they collide with
// member names of the standard containers.
#undef clear
#undef erase
#undef move
#undef refresh
#undef timeout

#include <array>
#include <deque>
#include <string>
#include <string_view>

#include "screen/glyphs.h"
#include "screen/graphics_probe.h"
#include "screen/keydecode.h"
#include "screen/palette.h"
#include "screen/terminal.h"

namespace scr::curses {

// A terminfo string capability; null when the entry lacks it.
const char* Cap(const char* name);
// Appends a capability string with its padding removed: the result is written
// with a plain write() from a signal handler, where tputs is not available.
void AppendCap(std::string& out, const char* s);

inline int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Teaches ncurses the editing keys' other sequences and sets the escape delay.
void SetUpKeys();

// Told by the terminal when it closes: another may be opened then.
void TerminalClosed();

struct Style {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool blank = false;  // foreground equals background: the character cannot be seen
};

class CursesTerminal final : public Terminal {
  public:
    CursesTerminal(SCREEN* screen, bool utf8, bool wantPictures, DecoderSetup keys)
        : screen_(screen),
          utf8_(utf8),
          wantPictures_(wantPictures),
          keySetup_(keys),
          decoder_(std::move(keys)) {}
    ~CursesTerminal() override {
        if (!closed_) Close(nullptr);
    }

    void Setup();
    void Present(const Video& video) override;
    Event Next(int timeoutMs) override;
    bool HasMouse() const override { return mouse_; }
    bool HasColour() const override { return mode_ != ColourMode::Mono; }
    void Beep() override {
        if (!closed_ && !suspended_) ::beep();
    }
    void Sleep(int ms) override;
    void Suspend() override;
    void Resume() override;
    void SayOnMainScreen(std::string_view cp437Line) override;
    void Close(const Video* lastWords) override;
    PictureSupport Pictures() const override;
    void ShowPicture(const PictureOutput& picture) override;
    void HidePicture() override;

  private:
    void ForgetPictureCells();
    std::string Encoded(uint8_t ch) const;
    Style StyleOf(uint8_t attr);
    short PairFor(int fore, int back);
    void DrawAt(int y, int x, uint8_t ch, uint8_t attr);
    void Render(bool force);
    bool PlaceCursor(bool force);
    void FullRedraw();
    void DrawNotice();
    void AskToGrow();
    bool FitsNow() const { return LINES >= kRows && COLS >= kCols; }
    std::string MouseSequence(bool on);
    void MouseOn();
    void MouseOff();
    void Decode(const RawInput& in);
    [[noreturn]] void TerminalGone();

    SCREEN* screen_;
    bool utf8_;
    ColourMode mode_ = ColourMode::Mono;
    std::array<Glyph, 256> glyphs_{};
    short pairOf_[16][16] = {};
    int nextPair_ = 1;
    int maxPair_ = 0;
    bool mouse_ = false;
    bool closed_ = false, suspended_ = false;
    bool tooSmall_ = false;
    // White on light grey is how the hot letters are drawn; in the
    // terminal's own palette the two may look alike (a theme's grey is often
    // near white), so there they are underlined too (bold without underline).
    attr_t hotMark_ = A_UNDERLINE;
    bool endAsked_ = false;  // Esc on the notice

    Video want_;                               // what the program last presented
    std::array<Cell, kCols * kRows> shown_{};  // what the terminal shows
    bool shownValid_ = false;
    int shownCol_ = -1, shownRow_ = -1, shownCursor_ = -1;
    // Found out when the first picture is asked for, so that start-up never
    // waits for the terminal's answers.
    mutable GraphicsFacts pictureFacts_;
    mutable bool probed_ = false;
    bool wantPictures_ = false;
    int coloursForPictures_ = 0;
    bool rgbForPictures_ = false;
    PictureOutput picture_;  // the picture on the terminal; kind None when none
    DecoderSetup keySetup_;
    KeyDecoder decoder_;
    std::deque<Event> pending_;  // decoded, not yet handed out
    int lastMoveCol_ = 0, lastMoveRow_ = 0;
};

}  // namespace scr::curses
