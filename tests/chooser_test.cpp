// The colour chooser: its window, the palettes and arrows, the sample box,
// moving between the items, wrap-around, cancel and accept.
#include "dialogs/chooser.h"

#include <gtest/gtest.h>

#include <functional>

#include "harness.h"

using namespace scr;

namespace {

// Runs the colour chooser on a headless terminal that plays a scripted queue of keys and mouse
// events, then compares cells, returned colours and beeps with fixed values. Some tests feed a
// complete script and check what the chooser gives back; others let the script run dry, so that
// ScriptExhausted leaves the open window on screen to be examined. Events are queued before the
// chooser starts, because it takes them while it runs. The tests share one geometry: frame at
// columns 26 to 56 and rows 9 to 17, swatch n at column 39 + n, sample box at columns 59 to 77.
class Chooser : public kttest::ScreenTest {
  protected:
    // A screen the chooser does not draw itself: dots, yellow on red.
    void Backdrop() { FillRect(1, 1, 80, 25, 14, 4, '.'); }
    // The chooser's own window colours.
    ColorPair win{15, 3};
    // Runs the chooser until the key script runs dry, leaving its window on screen.
    void RunUntilWaiting(int fore, int back, std::initializer_list<int> keys) {
        // The keys go behind whatever is already queued, so a click the caller queued first is
        // played first.
        term.Keys(keys);
        // The exception leaves ChooseColors in the middle of its wait, so the window is not taken
        // down. fore and back are copies here: changed colours show on the screen, not in the
        // caller's variables.
        EXPECT_THROW(dlg::ChooseColors(win, fore, back), ScriptExhausted);
    }
};

TEST_F(Chooser, WindowPalettesArrowsAndSampleBox) {
    Backdrop();
    win = {14, 1};
    RunUntilWaiting(12, 2, {});
    const std::string dots(21, '.');
    // With foreground 12 and background 2 the arrows stand at columns 39 + 12 = 51 on row 10 and
    // 39 + 2 = 41 on row 12, above their swatches.
    const char* rows[] = {
        "╒════════◄Farbpalette►════════╕", "│                        ↓    │",
        "│ Vordergrund■■■■■■■■■■■■■■■■ │", "│              ↓              │",
        "│ Hintergrund■■■■■■■■■■■■■■■■ │", "│                             │",
        "│ Ende & Farben sichern       │", "│                             │",
        "╘═════════════════════════════╛",
    };
    const char* sample[] = {"╒═════════════════╕", "│ Vordergrund: 12 │", "│ Hintergrund:  2 │",
                            "╘═════════════════╛"};
    for (int k = 0; k < 9; ++k) {
        int row = 9 + k;
        EXPECT_EQ(Text(26, row, 31), rows[k]) << "row " << row;
        // The sample box takes rows 11 to 14. Beside it, columns 57, 58 and 78 to 80 must still
        // show the backdrop's dots; on the other rows all 24 columns must.
        if (row >= 11 && row <= 14) {
            EXPECT_EQ(Text(57, row, 2), "..") << "row " << row;
            EXPECT_EQ(Text(59, row, 19), sample[row - 11]) << "row " << row;
            EXPECT_EQ(Text(78, row, 3), "...") << "row " << row;
        } else {
            EXPECT_EQ(Text(57, row, 24), std::string(24, '.')) << "row " << row;
        }
    }
    EXPECT_EQ(Text(26, 18, 55), std::string(55, '.'));

    EXPECT_EQ(AttrAt(26, 9), Attr(14, 1)) << "frame";
    EXPECT_EQ(AttrAt(35, 9), Attr(14, 1)) << "title";
    // Columns 28 and 38 are the first and last letters of Vordergrund: the selection colours reach
    // both ends of the text, and the first letter loses its own colour.
    EXPECT_EQ(AttrAt(28, 11), Attr(15, 0)) << "item 1 selected at the start";
    EXPECT_EQ(AttrAt(38, 11), Attr(15, 0));
    EXPECT_EQ(AttrAt(28, 13), Attr(15, 1)) << "hot letter";
    EXPECT_EQ(AttrAt(29, 13), Attr(14, 1)) << "item text";
    EXPECT_EQ(AttrAt(28, 15), Attr(15, 1));
    EXPECT_EQ(AttrAt(48, 15), Attr(14, 1));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(AttrAt(39 + i, 11), Attr(i, 1)) << "foreground palette " << i;
        // A foreground swatch carries its number as foreground on the window's background, a
        // background swatch as its background. Number 8 is the exception, with 7 in front instead
        // of 1.
        EXPECT_EQ(AttrAt(39 + i, 13), i == 8 ? Attr(7, 8) : Attr(1, i))
            << "background palette " << i;
        EXPECT_EQ(AttrAt(39 + i, 10), Attr(0, 1)) << "arrow row " << i;
        EXPECT_EQ(AttrAt(39 + i, 12), Attr(0, 1)) << "arrow row " << i;
    }
    // The sample shows the chosen pair, 12 on 2, on its frame as well as on its text.
    for (int r = 11; r <= 14; ++r)
        for (int c = 59; c <= 77; ++c) ASSERT_EQ(AttrAt(c, r), Attr(12, 2)) << c << "," << r;
    // The shadow only blackens the background: right of the frame and below it.
    EXPECT_EQ(AttrAt(57, 10), Attr(14, 0));
    EXPECT_EQ(AttrAt(58, 17), Attr(14, 0));
    EXPECT_EQ(AttrAt(28, 18), Attr(14, 0));
    EXPECT_EQ(AttrAt(58, 18), Attr(14, 0));
    // These three cells bound the shadow: it starts one row below the frame's top and two columns
    // right of its left edge, and is two columns wide, so they keep the red background.
    EXPECT_EQ(AttrAt(57, 9), Attr(14, 4));
    EXPECT_EQ(AttrAt(27, 18), Attr(14, 4));
    EXPECT_EQ(AttrAt(59, 10), Attr(14, 4));
}

