// The print program on the large database: all cards and the title list to a
// file printer, every page change prompt answered; and all cards as a spooler
// takes them (UTF-8, continuous paper, no prompts).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "druck/druck.h"
#include "host/printer.h"
#include "screen/terminal.h"

namespace {

using bench::Now;

// Writes `bytes` bytes to a file in `sheets` writes of equal size.
double WriteInSheets(long bytes, int sheets) {
    std::vector<char> sheet(static_cast<std::size_t>(bytes / std::max(sheets, 1)) + 1, 'x');
    double t0 = Now();
    int fd = ::open("floor_sheets.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    long left = bytes;
    while (left > 0) {
        std::size_t n =
            static_cast<std::size_t>(std::min<long>(left, static_cast<long>(sheet.size())));
        if (::write(fd, sheet.data(), n) <= 0) break;
        left -= static_cast<long>(n);
    }
    ::close(fd);
    double t = Now() - t0;
    std::remove("floor_sheets.tmp");
    return t;
}

void PrintToFile(bench::Context& ctx, const std::string& name, printjob::Kind kind, int prompts,
                 host::PrinterCharset charset = host::PrinterCharset::Cp437,
                 host::PrinterFeed feed = host::PrinterFeed::Sheet) {
    const std::string out = "drucker.prn";
    std::vector<int> keys(static_cast<std::size_t>(prompts), scr::kEnter);
    // Best of three rounds, for the command and for its floor alike: writing
    // to the file system is noisy from run to run.
    bench::Row best;
    double bestRead = 1e9, bestWrite = 1e9;
    long bytes = 0, writes = 0;
    for (int round = 0; round < 3; ++round) {
        std::remove(out.c_str());
        bench::Row r = ctx.Measure(name, keys, [&](kt::App& app, scr::HeadlessTerminal& term) {
            host::Printer lst(out, host::kPrinterBuffer, charset);
            druck::RunJob(printjob::PrintJob{app.WorkFile, 0, kind, 15, 3}, lst, feed);
            if (term.Pending() != 0) throw std::runtime_error("prompts left unanswered");
        });
        if (FILE* f = std::fopen(out.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            bytes = std::ftell(f);
            std::fclose(f);
        }
        std::remove(out.c_str());
        // The floor: what any print program must do with the same bytes: read
        // the card file once, and deliver the printed bytes sheet by sheet, as
        // each sheet has to be out before its page change prompt.
        bestRead = std::min(bestRead, ctx.FloorRead(ctx.workFile));
        // Without prompts the bytes go out in the printer's buffer-sized writes.
        writes = std::max<long>(prompts + 1, bytes / static_cast<long>(host::kPrinterBuffer));
        bestWrite = std::min(bestWrite, WriteInSheets(bytes, static_cast<int>(writes)));
        if (round == 0 || r.seconds < best.seconds) best = r;
    }
    best.floorSeconds = bestRead + bestWrite;
    best.floorName = "r+w";
    // Without prompts the floor is one bulk write of bytes made ready
    // beforehand, which no printing line by line comes near: that row is
    // shown for what the UTF-8 conversion costs, without a budget.
    best.budget = ctx.cards >= 100000 && prompts > 0 ? 2.0 : 0;
    char detail[200];
    std::snprintf(detail, sizeof detail,
                  "%ld MB printed, %d prompts; floor: read %.4f s + %ld writes %.4f s",
                  bytes / (1024 * 1024), prompts, bestRead, writes, bestWrite);
    if (best.note.empty()) best.note = detail;
    ctx.Add(best);
}

const bool kRegistered = bench::Register("druck", 60, [](bench::Context& ctx) {
    using printjob::Kind;
    PrintToFile(ctx, "print all cards (file printer)", Kind::AllCards, ctx.cards / 2);
    PrintToFile(ctx, "print all cards (UTF-8, continuous)", Kind::AllCards, 0,
                host::PrinterCharset::Utf8, host::PrinterFeed::Continuous);
    PrintToFile(ctx, "print title list (file printer)", Kind::TitleList,
                ctx.cards / printjob::kTitlesPerPage);
    // Every seventh card is marked.
    int marked = (ctx.cards + 6) / 7;
    PrintToFile(ctx, "print marked title list (file printer)", Kind::MarkedTitleList,
                marked / printjob::kMarkedTitlesPerPage);
});

}  // namespace
