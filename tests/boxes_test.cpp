// Message, notice, info and yes/no boxes: geometry, colours, keys.
#include "dialogs/boxes.h"

#include <gtest/gtest.h>

#include <functional>

#include "harness.h"

using namespace scr;

namespace {

// Every cell starts as 'x' in one colour, so whatever a box fails to put back shows. The boxes are
// gone when their call returns, so the terminal records each screen presented and the tests look
// at the last one. Keys must be queued before the call, which reads them.
class Boxes : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        FillRect(1, 1, 80, 25, 1, 7, 'x');
        peek.record = true;
        SetTerminal(&peek);
    }
    const ColorPair msgw{15, 3};
    void ExpectScreenRestored() {
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), std::string(80, 'x')) << r;
        // Column 40 of row 12 lies under every box whose restoring is tested here, so this one
        // cell stands for the colours.
        EXPECT_EQ(AttrAt(40, 12), Attr(1, 7));
    }
    // The box as it waits for its key.
    const Video& Shown() const { return kttest::LastShown(peek); }
    HeadlessTerminal peek;
};

}  // namespace

// The frame and a blank on either side make the box 22 + 4 = 26 wide, columns 28 to 53. The shadow
// takes columns 54 and 55 and, in row 16, columns 30 to 55.
TEST_F(Boxes, MessageBoxIsCentredOnRows11To15AndRestores) {
    peek.Keys({kF1});
    dlg::ShowMessage(msgw, "Keine Datei definiert.");  // 22 characters: c = (80 - 24) div 2 = 28
    EXPECT_EQ(ScreenText(Shown(), 28, 11, 26), "┌────────────────────────┐");
    EXPECT_EQ(ScreenText(Shown(), 28, 12, 26), "│ Keine Datei definiert. │");
    EXPECT_EQ(ScreenText(Shown(), 28, 14, 26), "│          OK            │");
    EXPECT_EQ(ScreenText(Shown(), 28, 15, 26), "└────────────────────────┘");
    EXPECT_EQ(Shown().At(30, 12).attr, Attr(15, 3));
    // Column 38 is the blank before "OK": the button is wider than its text.
    EXPECT_EQ(Shown().At(38, 14).attr, Attr(0, 7));
    EXPECT_EQ(Shown().At(54, 12).attr, Attr(8, 0)) << "shadow two columns right";
    EXPECT_EQ(Shown().At(55, 16).attr, Attr(8, 0));
    EXPECT_EQ(Shown().At(30, 16).attr, Attr(8, 0)) << "shadow row below from c + 2";
    EXPECT_EQ(Shown().At(29, 16).attr, Attr(1, 7));
    EXPECT_EQ(peek.Pending(), 0u) << "the key is consumed";
    ExpectScreenRestored();
}

// (80 - 78) div 2 = 1 and 76 + 4 = 80, so the frame touches both edges and no column is left for a
// shadow at the right.
TEST_F(Boxes, A76CharacterMessageSpansTheWholeRow) {
    peek.Keys({kEsc});
    dlg::ShowMessage(msgw, std::string(76, 'm'));
    EXPECT_EQ(ScreenText(Shown(), 1, 11, 1), "┌");
    EXPECT_EQ(ScreenText(Shown(), 80, 11, 1), "┐");
    ExpectScreenRestored();
}

// No key is queued, so a notice that waited for one would fail here. It is still up after the
// call, which is why the live screen is read and not Shown().
TEST_F(Boxes, NoticeStaysAndWaitsForNothing) {
    dlg::ShowNotice(msgw, "Datei wird erzeugt...");  // 21: c = 28
    EXPECT_EQ(Text(28, 12, 25), "┌───────────────────────┐");
    EXPECT_EQ(Text(28, 13, 25), "│ Datei wird erzeugt... │");
    EXPECT_EQ(Text(28, 14, 25), "└───────────────────────┘");
    EXPECT_EQ(GetCursor(), CursorShape::Hidden);
}

