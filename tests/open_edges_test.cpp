// The edges of opening and keeping a database on the card screen: only a
// card file opens as one, a failed open keeps what was open, a name read
// from the folder is the name opened, files changed from outside are seen
// before a command acts, and a typed card is never lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "dialogs/picker.h"
#include "frame/program.h"
#include "host/host.h"
#include "main/cards/cardview.h"
#include "main/database/commands.h"
#include "main/database/names.h"
#include "main/search/commands.h"
#include "main/shell/help.h"
#include "main/shell/mainloop.h"
#include "main/shell/profile.h"
#include "support/main_screen.h"

namespace {

namespace fs = std::filesystem;
using kttest::Exists;
using kttest::MakeDatabase;
using kttest::NumberedCards;
using kttest::ReadFile;
using kttest::WriteFile;
using scr::Key;

// True when the OK box of ShowMessage stands with text (UTF-8) on row 12.
bool ShowsMessage(const std::string& text) {
    int len = static_cast<int>(cp437::FromUtf8(text).size());
    int c = (80 - (len + 2)) / 2;
    return scr::ScreenText(c + 2, 12, len) == text;
}

// A card whose ModellNr says where it came from.
store::CardRecord Card(const std::string& modell) {
    store::CardRecord c;
    c.Set(store::ModellNr, modell);
    c.Set(store::Hersteller, modell);
    return c;
}

// Runs fn in a child process as a user without the rights of root (the
// permission tests mean nothing to root); gives fn's answer.
bool AsPlainUser(const std::function<bool()>& fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        bool ok = false;
        try {
            ok = fn();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class OpenEdges : public kttest::MainScreenTest {
  protected:
    void SetUp() override {
        kttest::MainScreenTest::SetUp();
        ::chmod(dir.path().c_str(), 0777);
    }
    // Runs a command whose key script ends at a waiting box.
    template <typename F>
    void RunUntilDry(F command) {
        EXPECT_THROW(command(app), scr::ScriptExhausted);
    }
};

// --- only a card file opens as a database ------------------------------------

TEST_F(OpenEdges, APickedFileThatIsNoCardFileIsNeitherOpenedNorDeleted) {
    // The picker lists every file once it has stepped into a folder.
    fs::create_directory("SUB.KTD");
    fs::current_path("SUB.KTD");
    MakeDatabase("KARTOTEK.KTD", NumberedCards(2));
    WriteFile("KARTOTEK.DOC", "Handbuch\r\n");
    fs::current_path("..");
    MakeDatabase("AUTOS.KTD", NumberedCards(3));
    Open("AUTOS.KTD", 2);
    std::string start = fs::current_path();

    // AUTOS.KTD, SUB.KTD (the bar); in it "..", KARTOTEK.DAT (the bar),
    // KARTOTEK.DOC: Right chooses the manual.
    term.Keys({Key::kEnter, Key::kRight, Key::kEnter});
    RunUntilDry(kt::SelectDatabase);
    EXPECT_TRUE(ShowsMessage("KARTOTEK.DOC ist keine Kartei-Datei (.KTD) !")) << Row(12);
    EXPECT_EQ(app.WorkFile, "AUTOS.KTD");
    EXPECT_EQ(app.CurrentCard, 2);

    fs::current_path(start);
    scr::ResetVideo();
    term.Keys({Key::kEnter, Key::kRight, Key::kEnter});
    RunUntilDry(kt::DeleteDatabase);
    EXPECT_TRUE(ShowsMessage("KARTOTEK.DOC ist keine Kartei-Datei (.KTD) !")) << Row(12);
    fs::current_path(start);
    EXPECT_EQ(ReadFile("SUB.KTD/KARTOTEK.DOC"), "Handbuch\r\n");
    EXPECT_TRUE(Exists("SUB.KTD/KARTOTEK.DAT") && Exists("SUB.KTD/KARTOTEK.MAR"));
}

TEST_F(OpenEdges, AtStartAProfileNamingNoCardFileOrAMissingOneOpensNothing) {
    MakeDatabase("KARTOTEK.KTD", NumberedCards(2));
    WriteFile("KARTOTEK.DOC", "Handbuch\r\n");
    MakeDatabase("LKW.KTD", NumberedCards(2));
    fs::remove("LKW.DAT");
    const std::pair<const char*, const char*> cases[] = {
        {"KARTOTEK.DOC", "KARTOTEK.DOC ist keine Kartei-Datei (.KTD) !"},
        {"LKW.KTD", "Datei konnte nicht gefunden werden !"},
    };
    for (auto [name, message] : cases) {
        SCOPED_TRACE(name);
        WriteFile("Kartotek.PRO", std::string("x\r\n.WORKFILE:") + name + "\r\n.KARTE   :0\r\n");
        scr::ResetVideo();
        term.shown.clear();
        // The notice, then F4: no database is open; then the end.
        term.Keys({Key::kEnter, Key::kF4, Key::kEnter, 'e', 'j'});
        int code = frame::RunWithTerminal(
            term, [] { return kt::RunKtMain(); }, true);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(kttest::Saw(term.shown, message, 12));
        EXPECT_TRUE(kttest::Saw(term.shown, "Keine Datei definiert !", 12));
        EXPECT_NE(ReadFile("Kartotek.PRO").find(".WORKFILE:\r\n"), std::string::npos);
    }
    EXPECT_EQ(ReadFile("KARTOTEK.DOC"), "Handbuch\r\n");
}

// --- a failed open keeps the database that was open -------------------------

TEST_F(OpenEdges, AFailedSelectKeepsTheOpenDatabaseAndTheNextCardIsSaved) {
    MakeDatabase("AUTOS.KTD", NumberedCards(3));
    MakeDatabase("LKW.KTD", NumberedCards(2));
    fs::remove("LKW.DAT");
    Open("AUTOS.KTD", 1);
    term.Keys({Key::kEnter, Key::kEnter});  // LKW.KTD, the second entry; OK
    kt::SelectDatabase(app);
    EXPECT_TRUE(kttest::Saw(term.shown, "Datei konnte nicht gefunden werden !", 12));
    EXPECT_EQ(app.WorkFile, "AUTOS.KTD");
    EXPECT_EQ(app.CurrentCard, 1);

    term.Type("NEU");
    term.Keys({Key::kEsc});
    kt::NewCard(app);
    EXPECT_EQ(store::ReadLastCard("AUTOS.KTD"), 3);
    EXPECT_EQ(store::ReadCardSlot("AUTOS.KTD", 3).Get(store::ModellNr), "NEU");
}

TEST_F(OpenEdges, WritingCommandsSayWhyTheyCannotBeforeTheFormOpens) {
    MakeDatabase("AUTOS.KTD", NumberedCards(3));
    Open("AUTOS.KTD", 1);
    fs::remove("AUTOS.DAT");  // taken away from outside
    for (auto command : {kt::NewCard, kt::EditCurrentCard, kt::DuplicateCurrentCard}) {
        scr::ResetVideo();
        term.Keys({Key::kEnter});
        EXPECT_NO_THROW(command(app));
        EXPECT_EQ(term.Pending(), 0u);
        EXPECT_FALSE(Exists("AUTOS.DAT"));
    }
    MakeDatabase("AUTOS.KTD", NumberedCards(3));

    // A folder that may be read but not written: the card shows, and a
    // command that would write says so before anything is typed.
    ::chmod(dir.path().c_str(), 0555);
    bool told = AsPlainUser([&] {
        scr::ResetVideo();
        kt::DrawMainScreen(app);
        kt::ShowCard(app);
        if (scr::ScreenText(16, 10, 2) != "M1") return false;
        for (auto command : {kt::NewCard, kt::EditCurrentCard, kt::DeleteCurrentCard,
                             kt::DuplicateCurrentCard, kt::MarkCurrentCard}) {
            scr::ResetVideo();
            try {
                command(app);
                return false;
            } catch (const scr::ScriptExhausted&) {
            }
            if (!ShowsMessage("Kein Schreibzugriff auf das Verzeichnis !")) return false;
        }
        return true;
    });
    ::chmod(dir.path().c_str(), 0777);
    EXPECT_TRUE(told);
    EXPECT_EQ(store::ReadLastCard("AUTOS.KTD"), 2);
}

TEST_F(OpenEdges, AFileThatIsThereButMayNotBeReadIsToldSo) {
    MakeDatabase("AUTOS.KTD", NumberedCards(3));
    MakeDatabase("LKW.KTD", NumberedCards(2));
    ::chmod("LKW.MAR", 0);
    Open("AUTOS.KTD", 1);
    bool told = AsPlainUser([&] {
        term.Keys({Key::kEnter});  // LKW.KTD
        try {
            kt::SelectDatabase(app);
        } catch (const scr::ScriptExhausted&) {
        }
        return ShowsMessage("Kein Lesezugriff auf LKW.MAR !") && app.WorkFile == "AUTOS.KTD";
    });
    EXPECT_TRUE(told);
}

// --- the name saved is the name opened ---------------------------------------

TEST(OpenEdgesProfile, ALongNameComesBackWhole) {
    kt::App a = kttest::ColourApp(), b = kttest::ColourApp();
    a.WorkFile = "ABCDEFGHIJKLMNOPQ.KTD";
    kt::ParseProfile(kt::FormatProfile(a), b);
    EXPECT_EQ(b.WorkFile, "ABCDEFGHIJKLMNOPQ.KTD");
    // A name a text line cannot hold is not saved: the next start opens none
    // rather than another database, and the lines after it stay in place.
    a.WorkFile = "A\nB.KTD";
    a.CurrentCard = 4;
    kt::ParseProfile(kt::FormatProfile(a), b);
    EXPECT_EQ(b.WorkFile, "");
    EXPECT_EQ(b.CurrentCard, 4);
}

// --- typed names -------------------------------------------------------------

TEST_F(OpenEdges, ANameWithoutABaseIsInvalid) {
    MakeDatabase("AUTOS.KTD", NumberedCards(2), {1, 1});
    Open("AUTOS.KTD", 0);
    for (auto command : {kt::NewDatabase, kt::ExportMarkedCards}) {
        scr::ResetVideo();
        term.Type(".X");
        term.Keys({Key::kEnter});
        RunUntilDry(command);
        EXPECT_TRUE(ShowsMessage("Ungültiger Name")) << Row(12);
        EXPECT_FALSE(Exists(".KTD") || Exists(".DAT") || Exists(".MAR"));
    }
    EXPECT_FALSE(kt::IsSafeTypedName(".X"));
    EXPECT_FALSE(kt::IsSafeTypedName("."));
}

// --- information window ------------------------------------------------------

TEST_F(OpenEdges, InfoCutsALongNameToItsField) {
    const std::string names[] = {std::string("Müller Straße.KTD"_cp),
                                 std::string(196, 'N') + ".KTD"};
    for (const std::string& name : names) {
        SCOPED_TRACE(cp437::ToUtf8(name));
        MakeDatabase(name, NumberedCards(2));
        Open(name, 0);
        auto before = scr::Vid().cells;
        RunUntilDry(kt::ShowDatabaseInfo);
        // The window spans columns 22-57 and rows 7-17; its name field 44-56.
        for (int row = 1; row <= 24; ++row)
            for (int col = 1; col <= 80; ++col) {
                if (row >= 7 && row <= 18 && col >= 22 && col <= 59) continue;
                ASSERT_EQ(scr::Vid().At(col, row).ch, before[(row - 1) * 80 + col - 1].ch)
                    << col << "," << row;
            }
        std::string shown = name.size() <= 13 ? name : name.substr(0, 10) + "...";
        EXPECT_EQ(Text(24, 10, 34), "Name..............: " + cp437::ToUtf8(shown) + "│") << Row(10);
        EXPECT_EQ(Text(23, 11, 20), " Letzte Bearbeitung:");
    }
}

// --- every name of the folder can be chosen ---------------------------------

TEST_F(OpenEdges, ThePickerShowsEveryByteOfANameAndOpensThatName) {
    // Host names (bytes), what the picker shows, and card 0's ModellNr.
    const struct {
        std::string host, shown;
    } cases[] = {
        {"\xFF\xFE", "\u00A0■"}, {"A\tB", "A○B"},           {"C\nD", "C◙D"},     {"E\x1B", "E←"},
        {"F\xC3(", "F├("},       {"G\xE2\x82\xAC", "GΓé¼"}, {"H\xC3\xA4", "Hä"},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        kttest::StoreDatabase("X.KTD", {Card("aus " + std::to_string(k))});
        for (const char* ext : {".KTD", ".DAT", ".MAR"})
            fs::rename(std::string("X") + ext, c.host + ext);
    }
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].shown);
        app.WorkFile.clear();
        scr::ResetVideo();
        kt::DrawMainScreen(app);
        std::vector<int> keys;
        // Entries in name order: A, C, E, F, G, H, then the FF FE name.
        const int place[] = {6, 0, 1, 2, 3, 4, 5};
        for (int i = 0; i < place[k]; ++i) keys.push_back(Key::kRight);
        term.Keys({Key::kLeft});  // the bar starts on the second entry
        term.Keys(keys);
        term.Keys({Key::kEnter});
        kt::SelectDatabase(app);
        EXPECT_TRUE(kttest::Saw(term.shown, "►" + cases[k].shown + ".KTD"));
        EXPECT_EQ(cp437::ToUtf8(app.WorkFile), cases[k].shown + ".KTD");
        EXPECT_EQ(Text(16, 10, 5), "aus " + std::to_string(k)) << Row(10);
        EXPECT_EQ(Text(39, 6, 6), "     1");
    }
}