TEST_F(Chooser, ChangesRedrawArrowSampleAndSelection) {
    Backdrop();
    // Two steps right take the foreground from 12 to 14; after the hot letter h, three steps left
    // take the background through 1 and 0 to 15.
    RunUntilWaiting(12, 2, {kRight, kRight, 'h', kLeft, kLeft, kLeft});
    EXPECT_EQ(Text(39, 10, 16), std::string(14, ' ') + "↓ ");
    EXPECT_EQ(Text(39, 12, 16), std::string(15, ' ') + "↓") << "background 2 - 3 wraps to 15";
    EXPECT_EQ(Text(59, 12, 19), "│ Vordergrund: 14 │");
    EXPECT_EQ(Text(59, 13, 19), "│ Hintergrund: 15 │");
    EXPECT_EQ(AttrAt(60, 12), Attr(14, 15));
    EXPECT_EQ(AttrAt(28, 13), Attr(15, 0)) << "Hintergrund now selected";
    EXPECT_EQ(AttrAt(28, 11), Attr(15, 3)) << "Vordergrund back with its hot letter";
    EXPECT_EQ(AttrAt(29, 11), Attr(15, 3));
    EXPECT_EQ(term.beeps, 0);
}

TEST_F(Chooser, KeysMoveChangeCancelAndAccept) {
    // A wanted foreground of 16 means cancelled. No chosen colour can be 16, since a start value
    // outside 0 to 15 becomes 7 for the foreground and 0 for the background. Cancelling does not
    // put the background back: from 0 on 15, Left, H, Right and Esc give 16 and 0.
    struct Case {
        const char* what;
        int fore, back;
        std::vector<int> keys;
        int wantFore, wantBack, beeps;
    } cases[] = {
        {"start clamps foreground 16", 16, 5, {kDown, kDown, kEnter}, 7, 5, 0},
        {"start clamps -1 and 20", -1, 20, {kDown, kDown, kEnter}, 7, 0, 0},
        {"right on 15 gives 0, left on 0 gives 15",
         15,
         0,
         {kRight, kDown, kLeft, kDown, kEnter},
         0,
         15,
         0},
        {"Enter on Vordergrund goes to Hintergrund",
         5,
         5,
         {kEnter, kRight, kEnter, kEnter},
         5,
         6,
         0},
        {"up from the first item is the last", 5, 5, {kUp, kLeft, kRight, kEnter}, 5, 5, 2},
        {"down from the last item is the first", 5, 5, {kUp, kDown, kRight, kUp, kEnter}, 6, 5, 0},
        {"hot letters", 1, 1, {'h', kRight, 'V', kRight, 'v', kDown, kDown, kEnter}, 2, 2, 0},
        {"mouse moves and left button",
         1,
         1,
         {kMouseRight, kMouseDown, kMouseLeft, kMouseUp, kMouseUp, kMouseLeftButton},
         2,
         0,
         0},
        {"other keys beep", 3, 4, {'x', kF1, kHome, kDown, kDown, kEnter}, 3, 4, 3},
        {"same colours are accepted", 9, 9, {kDown, kDown, kEnter}, 9, 9, 0},
        {"Esc cancels, background as moved", 0, 15, {kLeft, 'H', kRight, kEsc}, 16, 0, 0},
        {"E cancels", 3, 3, {kRight, kDown, kDown, 'E'}, 16, 3, 0},
        {"e cancels", 3, 3, {kDown, kDown, 'e'}, 16, 3, 0},
        {"right button cancels", 3, 3, {kMouseRightButton}, 16, 3, 0},
    };
    for (const Case& c : cases) {
        // Each case starts on a fresh screen and with the beeps at zero, because both live in the
        // fixture and would carry over from the case before.
        ResetVideo();
        term.beeps = 0;
        term.Keys(c.keys);
        int f = c.fore, b = c.back;
        dlg::ChooseColors(win, f, b);
        EXPECT_EQ(f, c.wantFore) << c.what;
        EXPECT_EQ(b, c.wantBack) << c.what;
        EXPECT_EQ(term.beeps, c.beeps) << c.what;
        // Keys left over mean that the chooser returned before the end of its script; too few keys
        // would show as ScriptExhausted instead.
        EXPECT_EQ(term.Pending(), 0u) << c.what << ": ended too early";
        EXPECT_EQ(ScreenStackDepth(), 0) << c.what;
    }
}

