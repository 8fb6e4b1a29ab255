/*
 * Feeds fuzz input to the count, profile, help, print job and card readers and compares each
 * answer with a second way of reaching it. An entry hands its input function to Run. That function
 * usually reads the bytes as text first, then writes them to a file in a Scratch directory and
 * expects the file reader to agree. The help and card inputs also draw on a Screen, whose cells
 * are compared with the decoded data. Require turns a disagreement into a BrokenPromise, which
 * passes through Outcome and Run, while a host::DosError ends in one of them.
 */
#include "tests/fuzz/entries.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/host.h"
#include "main/cards/cardform.h"
#include "main/cards/commands.h"
#include "main/core/app.h"
#include "main/shell/help.h"
#include "main/shell/profile.h"
#include "printjob/printjob.h"
#include "screen/headless.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/store.h"
#include "tests/support/oracles.h"

namespace ktfuzz {

namespace {

// The exception type matters: BrokenPromise is a std::logic_error, so the host::DosError handlers
// in Outcome and Run do not catch it and the fuzzer sees it.
void Require(bool ok, const char* promise) {
    if (!ok) throw BrokenPromise(promise);
}

// The view copies nothing, so it holds only while the fuzzer's buffer does, and the text may
// contain zero bytes because the length comes from size.
std::string_view Text(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Runs f; an unhandled I/O error gives nothing, and must carry one of the
// numbers the reader may raise.
template <class F>
auto Outcome(F&& f, std::initializer_list<int> codes) -> std::optional<decltype(f())> {
    try {
        return f();
    } catch (const host::DosError& e) {
        // A number outside codes throws BrokenPromise from within this handler, so it leaves
        // Outcome instead of becoming an empty result. With {106}, error 106 gives nullopt and
        // error 100 is a finding.
        bool known = false;
        for (int c : codes) known = known || e.code() == c;
        Require(known, "unexpected DOS error number");
        return std::nullopt;
    }
}

// A private directory for the readers that take a file, current while an
// entry runs and removed afterwards (a fuzzer ends without running static
// destructors, so nothing is kept for the whole process).
class Scratch {
  public:
    // old_ is taken before the directory changes, so the destructor knows where to return. If
    // mkdtemp fails, the constructor throws before anything has changed and no destructor runs.
    Scratch() : old_(std::filesystem::current_path()) {
        // mkdtemp writes the unique name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/kt_fuzz_XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("no scratch directory");
        path_ = tmpl;
        std::filesystem::current_path(path_);
    }
    // Goes back to the old directory before deleting the private one. Both calls take an
    // error_code because this may run while a BrokenPromise is unwinding, and a second exception
    // would end the process.
    ~Scratch() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the directory a second time, possibly while the other object still uses
    // it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // The name is relative, so the file lands in the private directory only while a Scratch is
    // alive; declare one first. Binary mode keeps every CR, LF and Ctrl-Z byte of the input as it
    // is.
    static void Write(const char* name, std::string_view bytes) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Require(out.good(), "scratch file written");
    }

  private:
    std::filesystem::path old_;
    std::string path_;
};

// A headless screen that keeps what was last presented (a flush happens
// before every wait for a key).
struct Screen : scr::HeadlessTerminal {
    // A copy, not a reference: it still holds the help window after ShowHelp has put the old
    // screen back.
    scr::Video shown;
    // Clears the video state left by the previous input, then registers this object by address.
    // The destructor has to unregister it, or the terminal pointer would outlive the object.
    Screen() {
        scr::ResetVideo();
        scr::SetTerminal(this);
    }
    ~Screen() override { scr::SetTerminal(nullptr); }
    void Present(const scr::Video& v) override {
        HeadlessTerminal::Present(v);
        shown = v;
    }
};

bool NoLineEnd(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos;
}

// Each byte is widened before its shift, since a plain uint8_t would become int and a top byte of
// 0x80 or more would overflow it at 24 bits. Bytes 01 02 00 00 give 513. The caller guarantees
// four readable bytes.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Works out the expected count on its own and holds ParseCount to it, both in value and in what it
// refuses. For " +12 x", from is 1 and to is 4, the word "+12" becomes "12", and the count must be
// 12.
void CountInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = Text(data, size);
    const std::optional<int32_t> parsed = Outcome([&] { return store::ParseCount(text); }, {106});