// --- changed from outside ---------------------------------------------------

TEST_F(OpenEdges, ACommandFirstSeesADatabaseShrunkFromOutside) {
    for (kt::Command command : {kt::Command::NextCard, kt::Command::PreviousCard,
                                kt::Command::LastCard, kt::Command::EditCard}) {
        kttest::StoreDatabase("AUTOS.KTD", NumberedCards(50));
        Open("AUTOS.KTD", 49);
        kttest::StoreDatabase("AUTOS.KTD", NumberedCards(10));
        if (command == kt::Command::EditCard) term.Keys({Key::kEsc, 'n'});  // form, question
        kt::RunCommand(app, command);
        int expected = command == kt::Command::PreviousCard ? 8 : 9;
        EXPECT_EQ(app.CurrentCard, expected);
        EXPECT_EQ(Text(39, 6, 16), kt::SixColumns(expected + 1) + " von allen");
        EXPECT_EQ(Text(16, 10, 3), "M" + std::to_string(expected) + " ");
    }
}

TEST_F(OpenEdges, ACommandRedrawsACardChangedFromOutsideBeforeItActs) {
    kttest::StoreDatabase("AUTOS.KTD", {Card("alt0"), Card("alt1"), Card("alt2")});
    Open("AUTOS.KTD", 2);
    kttest::StoreDatabase("AUTOS.KTD", {Card("neu0"), Card("neu1"), Card("neu2")});
    // Edit: the form starts from the card as the files hold it; every field
    // is what the record holds.
    term.Keys({Key::kEsc});
    RunUntilDry([](kt::App& a) { kt::RunCommand(a, kt::Command::EditCard); });
    EXPECT_EQ(Text(16, 10, 4), "neu2");
    EXPECT_TRUE(kttest::Saw(term.shown, "neu2", 19));
    EXPECT_FALSE(kttest::Saw(term.shown, "alt2", 19));
}

