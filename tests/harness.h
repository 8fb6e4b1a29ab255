// Shared test fixtures: a headless screen with a key script, a fresh
// temporary working directory, and small databases written byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/sys.h"
#include "main/core/app.h"
#include "screen/headless.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/store.h"
#include "text/cp437.h"

namespace kttest {

// A fresh directory that is the current directory for the test's lifetime.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/kt_test_XXXXXX";
        path_ = ::mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::filesystem::path old_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// A card whose ModellNr and Bezeichnung tell its number (e.g. "M3", "Karte 3").
inline store::CardRecord NumberedCard(int n) {
    store::CardRecord c;
    c.Set(store::ModellNr, "M" + std::to_string(n));
    c.Set(store::Bezeichnung, "Karte " + std::to_string(n));
    return c;
}

// Writes a database: card file with one slot per card, mark file, count file.
inline void MakeDatabase(const std::string& workFile, const std::vector<store::CardRecord>& cards,
                         const std::vector<int>& marks = {}) {
    std::string ktd, mar;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        std::string slot(store::kSlotSize, '\0');
        std::copy(cards[i].raw.begin(), cards[i].raw.end(), slot.begin());
        ktd += slot;
        std::string rec(store::kMarkRecordSize, '\0');
        int m = i < marks.size() ? marks[i] : 0;
        rec[0] = static_cast<char>(m & 0xFF);
        rec[1] = static_cast<char>((m >> 8) & 0xFF);
        mar += rec;
    }
    WriteFile(cp437::ToUtf8(workFile), ktd);
    WriteFile(cp437::ToUtf8(store::MarkFileName(workFile)), mar);
    WriteFile(cp437::ToUtf8(store::CountFileName(workFile)),
              std::to_string(static_cast<int>(cards.size()) - 1) + "\r\n");
}

inline std::vector<store::CardRecord> NumberedCards(int count) {
    std::vector<store::CardRecord> v;
    for (int i = 0; i < count; ++i) v.push_back(NumberedCard(i));
    return v;
}

// Runs fn in a child process and gives its exit code; -1 when it has not
// ended within ms (it is killed then), -2 when it died of a signal. For what
// must never wait for ever: the test fails instead of hanging.
inline int ExitCodeWithin(int ms, const std::function<int()>& fn) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return -3;
    if (pid == 0) {
        int code = 99;
        try {
            code = fn();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Headless screen + temporary directory. Keys go in with term.Keys(...).
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scr::ResetVideo();
        scr::SetTerminal(&term);
        scr::SetMouseThreshold(1);
        host::sys::ClearFaults();
    }
    void TearDown() override {
        scr::SetTerminal(nullptr);
        host::sys::ClearFaults();
    }
    // A row as UTF-8, or a part of it.
    static std::string Row(int row) { return scr::ScreenRow(row); }
    static std::string Text(int col, int row, int len) { return scr::ScreenText(col, row, len); }
    static uint8_t AttrAt(int col, int row) { return scr::ScreenAttr(col, row); }
    // Right-trimmed row.
    static std::string Trimmed(int row) {
        std::string s = Row(row);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    TempDir dir;
    scr::HeadlessTerminal term;
};

// The first kept screen (term.shown, term.presented) that shows text (UTF-8)
// on that row, or on any row when row is 0; null when none does.
inline const scr::Video* FirstShowing(const std::vector<scr::Video>& screens, std::string_view text,
                                      int row = 0) {
    for (const scr::Video& v : screens)
        for (int r = row ? row : 1; r <= (row ? row : scr::kRows); ++r)
            if (scr::ScreenRow(v, r).find(text) != std::string::npos) return &v;
    return nullptr;
}
inline bool Saw(const std::vector<scr::Video>& screens, std::string_view text, int row = 0) {
    return FirstShowing(screens, text, row) != nullptr;
}

// The screen last handed to the display by a recording terminal: what
// stood as the program last waited (a flush comes before every wait).
inline const scr::Video& LastShown(const scr::HeadlessTerminal& t) {
    static const scr::Video none;
    EXPECT_FALSE(t.presented.empty()) << "nothing shown";
    return t.presented.empty() ? none : t.presented.back();
}

// An App with colour defaults, as after start-up on a colour screen.
inline kt::App ColourApp() {
    kt::App app;
    kt::SetDefaults(app, 3);
    app.Monochrome = false;
    return app;
}

}  // namespace kttest

namespace kttest {
// Byte offset in a UTF-8 row of the 1-based column col.
inline std::size_t Utf8Column(const std::string& row, int col) {
    std::size_t i = 0;
    for (int c = 1; c < col && i < row.size(); ++c) {
        ++i;
        while (i < row.size() && (static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}
}  // namespace kttest
