// Every command that writes, made to fail at each of its file operations in
// turn (once, and from then on; disk full, an I/O error, a short write). The
// program must end through the error window with the right DOS number, and
// what is left on disk must still open and hold what was there before or
// what the command makes of it -- never something that can no longer be read.
// And a database whose files fall short of its count still opens.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "dialogs/editors.h"
#include "druck/druck.h"
#include "frame/program.h"
#include "harness.h"
#include "install/install.h"
#include "main/cards/commands.h"
#include "main/database/commands.h"
#include "main/search/commands.h"
#include "main/shell/handoff.h"
#include "main/shell/mainloop.h"
#include "main/shell/mainscreen.h"
#include "store/database.h"

namespace {

namespace fs = std::filesystem;
namespace sys = host::sys;
using kttest::Exists;
using kttest::MakeDatabase;
using kttest::NumberedCards;
using kttest::ReadFile;
using kttest::WriteFile;
using scr::kEnter;
using scr::kEsc;

// ------------------------------------------------------------ what is on disk

// Every file under the current directory, by relative path.
using Files = std::map<std::string, std::string>;

Files DirFiles() {
    Files files;
    for (auto& e : fs::recursive_directory_iterator("."))
        if (e.is_regular_file())
            files[e.path().lexically_relative(".").string()] = ReadFile(e.path());
    return files;
}

const std::string* Find(const Files& files, const std::string& name) {
    auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second;
}

// A database as the program sees it: the count, and the record and mark word
// of every counted card ("-" and -1 where the file ends before them).
struct Db {
    bool present = false;  // the count file is there
    int32_t last = -1;
    std::vector<std::string> cards;
    std::vector<int> marks;
    bool operator==(const Db&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Db& d) {
    if (!d.present) return os << "(no count file)";
    os << "last " << d.last << ":";
    for (std::size_t n = 0; n < d.cards.size(); ++n) {
        std::string_view model = d.cards[n];
        os << " ["
           << (model.size() > 1 ? model.substr(1, static_cast<uint8_t>(model[0]) % 13) : "-") << " "
           << d.marks[n] << "]";
    }
    return os;
}

Db DbOf(const Files& files, const std::string& workFile) {
    Db d;
    const std::string* count = Find(files, store::CountFileName(workFile));
    if (!count) return d;
    d.present = true;
    try {
        d.last = store::ParseCount(*count);
    } catch (const host::DosError&) {
        d.last = -2;  // damaged: matches no state a command leaves
        return d;
    }
    static const std::string kNone;
    const std::string* ktd = Find(files, workFile);
    const std::string* mar = Find(files, store::MarkFileName(workFile));
    for (int64_t n = 0; n <= d.last && n < 1000; ++n) {
        std::size_t slot = static_cast<std::size_t>(n) * store::kSlotSize;
        std::size_t rec = static_cast<std::size_t>(n) * store::kMarkRecordSize;
        d.cards.push_back(ktd && slot + store::kRecordSize <= ktd->size()
                              ? ktd->substr(slot, store::kRecordSize)
                              : "-");
        d.marks.push_back(mar && rec + 2 <= mar->size()
                              ? static_cast<uint8_t>((*mar)[rec]) |
                                    (static_cast<uint8_t>((*mar)[rec + 1]) << 8)
                              : -1);
    }
    return d;
}

// A database holding no card: what a new database, or a new export target,
// holds before its first card.
Db EmptyDb() {
    Db d;
    d.present = true;
    return d;
}

// Why the database cannot be used, or "" when it opens: the count reads and
// the card view shows every card with its mark.
std::string OpenProblem(const std::string& workFile) {
    kt::App app = kttest::ColourApp();
    app.WorkFile = workFile;
    scr::HeadlessTerminal quiet;  // no keys: a message box runs the script dry
    scr::SetTerminal(&quiet);
    int32_t n = -1;
    try {
        int32_t last = store::ReadLastCard(workFile);
        for (n = 0; n <= last; ++n) {
            app.CurrentCard = n;
            kt::ShowCard(app);
            if (app.CurrentCard != n) return "card " + std::to_string(n) + " is not shown";
        }
    } catch (const host::DosError& e) {
        return std::string(e.what()) + " at card " + std::to_string(n);
    } catch (const scr::ScriptExhausted&) {
        return "a message instead of card " + std::to_string(n) + ": " + scr::ScreenRow(12);
    }
    return "";
}

// No new file of a replacement, no journal, nothing built beside a database.
bool NoTempFiles(const Files& files) {
    auto endsWith = [](const std::string& s, std::string_view end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    for (const auto& [name, bytes] : files)
        if ((name.find(".kt") != std::string::npos && endsWith(name, ".tmp")) ||
            endsWith(name, ".JNL") || endsWith(name, ".KT~") || endsWith(name, ".MA~"))
            return false;
    return true;
}

// ------------------------------------------------------------------ a run

// A headless terminal that keeps each screen on which a key was awaited.
struct Outcome {
    int code = -1;
    bool dry = false;        // the key script ran out: the program waited for more
    std::size_t unread = 0;  // keys left over
    long ops = 0;
    sys::FailedOp failed;
    std::vector<std::string> screens;

    int Showed(std::string_view text) const {
        int n = 0;
        for (const auto& s : screens) n += s.find(text) != std::string::npos;
        return n;
    }
    std::string LastScreen() const { return screens.empty() ? "(none)" : screens.back(); }
};

constexpr std::string_view kErrorWindow = "Programmbearbeitung beendet !";
constexpr std::string_view kPrinterError = "FEHLER beim Zugriff auf den Drucker !";

// The DOS number the error window must show for the operation that failed.
int ExpectedCode(const sys::FaultPlan& plan, const sys::FailedOp& op) {
    if (plan.err == ENOSPC) return host::kDiskWriteError;  // a full disk is a write error
    switch (op.kind) {
        case sys::OpKind::Open:
            return (op.openFlags & O_CREAT) ? 101 : 100;
        case sys::OpKind::PRead:
            return 100;
        default:
            return 101;
    }
}

enum class Program { Main, Druck, Install };

// One command: the files it finds, the state it starts from, its keys (the
// error window's Enter is added), and what may be left after a fault.
struct Command {
    const char* name;
    Program program;
    std::function<void()> make;
    std::function<void(kt::App&)> open;
    std::function<void(scr::HeadlessTerminal&)> keys;
    std::function<int(kt::App&)> body;
    // Given before, after (fault-free) and now; gives what is wrong, or "".
    std::function<std::string(const Files&, const Files&, const Files&, const sys::FaultPlan&)>
        check;
};

struct Variant {
    const char* name;
    sys::FaultPlan plan;  // failAt set by the loop
};

const Variant kVariants[] = {
    {"ENOSPC once", {0, false, ENOSPC, false}},
    {"EIO once", {0, false, EIO, false}},
    {"short write once", {0, false, ENOSPC, true}},
    {"ENOSPC from then on", {0, true, ENOSPC, false}},
    {"EIO from then on", {0, true, EIO, false}},
    {"short write from then on", {0, true, ENOSPC, true}},
};

// ------------------------------------------------------------------ checks

std::string Describe(const char* what, const Db& now, const Db& before, const Db& after) {
    std::ostringstream os;
    os << what << ": now " << now << "; before " << before << "; after " << after;
    return os.str();
}

// The database opens and is as it was, or as the command leaves it (or one of
// the extra states given).
std::string OldOrNew(const std::string& workFile, const Files& before, const Files& after,
                     const Files& now, std::vector<Db> extra = {}) {
    Db b = DbOf(before, workFile), a = DbOf(after, workFile), n = DbOf(now, workFile);
    bool known = n == b || n == a;
    for (const Db& e : extra) known = known || n == e;
    if (!known) return Describe(workFile.c_str(), n, b, a);
    if (!n.present) return "";
    return OpenProblem(workFile);
}

std::string Unchanged(const std::vector<std::string>& names, const Files& before,
                      const Files& now) {
    for (const auto& name : names) {
        const std::string *b = Find(before, name), *n = Find(now, name);
        if ((b == nullptr) != (n == nullptr) || (b && *b != *n)) return name + " changed";
    }
    return "";
}

// A whole-file rewrite: the file is as before or as after, nothing between.
std::string WholeFile(const std::string& name, const Files& before, const Files& after,
                      const Files& now) {
    const std::string *b = Find(before, name), *a = Find(after, name), *n = Find(now, name);
    auto same = [](const std::string* x, const std::string* y) {
        return (x == nullptr) == (y == nullptr) && (!x || *x == *y);
    };
    if (same(n, b) || same(n, a)) return "";
    return name + (n ? " holds something between old and new: " + *n : " is gone");
}

std::string First(std::initializer_list<std::string> problems) {
    for (const auto& p : problems)
        if (!p.empty()) return p;
    return "";
}

// ------------------------------------------------------------- the fixture

constexpr const char* kWork = "AUTOS.KTD";

void Keys(scr::HeadlessTerminal& t, std::string_view typed, std::initializer_list<int> keys) {
    t.Type(typed);
    t.Keys(keys);
}

void MakeAutos() {
    MakeDatabase(kWork, NumberedCards(4), {0, 1, 0, 2});
}

void OpenAutos(kt::App& app, int current) {
    app.WorkFile = kWork;
    app.CurrentCard = current;
}

void MakeExecutable(const std::string& name, std::string_view text) {
    WriteFile(name, text);
    fs::permissions(name, fs::perms(0755));
}

const std::string kProfileBefore =
    "PX-KARTEI 1.0   Profildatei\r\n.WORKFILE:AUTOS.KTD\r\n.KARTE   :3\r\n";

std::vector<Command> Commands() {
    auto none = [](scr::HeadlessTerminal&) {};
    auto main = [](void (*cmd)(kt::App&)) {
        return [cmd](kt::App& app) {
            cmd(app);
            return 0;
        };
    };
    auto autos = [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
        return OldOrNew(kWork, b, a, n);
    };
    return {
        {"new card", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 1); },
         [](auto& t) { Keys(t, "Neu", {kEsc}); }, main(kt::NewCard), autos},
        {"first card of a new database", Program::Main, [] { WriteFile("AUTOS.DAT", "-1\r\n"); },
         [](kt::App& a) { OpenAutos(a, 0); }, [](auto& t) { Keys(t, "Erste", {kEsc}); },
         main(kt::NewCard), autos},
        {"edit card", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 1); },
         [](auto& t) {
             Keys(t, "Anders", {kEsc, 'J'});
         },
         main(kt::EditCurrentCard), autos},
        {"delete card", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 1); },
         [](auto& t) { t.Keys({'J'}); }, main(kt::DeleteCurrentCard), autos},
        {"duplicate card", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 1); }, none,
         main(kt::DuplicateCurrentCard), autos},
        {"mark card", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 2); }, none,
         main(kt::MarkCurrentCard), autos},
        {"unmark card", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 1); }, none,
         main(kt::UnmarkCurrentCard), autos},
        {"mark by word", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 0); },
         [](auto& t) { Keys(t, "Karte 2", {kEnter}); },
         [](kt::App& app) {
             kt::MarkByField(app, 3);
             return 0;
         },
         autos},
        {"unmark all", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 0); }, none,
         main(kt::UnmarkAll), autos},
        {"export", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 0); },
         [](auto& t) { Keys(t, "EXP", {kEnter}); }, main(kt::ExportMarkedCards),
         [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
             return First({Unchanged({"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}, b, n),
                           OldOrNew("EXP.KTD", b, a, n)});
         }},
        {"export over an old database", Program::Main,
         [] {
             MakeAutos();
             MakeDatabase("EXP.KTD", NumberedCards(7));
         },
         [](kt::App& a) { OpenAutos(a, 0); },
         [](auto& t) {
             Keys(t, "EXP", {kEnter, 'J'});
         },
         main(kt::ExportMarkedCards),
         [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
             return First({Unchanged({"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}, b, n),
                           OldOrNew("EXP.KTD", b, a, n)});
         }},
        {"new database", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 0); },
         [](auto& t) {
             Keys(t, "NEU", {kEnter, kEnter, 'E', kEsc});
         },
         main(kt::NewDatabase),
         [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
             return First({Unchanged({"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}, b, n),
                           OldOrNew("NEU.KTD", b, a, n, {EmptyDb()})});
         }},
        {"new database over an old one", Program::Main,
         [] {
             MakeAutos();
             MakeDatabase("NEU.KTD", NumberedCards(3));
         },
         [](kt::App& a) { OpenAutos(a, 0); },
         [](auto& t) {
             Keys(t, "NEU", {kEnter, 'J', kEnter, 'E', kEsc});
         },
         main(kt::NewDatabase),
         [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
             return First({Unchanged({"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}, b, n),
                           OldOrNew("NEU.KTD", b, a, n, {EmptyDb()})});
         }},
        {"delete database", Program::Main,
         [] {
             MakeAutos();
             MakeDatabase("LKW.KTD", NumberedCards(2));
         },
         [](kt::App& a) { OpenAutos(a, 0); },
         [](auto& t) {
             t.Keys({kEnter, 'J', kEnter});
         },
         main(kt::DeleteDatabase),
         [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
             // All three files as they were, or all three gone.
             return First({Unchanged({"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}, b, n),
                           Unchanged({"LKW.KTD", "LKW.DAT", "LKW.MAR"}, b, n).empty()
                               ? ""
                               : Unchanged({"LKW.KTD", "LKW.DAT", "LKW.MAR"}, a, n)});
         }},
        {"rename database", Program::Main, MakeAutos, [](kt::App& a) { OpenAutos(a, 2); },
         [](auto& t) { Keys(t, "LKW", {kEnter}); }, main(kt::RenameOpenDatabase),
         [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
             // All three under the old names, or all three under the new ones.
             if (n == b) return OpenProblem(kWork);
             if (n == a) return OpenProblem("LKW.KTD");
             return std::string("neither the old names nor the new ones");
         }},
        {"end of the program", Program::Main,
         [] {
             MakeAutos();
             WriteFile("Kartotek.PRO", kProfileBefore);
             WriteFile("tmp.bat", "alt\r\n");
             WriteFile("druck.$%&", "alt\r\n");
         },
         [](kt::App& a) { OpenAutos(a, 2); }, none,
         [](kt::App& app) {
             kt::EndProgram(app);
             return 0;
         },
         [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
             return First({WholeFile("Kartotek.PRO", b, a, n), WholeFile("tmp.bat", b, a, n),
                           WholeFile("druck.$%&", b, a, n),
                           Unchanged({"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}, b, n)});
         }},
        {"print hand-off", Program::Main,
         [] {
             MakeAutos();
             MakeExecutable("druck", "#!/bin/sh\n");
             ::setenv("KARTOTEK_PRINTER", (fs::current_path() / "drucker.prn").c_str(), 1);
         },
         [](kt::App& a) { OpenAutos(a, 2); }, none,
         [](kt::App& app) {
             kt::HandOffPrintJob(app, printjob::Kind::AllCards);
             return 0;
         },
         [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
             if (Find(n, "tmp.bat") && !Find(n, "druck.$%&"))
                 return std::string("a batch without its job");
             return First({WholeFile("druck.$%&", b, a, n), WholeFile("tmp.bat", b, a, n),
                           Unchanged({"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}, b, n)});
         }},
        {"print program", Program::Druck,
         [] {
             MakeAutos();
             WriteFile("druck.$%&", "AUTOS.KTD\r\n0\r\n2\r\n15\r\n3\r\n");  // all cards
             ::setenv("KARTOTEK_PRINTER", (fs::current_path() / "drucker.prn").c_str(), 1);
         },
         [](kt::App&) {},
         [](auto& t) {
             t.Keys({kEnter, kEnter});
         },
         [](kt::App&) { return druck::RunDruck(); },
         [](const Files& b, const Files& a, const Files& n, const sys::FaultPlan&) {
             // The paper holds the beginning of the job, never other bytes.
             const std::string* all = Find(a, "drucker.prn");
             const std::string* got = Find(n, "drucker.prn");
             if (got && all->compare(0, got->size(), *got) != 0)
                 return std::string("garbage printed");
             return Unchanged({"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR", "druck.$%&"}, b, n);
         }},
        {"installer", Program::Install,
         [] {
             fs::create_directory("quelle");
             int i = 0;
             for (std::string_view name : inst::kCopyList) {
                 std::string path = "quelle/" + std::string(name);
                 // A size of its own for each, around the 128-byte records and the 200-record
                 // buffer.
                 std::string bytes(static_cast<std::size_t>(i * 2900 + 7),
                                   static_cast<char>('a' + i));
                 if (name == "ktmain" || name == "druck" || name == "kartotek")
                     MakeExecutable(path, bytes);
                 else
                     WriteFile(path, bytes);
                 ++i;
             }
         },
         [](kt::App&) {},
         [](auto& t) {
             Keys(t, "ziel", {kEnter, kEnter});
         },
         [](kt::App&) {
             return inst::RunInstaller(cp437::FromUtf8((fs::current_path() / "quelle").string()));
         },
         [](const Files& b, const Files&, const Files& n, const sys::FaultPlan&) {
             // Copied in order; each file whole, but the one the copy stopped at.
             bool stopped = false;
             for (std::string_view name : inst::kCopyList) {
                 const std::string* copy = Find(n, "ziel/" + std::string(name));
                 if (stopped && copy)
                     return "ziel/" + std::string(name) + " copied after a failure";
                 if (!copy || *copy != *Find(b, "quelle/" + std::string(name))) stopped = true;
             }
             return std::string();
         }},
    };
}

class Faults : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dlg::SetInsertMode(false);
    }
    void TearDown() override {
        ::unsetenv("KARTOTEK_PRINTER");
        fs::current_path(dir.path());
        ScreenTest::TearDown();
    }

    // A fresh directory made by the command's fixture.
    void Fresh(const Command& c) {
        fs::current_path(dir.path());
        for (auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        c.make();
    }

    Outcome Run(const Command& c, const sys::FaultPlan& plan) {
        scr::ResetVideo();
        kt::App app = kttest::ColourApp();
        c.open(app);
        scr::SetTerminal(&term);
        if (c.program == Program::Main) {
            kt::DrawMainScreen(app);
            if (!app.WorkFile.empty() && Exists("AUTOS.KTD")) kt::ShowCard(app);
        }
        scr::HeadlessTerminal rec;
        rec.record = true;  // the screen at each wait for a key
        c.keys(rec);
        rec.Keys({kEnter});  // for the error window
        Outcome out;
        sys::SetFaultPlan(plan);
        try {
            out.code = frame::RunWithTerminal(
                rec, [&] { return c.body(app); }, false);
        } catch (const scr::ScriptExhausted&) {
            out.dry = true;
        }
        out.unread = rec.Pending();
        out.ops = sys::OperationCount();
        out.failed = sys::LastFailedOp();
        sys::ClearFaults();
        fs::current_path(dir.path());  // the installer changes into its target
        scr::SetTerminal(&term);
        for (const scr::Video& v : rec.shown) {
            std::string text;
            for (int r = 1; r <= 25; ++r) text += scr::ScreenRow(v, r) + "\n";
            out.screens.push_back(std::move(text));
        }
        return out;
    }

    struct Child {
        int status = 0;
        double seconds = 0;  // from the command's start to the child's end
    };
    // The command run in a child process (as Run runs it), killed with
    // SIGKILL `killAfter` seconds after the command itself started; never
    // when negative.
    Child RunInChild(const Command& c, double killAfter) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        std::cout.flush();
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            Command started = c;
            started.body = [&c, fd = ready[1]](kt::App& app) {
                char b = 1;
                if (::write(fd, &b, 1) != 1) std::_Exit(3);
                return c.body(app);
            };
            Run(started, {});
            std::_Exit(0);
        }
        ::close(ready[1]);
        char b;
        const bool started = ::read(ready[0], &b, 1) == 1;
        const auto t0 = std::chrono::steady_clock::now();
        ::close(ready[0]);
        if (started && killAfter >= 0) {
            const auto at = t0 + std::chrono::duration<double>(killAfter);
            // Short spans are waited out on the clock: a sleep may oversleep
            // a whole small command.
            if (killAfter < 0.05) {
                while (std::chrono::steady_clock::now() < at) {
                }
            } else {
                std::this_thread::sleep_until(at);
            }
            ::kill(pid, SIGKILL);
        }
        Child out;
        EXPECT_EQ(::waitpid(pid, &out.status, 0), pid);
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return out;
    }
};

// The seed of the random instants: KT_KILL_SEED, or a new one each run
// (shown with every failure, so that the run can be repeated).
uint64_t KillSeed() {
    if (const char* s = std::getenv("KT_KILL_SEED")) return std::strtoull(s, nullptr, 10);
    return std::random_device{}();
}

TEST_F(Faults, EveryFileOperationOfEveryWritingCommand) {
    for (const Command& c : Commands()) {
        SCOPED_TRACE(c.name);
        Fresh(c);
        const Files before = DirFiles();
        Outcome clean = Run(c, {});
        const Files after = DirFiles();
        ASSERT_FALSE(clean.dry) << "the command waits for more keys:\n" << clean.LastScreen();
        ASSERT_EQ(clean.code, 0) << clean.LastScreen();
        ASSERT_EQ(clean.Showed(kErrorWindow) + clean.Showed(kPrinterError), 0);
        ASSERT_NE(before, after) << "the command wrote nothing";
        const long points = clean.ops;
        // The print program's first operations read its job.
        sys::ClearFaults();
        if (c.program == Program::Druck) {
            ASSERT_TRUE(printjob::ReadPrintJob());
        }
        const long jobOps = sys::OperationCount();
        int errorWindows = 0, quiet = 0;

        for (const Variant& v : kVariants) {
            SCOPED_TRACE(v.name);
            for (long n = 1;; ++n) {
                SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(points));
                Fresh(c);
                sys::FaultPlan plan = v.plan;
                plan.failAt = n;
                Outcome out = Run(c, plan);
                // What the next start finds, after it has finished or undone
                // what the command left.
                store::Recover("");
                const Files now = DirFiles();
                ASSERT_FALSE(out.dry) << "waiting for a key after the fault:\n" << out.LastScreen();
                if (out.ops < n) {  // the command completed before the n-th operation
                    EXPECT_EQ(n, points + 1);
                    EXPECT_EQ(out.code, 0);
                    EXPECT_EQ(now, after);
                    break;
                }
                ASSERT_LE(n, points) << "more operations than without a fault";
                const int shown = out.Showed(kErrorWindow);
                switch (c.program) {
                    case Program::Main:
                        if (shown > 0) {
                            ++errorWindows;
                            int want = ExpectedCode(plan, out.failed);
                            EXPECT_EQ(out.code, want) << "failed operation kind "
                                                      << static_cast<int>(out.failed.kind) << "\n"
                                                      << out.LastScreen();
                            EXPECT_GT(out.Showed("Nummer  : " + std::to_string(want)), 0)
                                << out.LastScreen();
                        } else {
                            // No error window: only an existence test (which opens and
                            // closes) may have taken the failure for a missing file or
                            // one that cannot be used, or a short write went on.
                            ++quiet;
                            EXPECT_EQ(out.code, 0);
                            // Then the work is done, or the user was told and nothing
                            // changed (or only what the command's own check allows: a
                            // new database without its first card).
                            const bool told = out.Showed("nicht gefunden werden") +
                                                  out.Showed("AUTOS.") + out.Showed("NEU.") >
                                              0;
                            EXPECT_TRUE(now == after ||
                                        (told && (now == before ||
                                                  c.check(before, after, now, plan).empty())))
                                << "a quiet end with the work not done:\n"
                                << out.LastScreen();
                            if (now == after) {
                                EXPECT_LE(out.unread, 1u) << "a question was left out";
                            }
                            EXPECT_TRUE(out.failed.kind == sys::OpKind::Open ||
                                        out.failed.kind == sys::OpKind::Close ||
                                        (v.plan.shortWrite && !v.plan.persistent))
                                << "a failure (operation kind " << static_cast<int>(out.failed.kind)
                                << ") was taken for success:\n"
                                << out.LastScreen();
                        }
                        EXPECT_TRUE(NoTempFiles(now));
                        break;
                    case Program::Druck: {
                        // Always 0; a failure shows the printer's error window, unless
                        // the job itself could not be read (then nothing is printed).
                        EXPECT_EQ(out.code, 0);
                        EXPECT_EQ(shown, 0);
                        int printerErrors = out.Showed(kPrinterError);
                        EXPECT_LE(printerErrors, 1);
                        errorWindows += printerErrors;
                        const std::string* got = Find(now, "drucker.prn");
                        if (printerErrors == 0 && got && *got != *Find(after, "drucker.prn")) {
                            ADD_FAILURE() << "a part of the job printed without an error";
                        }
                        if (printerErrors == 0 && !got) {
                            EXPECT_LE(n, jobOps) << "nothing printed, and nothing said";
                        }
                        if (printerErrors == 0) ++quiet;
                        break;
                    }
                    case Program::Install: {
                        EXPECT_EQ(out.code, 0);
                        EXPECT_EQ(shown, 0);
                        bool done = out.Showed("Installation beendet.") > 0;
                        bool aborted = out.Showed("Installation abgebrochen.") > 0;
                        EXPECT_NE(done, aborted) << out.LastScreen();
                        if (done) {
                            for (std::string_view name : inst::kCopyList)
                                EXPECT_EQ(*Find(now, "ziel/" + std::string(name)),
                                          *Find(before, "quelle/" + std::string(name)))
                                    << "the closing screen after a failed copy of " << name;
                        }
                        errorWindows += aborted;
                        quiet += done;
                        break;
                    }
                }
                std::string problem = c.check(before, after, now, plan);
                EXPECT_EQ(problem, "") << "failed operation " << static_cast<int>(out.failed.kind);
                if (HasFailure()) return;  // one clear finding rather than hundreds
            }
        }
        std::cout << "[ faults   ] " << c.name << ": " << points << " operations, each failed "
                  << std::size(kVariants) << " ways; " << errorWindows
                  << " runs showed the failure, " << quiet << " ended without an error\n";
    }
}

// ------------------------------------------- a kill and a power cut

// What the disk holds after a power cut: the files as they were before the
// command, changed only by what was synced. A file's bytes reach the disk
// when the file is synced; the names in a directory (new files, renames,
// deletions) when the directory is. Anything else is lost.
class PowerCut {
  public:
    explicit PowerCut(const Files& start) {
        for (const auto& [name, bytes] : start) {
            if (name.find('/') != std::string::npos) continue;
            names_[name] = durable_[name] = static_cast<int>(files_.size());
            files_.push_back({bytes, bytes});
        }
    }

    void Replay(const std::vector<sys::Record>& records) {
        for (const sys::Record& r : records) {
            switch (r.kind) {
                case sys::OpKind::Open: {
                    if (r.flags & O_DIRECTORY) {
                        fds_[r.fd] = {-1, 0};
                        break;
                    }
                    const std::string name = Name(r.path);
                    auto it = names_.find(name);
                    int ino;
                    if (it != names_.end()) {
                        ino = it->second;
                        if (r.flags & O_TRUNC) files_[ino].cache.clear();
                    } else {
                        ino = static_cast<int>(files_.size());
                        files_.push_back({});
                        names_[name] = ino;
                    }
                    fds_[r.fd] = {ino, 0};
                    break;
                }
                case sys::OpKind::PWrite:
                    Put(fds_.at(r.fd).ino, r.offset, r.bytes);
                    break;
                case sys::OpKind::Write: {
                    Fd& f = fds_.at(r.fd);
                    Put(f.ino, f.pos, r.bytes);
                    f.pos += static_cast<int64_t>(r.bytes.size());
                    break;
                }
                case sys::OpKind::FTruncate:
                    files_[fds_.at(r.fd).ino].cache.resize(static_cast<std::size_t>(r.offset));
                    break;
                case sys::OpKind::FSync: {
                    const Fd& f = fds_.at(r.fd);
                    if (f.ino < 0)
                        durable_ = names_;
                    else
                        files_[f.ino].disk = files_[f.ino].cache;
                    break;
                }
                case sys::OpKind::Close:
                    fds_.erase(r.fd);
                    break;
                case sys::OpKind::Rename: {
                    const std::string from = Name(r.path), to = Name(r.path2);
                    if (from == to) break;
                    names_[to] = names_.at(from);
                    names_.erase(from);
                    break;
                }
                case sys::OpKind::Unlink:
                    names_.erase(Name(r.path));
                    break;
                default:
                    break;
            }
        }
    }

    Files AfterTheCut() const {
        Files out;
        for (const auto& [name, ino] : durable_) out[name] = files_[ino].disk;
        return out;
    }

  private:
    struct Inode {
        std::string cache, disk;
    };
    struct Fd {
        int ino;
        int64_t pos;
    };
    // A path as a name in the test's directory.
    static std::string Name(const std::string& path) {
        return fs::absolute(path)
            .lexically_normal()
            .lexically_relative(fs::current_path())
            .string();
    }
    void Put(int ino, int64_t off, const std::string& bytes) {
        std::string& c = files_[ino].cache;
        if (c.size() < off + bytes.size()) c.resize(off + bytes.size(), '\0');
        c.replace(static_cast<std::size_t>(off), bytes.size(), bytes);
    }
    std::vector<Inode> files_;
    std::map<std::string, int> names_, durable_;
    std::map<int, Fd> fds_;
};

// The directory holds exactly these files (of its own level).
void PutFiles(const Files& files) {
    for (auto& e : fs::directory_iterator("."))
        if (e.is_regular_file()) fs::remove(e.path());
    for (const auto& [name, bytes] : files) WriteFile(name, bytes);
}

// Every writing command of the main program, its process killed (SIGKILL)
// right before each of its file operations in turn; then the next start
// finds the database as it was, or as the command leaves it.
TEST_F(Faults, KilledBeforeEachFileOperation) {
    for (const Command& c : Commands()) {
        if (c.program != Program::Main) continue;
        SCOPED_TRACE(c.name);
        Fresh(c);
        const Files before = DirFiles();
        Outcome clean = Run(c, {});
        const Files after = DirFiles();
        int kills = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE("killed before operation " + std::to_string(n));
            Fresh(c);
            std::cout.flush();
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                sys::FaultPlan plan;
                plan.killAt = n;
                Run(c, plan);
                std::_Exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            store::Recover("");
            const Files now = DirFiles();
            if (!WIFSIGNALED(status)) {  // no operation n: the command ran to its end
                EXPECT_EQ(n, clean.ops + 1);
                EXPECT_EQ(now, after);
                break;
            }
            ASSERT_EQ(WTERMSIG(status), SIGKILL);
            ++kills;
            EXPECT_TRUE(NoTempFiles(now));
            EXPECT_EQ(c.check(before, after, now, {}), "");
            if (HasFailure()) return;
        }
        std::cout << "[ kills    ] " << c.name << ": killed before each of " << kills
                  << " operations; old or new after each\n";
    }
}

// The same with the power gone before each file operation: every write
// after the last sync of its file is lost, and every new name, rename and
// deletion after the last sync of its directory.
TEST_F(Faults, PowerCutBeforeEachFileOperation) {
    for (const Command& c : Commands()) {
        if (c.program != Program::Main) continue;
        SCOPED_TRACE(c.name);
        Fresh(c);
        const Files before = DirFiles();
        sys::SetRecording(true);
        Outcome clean = Run(c, {});
        PowerCut whole(before);
        whole.Replay(sys::Recorded());
        sys::SetRecording(false);
        const Files after = DirFiles();
        // Everything the command wrote is on the disk when it ends.
        PutFiles(whole.AfterTheCut());
        EXPECT_EQ(DirFiles(), after) << "written but not synced";
        for (long n = 1; n <= clean.ops; ++n) {
            SCOPED_TRACE("power cut before operation " + std::to_string(n));
            Fresh(c);
            sys::SetRecording(true);
            Run(c, {n, true, EIO, false});  // nothing from operation n on
            PowerCut cut(before);
            cut.Replay(sys::Recorded());
            sys::SetRecording(false);
            PutFiles(cut.AfterTheCut());
            store::Recover("");
            const Files now = DirFiles();
            EXPECT_TRUE(NoTempFiles(now));
            EXPECT_EQ(c.check(before, after, now, {}), "");
            if (HasFailure()) return;
        }
        std::cout << "[ power    ] " << c.name << ": cut before each of " << clean.ops
                  << " operations; old or new after each\n";
    }
}

// Every writing command of the main program, killed (SIGKILL) at random
// instants spread over its whole running time (measured first); then the next
// start finds the database as it was, or as the command leaves it.
TEST_F(Faults, KilledAtRandomInstants) {
    const uint64_t seed = KillSeed();
    SCOPED_TRACE("KT_KILL_SEED=" + std::to_string(seed));
    std::mt19937_64 rng(seed);
    constexpr int kInstants = 20;
    for (const Command& c : Commands()) {
        if (c.program != Program::Main) continue;
        SCOPED_TRACE(c.name);
        Fresh(c);
        const Files before = DirFiles();
        Child clean = RunInChild(c, -1);
        ASSERT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == 0);
        const Files after = DirFiles();
        // The median of five runs: the longest of them, on a loaded machine,
        // would send many instants past the end of a typical run.
        std::vector<double> runs{clean.seconds};
        for (int i = 0; i < 4; ++i) {
            Fresh(c);
            runs.push_back(RunInChild(c, -1).seconds);
        }
        std::sort(runs.begin(), runs.end());
        const double span = runs[2];
        std::uniform_real_distribution<double> instant(0, span);
        int kills = 0, old = 0, done = 0;
        for (int i = 0; i < kInstants; ++i) {
            const double at = instant(rng);
            SCOPED_TRACE("killed " + std::to_string(at * 1e6) + " us after the start");
            Fresh(c);
            Child run = RunInChild(c, at);
            if (WIFSIGNALED(run.status)) {
                ASSERT_EQ(WTERMSIG(run.status), SIGKILL);
                ++kills;
            } else {
                ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
            }
            store::Recover("");
            const Files now = DirFiles();
            EXPECT_TRUE(NoTempFiles(now));
            EXPECT_EQ(c.check(before, after, now, {}), "");
            if (HasFailure()) return;
            old += now == before;
            done += now == after;
        }
        std::cout << "[ random   ] " << c.name << ": " << kills << " of " << kInstants
                  << " runs killed within " << static_cast<int>(span * 1e6) << " us; " << old
                  << " came back old, " << done << " new, " << kInstants - old - done
                  << " with each of its files or databases old or new on its own\n";
    }
}

// ------------------------------------------- kills at full capacity

// A database as a digest of what the program sees: the count, and the record
// and mark word of every counted card (read from the files on disk).
struct Digest {
    bool present = false;
    int32_t last = -1;
    uint64_t cards = 0, marks = 0;
    bool operator==(const Digest&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Digest& d) {
    if (!d.present) return os << "(no count file)";
    return os << "last " << d.last << ", cards " << std::hex << d.cards << ", marks " << d.marks
              << std::dec;
}

// A large file whole, in one read.
std::string ReadWhole(const std::string& name) {
    std::string bytes;
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    if (!in) return bytes;
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

Digest DigestOf(const std::string& workFile) {
    Digest d;
    if (!Exists(store::CountFileName(workFile))) return d;
    d.present = true;
    d.last = store::ParseCount(ReadFile(store::CountFileName(workFile)));
    const std::string ktd = ReadWhole(workFile), mar = ReadWhole(store::MarkFileName(workFile));
    auto mix = [](uint64_t h, std::string_view bytes) {
        return (h ^ std::hash<std::string_view>{}(bytes)) * 1099511628211ull + bytes.size();
    };
    for (int64_t n = 0; n <= d.last; ++n) {
        const std::size_t slot = static_cast<std::size_t>(n) * store::kSlotSize;
        const std::size_t rec = static_cast<std::size_t>(n) * store::kMarkRecordSize;
        d.cards = mix(d.cards, slot + store::kRecordSize <= ktd.size()
                                   ? std::string_view(ktd).substr(slot, store::kRecordSize)
                                   : "-");
        d.marks = mix(d.marks, rec + 2 <= mar.size() ? std::string_view(mar).substr(rec, 2) : "-");
    }
    return d;
}

// 200,001 cards, each telling its number, every third one marked.
void MakeFullDatabase(const std::string& workFile) {
    const int32_t count = store::kMaxCardNumber + 1;
    std::string ktd(static_cast<std::size_t>(count) * store::kSlotSize, '\0');
    std::string mar(static_cast<std::size_t>(count) * store::kMarkRecordSize, '\0');
    for (int32_t n = 0; n < count; ++n) {
        const store::CardRecord c = kttest::NumberedCard(n);
        std::copy(c.raw.begin(), c.raw.end(), ktd.begin() + int64_t{n} * store::kSlotSize);
        mar[static_cast<std::size_t>(n) * store::kMarkRecordSize] = n % 3 == 0 ? 1 : 0;
    }
    WriteFile(workFile, ktd);
    WriteFile(store::MarkFileName(workFile), mar);
    WriteFile(store::CountFileName(workFile), store::FormatCount(count - 1));
}

// Delete, export (over an old database) and unmark all on 200,001 cards,
// each killed at random instants over its running time; the next start finds
// every database old or new. Minutes long: `make killtest` runs it (with
// KT_KILLTEST=N kills a command, 20 when N is not given).
TEST_F(Faults, KilledAtRandomInstantsAtFullCapacity) {
    const char* asked = std::getenv("KT_KILLTEST");
    if (!asked) GTEST_SKIP() << "make killtest runs it";
    const int instants = std::atoi(asked) > 0 ? std::atoi(asked) : 20;
    const uint64_t seed = KillSeed();
    SCOPED_TRACE("KT_KILL_SEED=" + std::to_string(seed));
    std::mt19937_64 rng(seed);
    auto main = [](void (*cmd)(kt::App&)) {
        return [cmd](kt::App& app) {
            cmd(app);
            return 0;
        };
    };
    const std::vector<Command> commands = {
        {"delete card 0", Program::Main, [] { MakeFullDatabase(kWork); },
         [](kt::App& a) { OpenAutos(a, 0); }, [](auto& t) { t.Keys({'J'}); },
         main(kt::DeleteCurrentCard), nullptr},
        {"export over an old database", Program::Main,
         [] {
             MakeFullDatabase(kWork);
             MakeDatabase("EXP.KTD", NumberedCards(7));
         },
         [](kt::App& a) { OpenAutos(a, 0); },
         [](auto& t) {
             Keys(t, "EXP", {kEnter, 'J'});
         },
         main(kt::ExportMarkedCards), nullptr},
        {"unmark all", Program::Main, [] { MakeFullDatabase(kWork); },
         [](kt::App& a) { OpenAutos(a, 0); }, [](auto&) {}, main(kt::UnmarkAll), nullptr},
    };
    auto state = [] { return std::vector<Digest>{DigestOf(kWork), DigestOf("EXP.KTD")}; };
    auto leftovers = [] {
        for (auto& e : fs::directory_iterator("."))
            if (!NoTempFiles({{e.path().filename().string(), ""}})) return true;
        return false;
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        // Each run starts on a synced disk, as the measured one does.
        auto fresh = [&] {
            Fresh(c);
            ::sync();
        };
        fresh();
        const std::vector<Digest> before = state();
        Child clean = RunInChild(c, -1);
        ASSERT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == 0);
        const std::vector<Digest> after = state();
        ASSERT_NE(before, after);
        std::uniform_real_distribution<double> instant(0, clean.seconds);
        int kills = 0, old = 0, done = 0;
        bool asBefore = false;  // the last run left the database as it was
        for (int i = 0; i < instants; ++i) {
            const double at = instant(rng);
            SCOPED_TRACE("killed " + std::to_string(at * 1e3) + " ms after the start");
            if (!asBefore) fresh();
            Child run = RunInChild(c, at);
            kills += WIFSIGNALED(run.status);
            store::Recover("");
            EXPECT_FALSE(leftovers());
            const std::vector<Digest> now = state();
            // Either whole, database by database: the source of the export
            // stays as it was throughout.
            EXPECT_TRUE(now == before || now == after)
                << "now " << now[0] << " / " << now[1] << "; before " << before[0] << " / "
                << before[1] << "; after " << after[0] << " / " << after[1];
            if (HasFailure()) return;
            old += now == before;
            done += now == after;
            asBefore = now == before;
            // It opens: the count reads and the first and last cards show.
            kt::App app = kttest::ColourApp();
            app.WorkFile = kWork;
            scr::HeadlessTerminal quiet;
            scr::SetTerminal(&quiet);
            for (int32_t n : {0, now[0].last}) {
                app.CurrentCard = n;
                EXPECT_NO_THROW(kt::ShowCard(app));
                EXPECT_EQ(app.CurrentCard, n);
            }
            scr::SetTerminal(&term);
        }
        std::cout << "[ full     ] " << c.name << ": " << kills << " of " << instants
                  << " runs killed within " << static_cast<int>(clean.seconds * 1e3) << " ms; "
                  << old << " came back old, " << done << " new\n";
    }
}

// ------------------------------------------- a count ahead of its files

// The count is written last, so this program never leaves a counted card
// without its slot or mark record; but older files, or ones cut short, may
// hold such a card. The database still opens: the card shows empty and
// unmarked, and the commands on it write what is missing.
class ShortFiles : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dlg::SetInsertMode(false);
        app = kttest::ColourApp();
        app.WorkFile = kWork;
        // Cards 0-2 with card 1 marked; the count says 4: card 3 has neither
        // slot nor mark record, card 2 no mark record either.
        MakeDatabase(kWork, NumberedCards(3), {0, 1, 0});
        fs::resize_file("AUTOS.MAR", 2 * 128);
        WriteFile("AUTOS.DAT", "3\r\n");
        kt::DrawMainScreen(app);
    }
    std::string MarkState() { return Text(35, 9, 9); }
    kt::App app;
};

TEST_F(ShortFiles, CardsTheFilesLackShowEmptyAndUnmarked) {
    struct Case {
        int card;
        const char* modellNr;  // (16, 10)
        const char* mark;      // (35, 9)
    } cases[] = {
        {1, "M1", " GEMERKT "},
        {2, "M2", "═════════"},
        {3, "  ", "═════════"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        app.CurrentCard = c.card;
        kt::ShowCard(app);
        EXPECT_EQ(app.CurrentCard, c.card);
        EXPECT_EQ(Text(16, 10, 2), c.modellNr);
        EXPECT_EQ(MarkState(), c.mark);
        EXPECT_EQ(Text(39, 6, 6), "     " + std::to_string(c.card + 1));
    }
    // Start-up on that card, from the profile: the main screen, no error window.
    WriteFile("Kartotek.PRO", "x\r\n.WORKFILE:AUTOS.KTD\r\n.KARTE   :3\r\n");
    scr::ResetVideo();
    term.Keys({kEnter});
    int code = frame::RunWithTerminal(
        term,
        [] {
            kt::App a;
            kt::StartUp(a);
            return a.CurrentCard;
        },
        false);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(term.Pending(), 1u) << "no window waited for a key";
    EXPECT_EQ(ReadFile("AUTOS.MAR").size(), 2u * 128) << "showing writes nothing";
}

TEST_F(ShortFiles, MarkingWritesTheMissingRecordsAsZeros) {
    app.CurrentCard = 3;
    kt::UnmarkCurrentCard(app);  // unmarked already: a beep, nothing written
    EXPECT_EQ(term.beeps, 1);
    EXPECT_EQ(ReadFile("AUTOS.MAR").size(), 2u * 128);

    kt::MarkCurrentCard(app);
    std::string mar = ReadFile("AUTOS.MAR");
    ASSERT_EQ(mar.size(), 4u * 128);
    EXPECT_EQ(mar.substr(2 * 128, 128), std::string(128, '\0')) << "card 2: a zero record";
    EXPECT_EQ(mar.substr(3 * 128, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(mar[128], 1) << "card 1 keeps its mark";
    EXPECT_EQ(MarkState(), " GEMERKT ");

    kt::UnmarkCurrentCard(app);
    EXPECT_EQ(ReadFile("AUTOS.MAR").substr(3 * 128, 2), std::string(2, '\0'));
    EXPECT_EQ(MarkState(), "═════════");
}

TEST_F(ShortFiles, EditingACardTheCardFileLacksWritesItsSlot) {
    app.CurrentCard = 3;
    kt::ShowCard(app);
    term.Type("Neu");
    term.Keys({kEsc, 'J'});
    kt::EditCurrentCard(app);
    EXPECT_EQ(term.Pending(), 0u);
    std::string ktd = ReadFile(kWork);
    ASSERT_EQ(ktd.size(), 4u * 1024);
    store::CardRecord want;
    want.Set(store::ModellNr, "Neu");
    EXPECT_EQ(store::ReadCardSlot(kWork, 3), want);
    EXPECT_EQ(Text(16, 10, 3), "Neu");
}

}  // namespace
