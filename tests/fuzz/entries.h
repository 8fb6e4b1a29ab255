// Entry points of the fuzz targets, shared with the corpus replay of the unit
// tests. Each one feeds one input to one reader of the programs and checks
// what that reader promises. An unhandled I/O error (host::DosError) is an
// outcome the programs expect and is taken as one; a broken promise throws
// BrokenPromise, which the entries let through (a finding). Every entry gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace ktfuzz {

struct BrokenPromise : std::logic_error {
    using std::logic_error::logic_error;
};

// The input is a count file's text: ParseCount, and ReadLastCard on it as a file.
int FuzzCount(const uint8_t* data, std::size_t size);

// The input is a profile's text: ParseProfile, and the profile written from
// the settings it gave read back again.
int FuzzProfile(const uint8_t* data, std::size_t size);

// First byte: the topic key (menu = byte % 7, item = byte / 7 % 11). The rest
// is the help file: HelpTopicOfText, ReadHelpTopic on it as a file, and
// ShowHelp on a headless screen.
int FuzzHelp(const uint8_t* data, std::size_t size);

// The input is a print job file's text: ParsePrintJob and ReadPrintJob.
int FuzzJob(const uint8_t* data, std::size_t size);

// A card file and the state around it, all from the input:
//   byte 0       command: ShowCard, next, previous, first, last card (byte % 5)
//   byte 1       bit 0: monochrome
//   bytes 2-5    CurrentCard, 32 bits little-endian
//   bytes 6-9    LastCard written to the count file, 32 bits little-endian
//   bytes 10-11  the mark word, repeated over the mark file
//   byte 12      length of the mark file in units of 8 bytes
//   the rest     the card file
// Every whole record of the card file is decoded (DecodeCard, every Get), and
// the command runs on a headless screen against these three files.
int FuzzCard(const uint8_t* data, std::size_t size);

// The input is an import file for kartei, as CSV or as JSON: every row it
// gives is a card whose lengths are within their fields, and that card
// written out again (CSV line or JSON object) reads back as the same card.
int FuzzCsvImport(const uint8_t* data, std::size_t size);
// The input is any text: the UTF-8 decoder of every reader and converter
// takes only what RFC 3629 allows (the shortest form, no surrogate, nothing
// above U+10FFFF), and kartei's conversion to CP437 takes a text only when
// every character of it decodes so.
int FuzzUtf8(const uint8_t* data, std::size_t size);
int FuzzJsonImport(const uint8_t* data, std::size_t size);

}  // namespace ktfuzz
