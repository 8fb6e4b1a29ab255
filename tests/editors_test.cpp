// The line editors: key scripts against the edited text, the cursor cell and
// the ending key; what they draw; the insert mode kept between calls.
#include "dialogs/editors.h"

#include <gtest/gtest.h>

#include <vector>

#include "harness.h"

namespace {

using kttest::ScreenTest;
using scr::Key;

// The field starts away from column 1, so a column number and a cell number can't be mixed up
// unnoticed: column 10 is cell 1, column 12 is cell 3.
constexpr int kCol = 10, kRow = 5;

// Keys of a script are GetKey codes (extended keys as second code + 128);
// kTyped + c is the character c as the keyboard delivers it when typed, which
// is how an umlaut (from 128 up) reaches the editors.
constexpr int kTyped = 0x1000;

// Turns CP437 bytes into script codes at or above kTyped. The loop variable must be unsigned:
// where char is signed, ä (0x84) would be -124, and kTyped - 124 falls below kTyped, so Queue
// would take it for a plain key code.
std::vector<int> Typed(std::string_view cp437) {
    std::vector<int> v;
    for (unsigned char c : cp437) v.push_back(kTyped + c);
    return v;
}

// Feeds a script to the terminal in order, before the editor runs; the editor then reads the keys
// as if they were being pressed.
void Queue(scr::HeadlessTerminal& term, const std::vector<int>& keys) {
    for (int k : keys) {
        // The mask takes kTyped off again, so 0x1084 is delivered as 0x84. Codes without the flag
        // keep their low byte, which holds an extended key's second code + 128.
        scr::Event e{scr::Event::Key, k & 0xFF};
        // The code alone is ambiguous from 128 up: ß is 225, and so is the extended key with
        // second code 97. The source tells the editor which of the two was meant.
        if (k >= kTyped) e.source = scr::Event::Char;
        term.Push(e);
    }
}

// Takes the left operand by value, so it can be extended and returned while the caller's vector
// stays as it was. Chains run left to right, which keeps the keys in the order they are written.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Insert mode outlives an editor call, so the fixture switches it off on both sides of each test.
// Otherwise a test that ends in insert mode would change what typing does in the next one.
class Editors : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dlg::SetInsertMode(false);
    }
    void TearDown() override {
        // Done here as well as in SetUp, so that tests outside this fixture don't inherit the mode
        // either.
        dlg::SetInsertMode(false);
        ScreenTest::TearDown();
    }
    // Cell of the field the cursor stands on (1 = the first cell).
    static int CursorCell() { return scr::WhereX() - kCol + 1; }
};

// One row of the KeyScripts table. The rows are filled by position, so a new or moved field means
// changing each of them.
struct Case {
    const char* name;
    // True runs EditNumber, false EditText.
    bool number;
    // Cells on the screen. The initial text may be longer and is then kept whole as long as
    // nothing is edited.
    int width;
    std::string initial;
    bool insert;
    // Has to finish with a key that ends the editor; a script that runs dry makes it throw
    // ScriptExhausted instead of returning.
    std::vector<int> keys;
    std::string text;  // result
    // Can be width + 1, since the cursor may stand just right of a full field.
    int cell;          // cursor cell after the last key
    // Extended keys come back without the 128 that the script adds: cursor up goes in as 200 and
    // is reported as 72. The right mouse button is reported as 27, like Esc.
    int key;           // ending key as the editor reports it
};

