// What the catalogue page shows of a database: its cards as the page reads
// them, the counts of its charts, the escaping of its text and the day in its
// header. The page itself: page.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pictures/files.h"
#include "store/store.h"

namespace kartei {

using pics::PictureIndex;

// One card as the catalogue shows it: its number counted from 1 and its
// twenty fields in UTF-8, blanks at their ends removed.
struct CatalogueCard {
    int32_t nr = 0;
    bool marked = false;
    std::array<std::string, store::kFieldCount> fields;
};

// What a run over the cards needs: the fields of a pass that only counts
// need not be converted.
struct CardPass {
    uint32_t fields = ~0u;  // bit f: field f is wanted; the others may come empty
    int64_t fullCards = 0;  // the first this many cards come with all fields anyway
};

// Calls the visitor for every card to show, in card order. The catalogue
// calls a source twice; both runs must give the same cards.
using CardVisitor = std::function<void(const CatalogueCard&)>;
using CardSource = std::function<void(const CardVisitor&, const CardPass&)>;

// The cards of the database named by workFile (a DOS name), or only its
// marked ones, read in large blocks; onCard hears of the card number now and
// then (a progress bar). A card or mark the files lack is a read error.
CardSource DatabaseCards(std::string workFile, bool markedOnly,
                         std::function<void(int32_t)> onCard = {});

// Chart groups are compared as picture names are.
using pics::FoldCase;

// One bar of a chart.
struct Bar {
    std::string label;
    int64_t count = 0;
    bool apart = false;  // "übrige", "ohne Angabe": drawn hatched, kept last
};

struct CatalogueStats {
    int64_t cards = 0;
    int64_t marked = 0;
    std::vector<Bar> scales;     // every Maßstab, most common first
    std::vector<Bar> makers;     // the 15 most common Hersteller, then "übrige"
    std::vector<Bar> decades;    // "1950er" … in order, then "ohne lesbares Jahr"
    std::vector<Bar> markState;  // "markiert", "nicht markiert"
};

// Bars are counted without regard to case; a group takes the spelling it was
// first seen with. Empty fields are counted as "ohne Angabe".
class StatsCounter {
  public:
    void Add(const CatalogueCard& card);
    CatalogueStats Finish() const;

  private:
    struct Group {
        std::string label;
        int64_t count = 0;
        int64_t first = 0;  // order of first sight, for a stable tie-break
    };
    struct Groups {
        std::vector<Group> list;
        std::unordered_map<std::string, std::size_t> byKey;  // folded text → list index
        int64_t none = 0;
        void Add(const std::string& text);
    };
    Groups scales_, makers_;
    std::array<int64_t, 1000> decades_{};  // by year / 10
    int64_t noYear_ = 0;
    int64_t cards_ = 0, marked_ = 0;
};

// A four-digit year gives its decade ("1958" → 1950); anything else -1.
int DecadeOf(std::string_view baujahr);

// Escaping for HTML text and attribute values.
std::string EscapeHtml(std::string_view utf8);

// The day in the header: SOURCE_DATE_EPOCH when set (reproducible pages),
// else today, as "17.12.2026".
std::string CatalogueDate();

}  // namespace kartei
