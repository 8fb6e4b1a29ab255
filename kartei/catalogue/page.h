// The catalogue page: the cards of a database as one self-contained HTML
// file with counts, charts, a table to filter and sort, and the pictures of
// the models. The page is written in two passes over the cards (the charts
// come before the data in the file), so it never holds the collection.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "kartei/catalogue/catalogue.h"

namespace kartei {

class Output;

struct CatalogueInput {
    std::string title;        // the database name shown in the header
    std::string date;         // the day the page was made, "17.12.2026"
    bool markedOnly = false;  // the cards are the marked ones alone (said in the header)
    CardSource cards;
    PictureIndex* pictures = nullptr;  // none when null
    std::ostream* warnings = nullptr;  // unreadable pictures are named here
};

struct CatalogueResult {
    int64_t cards = 0;
    int64_t marked = 0;
    int64_t pictures = 0;         // views embedded
    int64_t skippedPictures = 0;  // unreadable ones, each warned about
};

// Writes the page. Text from the database is escaped everywhere it appears.
// The output is flushed, not closed; a stream is written through an Output
// of its own.
CatalogueResult WriteCatalogue(const CatalogueInput& in, Output& out);
CatalogueResult WriteCatalogue(const CatalogueInput& in, std::ostream& out);

}  // namespace kartei