    // The first word after blanks and line ends, ended by a blank, a line
    // end, Ctrl-Z or the end of the text, is the number or the text is damaged.
    std::size_t from = std::min(text.find_first_not_of(" \t\r\n"), text.size());
    // With only blanks, from is already text.size(), the search finds nothing and the word is
    // empty, so ParseCount must refuse with 106.
    std::size_t to = std::min(text.find_first_of(" \t\r\n\x1a", from), text.size());
    std::string word(text.substr(from, to - from));
    // from_chars takes a minus sign but no plus. The plus is dropped only before a digit,
    // otherwise "+-5" would turn into "-5" and count as a number.
    if (word.size() > 1 && word[0] == '+' && word[1] >= '0' && word[1] <= '9') word.erase(0, 1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it cannot use, so "12a" converts but end falls short
    // of the word's end. 2147483648 is one above the int32_t range and fails through ec.
    const bool whole = !word.empty() && ec == std::errc() && end == word.data() + word.size();
    Require(whole == parsed.has_value(), "count accepted exactly when its first word is a number");
    if (parsed) {
        Require(value == *parsed, "count is the value of its first word");
        Require(store::ParseCount(store::FormatCount(*parsed)) == *parsed, "count reads back");
    }

    // From a file: the same, except that a number beyond the first bytes
    // the reader takes may be refused.
    Scratch here;
    // ReadLastCard is given the name of the card file, yet FUZZ.DAT with the count is the only
    // file here.
    Scratch::Write("FUZZ.DAT", text);
    auto read = Outcome([] { return store::ReadLastCard("FUZZ.KTD"); }, {106});
    if (read) Require(parsed == read, "file gives the count of its text");
    // Comparing the optionals covers refusals too: up to 4096 bytes the file must be refused
    // exactly when the text is. Above that, only an accepted count is compared.
    if (size <= 4096) Require(parsed == read, "small count file reads like its text");
    return;
}

void ProfileInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = Text(data, size);
    kt::App app;
    kt::SetDefaults(app, 3);
    kt::ParseProfile(text, app);
    Require(app.WorkFile.size() <= 255, "WorkFile at most 255 characters");
    // Eight columns hold eight digits, or a minus sign and seven digits, hence the uneven limits.
    // The colours below follow the same rule with three columns, from -99 to 999.
    Require(app.CurrentCard >= -9999999 && app.CurrentCard <= 99999999, "card from 8 columns");
    const int colours[] = {app.Menu.fore, app.Menu.back, app.Msgw.fore,
                           app.Msgw.back, app.Help.fore, app.Help.back,
                           app.Tit.fore,  app.Tit.back,  app.Schatten};
    for (int c : colours) Require(c >= -99 && c <= 999, "colour from 3 columns");

    // What is written at the end reads back as the same settings.
    auto same = [](const kt::App& a, const kt::App& b) {
        return a.WorkFile == b.WorkFile && a.CurrentCard == b.CurrentCard && a.Menu == b.Menu &&
               a.Msgw == b.Msgw && a.Help == b.Help && a.Tit == b.Tit && a.Schatten == b.Schatten;
    };
    // SetDefaults is not called on this one, so a setting missing from the written profile is not
    // filled in with the default that app started from.
    kt::App again;
    kt::ParseProfile(kt::FormatProfile(app), again);
    Require(same(app, again), "profile reads back");

    // From the file of the current directory: the same settings.
    Scratch here;
    Scratch::Write("Kartotek.PRO", text);
    kt::App fromFile;
    // Must be the same defaults as for app above, or a setting the text leaves out could differ
    // for that reason alone.
    kt::SetDefaults(fromFile, 3);
    kt::ReadProfile(fromFile);
    // Longer files are still read, to exercise ReadProfile, but their settings are not compared.
    if (size <= (1 << 16)) Require(same(app, fromFile), "profile file reads like its text");
    return;
}

void HelpInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return;
    // Byte 45 gives menu 3 (45 % 7) and item 6 (45 / 7). Bytes 0 to 76 reach each of the 77 pairs
    // once; higher ones wrap round, so 255 gives menu 3, item 3.
    const int menu = data[0] % 7, item = data[0] / 7 % 11;
    const std::string key = kttest::HelpKey(menu, item);
    const std::string_view text = Text(data + 1, size - 1);

    const kt::HelpTopic topic = kt::HelpTopicOfText(text, key);
    Require(topic.title.size() <= kt::kHelpLineWidth && NoLineEnd(topic.title),
            "title is one cut line");
    Require(topic.body.size() <= kt::kHelpBodyLines, "at most 11 body lines");
    for (const std::string& line : topic.body) {
        Require(line.size() <= kt::kHelpLineWidth && NoLineEnd(line), "body line is one cut line");
        Require(!kt::EndsHelpBody(line), "no body line ends the body");
    }
    // A title that would itself end a body leaves no body to collect, so any line here would
    // belong to another topic.
    if (kt::EndsHelpBody(topic.title)) Require(topic.body.empty(), "numbered title, empty body");

    Scratch here;
    Scratch::Write("KARTOTEK.HLP", text);
    const kt::HelpTopic fromFile = kt::ReadHelpTopic("KARTOTEK.HLP", key);
    Require(fromFile.title == topic.title && fromFile.body == topic.body,
            "file reads like its text");

