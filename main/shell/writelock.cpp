#include "main/shell/writelock.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "dialogs/boxes.h"
#include "main/shell/actions.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/lock.h"
#include "text/cp437.h"

namespace kt {

namespace {

// A holder the box may name: the programs of this system that write.
std::string KnownProgram(const std::string& name) {
    return name == "ktmain" || name == "kartei" ? name : std::string();
}

// Tries for a short moment: a kartei check or a command of another ktmain
// is often done by then, and no box needs to flash up.
host::FolderLock TryForAMoment(const App& app) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (;;) {
        host::FolderLock lock = store::TryLockForWriting(app.WorkFile);
        if (lock.Held() || std::chrono::steady_clock::now() >= end) return lock;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

bool WritesDatabase(Command command) {
    return ActionOf(command).lock == Lock::Write;
}

std::optional<host::FolderLock> LockForCommand(const App& app) {
    host::FolderLock lock = TryForAMoment(app);
    if (lock.Held() || !host::FolderOpens(app.WorkFile))
        return std::optional<host::FolderLock>(std::move(lock));

    const host::LockHolder holder = host::HolderOf(app.WorkFile);
    const std::string name = KnownProgram(holder.program);
    if (holder.ancestor) {
        const std::string who =
            "Das Programm " + (name.empty() ? holder.program : name) + ", aus dessen OS-Shell Sie";
        dlg::ShowInfoBox(app.Msgw, cp437::FromUtf8(who),
                         "dieses gestartet haben, hält die Datei zum Schreiben."_cp,
                         "Es wartet auf das Ende dieses Programms: der"_cp,
                         "Befehl wird nicht ausgeführt."_cp, "", 0);
        return std::nullopt;
    }

    const std::string line1 =
        name.empty() ? std::string("Ein anderes Programm schreibt gerade in diese Datei."_cp)
                     : "Das Programm " + name + " schreibt gerade in diese Datei.";
    const std::string line2 = "Der Befehl wartet, bis es fertig ist.   Esc = Abbruch";
    const int width = static_cast<int>(std::max(line1.size(), line2.size()));
    const int c = (80 - (width + 2)) / 2;
    scr::RectBuffer saved;
    scr::SaveRect(1, 1, 80, 25, saved);
    scr::SetCursor(scr::CursorShape::Hidden);
    scr::DrawBox(c, 11, c + width + 3, 14, app.Msgw.fore, app.Msgw.back, scr::kSingle);
    scr::DrawShadow(c, 11, width + 4, 4);
    scr::WriteAt(c + 2, 12, app.Msgw, line1);
    scr::WriteAt(c + 2, 13, app.Msgw, line2);
    scr::Flush();
    // Keys are read as they come, while the lock is tried every 100 ms:
    // Esc (or the right button) gives the command up, the rest is ignored.
    for (;;) {
        scr::Event e = scr::Term().Next(100);
        if ((e.kind == scr::Event::Key && e.code == scr::kEsc) ||
            (e.kind == scr::Event::MousePress && e.button == 3))
            break;
        if (e.kind == scr::Event::Resize) scr::Flush();
        lock = store::TryLockForWriting(app.WorkFile);
        if (lock.Held()) break;
    }
    scr::RestoreRect(1, 1, 80, 25, saved);
    if (!lock.Held()) return std::nullopt;
    return std::optional<host::FolderLock>(std::move(lock));
}

}  // namespace kt