TEST_F(Chooser, RestoresOnlyTheRectangleItPushed) {
    Backdrop();
    term.Keys({kEsc});
    int f = 1, b = 2;
    dlg::ChooseColors(win, f, b);
    // The saved rectangle is 51 columns wide, 26 to 76, and covers the frame's nine rows.
    for (int r = 9; r <= 17; ++r) EXPECT_EQ(Text(26, r, 51), std::string(51, '.')) << r;
    // Column 77 lies one past the saved rectangle, so the right edge of the sample box is left
    // standing.
    EXPECT_EQ(Text(77, 11, 1), "╕") << "the sample box's last column stays";
    EXPECT_EQ(AttrAt(40, 18), Attr(14, 0)) << "the shadow row below the frame stays";
}

// Clicks with their place (the window at 26, 9): a swatch sets its colour and
// makes its palette's item current, the last item's text accepts; moves and
// clicks elsewhere change nothing.
TEST_F(Chooser, ClicksOnSwatchesAndItems) {
    constexpr int kFgRow = 11, kBgRow = 13, kSwatch0 = 39;
    // The script runs against the terminal before the chooser is called; each case starts from
    // foreground 1 and background 2. A wanted foreground of 16 again means cancelled.
    struct Case {
        const char* what;
        std::function<void(HeadlessTerminal&)> script;
        int wantFore, wantBack;
    } cases[] = {
        {"foreground swatch, then Ende",
         [](auto& t) {
             t.Click(kSwatch0 + 4, kFgRow);
             t.Click(28, 15);
         },
         4, 2},
        {"background swatches 0 and 15, accept with the last letter of the text",
         [](auto& t) {
             t.Click(kSwatch0 + 15, kBgRow);
             t.Click(kSwatch0, kBgRow);
             // The text is 21 letters long and starts at column 28, so its last letter is at 48.
             t.Click(48, 15);
         },
         1, 0},
        {"a swatch makes its item current: Right then steps that colour",
         [](auto& t) {
             t.Click(kSwatch0 + 9, kBgRow);
             // Right acts on the current item: 9 becomes 10 only if the click has moved the
             // selection to Hintergrund. Down then leads to the last item and Enter accepts.
             t.Keys({kRight, kDown, kEnter});
         },
         1, 10},
        {"a click on Hintergrund makes it current",
         [](auto& t) {
             t.Click(30, kBgRow);
             t.Keys({kRight, kDown, kEnter});
         },
         1, 3},
        {"moves and clicks elsewhere change nothing",
         [](auto& t) {
             t.MoveTo(kSwatch0 + 3, kFgRow);
             t.MoveTo(kSwatch0 + 3, kBgRow);
             t.MoveTo(28, 15);
             // Just outside the targets: column 55 is one past swatch 15, 27 one left of the item
             // text, row 12 holds an arrow, 49 is one past the last item's text, and 60, 12 is in
             // the sample box.
             t.Click(kSwatch0 + 16, kFgRow);
             t.Click(27, kBgRow);
             t.Click(28, 12);
             t.Click(49, 15);
             t.Click(60, 12);
             // Two steps down reach the last item only from Vordergrund, so this also shows that
             // no click above moved the selection.
             t.Keys({kDown, kDown, kEnter});
         },
         1, 2},
        {"right button cancels", [](auto& t) { t.Press(kSwatch0 + 4, kFgRow, 3); }, 16, 2},
    };
    for (const Case& c : cases) {
        ResetVideo();
        c.script(term);
        int f = 1, b = 2;
        dlg::ChooseColors(win, f, b);
        EXPECT_EQ(f, c.wantFore) << c.what;
        EXPECT_EQ(b, c.wantBack) << c.what;
        EXPECT_EQ(term.Pending(), 0u) << c.what << ": ended too early";
        EXPECT_EQ(term.beeps, 0) << c.what;
        EXPECT_EQ(ScreenStackDepth(), 0) << c.what;
    }
}

TEST_F(Chooser, ASwatchClickRedrawsArrowAndSample) {
    Backdrop();
    // The click on background swatch 12 is queued ahead of the empty key list; once it is handled
    // the script is dry and the redrawn window stays.
    term.Click(39 + 12, 13);
    RunUntilWaiting(1, 2, {});
    EXPECT_EQ(Text(39, 12, 16), std::string(12, ' ') + "↓   ");
    EXPECT_EQ(Text(59, 13, 19), "│ Hintergrund: 12 │");
    EXPECT_EQ(AttrAt(60, 12), Attr(1, 12));
    EXPECT_EQ(AttrAt(28, 13), Attr(15, 0)) << "Hintergrund selected";
}

}  // namespace