TEST_F(Editors, KeyScripts) {
    // Three rows traced. Insert in a full field: Right goes to cell 2, X pushes BCD along, D falls
    // out, leaving AXBC and cell 3. Overwrite in a full field: after End and Right the cursor is
    // on D, X replaces it and moves to cell 5, where Y and Z have no cell to go to. Words in "AB
    // CD": word right goes from cell 1 to 4 and then to 6 behind the text, word left goes back to
    // 4 and 1.
    const std::vector<Case> cases = {
        {"blank start, overwrite: A replaces the blank",
         false,
         12,
         " ",
         false,
         {'A', Key::kEnter},
         "A",
         2,
         13},
        {"blank start, insert: the blank moves right",
         false,
         12,
         " ",
         true,
         {'A', Key::kEnter},
         "A ",
         2,
         13},
        {"full field: cursor right of it, fifth digit ignored", true, 4, "", false,
         Typed("12345") + std::vector<int>{Key::kEnter}, "1234", 5, 13},
        {"backspace after a full field removes the last digit", true, 4, "", false,
         Typed("12345") + std::vector<int>{Key::kBackspace, Key::kEnter}, "123", 4, 13},
        {"number editor ignores letters, blank and Ins", true, 4, "", true,
         Typed("1a .") + std::vector<int>{Key::kIns} + Typed("5x") + std::vector<int>{Key::kEnter},
         "1.5", 4, 13},
        {"number editor takes the comma and overwrites in insert mode", true, 4, "12", true,
         Typed("3,2") + std::vector<int>{Key::kEnter}, "3,2", 4, 13},
        {"insert in a full field drops the last character",
         false,
         4,
         "ABCD",
         true,
         {Key::kRight, 'X', Key::kEnter},
         "AXBC",
         3,
         13},
        {"overwrite in a full field past its end is ignored",
         false,
         4,
         "ABCD",
         false,
         {Key::kEnd, Key::kRight, 'X', 'Y', 'Z', Key::kEnter},
         "ABCX",
         5,
         13},
        {"Ctrl+Y clears",
         false,
         12,
         "Hallo Welt",
         false,
         {Key::kRight, Key::kRight, Key::kCtrlY, Key::kEnter},
         "",
         1,
         13},
        {"End on a field with one free cell stands on the last character",
         false,
         4,
         "ABC",
         false,
         {Key::kEnd, Key::kEsc},
         "ABC",
         3,
         27},
        {"End, then right moves behind it",
         false,
         4,
         "ABC",
         false,
         {Key::kEnd, Key::kRight, Key::kEsc},
         "ABC",
         4,
         27},
        {"End with room goes behind the text",
         false,
         10,
         "ABC",
         false,
         {Key::kEnd, Key::kEsc},
         "ABC",
         4,
         27},
        {"End on an empty field of width 1 stays on the field",
         false,
         1,
         "",
         false,
         {Key::kEnd, 'Q', Key::kEsc},
         "Q",
         2,
         27},
        {"word right twice",
         false,
         10,
         "AB CD",
         false,
         {Key::kCtrlRight, Key::kCtrlRight, Key::kEsc},
         "AB CD",
         6,
         27},
        {"word right once",
         false,
         10,
         "AB CD",
         false,
         {Key::kCtrlRight, Key::kEsc},
         "AB CD",
         4,
         27},
        {"word right twice, word left once",
         false,
         10,
         "AB CD",
         false,
         {Key::kCtrlRight, Key::kCtrlRight, Key::kCtrlLeft, Key::kEsc},
         "AB CD",
         4,
         27},
        {"word right twice, word left twice",
         false,
         10,
         "AB CD",
         false,
         {Key::kCtrlRight, Key::kCtrlRight, Key::kCtrlLeft, Key::kCtrlLeft, Key::kEsc},
         "AB CD",
         1,
         27},
        {"word right on a full field goes one cell beyond it",
         false,
         4,
         "ABCD",
         false,
         {Key::kCtrlRight, Key::kEsc},
         "ABCD",
         5,
         27},
        {"Del in the middle closes the gap, cursor stays",
         false,
         10,
         "ABCD",
         false,
         {Key::kRight, Key::kDel, Key::kEnter},
         "ACD",
         2,
         13},
        {"Del behind the text, Backspace and left on cell 1 do nothing",
         false,
         10,
         "AB",
         false,
         {Key::kEnd, Key::kDel, Key::kHome, Key::kBackspace, Key::kLeft, Key::kEnter},
         "AB",
         1,
         13},
        {"Backspace in the middle",
         false,
         10,
         "ABCD",
         false,
         {Key::kRight, Key::kRight, Key::kBackspace, Key::kEnter},
         "ACD",
         2,
         13},
        {"right stops behind the text",
         false,
         10,
         "AB",
         false,
         {Key::kRight, Key::kRight, Key::kRight, Key::kRight, Key::kEnter},
         "AB",
         3,
         13},
        {"Home, then typing overwrites from the start",
         false,
         10,
         "ABCD",
         false,
         {Key::kEnd, Key::kHome, 'x', 'y', Key::kEnter},
         "xyCD",
         3,
         13},
        {"the accepted signs, umlauts and ß", false, 33, "", false,
         Typed(".,!;:_/-+*?()%=<>&\"` äöüÄÖÜß"_cp) + std::vector<int>{Key::kEnter},
         std::string(".,!;:_/-+*?()%=<>&\"` äöüÄÖÜß"_cp), 29, 13},
        {"characters that are not accepted are ignored", false, 20, "", false,
         Typed("#$'[\\]^{|}~@\t") + std::vector<int>{1, 3, 16, 127} + Typed("ok") +
             std::vector<int>{Key::kEnter},
         "ok", 3, 13},
        {"Esc returns the text edited so far",
         false,
         10,
         "AB",
         false,
         {'x', Key::kEsc},
         "xB",
         2,
         27},
        {"the right button is Esc",
         true,
         4,
         "12",
         false,
         {'3', Key::kMouseRightButton},
         "32",
         2,
         27},
        {"cursor up ends with 72", false, 10, "AB", false, {'x', Key::kUp}, "xB", 2, 72},
        {"cursor down ends with 80", false, 10, "AB", false, {Key::kDown}, "AB", 1, 80},
        {"PgUp ends with 73", false, 10, "AB", false, {Key::kPgUp}, "AB", 1, 73},
        {"PgDn ends with 81", false, 10, "AB", false, {Key::kPgDn}, "AB", 1, 81},
        {"F1 ends with 59", false, 10, "AB", false, {Key::kF1}, "AB", 1, 59},
        {"F10 ends with 68", true, 4, "12", false, {Key::kF10}, "12", 1, 68},
        {"Shift+F1 ends with 84", false, 10, "", false, {Key::kShiftF1}, "", 1, 84},
        {"Ctrl+F1 ends with 94", false, 10, "", false, {Key::kCtrlF1}, "", 1, 94},
        {"Alt+F10 ends with 113", false, 10, "", false, {Key::kAltF1 + 9}, "", 1, 113},
        {"other extended keys do not end the editor",
         false,
         10,
         "",
         false,
         {128 + 114, 128 + 117, 128 + 58, 128 + 69, 128 + 74, 128 + 78, 'a', Key::kEnter},
         "a",
         2,
         13},
        {"mouse events are skipped",
         false,
         10,
         "",
         false,
         {Key::kMouseLeftButton, Key::kMouseDown, 'a', Key::kEnter},
         "a",
         2,
         13},
        {"a long initial text is kept whole",
         false,
         4,
         "ABCDEFG",
         false,
         {Key::kEnter},
         "ABCDEFG",
         1,
         13},
    };
    for (const Case& c : cases) {
        // The checks below don't stop the loop, so the name is what ties a failure to its row.
        SCOPED_TRACE(c.name);
        scr::ResetVideo();
        // Set for each row, because the mode left by the row before would still be in force.
        dlg::SetInsertMode(c.insert);
        Queue(term, c.keys);
        dlg::EditResult r = c.number ? dlg::EditNumber(kCol, kRow, c.width, c.initial)
                                     : dlg::EditText(kCol, kRow, c.width, c.initial);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(CursorCell(), c.cell);
        EXPECT_EQ(r.key, c.key);
        // Catches an editor that stops too early with the expected text and key, which the three
        // checks above would let through.
        EXPECT_EQ(term.Pending(), 0u) << "the editor ended before the script did";
    }
}

