// From what the terminal sends to the program's key codes and mouse events.
//
// The terminal library hands over characters (UTF-8 already decoded) and the
// keys it knows from terminfo, by name. Whatever it does not know arrives as
// plain characters after an Esc: the keypad in application mode under a
// multiplexer, the editing keys of another terminal than TERM names, mouse
// reports. The decoder reads those sequences itself. It knows nothing of the
// terminal and keeps no clock: the caller says when the escape delay passed
// without another input, so every case can be tested from a list of inputs.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "screen/terminal.h"

namespace scr {

struct RawInput {
    enum Kind {
        Char,   // ch: a character as the terminal sent it
        Named,  // name: a key the terminal library recognised, by its keyname()
                // ("KEY_HOME", "KEY_F(1)", "kLFT5", "kpADD", "KEY_MOUSE")
        Pause,  // the escape delay passed and nothing further arrived
    };
    Kind kind = Char;
    char32_t ch = 0;
    std::string name;

    static RawInput Of(char32_t c) { return RawInput{Char, c, {}}; }
    static RawInput Key(std::string n) { return RawInput{Named, 0, std::move(n)}; }
    static RawInput Timeout() { return RawInput{Pause, 0, {}}; }
};

struct DecoderSetup {
    // What "KEY_MOUSE" stands for: the terminal library recognised this start
    // of a mouse report (terminfo kmous) and left the rest to us.
    std::string mousePrefix = "\033[M";
    // The Linux console's keypad in application mode: its + sends ESC O l
    // (a keypad comma elsewhere), and ESC O Q, R, S are / * - (F2-F4 elsewhere).
    bool linuxConsole = false;
};

class KeyDecoder {
  public:
    explicit KeyDecoder(DecoderSetup setup = {}) : setup_(std::move(setup)) {}

    void Feed(const RawInput& in);
    // True in the middle of a sequence: the caller reads on within the
    // escape delay and feeds a Pause when nothing comes.
    bool Pending() const { return state_ != State::Idle; }
    // The next finished event, oldest first.
    bool Take(Event& out);

  private:
    enum class State { Idle, Esc, Csi, Ss3, X10Mouse };

    void FeedChar(char32_t c);
    void Named(std::string_view name);
    void Char(char32_t c);
    void EndCsi();
    void EndSs3(char32_t final);
    void SgrMouse(std::u32string_view params, bool release);
    void X10Mouse();
    void Mouse(int cb, int col, int row, bool release);
    // A sequence cut short: what was typed, as typed.
    void Abandon();
    void Key(int code, Event::Source source);

    DecoderSetup setup_;
    State state_ = State::Idle;
    std::u32string seq_;  // after ESC [ or ESC O, or the bytes of an old-style mouse report
    int lastButton_ = 0;  // the old mouse report's release names no button
    std::deque<Event> out_;
};

}  // namespace scr
