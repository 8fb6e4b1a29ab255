/*
 * Turns a print job into five CR LF lines of text and back, and writes the job file and the print
 * batch. Both writers format the whole text first and hand it to the host layer in one call.
 * Reading runs the other way: fetch the file, split it into lines, check each number against its
 * range, and only then fill a job, so a caller gets a complete one or nothing.
 */
#include "printjob/printjob.h"

#include <vector>

#include "host/host.h"

namespace printjob {

namespace {

// A whole number between lo and hi, blanks around it allowed.
std::optional<long long> ParseNumber(std::string_view s, long long lo, long long hi) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    // Counted after the sign is gone, so a lone "-" is refused as empty. Twelve digits stay below
    // 10^12, so the sum below cannot overflow before the range check.
    if (s.empty() || s.size() > 12) return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (neg) v = -v;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

}  // namespace

std::string FormatPrintJob(const PrintJob& job) {
    std::string s;
    s += job.workFile + "\r\n";
    s += std::to_string(job.currentCard) + "\r\n";
    s += std::to_string(static_cast<int>(job.kind)) + "\r\n";
    s += std::to_string(job.fore) + "\r\n";
    s += std::to_string(job.back) + "\r\n";
    return s;
}

std::optional<PrintJob> ParsePrintJob(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < 5) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // A last line without LF still counts; text after the fifth line is ignored.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    if (lines.size() < 5) return std::nullopt;
    auto card = ParseNumber(lines[1], INT32_MIN, INT32_MAX);
    auto kind = ParseNumber(lines[2], INT16_MIN, INT16_MAX);
    auto fore = ParseNumber(lines[3], 0, 15);
    auto back = ParseNumber(lines[4], 0, 15);
    if (!card || !kind || !fore || !back) return std::nullopt;
    PrintJob job;
    // An overlong name is cut to 255 bytes, whereas a bad number rejects the job.
    job.workFile = std::string(lines[0].substr(0, 255));
    job.currentCard = static_cast<int32_t>(*card);
    // A number without a menu entry, say 9, passes through unchanged; the range check above keeps
    // it within int16_t.
    job.kind = static_cast<Kind>(*kind);
    job.fore = static_cast<int>(*fore);
    job.back = static_cast<int>(*back);
    return job;
}

std::optional<PrintJob> ReadPrintJob(std::string_view fileName) {
    std::string text;
    try {
        text = host::ReadSmallFile(fileName, 64 * 1024);
    } catch (const host::DosError&) {
        return std::nullopt;
    }
    return ParsePrintJob(text);
}

// Nothing is caught here, unlike in ReadPrintJob: an exception from the host layer reaches the
// caller.
void WritePrintJob(const PrintJob& job) {
    host::ReplaceFile(kJobFileName, FormatPrintJob(job));
}

std::string FormatPrintBatch() {
    return "@echo off\r\n"
           "cls\r\n"
           "echo ... Daten werden gedruckt ...\r\n"
           "echo.\r\n"
           "druck\r\n"
           "kartotek\r\n";
}

void WritePrintBatch() {
    host::ReplaceFile(kBatchFileName, FormatPrintBatch());
}

}  // namespace printjob
