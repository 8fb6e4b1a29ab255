// The profile: twelve lines read by line number and character ranges.
#include "main/shell/profile.h"

#include <gtest/gtest.h>

#include "harness.h"

using kt::App;

TEST(Profile, WritesTwelveLinesWithCrLf) {
    App app = kttest::ColourApp();
    app.WorkFile = "AUTOS.KTD";
    app.CurrentCard = -1;
    EXPECT_EQ(kt::FormatProfile(app),
              "PX-KARTEI 1.0   Profildatei\r\n.WORKFILE:AUTOS.KTD\r\n.KARTE   :-1\r\n"
              ".MENUFORE:0\r\n.MENUBACK:3\r\n.MSGWFORE:15\r\n.MSGWBACK:3\r\n.HELPFORE:15\r\n"
              ".HELPBACK:3\r\n.TITFORE :0\r\n.TITBACK :3\r\n.SCHATTEN:1\r\n");
}

TEST(Profile, RoundTripsAllSettings) {
    App a = kttest::ColourApp();
    a.WorkFile = "LKW.KTD";
    a.CurrentCard = 123456;
    a.Menu = {14, 1};
    a.Msgw = {0, 7};
    a.Help = {2, 5};
    a.Tit = {15, 4};
    a.Schatten = 0;
    App b;
    kt::ParseProfile(kt::FormatProfile(a), b);
    EXPECT_EQ(kt::FormatProfile(b), kt::FormatProfile(a));
}

TEST(Profile, DamagedShortAndLongLinesFollowTheReadingRules) {
    struct Case {
        std::string line;
        int32_t value;
    } numbers[] = {
        {".KARTE   :42", 42}, {".KARTE   :-1", -1}, {".KARTE   :  7", 7},
        {".KARTE   :7 ", 0},  {".KARTE   :x", 0},   {".KARTE   :", 0},
        {".KARTE", 0},        {".KARTE   :-", 0},   {".KARTE   :123456789", 12345678},
        {".KARTE   :1-2", 0},
    };
    for (const Case& c : numbers) EXPECT_EQ(kt::NumberInColumns(c.line, 11, 18), c.value) << c.line;

    // Only six lines: the rest reads as 0; a 25-character name comes back whole.
    App app = kttest::ColourApp();
    kt::ParseProfile(
        "x\r\n.WORKFILE:ABCDEFGHIJKLMNOPQRSTU.KTD\r\n.KARTE   :5\r\n.MENUFORE:1\r\n"
        ".MENUBACK:2\r\n.MSGWFORE:3",
        app);
    EXPECT_EQ(app.WorkFile, "ABCDEFGHIJKLMNOPQRSTU.KTD");
    EXPECT_EQ(app.CurrentCard, 5);
    EXPECT_EQ(app.Menu.fore, 1);
    EXPECT_EQ(app.Msgw.fore, 3);
    EXPECT_EQ(app.Msgw.back, 0);
    // Missing lines give 0 on 0 for the title pair: unreadable, so its default stays.
    EXPECT_EQ(app.Tit, kttest::ColourApp().Tit);
    EXPECT_EQ(app.Schatten, 0);

    // LF-only lines, NUL bytes and an over-long line do no harm.
    App b = kttest::ColourApp();
    std::string longLine(5000, 'y');
    kt::ParseProfile(std::string("a\n.WORKFILE:X\0Y.KTD\n", 21) + longLine + "\n.MENUFORE:9\n", b);
    EXPECT_EQ(b.CurrentCard, 0);
    EXPECT_EQ(b.Menu.fore, 9);
    EXPECT_EQ(b.WorkFile, std::string("X\0Y.KTD", 7));
}

// A damaged profile with text in its own background colour (black on black)
// would leave messages and menus unreadable: such a pair is read as the
// default pair of its role, the other pairs as they stand.
TEST(Profile, APairWithEqualForeAndBackgroundIsReadAsTheDefault) {
    const App defaults = kttest::ColourApp();
    App app = kttest::ColourApp();
    kt::ParseProfile(
        "x\r\n.WORKFILE:A.KTD\r\n.KARTE   :0\r\n.MENUFORE:4\r\n.MENUBACK:4\r\n"
        ".MSGWFORE:0\r\n.MSGWBACK:0\r\n.HELPFORE:15\r\n.HELPBACK:1\r\n.TITFORE :7\r\n"
        ".TITBACK :7\r\n.SCHATTEN:1\r\n",
        app);
    EXPECT_EQ(app.Menu, defaults.Menu);
    EXPECT_EQ(app.Msgw, defaults.Msgw);
    EXPECT_EQ(app.Tit, defaults.Tit);
    EXPECT_EQ(app.Help.fore, 15);
    EXPECT_EQ(app.Help.back, 1);
    EXPECT_EQ(app.Schatten, 1);
}

TEST(Profile, FoundWithoutRegardToCaseAndReplaced) {
    kttest::TempDir dir;
    App a = kttest::ColourApp();
    kt::ReadProfile(a);  // none: defaults stay
    EXPECT_EQ(a.WorkFile, "");
    kttest::WriteFile("KARTOTEK.pro", "x\r\n.WORKFILE:OLD.KTD\r\n.KARTE   :3\r\n");
    kt::ReadProfile(a);
    EXPECT_EQ(a.WorkFile, "OLD.KTD");
    EXPECT_EQ(a.CurrentCard, 3);
    a.WorkFile = "NEU.KTD";
    kt::WriteProfile(a);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(".")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "the entry that differs only in case is replaced";
    App b;
    kt::ReadProfile(b);
    EXPECT_EQ(b.WorkFile, "NEU.KTD");
}
