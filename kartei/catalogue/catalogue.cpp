/*
 * Turns raw database records into UTF-8 cards and tallies those cards into sorted chart bars. A
 * card source reads the records, converts the wanted fields and hands each card to a visitor,
 * which may pass it on to the counter. The counter only accumulates; ordering, cutting off and
 * labelling wait until it is finished, so a pass must be complete before its result means
 * anything. HTML escaping and the header's date stand apart and share no state with this.
 */
#include "kartei/catalogue/catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "store/database.h"
#include "text/cp437.h"

namespace kartei {

namespace {

std::string Trimmed(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

// Blanks (and zero bytes, which show as blanks) at both ends removed, the rest
// as UTF-8, into a string whose memory is used again card after card.
void TrimmedUtf8(std::string& out, std::string_view cp) {
    auto blank = [](char c) { return c == ' ' || c == '\0'; };
    std::size_t b = 0, e = cp.size();
    while (b < e && blank(cp[b])) ++b;
    while (e > b && blank(cp[e - 1])) --e;
    // Clearing before appending drops the previous card's text but normally keeps the capacity.
    out.clear();
    cp437::AppendUtf8(out, cp.substr(b, e - b), cp437::Zero::Blank);
}

}  // namespace

CardSource DatabaseCards(std::string workFile, bool markedOnly,
                         std::function<void(int32_t)> onCard) {
    // Captured by value, because the returned source outlives this call and may be run more than
    // once.
    return [workFile, markedOnly, onCard](const CardVisitor& visit, const CardPass& pass) {
        // One card serves the whole run, so a visitor must copy whatever it wants to keep.
        CatalogueCard card;
        int64_t visited = 0;
        store::ForEachCard(workFile, [&](int32_t n, const uint8_t* rec, int16_t mark) {
            // Reports at 0, 4096, 8192 and so on, ahead of the mark filter, so progress moves even
            // where few cards are marked.
            if (onCard && (n & 0xFFF) == 0) onCard(n);
            card.marked = mark == 1;
            if (markedOnly && !card.marked) return true;
            card.nr = n + 1;
            // Counts only cards that passed the filter: with fullCards at 100, the first 100 cards
            // shown are complete, whatever their numbers.
            uint32_t wanted = visited++ < pass.fullCards ? ~0u : pass.fields;
            for (int f = 0; f < store::kFieldCount; ++f) {
                if (wanted >> f & 1)
                    TrimmedUtf8(card.fields[f], store::FieldView(rec, store::Field(f)));
                else
                    card.fields[f].clear();
            }
            visit(card);
            return true;
        });
    };
}

// Only spaces are trimmed, so " 1958 " gives 1950. The first digit must be 1 or 2, which keeps
// results within 1000 to 2990.
int DecadeOf(std::string_view baujahr) {
    std::string y = Trimmed(baujahr);
    if (y.size() != 4 || (y[0] != '1' && y[0] != '2')) return -1;
    if (!std::all_of(y.begin(), y.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return std::atoi(y.c_str()) / 10 * 10;
}

void StatsCounter::Groups::Add(const std::string& text) {
    if (text.empty()) {
        ++none;
        return;
    }
    // The index offered is the one a new group is about to get; for a known key it is ignored and
    // the stored index stands.
    auto [it, fresh] = byKey.try_emplace(FoldCase(text), list.size());
    if (fresh) list.push_back({text, 0, static_cast<int64_t>(list.size())});
    ++list[it->second].count;
}

void StatsCounter::Add(const CatalogueCard& card) {
    ++cards_;
    if (card.marked) ++marked_;
    scales_.Add(card.fields[store::Massstab]);
    makers_.Add(card.fields[store::Hersteller]);
    int d = DecadeOf(card.fields[store::Baujahr]);
    if (d < 0)
        ++noYear_;
    else
        ++decades_[static_cast<std::size_t>(d / 10)];
}

CatalogueStats StatsCounter::Finish() const {
    CatalogueStats s;
    s.cards = cards_;
    s.marked = marked_;
    auto sorted = [](const Groups& g) {
        std::vector<Group> v = g.list;
        std::sort(v.begin(), v.end(), [](const Group& a, const Group& b) {
            // Equal counts fall back to first sight, which is unique per group, so the order is
            // fully determined.
            return a.count != b.count ? a.count > b.count : a.first < b.first;
        });
        return v;
    };
    for (auto& g : sorted(scales_)) s.scales.push_back({g.label, g.count, false});
    if (scales_.none) s.scales.push_back({"ohne Angabe", scales_.none, true});

    auto makers = sorted(makers_);
    int64_t rest = 0;
    for (std::size_t i = 0; i < makers.size(); ++i) {
        // With 17 makers, the last two are summed into one bar.
        if (i < 15)
            s.makers.push_back({makers[i].label, makers[i].count, false});
        else
            rest += makers[i].count;
    }
    if (rest) s.makers.push_back({"übrige", rest, true});
    if (makers_.none) s.makers.push_back({"ohne Angabe", makers_.none, true});

    for (std::size_t d = 0; d < decades_.size(); ++d)
        if (decades_[d]) s.decades.push_back({std::to_string(d * 10) + "er", decades_[d], false});
    if (noYear_) s.decades.push_back({"ohne lesbares Jahr", noYear_, true});

    s.markState.push_back({"markiert", marked_, false});
    s.markState.push_back({"nicht markiert", cards_ - marked_, false});
    return s;
}

std::string EscapeHtml(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 16);
    // One pass over the input, so the ampersands it inserts are not escaped again; bytes of
    // multi-byte characters go through unchanged.
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string CatalogueDate() {
    std::time_t t = std::time(nullptr);
    bool fixed = false;
    if (const char* e = std::getenv("SOURCE_DATE_EPOCH"); e && *e) {
        char* end = nullptr;
        long long v = std::strtoll(e, &end, 10);
        // A value with trailing characters, such as "12x", is ignored and today's date is used.
        if (end && !*end) {
            t = static_cast<std::time_t>(v);
            fixed = true;
        }
    }
    std::tm tm{};
    // A fixed time is read as UTC, so the date does not depend on the machine's time zone.
    if (fixed)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buf;
}

}  // namespace kartei
