// What the CSV and JSON readers of an import share: a row of cells as read,
// and the checker that makes cards of sound rows and messages of the others.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kartei/import/rows.h"
#include "kartei/import/source.h"
#include "store/store.h"

namespace kartei {

// One cell of a row as read, with where it stands for messages.
struct Cell {
    std::string text;
    int64_t line = 0;
    int64_t column = 0;  // CSV: column number
    int64_t offset = 0;  // JSON: where its key's quote stands in the input
    bool present = false;
};

struct Row {
    int64_t line = 0;
    std::array<Cell, store::kFieldCount> fields;
    Cell mark;
    void Reset() {
        for (Cell& c : fields) c.present = false;
        mark.present = false;
    }
};

// Checks rows and hands on the sound ones.
class RowChecker {
  public:
    // A JSON source (json) names the places of its cells in messages.
    RowChecker(Source* json, const CardSink& card, const RefusalSink& refuse)
        : json_(json), card_(card), refuse_(refuse) {}

    // A sound row goes on as a card; every fault of it is refused.
    void Take(const Row& row);

    void Refuse(const std::string& msg) {
        ++refusals_;
        refuse_(msg);
    }
    int64_t Refusals() const { return refusals_; }

  private:
    std::string Where(const Cell& c, int field) const;

    Source* json_;
    const CardSink& card_;
    const RefusalSink& refuse_;
    int64_t rows_ = 0;
    int64_t refusals_ = 0;
    std::string text_;
};

// The rows of a CSV file (csv_import.cpp) and of a JSON file
// (json_import.cpp), each handed to the checker; give the refusals.
int64_t ReadCsv(Source& in, RowChecker& check);
int64_t ReadJson(Source& in, RowChecker& check);

}  // namespace kartei