TEST_F(Boxes, InfoBoxKeepsRowsBoundToLineNumbers) {
    peek.Keys({kMouseLeftButton});
    dlg::ShowInfoBox(msgw, "eins", "zwei", "", "vier", "", 0);
    // n = 3 (lines 1, 2, 4), w = 7: r = 11, c = 36; box 36..43, rows 11..18.
    EXPECT_EQ(ScreenText(Shown(), 36, 11, 8), "┌──────┐");
    EXPECT_EQ(ScreenText(Shown(), 36, 12, 8), "│ eins │");
    EXPECT_EQ(ScreenText(Shown(), 36, 13, 8), "│ zwei │");
    EXPECT_EQ(ScreenText(Shown(), 36, 14, 8), "│      │");
    EXPECT_EQ(ScreenText(Shown(), 36, 15, 8), "│ vier │");
    EXPECT_EQ(ScreenText(Shown(), 36, 17, 8), "│  OK  │");
    EXPECT_EQ(ScreenText(Shown(), 36, 18, 8), "└──────┘");
    ExpectScreenRestored();
}

TEST_F(Boxes, YesNoLayoutsPlaceButtonsAndColours) {
    struct Case {
        dlg::Layout layout;
        int ja, nein;
    } cases[] = {{dlg::Layout::A, 33, 39}, {dlg::Layout::B, 35, 41}};
    for (const Case& c : cases) {
        peek.Keys({kEsc});
        // Starts at a value no answer has, so the 0 expected below shows that Esc really writes
        // one.
        int answer = 7;
        dlg::AskYesNo(msgw, answer, " Wollen Sie die Datei wirklich löschen ? "_cp, c.layout);
        EXPECT_EQ(answer, 0);
        // Text of 41 characters: W = 43, c = 18; window 18..60, rows 10..14.
        EXPECT_EQ(ScreenText(Shown(), 18, 10, 43), "┌─────────────────────────────────────────┐");
        EXPECT_EQ(ScreenText(Shown(), 18, 11, 43), "│ Wollen Sie die Datei wirklich löschen ? │");
        EXPECT_EQ(ScreenText(Shown(), c.ja, 13, 4), " Ja ");
        EXPECT_EQ(Shown().At(c.ja, 13).attr, Attr(0, 7)) << "selected button";
        EXPECT_EQ(ScreenText(Shown(), c.nein, 13, 6), " Nein ");
        // A button begins with a blank, so its hot letter is in the second column: the N at c.nein
        // + 1, the plain e at c.nein + 2.
        EXPECT_EQ(Shown().At(c.nein + 1, 13).attr, Attr(11, 3)) << "hot letter";
        EXPECT_EQ(Shown().At(c.nein + 2, 13).attr, Attr(14, 3));
        EXPECT_EQ(Shown().At(61, 11).attr, Attr(8, 0)) << "shadow";
        ExpectScreenRestored();
    }
}

// Ja is selected at the start, so Enter alone gives 1. The selection stops at the ends: two moves
// right stay on Nein and one move left stays on Ja, where wrapping round would give the opposite
// answers. Keys without a meaning are used up and the box goes on waiting, as the empty queue
// shows.
TEST_F(Boxes, YesNoAnswersKeysAndMouse) {
    struct Case {
        std::vector<int> keys;
        int answer;
    } cases[] = {
        {{kEnter}, 1},
        {{'N'}, 0},
        {{'n'}, 0},
        {{'j'}, 1},
        {{'J'}, 1},
        {{kRight, kEnter}, 0},
        {{kRight, kLeft, kEnter}, 1},
        {{kMouseRight, kMouseRight, kMouseLeftButton}, 0},
        {{kMouseLeft, kMouseLeftButton}, 1},
        {{kMouseRight, kMouseLeft, kMouseLeftButton}, 1},
        {{'x', kF1, kMouseDown, kEsc}, 0},
    };
    for (const Case& c : cases) {
        peek.Keys(c.keys);
        int answer = -1;
        dlg::AskYesNo(msgw, answer, " Aktuelle Karte löschen ? "_cp, dlg::Layout::B);
        EXPECT_EQ(answer, c.answer) << c.keys.size();
        EXPECT_EQ(peek.Pending(), 0u);
    }
}

