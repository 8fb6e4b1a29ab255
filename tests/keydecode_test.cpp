// The key decoder, fed what terminals send: no terminal needed.
#include "screen/keydecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/oracles.h"
#include "text/cp437.h"

using namespace scr;

namespace {

// Events as short text, so that a table row reads like what it tests:
// "k187" a key code, "c43" a typed character, "move 10,5", "press 1 at 10,5".
std::string Show(const std::vector<Event>& events) {
    std::string out;
    for (const Event& e : events) {
        if (!out.empty()) out += ' ';
        std::string at = std::to_string(e.col) + "," + std::to_string(e.row);
        switch (e.kind) {
            case Event::Key:
                out += (e.source == Event::Extended ? "k" : "c") + std::to_string(e.code);
                break;
            case Event::MouseMove:
                out += "move " + at;
                break;
            case Event::MousePress:
                out += "press " + std::to_string(e.button) + " at " + at;
                break;
            case Event::MouseRelease:
                out += "release " + std::to_string(e.button) + " at " + at;
                break;
            case Event::MouseWheel:
                out += "wheel " + std::to_string(e.button) + " at " + at;
                break;
            default:
                out += "?";
        }
    }
    return out;
}

std::string Decode(std::string_view bytes, const DecoderSetup& setup = {}) {
    return Show(kttest::DecodeKeys(kttest::RawChars(bytes), setup));
}

std::string K(int code) {
    return "k" + std::to_string(code);
}
std::string C(int code) {
    return "c" + std::to_string(code);
}

struct Case {
    const char* what;
    std::string bytes;
    std::string want;
};

}  // namespace

