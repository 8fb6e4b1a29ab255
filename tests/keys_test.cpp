// GetKey: the relative-mouse emulation and the editors' keyboard stream.
#include <gtest/gtest.h>

#include "harness.h"
#include "screen/keydecode.h"
#include "support/oracles.h"

using namespace scr;

// Checks how queued terminal events come out as key codes. Each fixture test puts moves, button
// events and keys into the shared terminal queue, then reads them back through GetKey, WaitKey,
// ReadKbd or GetPointKey in the order they were pushed. A closing ordinary key shows that nothing
// extra was reported before it. LastPointer goes with the code read last, so it has to be checked
// before the next read. The CP437 test at the end needs no terminal and only converts text.
class Keys : public kttest::ScreenTest {
  protected:
    void Move(int col, int row) { term.Push(Event{Event::MouseMove, 0, col, row}); }
};

TEST_F(Keys, PointerMovesReportRowsFirstThenColumnsBeyondTheThreshold) {
    SetMouseThreshold(3);
    Move(40, 13);  // reference point
    Move(41, 14);  // one row down wins over a column
    Move(43, 14);  // 2 columns: not beyond 3
    Move(45, 14);  // 4 columns from 41: right
    Move(41, 14);  // 4 left
    // Two rows at once still give a single kMouseUp: the next code read is Enter.
    Move(41, 12);  // up
    term.Keys({kEnter});
    EXPECT_EQ(GetKey(), kMouseDown);
    EXPECT_EQ(GetKey(), kMouseRight);
    EXPECT_EQ(GetKey(), kMouseLeft);
    EXPECT_EQ(GetKey(), kMouseUp);
    EXPECT_EQ(GetKey(), kEnter);
}

TEST_F(Keys, ButtonsAndWaitKey) {
    term.Push(Event{Event::MousePress, 0, 10, 10, 3});
    term.Push(Event{Event::MouseRelease, 0, 10, 10, 3});
    Move(10, 10);
    // One row down, which GetKey would report as kMouseDown; WaitKey has to pass over it and the
    // release to reach the 'a'.
    Move(10, 11);
    term.Keys({'a'});
    EXPECT_EQ(GetKey(), kMouseRightButton);
    EXPECT_EQ(WaitKey(), 'a') << "moves are ignored by WaitKey";
}

TEST_F(Keys, ReadKbdSplitsExtendedKeysAndSkipsTheMouse) {
    term.Keys({kMouseLeftButton, kF1, 'x', kCtrlRight});
    // 0x84 is 132 = 128 + 4 and 0xe1 is 225 = 128 + 97, so a reader that took bytes from 128 up
    // for extended keys would return scans 4 and 97.
    term.Type("\x84\xe1");  // ä and ß: not the extended keys 4 and 97
    KbdKey k = ReadKbd();
    EXPECT_EQ(k.ch, 0);
    EXPECT_EQ(k.scan, 59);
    EXPECT_EQ(ReadKbd().ch, 'x');
    k = ReadKbd();
    EXPECT_EQ(k.scan, 116);
    EXPECT_EQ(ReadKbd().ch, 132);
    k = ReadKbd();
    EXPECT_EQ(k.ch, 225);
    EXPECT_EQ(k.scan, 0);
}