TEST_F(OpenEdges, AnEditWhoseCardWentMeanwhileIsKeptAsANewCard) {
    kttest::StoreDatabase("AUTOS.KTD", NumberedCards(5));
    Open("AUTOS.KTD", 4);
    bool shrunk = false;
    term.atWait = [&] {
        if (shrunk) return;
        shrunk = true;
        kttest::StoreDatabase("AUTOS.KTD", NumberedCards(2));
    };
    term.Type("X");
    term.Keys({Key::kEsc, 'j', Key::kEnter});
    kt::EditCurrentCard(app);
    term.atWait = nullptr;
    EXPECT_EQ(store::ReadLastCard("AUTOS.KTD"), 2);
    EXPECT_EQ(store::ReadCardSlot("AUTOS.KTD", 2).Get(store::ModellNr), "X4");
    EXPECT_EQ(store::ReadCardSlot("AUTOS.KTD", 1).Get(store::ModellNr), "M1");
    EXPECT_EQ(app.CurrentCard, 2);
    EXPECT_TRUE(kttest::Saw(term.shown, "Karte 5 gibt es nicht mehr", 12));
    EXPECT_EQ(Text(39, 6, 6), "     3");
}

TEST_F(OpenEdges, ANewCardGoesBehindCardsAddedMeanwhile) {
    kttest::StoreDatabase("AUTOS.KTD", NumberedCards(2));
    Open("AUTOS.KTD", 1);
    bool grown = false;
    term.atWait = [&] {
        if (grown) return;
        grown = true;
        kttest::StoreDatabase("AUTOS.KTD", NumberedCards(4));
    };
    term.Type("NEU");
    term.Keys({Key::kEsc});
    kt::NewCard(app);
    term.atWait = nullptr;
    EXPECT_EQ(store::ReadLastCard("AUTOS.KTD"), 4);
    EXPECT_EQ(store::ReadCardSlot("AUTOS.KTD", 2).Get(store::ModellNr), "M2");
    EXPECT_EQ(store::ReadCardSlot("AUTOS.KTD", 4).Get(store::ModellNr), "NEU");
    EXPECT_EQ(app.CurrentCard, 4);
}

