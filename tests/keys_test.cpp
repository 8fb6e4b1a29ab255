// GetKey: the relative-mouse emulation and the editors' keyboard stream.
#include <gtest/gtest.h>

#include "harness.h"

using namespace scr;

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
    Move(10, 11);
    term.Keys({'a'});
    EXPECT_EQ(GetKey(), kMouseRightButton);
    EXPECT_EQ(WaitKey(), 'a') << "moves are ignored by WaitKey";
}

TEST_F(Keys, ReadKbdSplitsExtendedKeysAndSkipsTheMouse) {
    term.Keys({kMouseLeftButton, kF1, 'x', kCtrlRight});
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

TEST(Cp437, RoundTripsEveryByteAndMarksMissingCharacters) {
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp437::FromUtf8(cp437::ToUtf8(one)), one) << b;
    }
    EXPECT_EQ("Maßstab Länge ▓█▒░ ■ √"_cp,
              std::string_view("Ma\xe1stab L\x84nge \xb2\xdb\xb1\xb0 \xfe \xfb"));
    EXPECT_EQ(cp437::FromUtf8("€"), "?");
}