TEST_F(Editors, DrawsTheFieldInItsColoursAndGivesTheTextColoursBack) {
    // Differs from the field's colours and from those of an untouched cell, so a missing restore
    // shows up.
    scr::SetTextAttr(scr::Attr(14, 1));
    term.Keys({Key::kRight, Key::kDel, Key::kEnter});
    dlg::EditText(kCol, kRow, 6, "ABCD");
    // The field: the text after the delete, blanks up to its width, black on cyan.
    EXPECT_EQ(Text(kCol, kRow, 7), "ACD    ");
    for (int c = kCol; c < kCol + 6; ++c) EXPECT_EQ(AttrAt(c, kRow), scr::Attr(0, 3)) << c;
    EXPECT_EQ(AttrAt(kCol + 6, kRow), scr::Attr(7, 0)) << "nothing written right of the field";
    EXPECT_EQ(scr::TextAttr(), scr::Attr(14, 1));
    EXPECT_NE(scr::GetCursor(), scr::CursorShape::Hidden) << "left visible";
}

TEST_F(Editors, MonochromeFieldIsLightGreyOnBlack) {
    scr::HeadlessTerminal mono(false);
    // From here the editor reads its keys from mono, not from the fixture's term.
    scr::SetTerminal(&mono);
    mono.Keys({'x', Key::kEnter});
    dlg::EditText(kCol, kRow, 3, "");
    EXPECT_EQ(Text(kCol, kRow, 3), "x  ");
    // Looks at a padding blank, not at the typed x, so the colour is checked for the unused part
    // of the field too.
    EXPECT_EQ(AttrAt(kCol + 2, kRow), scr::Attr(7, 0));
    // mono is destroyed when the test ends, so the fixture's terminal has to be back in place
    // before that.
    scr::SetTerminal(&term);
}