TEST(KeyDecoder, SequencesTheTerminalLibraryLeavesToUs) {
    const Case cases[] = {
        // The keypad in application mode: its keys are their characters.
        {"keypad + (xterm, tmux)", "\033Ok", C('+')},
        {"keypad -", "\033Om", C('-')},
        {"keypad *", "\033Oj", C('*')},
        {"keypad /", "\033Oo", C('/')},
        {"keypad .", "\033On", C('.')},
        {"keypad ,", "\033Ol", C(',')},
        {"keypad Enter", "\033OM", C(kEnter)},
        {"keypad 0 and 9", "\033Op\033Oy", C('0') + " " + C('9')},
        // Numeric mode sends the characters themselves.
        {"numeric keypad", "+-*/.7\r",
         C('+') + " " + C('-') + " " + C('*') + " " + C('/') + " " + C('.') + " " + C('7') + " " +
             C(kEnter)},
        // F keys and their stand-in, Alt+digit (Esc and the digit at once).
        {"Alt+1", "\0331", K(kF1)},
        {"Alt+0", "\0330", K(kF10)},
        {"F1-F4 (SS3)", "\033OP\033OS", K(kF1) + " " + K(kF1 + 3)},
        {"F5, F6, F10", "\033[15~\033[17~\033[21~", K(kF5) + " " + K(kF5 + 1) + " " + K(kF10)},
        {"Shift/Ctrl/Alt+F1", "\033[1;2P\033[1;5P\033[1;3P",
         K(kShiftF1) + " " + K(kCtrlF1) + " " + K(kAltF1)},
        {"Ctrl+F10", "\033[21;5~", K(kCtrlF1 + 9)},
        {"Linux console F1, F5", "\033[[A\033[[E", K(kF1) + " " + K(kF5)},
        // Cursor and editing keys in the forms terminals send.
        {"arrows", "\033[A\033[B\033[D\033[C",
         K(kUp) + " " + K(kDown) + " " + K(kLeft) + " " + K(kRight)},
        {"arrows in cursor-key mode", "\033OA\033OD", K(kUp) + " " + K(kLeft)},
        {"Home/End", "\033[H\033[F\033[1~\033[4~\033[7~\033[8~",
         K(kHome) + " " + K(kEnd) + " " + K(kHome) + " " + K(kEnd) + " " + K(kHome) + " " +
             K(kEnd)},
        {"Ins Del PgUp PgDn", "\033[2~\033[3~\033[5~\033[6~",
         K(kIns) + " " + K(kDel) + " " + K(kPgUp) + " " + K(kPgDn)},
        {"Ctrl+Left/Right", "\033[1;5D\033[1;5C", K(kCtrlLeft) + " " + K(kCtrlRight)},
        // Keys without a code of the program are swallowed whole, never typed.
        {"no code", "\033[1;5A\033[3;5~\033[Z\033[I\033[23~\033OE\033[?1;2cx", C('x')},
        // Characters.
        {"umlauts as CP437", "äß", C(132) + " " + C(225)},
        {"Backspace, Tab, Ctrl+C", "\177\b\t\003", C(8) + " " + C(8) + " " + C(9) + " " + C(3)},
        {"no CP437 form", "€a", C('a')},
        // Esc on its own, and a person typing Esc and then something.
        {"Esc", "\033", C(kEsc)},
        {"Esc Esc", "\033\033", C(kEsc) + " " + C(kEsc)},
        {"Esc x", "\033x", C(kEsc) + " " + C('x')},
        {"Esc [ cut short", "\033[1", C(kEsc) + " " + C('[') + " " + C('1')},
        {"Esc O cut short", "\033O", C(kEsc) + " " + C('O')},
        {"Esc inside a sequence", "\033[\033OA", C(kEsc) + " " + C('[') + " " + K(kUp)},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << c.what;
}

TEST(KeyDecoder, TheLinuxConsolesKeypad) {
    DecoderSetup console;
    console.linuxConsole = true;
    EXPECT_EQ(Decode("\033Ol\033OS\033OR\033OQ\033OP\033Ok", console),
              C('+') + " " + C('-') + " " + C('*') + " " + C('/') + " " + C('+'));
    EXPECT_EQ(Decode("\033OS"), K(kF1 + 3)) << "elsewhere ESC O S is F4";
}

TEST(KeyDecoder, KeysTheTerminalLibraryNamed) {
    const std::pair<const char*, std::string> cases[] = {
        {"KEY_F(1)", K(kF1)},
        {"KEY_F(10)", K(kF10)},
        {"KEY_F(11)", ""},
        {"KEY_F(13)", K(kShiftF1)},
        {"KEY_F(25)", K(kCtrlF1)},
        {"KEY_F(37)", ""},
        {"KEY_F(58)", K(kAltF1 + 9)},
        {"KEY_HOME", K(kHome)},
        {"KEY_A1", K(kHome)},
        {"KEY_C3", K(kPgDn)},
        {"KEY_DC", K(kDel)},
        {"kLFT5", K(kCtrlLeft)},
        {"kRIT5", K(kCtrlRight)},
        {"kUP5", ""},
        {"KEY_BACKSPACE", C(8)},
        {"KEY_ENTER", C(kEnter)},
        {"kpADD", C('+')},
        {"kpSUB", C('-')},
        {"kpMUL", C('*')},
        {"kpDIV", C('/')},
        {"kpDOT", C('.')},
        {"kpZRO", C('0')},
        {"KEY_B2", ""},
        {"", ""},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(Show(kttest::DecodeKeys({RawInput::Key(name)})), want) << name;
    // Esc, then a key the library knows: Esc, then the key.
    EXPECT_EQ(Show(kttest::DecodeKeys({RawInput::Of(27), RawInput::Key("KEY_UP")})),
              C(kEsc) + " " + K(kUp));
}

TEST(KeyDecoder, TheEscapeDelayDecidesBetweenEscAndASequence) {
    // Esc, the delay passes, then a digit: Esc and the digit, no F key.
    EXPECT_EQ(Show(kttest::DecodeKeys({RawInput::Of(27), RawInput::Timeout(), RawInput::Of('1')})),
              C(kEsc) + " " + C('1'));
    KeyDecoder d;
    d.Feed(RawInput::Of(27));
    Event e;
    EXPECT_TRUE(d.Pending());
    EXPECT_FALSE(d.Take(e)) << "Esc waits for the delay";
    d.Feed(RawInput::Of('['));
    d.Feed(RawInput::Of('A'));
    EXPECT_FALSE(d.Pending());
    ASSERT_TRUE(d.Take(e));
    EXPECT_EQ(e.code, kUp);
}

TEST(KeyDecoder, MouseReportsInBothForms) {
    const Case cases[] = {
        // SGR (1006): button;column;row, M press or motion, m release.
        {"SGR left press/release", "\033[<0;10;5M\033[<0;10;5m",
         "press 1 at 10,5 release 1 at 10,5"},
        {"SGR right, middle", "\033[<2;80;25M\033[<1;1;1M", "press 3 at 80,25 press 2 at 1,1"},
        {"SGR motion, with and without a button", "\033[<35;12;7M\033[<32;13;7M",
         "move 12,7 move 13,7"},
        {"SGR wheel", "\033[<64;40;13M\033[<65;40;14M", "wheel 4 at 40,13 wheel 5 at 40,14"},
        {"SGR with Ctrl held", "\033[<16;3;4M", "press 1 at 3,4"},
        {"SGR far right", "\033[<0;300;60M", "press 1 at 300,60"},
        // The old form (1000): ESC [ M and three bytes, each + 32.
        {"old left press/release", "\033[M !%\033[M#!%", "press 1 at 1,5 release 1 at 1,5"},
        {"old right", "\033[M\"*+", "press 3 at 10,11"},
        {"old motion", "\033[MC*+", "move 10,11"},
        {"old wheel", "\033[M`*+\033[Ma*+", "wheel 4 at 10,11 wheel 5 at 10,11"},
        {"old release without a press", "\033[M#!!", "release 0 at 1,1"},
        {"keys around a report", "a\033[<0;2;2Mb", C('a') + " press 1 at 2,2 " + C('b')},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << c.what;
}

TEST(KeyDecoder, MouseReportAfterTheLibrarysKmous) {
    // ncurses recognises terminfo's kmous and leaves the rest to the decoder.
    DecoderSetup sgr;
    sgr.mousePrefix = "\033[<";
    std::vector<RawInput> in{RawInput::Key("KEY_MOUSE")};
    for (RawInput r : kttest::RawChars("0;10;5M")) in.push_back(r);
    EXPECT_EQ(Show(kttest::DecodeKeys(in, sgr)), "press 1 at 10,5");

    std::vector<RawInput> old{RawInput::Key("KEY_MOUSE")};
    for (RawInput r : kttest::RawChars(" !%")) old.push_back(r);
    EXPECT_EQ(Show(kttest::DecodeKeys(old)), "press 1 at 1,5");
}