    // The window shows the body and leaves the screen as it found it.
    Screen screen;
    // Fills all 2000 cells with a visible pattern after Screen has reset the video state. On a
    // blank screen, a cell the window failed to restore could go unnoticed.
    scr::WriteAt(1, 1, 15, 1, std::string(80 * 25, '\xB1'));
    const scr::Video before = scr::Vid();
    // The key has to be queued before ShowHelp runs, because nobody is there to close the window.
    screen.Keys({scr::kEsc});
    kt::App app;
    kt::SetDefaults(app, 3);
    kt::ShowHelp(app, key, app.Help);
    Require(scr::Vid().cells == before.cells, "help window restores the screen");
    // Looks in screen.shown because the window is already gone from Vid(). Text starts at column
    // 15, row 8, so the fifth character of the third line (j = 4, k = 2) is at column 19, row 10.
    for (std::size_t k = 0; k < topic.body.size(); ++k)
        for (std::size_t j = 0; j < topic.body[k].size(); ++j)
            Require(screen.shown.At(15 + static_cast<int>(j), 8 + static_cast<int>(k)).ch ==
                        static_cast<uint8_t>(topic.body[k][j]),
                    "body line shown in the window");
    return;
}

void JobInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = Text(data, size);
    const std::optional<printjob::PrintJob> job = printjob::ParsePrintJob(text);
    if (job) {
        // Lines end at LF (a CR before it is dropped); a lone CR stays in the name.
        Require(job->workFile.size() <= 255 && job->workFile.find('\n') == std::string::npos,
                "card file name is one line");
        Require(job->fore >= 0 && job->fore <= 15 && job->back >= 0 && job->back <= 15,
                "message colours 0 to 15");
    }
    Scratch here;
    // The name is spelled out here while the reader gets kJobFileName, so the two must stay the
    // same.
    Scratch::Write("druck.$%&", text);
    const std::optional<printjob::PrintJob> fromFile =
        printjob::ReadPrintJob(printjob::kJobFileName);
    if (size <= 64 * 1024) {
        Require(job.has_value() == fromFile.has_value(), "job file reads like its text");
        // The has_value check has to come first: once it passes, a job here means that fromFile
        // holds one too and may be dereferenced.
        if (job)
            Require(job->workFile == fromFile->workFile &&
                        job->currentCard == fromFile->currentCard && job->kind == fromFile->kind &&
                        job->fore == fromFile->fore && job->back == fromFile->back,
                    "job file reads like its text");
    }
    return;
}

