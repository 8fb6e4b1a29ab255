/*
 * Maps each command to the row that tells the main loop how to carry it out: route, function, lock
 * and whether the card is read anew. The rows sit in one constant table that ActionOf searches,
 * and nothing here runs a command or takes a lock itself. While compiling, FirstCommandAmiss walks
 * the same table and two static asserts stop the build when a command lacks its row, has two, or
 * has a row that contradicts its route. A new command therefore needs its enum value and its row
 * together.
 */
#include "main/shell/actions.h"

#include <iterator>

#include "dialogs/boxes.h"
#include "main/cards/commands.h"
#include "main/core/messages.h"
#include "main/database/commands.h"
#include "main/search/commands.h"
#include "main/shell/config.h"
#include "main/shell/handoff.h"
#include "printjob/printjob.h"

namespace kt {

namespace {

using C = Command;
using enum Route;
using L = Lock;
using enum CardUse;

// Puts the question in front of UnmarkAll, which clears without asking. The database test comes
// first, since UnmarkAll returns silently when no database is open and the user would otherwise
// confirm something that cannot happen.
void UnmarkAllAsked(App& app) {
    if (!DatabaseOpen(app, NoDatabase::InBearbeitung)) return;
    // Starts at 0 so that only an explicit 1 from the dialog clears the marks.
    int answer = 0;
    dlg::AskYesNo(app.Msgw, answer, " Die Funktion entfernt alle Markierungen ! Fortfahren ? ",
                  dlg::Layout::A);
    if (answer == 1) {
        UnmarkAll(app);
        // UnmarkAll does not redraw, unlike the commands that mark a single card. It also reports
        // no result, so the card is drawn again even when the mark file could not be written.
        ShowCard(app);
    }
}

// Row order is free, since lookup compares the command and not the position. The same word can
// mean two things in a row: C::BarHelp is the command, plain BarHelp the route. Lambdas here must
// capture nothing, or they would not convert to the plain function pointer in Action; fixed
// arguments such as the field number are written into their bodies. ExportMarked holds the write
// lock although it only reads the open database, because it creates the files of another one.
constexpr Action kActions[] = {
    {C::None, Nothing, nullptr, L::None, Alone},

    {C::DateiMenu, OpensMenu, nullptr, L::None, Alone},
    {C::KarteikarteMenu, OpensMenu, nullptr, L::None, Alone},
    {C::SuchenMenu, OpensMenu, nullptr, L::None, Alone},
    {C::MarkierenMenu, OpensMenu, nullptr, L::None, Alone},
    {C::AusdruckenMenu, OpensMenu, nullptr, L::None, Alone},
    {C::ConfigMenu, OpensMenu, nullptr, L::None, Alone},
    {C::End, Ends, nullptr, L::None, Alone},
    {C::BarHelp, BarHelp, nullptr, L::None, Alone},

    {C::SelectDatabase, Runs, SelectDatabase, L::None, Alone},
    {C::NewDatabase, Runs, NewDatabase, L::Write, Alone},
    {C::ViewDirectory, Runs, ViewDirectory, L::None, Alone},
    {C::DeleteDatabase, Runs, DeleteDatabase, L::Write, Alone},
    // The card number goes back to 0 even when the rename was cancelled.
    {C::RenameDatabase, Runs, [](App& a) { RenameOpenDatabase(a), a.CurrentCard = 0; }, L::Write,
     Synced},
    {C::DatabaseInfo, Runs, ShowDatabaseInfo, L::None, Synced},
    // What is started from the shell to write this folder is told that
    // this program holds it.
    {C::OsShell, Runs, RunShell, L::IfFree, Alone},

    {C::EditCard, Runs, EditCurrentCard, L::Write, Synced},
    {C::NewCard, Runs, NewCard, L::Write, Synced},
    {C::DeleteCard, Runs, DeleteCurrentCard, L::Write, Synced},
    {C::DuplicateCard, Runs, DuplicateCurrentCard, L::Write, Synced},

    {C::SearchModellNr, Runs, [](App& a) { SearchByField(a, 1); }, L::None, Synced},
    {C::SearchKennung, Runs, [](App& a) { SearchByField(a, 2); }, L::None, Synced},
    {C::SearchBezeichnung, Runs, [](App& a) { SearchByField(a, 3); }, L::None, Synced},
    {C::SearchHersteller, Runs, [](App& a) { SearchByField(a, 4); }, L::None, Synced},
    {C::SearchKatalogNr, Runs, [](App& a) { SearchByField(a, 5); }, L::None, Synced},
    {C::NextCard, Runs, NextCard, L::None, Synced},
    {C::PreviousCard, Runs, PreviousCard, L::None, Synced},
    {C::FirstCard, Runs, FirstCard, L::None, Synced},
    {C::LastCard, Runs, ShowLastCard, L::None, Synced},

    {C::MarkCard, Runs, MarkCurrentCard, L::Write, Synced},
    {C::UnmarkCard, Runs, UnmarkCurrentCard, L::Write, Synced},
    {C::MarkByModellNr, Runs, [](App& a) { MarkByField(a, 1); }, L::Write, Synced},
    {C::MarkByKennung, Runs, [](App& a) { MarkByField(a, 2); }, L::Write, Synced},
    {C::MarkByBezeichnung, Runs, [](App& a) { MarkByField(a, 3); }, L::Write, Synced},
    {C::MarkByHersteller, Runs, [](App& a) { MarkByField(a, 4); }, L::Write, Synced},
    {C::UnmarkAll, Runs, UnmarkAllAsked, L::Write, Synced},
    {C::NextMarkedCard, Runs, NextMarkedCard, L::None, Synced},
    {C::PreviousMarkedCard, Runs, PreviousMarkedCard, L::None, Synced},
    {C::ExportMarked, Runs, ExportMarkedCards, L::Write, Synced},

    {C::PrintCard, Runs, [](App& a) { HandOffPrintJob(a, printjob::Kind::CurrentCard); }, L::None,
     Synced},
    {C::PrintAllCards, Runs, [](App& a) { HandOffPrintJob(a, printjob::Kind::AllCards); }, L::None,
     Synced},
    {C::PrintMarkedCards, Runs, [](App& a) { HandOffPrintJob(a, printjob::Kind::MarkedCards); },
     L::None, Synced},
    {C::PrintTitleList, Runs, [](App& a) { HandOffPrintJob(a, printjob::Kind::TitleList); },
     L::None, Synced},
    {C::PrintMarkedTitleList, Runs,
     [](App& a) { HandOffPrintJob(a, printjob::Kind::MarkedTitleList); }, L::None, Synced},

    {C::MenuColours, Runs, [](App& a) { ConfigChoice(a, 1); }, L::None, Alone},
    {C::MessageColours, Runs, [](App& a) { ConfigChoice(a, 2); }, L::None, Alone},
    {C::TitleColours, Runs, [](App& a) { ConfigChoice(a, 3); }, L::None, Alone},
    {C::HelpColours, Runs, [](App& a) { ConfigChoice(a, 4); }, L::None, Alone},
    {C::ToggleShadow, Runs, [](App& a) { ConfigChoice(a, 5); }, L::None, Alone},
    {C::About, Runs, ShowAboutBox, L::None, Alone},
    {C::ShowPictures, Runs, ShowPictures, L::None, Synced},
};

// A separate object, so the answer for an unknown value does not depend on where the None row
// stands in the table.
constexpr Action kNothing = {C::None, Nothing, nullptr, L::None, Alone};

// The first command without exactly one row, or one whose row does not fit
// its route; -1 when there is none. A command without a row would do
// nothing, silently.
constexpr int FirstCommandAmiss() {
    // Goes by enum value, which works because the commands count up from 0 without gaps and kCount
    // stays last. The result is the lowest faulty number.
    for (int c = 0; c < static_cast<int>(C::kCount); ++c) {
        int rows = 0;
        for (const Action& a : kActions)
            if (static_cast<int>(a.command) == c) {
                ++rows;
                // Only a missing function can be told here: the address of a
                // real one is no constant to every compiler (sanitizer builds).
                // That every Runs row has its function, a unit test sees.
                if (a.route != Runs && a.run != nullptr) return c;
                // Routes other than Runs must keep the neutral lock and card use. With L::Write in
                // the BarHelp row, for example, this returns 8, the value of that command.
                if (a.route != Runs && (a.lock != L::None || a.card != Alone)) return c;
            }
        // Catches both 0 rows, a forgotten command, and 2 or more, where ActionOf would only ever
        // find the first.
        if (rows != 1) return c;
    }
    return -1;
}
// The compiler names the command's number where the check fails.
template <int kFirstAmiss>
constexpr bool EveryCommandHasOneAction() {
    // The condition depends on the template parameter, so it is tested when the line below
    // instantiates the function, and the offending number becomes part of the name in the error.
    static_assert(kFirstAmiss == -1, "each command needs exactly one row in kActions");
    return true;
}
static_assert(EveryCommandHasOneAction<FirstCommandAmiss()>());
// The check above looks only at values below kCount, so a row for kCount itself would slip
// through. With one row proven for each real command, an equal size leaves no room for such an
// extra.
static_assert(std::size(kActions) == static_cast<std::size_t>(C::kCount),
              "one row per command, no more");

}  // namespace

// The reference points into constant static data, so callers may keep it for as long as the
// program runs.
const Action& ActionOf(Command command) {
    for (const Action& a : kActions)
        if (a.command == command) return a;
    // Reached only by values outside the table, such as kCount or a bad cast, as the asserts
    // guarantee a row for the others.
    return kNothing;
}

}  // namespace kt