// --- help and shell -----------------------------------------------------------

TEST_F(OpenEdges, ADamagedHelpFileSaysSoInTheWindow) {
    std::string noise;
    for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 7919) % 251 + 3);
    // Random bytes, and a file cut off before the topic asked for.
    for (const std::string& text : {noise, std::string(" 0 1\r\nDatei\r\nErste")}) {
        WriteFile("KARTOTEK.HLP", text);
        scr::ResetVideo();
        EXPECT_THROW(kt::ShowHelp(app, " 3 3", app.Help), scr::ScriptExhausted);
        EXPECT_NE(Row(8).find("Der Hilfetext fehlt oder ist beschädigt."), std::string::npos)
            << Row(8);
    }
}

TEST_F(OpenEdges, AShellThatCannotStartIsNamed) {
    const char* old = std::getenv("COMSPEC");
    std::string saved = old ? old : "";
    ::setenv("COMSPEC", (dir.path() + "/nicht-da").c_str(), 1);
    RunUntilDry(kt::RunShell);
    if (old)
        ::setenv("COMSPEC", saved.c_str(), 1);
    else
        ::unsetenv("COMSPEC");
    EXPECT_TRUE(ShowsMessage("Programm konnte nicht gestartet werden: " + dir.path() + "/nicht-da"))
        << Row(12);
}

}  // namespace

namespace {

TEST(OpenEdgesNames, ANameThatWouldOpenAnotherEntryIsLeftOut) {
    kttest::TempDir dir;
    // A tab and a "○" are one byte in CP437: only the entry that name opens is listed.
    WriteFile("\t.KTD", "roh");
    WriteFile("○.KTD", "text");
    WriteFile("\t\xFF.KTD", "roh2");
    host::DirSearch search("", "*.*", 0x3F);
    std::vector<std::string> names;
    for (host::DirEntry e; search.Next(e);)
        if (e.name != "." && e.name != "..") names.push_back(e.name);
    ASSERT_EQ(names, (std::vector<std::string>{"\x09.KTD", "\x09\xFF.KTD"}));
    EXPECT_EQ(host::ReadSmallFile(names[0]), "text");
    EXPECT_EQ(host::ReadSmallFile(names[1]), "roh2");
}

}  // namespace