void CardInput(const uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 13;
    // Thirteen bytes exactly are enough and give an empty card file.
    if (size < kHead) return;
    const int command = data[0] % 5;
    const bool mono = (data[1] & 1) != 0;
    // All 32 bits are used, so negative cards occur: FF FF FF FF gives -1.
    const auto current = static_cast<int32_t>(Le32(data + 2));
    const auto last = static_cast<int32_t>(Le32(data + 6));
    const uint8_t markLo = data[10], markHi = data[11];
    const std::size_t markBytes = std::size_t{data[12]} * 8;
    const std::string_view cardFile = Text(data + kHead, size - kHead);

    // Every whole record, decoded from a buffer of exactly its size.
    for (std::size_t off = 0; off + store::kRecordSize <= cardFile.size();
         off += store::kSlotSize) {
        // In a heap block of the record's size, a read past its end is one AddressSanitizer can
        // report; inside cardFile it would just reach the following bytes. The loop steps by slot
        // but asks only for a whole record, so the last slot may be cut short after its record.
        std::vector<uint8_t> bytes(
            cardFile.begin() + static_cast<std::ptrdiff_t>(off),
            cardFile.begin() + static_cast<std::ptrdiff_t>(off) + store::kRecordSize);
        const store::CardRecord card = store::DecodeCard(bytes.data());
        for (int f = 0; f < store::kFieldCount; ++f) {
            const store::FieldLayout& l = store::kLayout[f];
            std::string_view s = card.Get(static_cast<store::Field>(f));
            const char* field = reinterpret_cast<const char*>(card.raw.data()) + l.offset + 1;
            Require(s.size() <= static_cast<std::size_t>(l.maxLength), "field within its maximum");
            // The stored length byte can be any value and is cut to the field's maximum: with a
            // maximum of 30, a byte of 200 must give 30 characters.
            Require(s.size() == std::min<std::size_t>(bytes[l.offset], l.maxLength),
                    "field length");
            // Get must return a view into card.raw, not a copy, so its text lives only as long as
            // the card.
            Require(s.data() == field, "field text after its length byte");
        }
    }
    std::string marks(markBytes, '\0');
    // Low and high byte alternate, so each even offset holds the same mark word and the expected
    // state does not depend on the card number.
    for (std::size_t i = 0; i < markBytes; ++i)
        marks[i] = static_cast<char>(i % 2 ? markHi : markLo);
    const uint8_t word[2] = {markLo, markHi};
    const bool marked = store::DecodeMark(word) == 1;

    Scratch here;
    Scratch::Write("FUZZ.KTD", cardFile);
    Scratch::Write("FUZZ.MAR", marks);
    Scratch::Write("FUZZ.DAT", store::FormatCount(last));
    Screen screen;
    scr::WriteAt(1, 1, 15, 1, std::string(80 * 25, '\xB1'));  // so that every cell drawn shows
    kt::App app;
    kt::SetDefaults(app, mono ? 7 : 3);
    app.Monochrome = mono;
    app.WorkFile = "FUZZ.KTD";
    app.CurrentCard = current;
    // A card before 0 is a read error (100); a card or mark word the files
    // fall short of shows empty and unmarked.
    const bool done = Outcome(
                          [&] {
                              switch (command) {
                                  case 0:
                                      kt::ShowCard(app);
                                      break;
                                  case 1:
                                      kt::NextCard(app);
                                      break;
                                  case 2:
                                      kt::PreviousCard(app);
                                      break;
                                  case 3:
                                      kt::FirstCard(app);
                                      break;
                                  default:
                                      kt::ShowLastCard(app);
                                      break;
                              }
                              // Outcome wraps the result in an optional, which cannot hold void.
                              // The value is only a sign that the command finished without error
                              // 100.
                              return true;
                          },
                          {100})
                          .has_value();

    // A card shown by ShowCard: its fields as stored, one marker on the bar,
    // the mark state on the edge of the form.
    if (command == 0 && done && current >= 0 && current <= last) {
        // Widened before multiplying, since a large card number times the slot size would overflow
        // 32 bits.
        const std::size_t off = static_cast<std::size_t>(current) * store::kSlotSize;
        // Zeroed so that bytes the file lacks read as zero: a card wholly past the end has length
        // bytes of 0 and empty fields. The size test below also keeps the subtraction from
        // wrapping.
        uint8_t rec[store::kRecordSize] = {};
        if (off < cardFile.size())
            std::memcpy(rec, cardFile.data() + off,
                        std::min<std::size_t>(store::kRecordSize, cardFile.size() - off));
        const store::CardRecord card = store::DecodeCard(rec);
        const scr::Video& v = scr::Vid();
        for (const kt::FieldPlace& p : kt::kFieldPlaces) {
            std::string_view s = card.Get(p.field);
            for (std::size_t j = 0; j < s.size(); ++j) {
                const int cell = (p.row - 1) * scr::kCols + (p.col - 1) + static_cast<int>(j);
                // Text running past the last cell of the screen has no place to be compared with.
                if (cell < scr::kCols * scr::kRows)
                    Require(v.cells[cell].ch == static_cast<uint8_t>(s[j]),
                            "field shown as stored");
            }
        }
        const scr::Cell marker =
            mono ? scr::Cell{' ', scr::Attr(7, 0)} : scr::Cell{219, scr::Attr(14, 0)};
        int markers = 0;
        // Each match adds 1 over the 18 columns, so the check proves there is a single marker but
        // not that it stands in the right place.
        for (int c = 37; c <= 54; ++c) markers += v.At(c, 5) == marker;
        Require(markers == 1, "one marker on the position bar");
        // The whole two-byte word must lie in the mark file. If byte 12 is 0 the file is empty,
        // and even card 0 must show as unmarked whatever the mark word says.
        const bool wordThere =
            static_cast<std::size_t>(current) * store::kMarkRecordSize + 2 <= markBytes;
        // Checked both ways: the label must be there for a marked card and absent for any other.
        // Offset 34 counts from 0, so it is the 35th character of the row.
        Require((kttest::RowText(9).substr(34, 9) == " GEMERKT ") == (marked && wordThere),
                "mark state shown");
    }
    return;
}

// An unhandled I/O error is an outcome the programs expect; nothing else is
// caught here.
int Run(void (*input)(const uint8_t*, std::size_t), const uint8_t* data, std::size_t size) {
    try {
        input(data, size);
    } catch (const host::DosError&) {
    }
    return 0;
}

}  // namespace

int FuzzCount(const uint8_t* data, std::size_t size) {
    return Run(CountInput, data, size);
}
int FuzzProfile(const uint8_t* data, std::size_t size) {
    return Run(ProfileInput, data, size);
}
int FuzzHelp(const uint8_t* data, std::size_t size) {
    return Run(HelpInput, data, size);
}
int FuzzJob(const uint8_t* data, std::size_t size) {
    return Run(JobInput, data, size);
}
int FuzzCard(const uint8_t* data, std::size_t size) {
    return Run(CardInput, data, size);
}

}  // namespace ktfuzz