// What the terminal sends for the mouse, through the decoder to the code of
// GetPointKey and the place LastPointer gives with it.
TEST_F(Keys, MouseReportsReachTheProgramWithTheirPlace) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        Pointer::Kind kind;
        int col, row, button;
    };
    // The old form sends button, column and row as single characters 32 above their value: in
    // "C*8", 'C' is 67 - 32 = 35 (motion), '*' is column 10 and '8' is row 24. SGR writes the
    // numbers out and ends a release with a small m. The wheel-down row 12 lies above the start
    // row 13, so its kMouseDown can only come from the wheel, not from the place.
    const Case cases[] = {
        {"SGR motion to the bar", "\033[<35;12;24M", kMouseDown, Pointer::Move, 12, 24, 0},
        {"SGR motion, no button", "\033[<32;5;13M", kMouseLeft, Pointer::Move, 5, 13, 0},
        {"SGR left press", "\033[<0;10;24M\033[<0;10;24m", kMouseLeftButton, Pointer::Press, 10, 24,
         1},
        {"SGR right press", "\033[<2;70;3M\033[<2;70;3m", kMouseRightButton, Pointer::Press, 70, 3,
         3},
        {"SGR wheel up", "\033[<64;40;13M", kMouseUp, Pointer::Wheel, 40, 13, 4},
        {"SGR wheel down", "\033[<65;41;12M", kMouseDown, Pointer::Wheel, 41, 12, 5},
        {"old motion", "\033[MC*8", kMouseDown, Pointer::Move, 10, 24, 0},
        {"old left press and release", "\033[M 18\033[M#18", kMouseLeftButton, Pointer::Press, 17,
         24, 1},
        {"old right press", "\033[M\"*+\033[M#*+", kMouseRightButton, Pointer::Press, 10, 11, 3},
        {"old wheel down", "\033[Ma*+", kMouseDown, Pointer::Wheel, 10, 11, 5},
    };
    for (const Case& c : cases) {
        // Drops the pointer state of the case before, so that each direction is measured from
        // 40,13.
        ResetInput();
        Move(40, 13);
        for (const Event& e : kttest::DecodeKeys(kttest::RawChars(c.bytes))) term.Push(e);
        term.Keys({'x'});
        GetPointKey();  // the start at 40,13
        EXPECT_EQ(GetPointKey(), c.code) << c.what;
        Pointer p = LastPointer();
        EXPECT_EQ(p.kind, c.kind) << c.what;
        EXPECT_EQ(p.col, c.col) << c.what;
        EXPECT_EQ(p.row, c.row) << c.what;
        EXPECT_EQ(p.button, c.button) << c.what;
        EXPECT_EQ(GetPointKey(), 'x') << c.what << ": a release gives no code";
        EXPECT_EQ(LastPointer().kind, Pointer::None) << c.what << ": a key has no place";
    }
}

TEST_F(Keys, PointingAnswersEveryMoveWhereGetKeyWaitsForTheThreshold) {
    SetMouseThreshold(3);
    Move(40, 24);
    Move(41, 24);
    Move(42, 24);
    Move(45, 24);
    term.Keys({kEnter});
    EXPECT_EQ(GetKey(), kMouseRight) << "only the move beyond 3 columns counts";
    EXPECT_EQ(LastPointer().col, 45);
    EXPECT_EQ(GetKey(), kEnter);

    // One column left of 45, well within the threshold of 3 that still applies.
    Move(44, 24);
    Move(44, 23);
    Move(44, 23);
    term.Keys({kEnter});
    EXPECT_EQ(GetPointKey(), kMouseLeft);
    EXPECT_EQ(LastPointer().col, 44);
    EXPECT_EQ(GetPointKey(), kMouseUp);
    EXPECT_EQ(LastPointer().row, 23);
    EXPECT_EQ(GetPointKey(), kMouseRight) << "a report of the same cell still answers";
    EXPECT_EQ(GetPointKey(), kEnter);

    // A mouse code from a script has no place.
    term.Keys({kMouseLeftButton});
    EXPECT_EQ(GetPointKey(), kMouseLeftButton);
    EXPECT_EQ(LastPointer().kind, Pointer::None);
}

TEST(Cp437, RoundTripsEveryByteAndMarksMissingCharacters) {
    // The counter is an int because an 8-bit one would wrap before 256 and never end the loop.
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp437::FromUtf8(cp437::ToUtf8(one)), one) << b;
    }
    EXPECT_EQ("Maßstab Länge ▓█▒░ ■ √"_cp,
              std::string_view("Ma\xe1stab L\x84nge \xb2\xdb\xb1\xb0 \xfe \xfb"));
    // The euro sign takes three bytes in UTF-8 but gives one '?', so replacement goes by
    // character.
    EXPECT_EQ(cp437::FromUtf8("€"), "?");
}