TEST_F(Editors, ScreenFollowsInsertAndClear) {
    dlg::SetInsertMode(true);
    term.Keys({Key::kRight, 'X'});
    // Without an ending key the editor is cut off while waiting for more input, which leaves the
    // screen as a user would see it in the middle of editing.
    EXPECT_THROW(dlg::EditText(kCol, kRow, 4, "ABCD"), scr::ScriptExhausted);
    // The fifth cell stays blank: the D pushed out by X is dropped, not drawn right of the field.
    EXPECT_EQ(Text(kCol, kRow, 5), "AXBC ");
    EXPECT_EQ(scr::WhereX(), kCol + 2);

    scr::ResetVideo();
    term.Keys({Key::kCtrlY});
    EXPECT_THROW(dlg::EditText(kCol, kRow, 4, "ABCDEFG"), scr::ScriptExhausted);
    // Ctrl+Y blanks the field's width; what ran over its end stays on the screen.
    EXPECT_EQ(Text(kCol, kRow, 7), "    EFG");
}

TEST_F(Editors, InsertModeOutlivesTheCallWhileTheCursorStartsAsHalfBlock) {
    term.Keys({Key::kIns});
    EXPECT_THROW(dlg::EditText(kCol, kRow, 10, ""), scr::ScriptExhausted);
    // The switch takes effect at the keypress, so it holds even though the call was ended by an
    // exception.
    EXPECT_TRUE(dlg::GetInsertMode());
    EXPECT_EQ(scr::GetCursor(), scr::CursorShape::Full);

    // The next dialog: still inserting, but the cursor shape starts as half block.
    EXPECT_THROW(dlg::EditText(kCol, kRow, 10, "AB"), scr::ScriptExhausted);
    // No keys were queued for that call, so this is the shape the editor sets at its start.
    EXPECT_EQ(scr::GetCursor(), scr::CursorShape::Half);
    term.Keys({'x', Key::kEnter});
    // Overwriting would have given "xB"; "xAB" proves the mode was still on in spite of the half
    // block.
    EXPECT_EQ(dlg::EditText(kCol, kRow, 10, "AB").text, "xAB");

    // The number editor neither reads nor switches it.
    term.Keys({Key::kIns, '9', Key::kEnter});
    // The 9 replaces the 1. Inserting would have given "912".
    EXPECT_EQ(dlg::EditNumber(kCol, kRow, 4, "12").text, "92");
    EXPECT_TRUE(dlg::GetInsertMode());

    term.Keys({Key::kIns, Key::kEnter});
    dlg::EditText(kCol, kRow, 10, "");
    EXPECT_FALSE(dlg::GetInsertMode());
    EXPECT_EQ(scr::GetCursor(), scr::CursorShape::Half);
}

TEST_F(Editors, WriteFullLineCentresTheTextInABlankRow) {
    // The # signs make sure the blanks around the text are really written and weren't there
    // before.
    scr::FillRect(1, 25, 80, 25, 7, 0, '#');
    std::string prompt = "Bitte geben Sie den Namen der neuen Datei ein";
    dlg::WriteFullLine(25, {15, 3}, prompt);
    // The prompt has 45 characters, which leaves 35 blanks; the odd one goes to the right, hence
    // 17 and 18.
    EXPECT_EQ(Row(25), std::string(17, ' ') + prompt + std::string(18, ' '));
    EXPECT_EQ(AttrAt(1, 25), scr::Attr(15, 3));
    EXPECT_EQ(AttrAt(80, 25), scr::Attr(15, 3));

    // Longer than the row: its middle 80 characters.
    std::string longer = "abcd" + std::string(79, 'x') + "efgh";  // 87 characters
    dlg::WriteFullLine(24, {0, 7}, longer);
    // 7 of the 87 characters have to go: 3 on the left (abc) and 4 on the right (efgh), the same
    // rounding as for the blanks.
    EXPECT_EQ(Row(24), "d" + std::string(79, 'x'));
}

}  // namespace
