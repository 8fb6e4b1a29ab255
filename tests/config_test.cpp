// The Config menu's choices: colour pairs through the chooser, the menu
// shadow switch and the about box.
#include "main/shell/config.h"

#include <gtest/gtest.h>

#include "harness.h"
#include "main/database/commands.h"
#include "main/shell/mainscreen.h"
#include "main/shell/profile.h"

using namespace scr;
using kt::App;

namespace {

class Config : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        peek.record = true;
        SetTerminal(&peek);
    }
    HeadlessTerminal peek;
};

// Right on Vordergrund, to Hintergrund, Right, to the last item, accept.
const std::vector<int> kOneUpAndAccept = {kRight, kEnter, kRight, kEnter, kEnter};
// The same moves, then Esc.
const std::vector<int> kOneUpAndCancel = {kRight, kEnter, kRight, kEsc};

using Pair = ColorPair App::*;
const Pair kPairs[] = {&App::Menu, &App::Msgw, &App::Tit, &App::Help};

TEST_F(Config, ColourChoicesShowTheirPairAndTakeItOverOnAccept) {
    for (int choice = 1; choice <= 4; ++choice) {
        ResetVideo();
        App app = kttest::ColourApp();
        app.Menu = {1, 2};
        app.Msgw = {4, 5};
        app.Tit = {9, 6};
        app.Help = {11, 12};
        App before = app;
        kt::DrawMainScreen(app);
        Video screen = Vid();
        peek.shown.clear();
        peek.Keys(kOneUpAndAccept);

        kt::ConfigChoice(app, choice);

        const Pair& p = kPairs[choice - 1];
        EXPECT_EQ((app.*p).fore, (before.*p).fore + 1) << choice;
        EXPECT_EQ((app.*p).back, (before.*p).back + 1) << choice;
        for (const Pair& other : kPairs) {
            if (&other != &p) {
                EXPECT_EQ(app.*other, before.*other) << choice;
            }
        }
        EXPECT_EQ(peek.Pending(), 0u);
        // The chooser's own window is in the message colours (as they were)
        // and starts on the pair being changed.
        EXPECT_EQ(peek.shown.front().At(26, 9).attr, Attr(4, 5)) << choice;
        EXPECT_EQ(peek.shown.front().At(60, 12).attr, Attr(before.*p)) << choice;
        // The whole screen comes back; for the title colours the title line
        // is written again in the new pair.
        if (choice == 3) {
            EXPECT_EQ(Row(1), " PX-KARTOTHEK 1.0" + std::string(63, ' '));
            for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(c, 1), Attr(10, 7)) << c;
            for (int i = kCols; i < kCols * kRows; ++i)
                ASSERT_EQ(Vid().cells[i], screen.cells[i]) << "cell " << i;
        } else {
            for (int i = 0; i < kCols * kRows; ++i)
                ASSERT_EQ(Vid().cells[i], screen.cells[i]) << choice << " cell " << i;
        }
    }
}

TEST_F(Config, CancelKeepsEveryPairAndTheTitleLine) {
    for (int choice = 1; choice <= 4; ++choice) {
        for (int cancel : {int(kEsc), int('E'), int(kMouseRightButton)}) {
            ResetVideo();
            App app = kttest::ColourApp();
            App before = app;
            kt::DrawMainScreen(app);
            // A title line in other colours shows whether it was written again.
            WriteAt(1, 1, 14, 4, " PX-KARTOTHEK 1.0");
            Video screen = Vid();
            std::vector<int> keys = kOneUpAndCancel;
            keys.back() = cancel;
            peek.Keys(keys);

            kt::ConfigChoice(app, choice);

            for (const Pair& p : kPairs) EXPECT_EQ(app.*p, before.*p) << choice << " " << cancel;
            EXPECT_EQ(peek.Pending(), 0u);
            for (int i = 0; i < kCols * kRows; ++i)
                ASSERT_EQ(Vid().cells[i], screen.cells[i]) << choice << " cell " << i;
        }
    }
}

TEST_F(Config, NewMessageColoursReachTheFilePicker) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    peek.Keys(kOneUpAndAccept);
    kt::ConfigChoice(app, 2);
    ASSERT_EQ(app.Msgw, (ColorPair{0, 4}));  // 15 + 1 wraps
    // The picker of the directory view waits for a key; its frame shows the colours.
    EXPECT_THROW(kt::ViewDirectory(app), ScriptExhausted);
    EXPECT_EQ(AttrAt(15, 22), Attr(0, 4));
}

TEST_F(Config, ShadowSwitch) {
    const struct { int before, after; } cases[] = {{1, 0}, {0, 1}, {2, 1}, {-1, 1}};
    for (auto c : cases) {
        App app = kttest::ColourApp();
        app.Schatten = c.before;
        kt::ConfigChoice(app, 5);
        EXPECT_EQ(app.Schatten, c.after) << c.before;
    }
}

TEST_F(Config, InfoShowsTheAboutBoxAndNothingElseHappens) {
    App app = kttest::ColourApp();
    app.Msgw = {14, 1};
    kt::DrawMainScreen(app);
    Video screen = Vid();
    peek.Keys({kEnter});
    kt::ConfigChoice(app, 6);
    std::string row12;
    for (int c = 1; c <= 80; ++c) row12 += static_cast<char>(peek.shown.front().At(c, 12).ch);
    EXPECT_NE(row12.find("PX-KARTOTHEK Version 1.0"), std::string::npos) << row12;
    EXPECT_EQ(peek.shown.front().At(40, 12).attr, Attr(14, 1));
    for (int i = 0; i < kCols * kRows; ++i) ASSERT_EQ(Vid().cells[i], screen.cells[i]) << i;

    App before = app;
    kt::ConfigChoice(app, 0);
    EXPECT_EQ(kt::FormatProfile(app), kt::FormatProfile(before));
}

}  // namespace
