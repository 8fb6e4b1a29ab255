/*
 * Turns the terminal's events into single key codes, with mouse moves, buttons and the wheel
 * appearing as codes of their own. The public readers go through ReadKey, which flushes the screen
 * and then takes events, first from g_pending and then from the terminal, until one yields a code.
 * What the code alone cannot tell, its source and the mouse position, stays in globals that hold
 * only until the next read. SetTerminal must come before any read, since Term aborts without a
 * terminal.
 */
#include <chrono>
#include <cstdlib>
#include <deque>

#include "screen/terminal.h"

namespace scr {

namespace {

Terminal* g_term = nullptr;
int g_threshold = 1;
// While false, no mouse position is known to measure from, and the first ordinary move only sets
// one.
bool g_haveRef = false;
int g_refCol = 40, g_refRow = 13;
int g_buttons = 0;  // bit 1 left, bit 2 right
// Events put back by PutBackPress or read too early by WaitButtonsUp; they go out before anything
// new from the terminal.
std::deque<Event> g_pending;
std::chrono::steady_clock::time_point g_lastFlush{};
Event::Source g_lastSource = Event::Char;
// Where the mouse was for the last code; kind None for a key.
Pointer g_pointer;

Event::Source Classify(int code) {
    // Tested first because the mouse codes run across 128 and would otherwise be split between
    // Char and Extended.
    if (IsMouseCode(code)) return Event::Mouse;
    return code >= 128 ? Event::Extended : Event::Char;
}

Event NextEvent(int timeoutMs) {
    if (!g_pending.empty()) {
        Event e = g_pending.front();
        g_pending.pop_front();
        return e;
    }
    return Term().Next(timeoutMs);
}

// Bit 1 left, bit 2 right; a release that names no button lets go of all.
int ButtonBit(int button) {
    return button == 3 ? 2 : button == 1 ? 1 : button == 0 ? 3 : 0;
}

}  // namespace

// The pointer is only borrowed; nothing here deletes it. Input left over from the previous
// terminal is dropped, but the mouse threshold stays.
void SetTerminal(Terminal* term) {
    g_term = term;
    ResetInput();
}

Terminal& Term() {
    if (!g_term) std::abort();
    return *g_term;
}

bool HasTerminal() {
    return g_term != nullptr;
}

void ResetInput() {
    g_haveRef = false;
    g_buttons = 0;
    g_pending.clear();
    g_pointer = Pointer{};
}

void Flush() {
    if (!g_term) return;
    g_term->Present(Vid());
    g_lastFlush = std::chrono::steady_clock::now();
}

// Cheap to call from a busy loop: calls within 40 ms of the last flush do nothing, and what they
// skipped shows at the next flush.
void Tick() {
    auto now = std::chrono::steady_clock::now();
    if (now - g_lastFlush >= std::chrono::milliseconds(40)) Flush();
}

namespace {

Pointer PointerOf(const Event& e, Pointer::Kind kind) {
    Pointer p;
    p.kind = kind;
    p.col = e.col;
    p.row = e.row;
    p.button = e.button;
    return p;
}

int ReadKey(bool pointing, bool resizes = false) {
    Flush();
    for (;;) {
        Event e = NextEvent(-1);
        switch (e.kind) {
            case Event::Key:
                g_lastSource = e.source != Event::Unknown ? e.source : Classify(e.code & 0xFF);
                // Clearing the pointer makes PutBackPress do nothing after a key.
                g_pointer = Pointer{};
                return e.code & 0xFF;
            case Event::MouseMove: {
                if (pointing) {
                    // Every move answers, with the code of its direction, so
                    // that what points at things sees the pointer where it is.
                    int dy = e.row - g_refRow, dx = e.col - g_refCol;
                    g_haveRef = true;
                    g_refCol = e.col;
                    g_refRow = e.row;
                    g_lastSource = Event::Mouse;
                    g_pointer = PointerOf(e, Pointer::Move);
                    // A row change outranks a column change: from column 40, row 13 to column 38,
                    // row 14 gives kMouseDown.
                    if (dy != 0) return dy > 0 ? kMouseDown : kMouseUp;
                    return dx < 0 ? kMouseLeft : kMouseRight;
                }
                if (!g_haveRef) {
                    g_haveRef = true;
                    g_refCol = e.col;
                    g_refRow = e.row;
                    break;
                }
                int dy = e.row - g_refRow, dx = e.col - g_refCol;
                g_lastSource = Event::Mouse;
                if (dy != 0) {
                    g_refCol = e.col;
                    g_refRow = e.row;
                    g_pointer = PointerOf(e, Pointer::Move);
                    return dy > 0 ? kMouseDown : kMouseUp;
                }
                // The reference stays put below the threshold, so slow moves add up. With
                // threshold 1, going from column 40 to 41 yields nothing, and 42 then yields
                // kMouseRight.
                if (std::abs(dx) > g_threshold) {
                    g_refCol = e.col;
                    g_refRow = e.row;
                    g_pointer = PointerOf(e, Pointer::Move);
                    return dx > 0 ? kMouseRight : kMouseLeft;
                }
                break;
            }
            case Event::MousePress:
                if (e.button != 1 && e.button != 3) break;  // the middle button has no code
                g_buttons |= ButtonBit(e.button);
                // A press may be the first mouse event; later moves are then measured from it.
                if (!g_haveRef) {
                    g_haveRef = true;
                    g_refCol = e.col;
                    g_refRow = e.row;
                }
                g_lastSource = Event::Mouse;
                g_pointer = PointerOf(e, Pointer::Press);
                return e.button == 3 ? kMouseRightButton : kMouseLeftButton;
            case Event::MouseRelease:
                // A release yields no code; it only clears the bit WaitButtonsUp looks at.
                g_buttons &= ~ButtonBit(e.button);
                break;
            case Event::MouseWheel:
                // The wheel moves like the pointer moved a row.
                g_lastSource = Event::Mouse;
                g_pointer = PointerOf(e, Pointer::Wheel);
                return e.button == 4 ? kMouseUp : kMouseDown;
            case Event::Resize:
                // Redraws after every size change, though only GetKeyOrResize tells its caller.
                Flush();
                if (resizes) return kResized;
                break;
            case Event::None:
                break;
        }
    }
}

}  // namespace

int GetKey() {
    return ReadKey(false);
}

int GetKeyOrResize() {
    return ReadKey(false, true);
}

int GetPointKey() {
    return ReadKey(true);
}

Pointer LastPointer() {
    return g_pointer;
}

void PutBackPress() {
    if (g_pointer.kind != Pointer::Press) return;
    Event e{Event::MousePress};
    e.col = g_pointer.col;
    e.row = g_pointer.row;
    e.button = g_pointer.button;
    // Goes to the front, ahead of events already waiting, so the next read returns the same button
    // code at the same place.
    g_pending.push_front(e);
}

Event::Source LastKeySource() {
    return g_lastSource;
}

int WaitKey() {
    for (;;) {
        int k = GetKey();
        // Turns of the wheel are skipped here too, as they share the codes of vertical moves.
        if (k == kMouseDown || k == kMouseUp || k == kMouseLeft || k == kMouseRight) continue;
        return k;
    }
}

void WaitButtonsUp() {
    // Some terminals never report a release; give up after a quiet half second.
    int quiet = 0;
    while (g_buttons != 0 && quiet < 2) {
        // Reads the terminal directly: through NextEvent, the events set aside below would come
        // straight back. Moves are dropped, everything else keeps its order for the next read.
        Event e = Term().Next(250);
        if (e.kind == Event::MouseRelease) {
            g_buttons &= ~ButtonBit(e.button);
        } else if (e.kind == Event::None) {
            ++quiet;
        } else if (e.kind != Event::MouseMove) {
            g_pending.push_back(e);
        }
    }
    // After giving up, a button still marked as held would make the next call wait again.
    g_buttons = 0;
}

void Beep() {
    if (g_term) g_term->Beep();
}

int VideoMode() {
    return g_term && !g_term->HasColour() ? 7 : 3;
}

void SetMouseThreshold(int columns) {
    g_threshold = columns;
}
int MouseThreshold() {
    return g_threshold;
}

void Delay(int ms) {
    if (!g_term) return;
    // Shows what was drawn so far, so that it stands on the screen during the pause.
    Flush();
    g_term->Sleep(ms);
}

KbdKey ReadKbd(bool rightButtonIsEsc) {
    for (;;) {
        int k = GetKey();
        if (g_lastSource == Event::Mouse) {
            if (!rightButtonIsEsc || k != kMouseRightButton) continue;
            // Waits for the release, so the caller goes on with the button up, as after a real
            // Esc.
            WaitButtonsUp();
            return KbdKey{kEsc, 0};
        }
        // Extended keys come back as a zero and the second code: F1 is 187 here and gives 0 and
        // 59.
        if (g_lastSource == Event::Extended) return KbdKey{0, static_cast<uint8_t>(k - 128)};
        return KbdKey{static_cast<uint8_t>(k), 0};
    }
}

}  // namespace scr
