// The file picker: the entries of one directory that match a mask, in a
// framed window of columns, paged, with a selection bar moved by keys or the
// mouse. Stepping into a subdirectory changes the process's current directory.
#include "dialogs/picker.h"

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace dlg {

namespace {

constexpr uint8_t kAttrMask = 0x3F;  // read-only, hidden, system, label, directory, archive
constexpr int kMaxColumns = 6, kMaxRows = 23;
constexpr int kCellWidth = 13;  // one name column
constexpr int kNameWidth = 12;  // characters of a name shown in a cell

struct Settings {
    int x = 15, y = 5;           // left frame column, top frame row
    int columns = 4, rows = 15;  // grid of names
    bool infoLine = true;
    bool skipParent = true;
    bool cancelAllowed = true;
};

struct Colours {
    // On a monochrome screen the window is 15 on 0 whatever pair the caller gives.
    std::optional<scr::ColorPair> window;
    int dirFore = 15;
    int fileFore = 14;
    int barBack = 0;
};

Settings g_set;
Colours g_col;

// One call of PickFile: the page shown and the running directory search.
struct Picker {
    std::string& directory;
    std::string mask;
    std::vector<host::DirEntry> entries;  // the page, entry k at index k - 1
    int sel = 0;                          // 1-based; 0 on an empty page
    int page = 1;
    bool more = false;
    std::optional<host::DirSearch> search;
    std::optional<host::DirEntry> lookahead;  // found while testing for more entries
    scr::ColorPair win;                       // window colours

    int Info() const { return g_set.infoLine ? 1 : 0; }
    int PerPage() const { return g_set.columns * g_set.rows; }
    int Width() const { return kCellWidth * g_set.columns; }
    int Bottom() const { return g_set.y + g_set.rows + Info() + 1; }
};

bool IsMoveKey(int key) {
    switch (key) {
        case scr::kUp:
        case scr::kDown:
        case scr::kLeft:
        case scr::kRight:
        case scr::kMouseUp:
        case scr::kMouseDown:
        case scr::kMouseLeft:
        case scr::kMouseRight:
            return true;
        default:
            return false;
    }
}

bool IsDir(const host::DirEntry& e) {
    return (e.attr & host::kAttrDirectory) != 0;
}

std::string Fit(std::string_view s, std::size_t width) {
    std::string out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

bool IsRoot(const std::string& dir) {
    return dir == "/";
}

// Centred in width characters; a longer text keeps its middle part.
std::string Centred(std::string_view text, int width) {
    int len = static_cast<int>(text.size());
    if (len >= width) return std::string(text.substr((len - width) / 2, width));
    std::string out((width - len) / 2, ' ');
    out += text;
    out.resize(width, ' ');
    return out;
}

void DrawWindow(const Picker& p) {
    int x2 = g_set.x + kCellWidth * g_set.columns + 2;
    int y2 = p.Bottom();
    scr::DrawBox(g_set.x, g_set.y, x2, y2, p.win.fore, p.win.back, scr::kSingle);
    scr::DrawShadow(g_set.x, g_set.y, x2 - g_set.x + 1, y2 - g_set.y + 1);
}

// Next entry of the running search, "." left out.
bool NextEntry(Picker& p, host::DirEntry& out) {
    if (p.lookahead) {
        out = std::move(*p.lookahead);
        p.lookahead.reset();
        return true;
    }
    while (p.search && p.search->Next(out)) {
        if (out.name != ".") return true;
    }
    return false;
}

void ReadPage(Picker& p, bool first) {
    p.entries.clear();
    if (first) {
        p.search.emplace("", p.mask, kAttrMask);
        p.lookahead.reset();
    }
    p.more = false;
    host::DirEntry e;
    while (static_cast<int>(p.entries.size()) < p.PerPage() && NextEntry(p, e))
        p.entries.push_back(std::move(e));
    if (static_cast<int>(p.entries.size()) == p.PerPage() && NextEntry(p, e)) {
        p.lookahead = std::move(e);
        p.more = true;
    }
}

int CellCol(int k) {
    return g_set.x + 1 + kCellWidth * ((k - 1) % g_set.columns);
}
int CellRow(const Picker& p, int k) {
    return g_set.y + (k + g_set.columns - 1) / g_set.columns + p.Info();
}

void DrawPlain(const Picker& p, int k) {
    const auto& e = p.entries[k - 1];
    scr::WriteAt(CellCol(k), CellRow(p, k), p.win.fore, p.win.back,
                 " " + Fit(e.name, kNameWidth) + " ");
}

std::string Num(long long v) {
    return std::to_string(v);
}

// The parent of a directory string ending in "/": without its last component
// and without the trailing "/", the root keeping its "/". A name without any
// "/" is shown as it is.
std::string ParentDir(const std::string& dir) {
    std::string_view d = dir;
    if (d.size() > 1 && d.back() == '/') d.remove_suffix(1);
    return d.find('/') == std::string_view::npos ? std::string(d) : host::ParentFolder(d);
}

std::string InfoText(const Picker& p, const host::DirEntry& e) {
    if (IsDir(e)) {
        if (e.name == "..") return "Directory " + ParentDir(p.directory);
        return "Directory " + p.directory + e.name;
    }
    host::DateTime t = host::LocalDateTime(e.mtime);
    return e.name + "  " + Num(e.size) + "  " + Num(t.day) + "." + Num(t.month) + "." +
           Num(t.year % 100) + "  " + Num(t.hour) + ":" + Num(t.minute);
}

void DrawSelected(const Picker& p, int k) {
    const auto& e = p.entries[k - 1];
    int fore = IsDir(e) ? g_col.dirFore : g_col.fileFore;
    scr::WriteAt(CellCol(k), CellRow(p, k), fore, g_col.barBack,
                 std::string("►"_cp) + Fit(e.name, kNameWidth) + std::string("◄"_cp));
    if (g_set.infoLine)
        scr::WriteAt(g_set.x + 1, g_set.y + 1, fore, p.win.back,
                     Centred(InfoText(p, e), p.Width()));
}

void ShowPage(Picker& p, int n) {
    DrawWindow(p);
    scr::WriteAt(g_set.x + 1, g_set.y, g_col.dirFore, p.win.back, "Reading Directory...");
    scr::Flush();
    // Forward the running search goes on; back it starts again from page 1.
    if (n < p.page || n == 1) {
        ReadPage(p, true);
        for (int k = 2; k <= n; ++k) ReadPage(p, false);
    } else {
        ReadPage(p, false);
    }
    p.page = n;
    scr::WriteAt(g_set.x + 1, g_set.y, p.win.fore, p.win.back, std::string(20, "─"_cp[0]));
    std::string title = " Directory " + p.directory + p.mask + " ";
    if (static_cast<int>(title.size()) > p.Width() + 1) title = " " + p.mask + " ";
    scr::WriteAt(g_set.x + 1, g_set.y, p.win.fore, p.win.back, title);

    int count = static_cast<int>(p.entries.size());
    for (int k = 1; k <= count; ++k) DrawPlain(p, k);
    if (count == 0) {
        p.sel = 0;
        scr::WriteAt(g_set.x + 1, g_set.y + 1, g_col.fileFore, p.win.back,
                     Centred("No File(s)", p.Width()));
    } else {
        p.sel = (count > 1 && !IsRoot(p.directory) && g_set.skipParent) ? 2 : 1;
        DrawSelected(p, p.sel);
    }
    std::string foot;
    if (p.page > 1) foot += " PgUp ";
    if (p.more) foot += "  PgDn ";
    if (!foot.empty()) scr::WriteAt(g_set.x + 1, p.Bottom(), p.win.fore, p.win.back, foot);
}

// The entry whose cell holds (col, row), 0 when none does.
int EntryAt(const Picker& p, int col, int row) {
    int n = static_cast<int>(p.entries.size());
    for (int k = 1; k <= n; ++k)
        if (row == CellRow(p, k) && col >= CellCol(k) && col < CellCol(k) + kCellWidth) return k;
    return 0;
}

// The mouse with its place, on a page with entries: the pointer moves the bar
// to the entry under it, a left click on the bar's entry chooses it (on
// another entry it moves the bar there first), a click on " PgUp " or
// "  PgDn " and the wheel page. Answers the key it stands for, or 0 when it
// was dealt with here.
int Point(Picker& p, const scr::Pointer& at, int key) {
    if (at.kind == scr::Pointer::Wheel) return at.button == 4 ? scr::kPgUp : scr::kPgDn;
    if (at.kind == scr::Pointer::Press && at.button != 1) return key;  // right: cancel
    int k = EntryAt(p, at.col, at.row);
    if (k == 0) {
        if (at.kind != scr::Pointer::Press || at.row != p.Bottom()) return 0;
        // The bottom frame line: " PgUp " first, then "  PgDn ".
        int off = at.col - (g_set.x + 1);
        int pgUp = p.page > 1 ? 6 : 0;
        if (off >= 0 && off < pgUp) return scr::kPgUp;
        if (p.more && off >= pgUp && off < pgUp + 7) return scr::kPgDn;
        return 0;
    }
    if (k != p.sel) {
        DrawPlain(p, p.sel);
        p.sel = k;
        DrawSelected(p, p.sel);
        return 0;
    }
    if (at.kind != scr::Pointer::Press) return 0;
    scr::WaitButtonsUp();
    return scr::kEnter;
}

}  // namespace

int PickerStep(int key, int sel, int n, int columns, int rows) {
    const int C = columns;
    const int col = (sel - 1) % C + 1;
    switch (key) {
        case scr::kUp: {
            if (sel > C) return sel - C;
            int t = sel == 1 ? C * rows : (sel - 1) + C * (rows - 1);
            while (t > n) t -= C;
            return t > 0 ? t : n;
        }
        case scr::kDown: {
            if (sel + C <= n) return sel + C;
            int next = col + 1;
            return (col == C || next > n) ? 1 : next;
        }
        case scr::kLeft:
            return sel > 1 ? sel - 1 : n;
        case scr::kRight:
            return sel < n ? sel + 1 : 1;
        case scr::kMouseUp:
            return sel > C ? sel - C : sel;
        case scr::kMouseDown:
            return sel + C <= n ? sel + C : sel;
        case scr::kMouseLeft:
            return col == 1 ? sel : sel - 1;
        case scr::kMouseRight:
            return (col == C || sel == n) ? sel : sel + 1;
        default:
            return sel;
    }
}

void InitPicker() {
    ResetPicker();
    scr::SetMouseThreshold(3);
}

void ResetPicker() {
    g_set = Settings{};
    g_col = scr::VideoMode() == 7 ? Colours{scr::ColorPair{15, 0}, 7, 0, 7} : Colours{};
}

std::string PickFile(std::string& directory, std::string_view mask, scr::ColorPair colours) {
    scr::SetCursor(scr::CursorShape::Hidden);
    if (directory.empty() || directory.back() != '/') directory += '/';
    std::string target = IsRoot(directory) ? directory : directory.substr(0, directory.size() - 1);
    if (!host::ChangeDir(target)) return {};

    Picker p{directory, std::string(mask), {}, 0, 1, false, {}, {}, g_col.window.value_or(colours)};
    p.entries.reserve(static_cast<std::size_t>(kMaxColumns * kMaxRows));
    DrawWindow(p);
    ShowPage(p, 1);

    for (;;) {
        int key = scr::GetPointKey();
        scr::Pointer at = scr::LastPointer();
        if (!p.entries.empty() && at.kind != scr::Pointer::None) {
            key = Point(p, at, key);
            if (key == 0) continue;
        }
        bool accept = key == scr::kEnter || key == scr::kMouseLeftButton;
        bool cancel = (key == scr::kEsc || key == scr::kMouseRightButton) && g_set.cancelAllowed;
        int n = static_cast<int>(p.entries.size());
        if (n == 0) {
            if (accept || cancel) return std::string(kCancelled);
            continue;
        }
        if (cancel) return std::string(kCancelled);
        if (accept) {
            const host::DirEntry chosen = p.entries[p.sel - 1];
            if (!IsDir(chosen)) return chosen.name;
            // A directory that cannot be entered (removed meanwhile, access
            // refused) leaves the page as it is.
            if (!host::ChangeDir(chosen.name)) {
                scr::Beep();
                continue;
            }
            directory = host::CurrentDir();
            if (directory.empty() || directory.back() != '/') directory += '/';
            p.mask = "*.*";
            p.page = 1;
            DrawWindow(p);
            ShowPage(p, 1);
            continue;
        }
        if (key == scr::kPgUp) {
            if (p.page > 1) ShowPage(p, p.page - 1);
            continue;
        }
        if (key == scr::kPgDn) {
            if (p.more) ShowPage(p, p.page + 1);
            continue;
        }
        if (IsMoveKey(key)) {
            DrawPlain(p, p.sel);
            p.sel = PickerStep(key, p.sel, n, g_set.columns, g_set.rows);
            DrawSelected(p, p.sel);
        }
    }
}

}  // namespace dlg