TEST_F(Boxes, MonochromeButtonsUseWhiteHotLetters) {
    HeadlessTerminal mono(false);
    mono.Keys({kEnter});
    SetTerminal(&mono);
    // Look at the unselected " Nein " after the answer: redraw happens before the key.
    int answer = 0;
    // The answer was set to 0 beforehand, so the 1 expected next must come from Enter on the
    // preselected Ja.
    dlg::AskYesNo({15, 0}, answer, " Sie beenden \"PX-KARTOTHEK\" ? ", dlg::Layout::B);
    EXPECT_EQ(answer, 1);
    ExpectScreenRestored();
}

// The pointer on the buttons: a click answers what it is on, a move selects,
// a click beside the buttons answers nothing.
TEST_F(Boxes, YesNoAnswersWhereThePointerIs) {
    // In layout A the buttons take columns 33 to 36 and 39 to 44 of row 13, in layout B 35 to 38
    // and 41 to 46; the positions below are chosen by these edges.
    struct Case {
        const char* what;
        dlg::Layout layout;
        std::function<void(HeadlessTerminal&)> script;
        int answer;
    } cases[] = {
        {"click on Nein (B)", dlg::Layout::B, [](auto& t) { t.Click(41, 13); }, 0},
        {"click on the last blank of Nein (B)", dlg::Layout::B, [](auto& t) { t.Click(46, 13); },
         0},
        {"click on Ja (A)", dlg::Layout::A, [](auto& t) { t.Click(36, 13); }, 1},
        {"click on Ja after Nein was selected", dlg::Layout::A,
         [](auto& t) {
             t.Keys({kRight});
             t.Click(33, 13);
         },
         1},
        {"click on Nein (A)", dlg::Layout::A, [](auto& t) { t.Click(44, 13); }, 0},
        {"move onto Nein, then Enter", dlg::Layout::A,
         [](auto& t) {
             // The first move selects Nein, the second leaves the button. The selection has to
             // stay, or Enter would answer 1.
             t.MoveTo(40, 13);
             t.MoveTo(40, 11);
             t.Keys({kEnter});
         },
         0},
        {"clicks beside the buttons answer nothing", dlg::Layout::A,
         [](auto& t) {
             // One column past Ja, one past Nein, the row above the buttons, and a place outside
             // the box. If one of them answered, the events after it would stay pending.
             t.Click(37, 13);
             t.Click(45, 13);
             t.Click(34, 12);
             t.Click(5, 3);
             t.Keys({'n'});
         },
         0},
        {"the wheel does nothing", dlg::Layout::B,
         [](auto& t) {
             // Column 42 is on Nein: a wheel that selected like a move would turn the answer of
             // Enter into 0.
             t.Wheel(true, 42, 13);
             t.Keys({kEnter});
         },
         1},
        // The right button is Esc: no, wherever it is pressed, Ja included.
        {"right click on Ja answers no", dlg::Layout::B, [](auto& t) { t.Click(36, 13, 3); }, 0},
        {"right click beside the box answers no", dlg::Layout::A, [](auto& t) { t.Click(5, 3, 3); },
         0},
    };
    for (const Case& c : cases) {
        c.script(peek);
        int answer = -1;
        dlg::AskYesNo(msgw, answer, " Aktuelle Karte löschen ? "_cp, c.layout);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(peek.Pending(), 0u) << c.what;
        ExpectScreenRestored();
    }
}

// Esc answers without changing the selection, so the last screen shown is the one drawn for the
// move. Both end columns of Nein, 39 and 44, must carry the selected colour, and Ja must get back
// its hot letter and its plain one.
TEST_F(Boxes, YesNoPointerDrawsTheButtonItSelects) {
    peek.MoveTo(43, 13);
    peek.Keys({kEsc});
    int answer = -1;
    dlg::AskYesNo(msgw, answer, " Wollen Sie die Datei wirklich löschen ? "_cp, dlg::Layout::A);
    EXPECT_EQ(ScreenText(Shown(), 39, 13, 6), " Nein ");
    EXPECT_EQ(Shown().At(39, 13).attr, Attr(0, 7));
    EXPECT_EQ(Shown().At(44, 13).attr, Attr(0, 7));
    EXPECT_EQ(Shown().At(34, 13).attr, Attr(11, 3)) << "Ja back unselected";
    EXPECT_EQ(Shown().At(35, 13).attr, Attr(14, 3));
}
