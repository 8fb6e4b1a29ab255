// The catalogue page as HTML: counts and charts drawn here as SVG (they need
// no script), the table data as tab-separated text, the pictures as a JSON
// array, and the script that draws the table a page at a time.
#include "kartei/catalogue/page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <ostream>
#include <set>

#include "kartei/catalogue/assets.h"
#include "kartei/catalogue/catalogue.h"
#include "kartei/catalogue/pictures/pictures.h"
#include "kartei/common/output.h"
#include "kartei/exchange/fields.h"

namespace kartei {

namespace {

// "200.001": numbers as a German reader writes them.
std::string Thousands(int64_t v) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}

// A horizontal bar chart. Each bar carries its number; the colours are dark
// and light with a black outline, and the "übrige"/"ohne Angabe" bars are
// hatched, so the chart holds up in black-and-white print.
void WriteChart(std::string& out, const std::string& id, const std::string& caption,
                const std::vector<Bar>& bars, bool twoTone) {
    constexpr int kWidth = 420, kLabel = 150, kBarX = 156, kBarMax = 200, kRow = 22, kBar = 14;
    int64_t max = 1;
    for (auto& b : bars) max = std::max(max, b.count);
    int height = static_cast<int>(bars.size()) * kRow + 6;
    out += "<figure class=\"diagramm\" id=\"" + id + "\">\n<figcaption>" + EscapeHtml(caption) +
           "</figcaption>\n";
    if (bars.empty()) {
        out += "<p class=\"leer\">Keine Karten.</p>\n</figure>\n";
        return;
    }
    out += "<svg viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) +
           "\" width=\"" + std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
           "\" role=\"img\" aria-label=\"" + EscapeHtml(caption) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n"
           "<defs><pattern id=\"" +
           id +
           "-schraffur\" width=\"6\" height=\"6\" "
           "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
           "<rect width=\"6\" height=\"6\" fill=\"#ffffff\"/>"
           "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#333333\" stroke-width=\"3\"/>"
           "</pattern></defs>\n";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        int y = static_cast<int>(i) * kRow + 4;
        int w = static_cast<int>(b.count * kBarMax / max);
        if (b.count > 0 && w < 1) w = 1;
        std::string fill = b.apart               ? "url(#" + id + "-schraffur)"
                           : (twoTone && i == 1) ? "#d9d9d9"
                                                 : "#2f4f7f";
        std::string label = EscapeHtml(b.label);
        out += "<g class=\"balken\"><title>" + label + ": " + Thousands(b.count) + "</title>";
        out += "<text class=\"name\" x=\"" + std::to_string(kLabel) + "\" y=\"" +
               std::to_string(y + 12) + "\" text-anchor=\"end\">" + label + "</text>";
        out += "<rect x=\"" + std::to_string(kBarX) + "\" y=\"" + std::to_string(y) +
               "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(kBar) +
               "\" fill=\"" + fill + "\" stroke=\"#000000\" stroke-width=\"1\"/>";
        out += "<text class=\"wert\" x=\"" + std::to_string(kBarX + w + 4) + "\" y=\"" +
               std::to_string(y + 12) + "\">" + Thousands(b.count) + "</text></g>\n";
    }
    out += "</svg>\n</figure>\n";
}

// The rows of the first table page (the script's page size).
constexpr int64_t kPreviewRows = 100;

// A row of the table's data: a quote, the card's parts split by tabs, a
// quote and a line feed; the trailing empty fields left off. Part 0 is the
// card's number, part 1 its mark ("1" or empty), part 2 + f field f. The
// quotes are for speed alone: Chromium reads lines in quotes several times
// faster than bare ones.
constexpr int kNrPart = 0, kMarkPart = 1, kFirstFieldPart = 2;
constexpr std::string_view kRowStart = "\"", kPartSeparator = "\t", kRowEnd = "\"\n";
constexpr char kMask = '\\';

// The size of a block of the rows or of the pictures. Chromium reads a
// document with one block of many megabytes far more slowly than with the
// same text in blocks of this size; anything from 16 to 256 KiB does about
// as well.
constexpr std::size_t kDataBlockBytes = 64 * 1024;

constexpr int FieldPart(store::Field f) {
    return kFirstFieldPart + f;
}

// The table's columns, left to right, as the script draws them.
struct TableColumn {
    std::string_view name;
    int part;
    std::string_view kind;  // "zahl": right-aligned, sorted as a number; "merk": the mark
    std::string_view cls;   // the cells' class
};
constexpr std::array<TableColumn, 7> kTableColumns = {{
    {kNrColumn, kNrPart, "zahl", ""},
    {kFieldColumns[store::ModellNr], FieldPart(store::ModellNr), "", ""},
    {kFieldColumns[store::Bezeichnung], FieldPart(store::Bezeichnung), "", "bez"},
    {kFieldColumns[store::Baujahr], FieldPart(store::Baujahr), "zahl", ""},
    {kFieldColumns[store::Massstab], FieldPart(store::Massstab), "", ""},
    {kFieldColumns[store::Hersteller], FieldPart(store::Hersteller), "", ""},
    {kMarkColumn, kMarkPart, "merk", ""},
}};

// The elements the script works with: its name for each, and the id the
// markup gives it. The script learns the ids from the page's facts.
enum Element {
    kDaten,
    kBilder,
    kTabelle,
    kFilter,
    kFeld,
    kTreffer,
    kSeite,
    kDetails,
    kErste,
    kZurueck,
    kWeiter,
    kLetzte,
    kDetailsTitel,
    kAnsichten,
    kFelder,
    kElementCount
};
constexpr std::array<std::string_view, kElementCount> kElementNames = {
    "daten", "bilder",  "tabelle", "filter", "feld",          "treffer",   "seite",  "details",
    "erste", "zurueck", "weiter",  "letzte", "details-titel", "ansichten", "felder",
};

std::string Id(Element e) {
    return "id=\"" + std::string(kElementNames[e]) + "\"";
}

// Text as a JSON string in a script block of the page.
void AppendPageString(std::string& out, std::string_view s) {
    AppendJsonString(out, s, JsonIn::ScriptBlock);
}

// A field in a row of the data: characters that would end the part, the row
// or the block (tabs, line ends and every other control character, quotes,
// "<" and ">") are written as the mask and two hex digits, and so is the mask
// itself. The runs between go in at once: this is most of the page's bytes.
void AppendPart(std::string& out, std::string_view s) {
    static constexpr auto kPlain = [] {
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 256; ++c) t[c] = c != '<' && c != '>' && c != '"' && c != kMask;
        return t;
    }();
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        while (j < s.size() && kPlain[static_cast<unsigned char>(s[j])]) ++j;
        out.append(s.data() + i, j - i);
        if (j == s.size()) break;
        unsigned char c = static_cast<unsigned char>(s[j]);
        out += kMask;
        out += kHex[c >> 4];
        out += kHex[c & 15];
        i = j + 1;
    }
}

void AppendRow(std::string& out, const CatalogueCard& card) {
    char num[16];
    auto [end, ec] = std::to_chars(num, num + sizeof num, card.nr);
    out += kRowStart;
    out.append(num, end);
    out += kPartSeparator;
    if (card.marked) out += '1';
    int lastField = store::kFieldCount - 1;
    while (lastField >= 0 && card.fields[lastField].empty()) --lastField;
    for (int f = 0; f <= lastField; ++f) {
        out += kPartSeparator;
        AppendPart(out, card.fields[f]);
    }
    out += kRowEnd;
}

// What the script must know of the page, from the tables here: the field
// names, the columns, the page size, the row format and the elements' ids.
void AppendFacts(std::string& out) {
    out += "\"felder\":[";
    for (std::size_t f = 0; f < kFieldColumns.size(); ++f) {
        if (f) out += ',';
        AppendPageString(out, kFieldColumns[f]);
    }
    out += "],\"spalten\":[";
    std::string all;  // the field columns shown: what "allen Spalten" searches
    for (std::size_t c = 0; c < kTableColumns.size(); ++c) {
        const TableColumn& col = kTableColumns[c];
        if (c) out += ',';
        out += "{\"name\":";
        AppendPageString(out, col.name);
        out += ",\"teil\":" + std::to_string(col.part) + ",\"art\":";
        AppendPageString(out, col.kind);
        out += ",\"klasse\":";
        AppendPageString(out, col.cls);
        out += '}';
        if (col.part >= kFirstFieldPart) all += (all.empty() ? "" : ",") + std::to_string(col.part);
    }
    out += "],\"alle\":[" + all + "],\"proSeite\":" + std::to_string(kPreviewRows) +
           ",\"titel\":" + std::to_string(FieldPart(store::Bezeichnung)) +
           ",\"bild\":" + std::to_string(FieldPart(store::ModellNr)) +
           ",\"zeile\":{\"nr\":" + std::to_string(kNrPart) +
           ",\"merk\":" + std::to_string(kMarkPart) +
           ",\"feld\":" + std::to_string(kFirstFieldPart) + ",\"trenner\":";
    AppendPageString(out, kPartSeparator);
    out += ",\"anfang\":";
    AppendPageString(out, kRowStart);
    out += ",\"ende\":";
    AppendPageString(out, kRowEnd);
    out += ",\"maske\":";
    AppendPageString(out, std::string_view(&kMask, 1));
    out += "},\"ids\":{";
    for (int e = 0; e < kElementCount; ++e) {
        if (e) out += ',';
        AppendPageString(out, kElementNames[e]);
        out += ':';
        AppendPageString(out, kElementNames[e]);
    }
    out += '}';
}

struct PictureSet {
    std::vector<const PictureFile*> views;
    std::vector<int64_t> rows;  // positions in the data array, ascending
};

// The scaled views of some sets, by set.
using ScaledSets = std::map<std::size_t, std::vector<ScaledPicture>>;

// The scaled views of set `s`: the ones scaled before the rows (taken out of
// `done`), or else the next ones from the scaler, which makes the views of
// all sets in their order.
std::vector<ScaledPicture> ScaleSet(const std::vector<PictureSet>& sets, std::size_t s,
                                    ScaledSets& done, PictureScaler& scaler) {
    auto it = done.find(s);
    if (it != done.end()) {
        std::vector<ScaledPicture> views = std::move(it->second);
        done.erase(it);
        return views;
    }
    std::vector<ScaledPicture> views;
    for (std::size_t v = 0; v < sets[s].views.size(); ++v) views.push_back(scaler.Take());
    return views;
}

// The thumbnail of a set: its first good view's, or none.
const ScaledPicture* Thumbnail(const std::vector<ScaledPicture>& views) {
    for (auto& p : views)
        if (p.ok) return &p;
    return nullptr;
}

void WritePictures(Output& sink, std::vector<PictureSet>& sets, ScaledSets& early,
                   PictureScaler& scaler, std::ostream* warnings, CatalogueResult& result) {
    std::string& out = sink.Buffer();
    out += "<script type=\"application/json\" " + Id(kBilder) + ">[";
    std::set<std::string> warned;
    bool firstSet = true;
    std::size_t inBlock = 0;
    // A set at a time, written in order, while the scaler makes the next ones.
    for (std::size_t s = 0; s < sets.size(); ++s) {
        std::vector<ScaledPicture> scaled = ScaleSet(sets, s, early, scaler);
        std::string thumb;
        std::vector<const std::string*> views;
        for (std::size_t v = 0; v < sets[s].views.size(); ++v) {
            ScaledPicture& p = scaled[v];
            if (!p.ok) {
                std::string path = sets[s].views[v]->path.string();
                if (warned.insert(path).second) {
                    ++result.skippedPictures;
                    if (warnings)
                        *warnings << "kartei: Warnung: Bild " << path
                                  << " ist nicht lesbar und wird übersprungen (" << p.error
                                  << ")\n";
                }
                continue;
            }
            if (thumb.empty()) thumb = JpegDataUri(p.thumb);
            views.push_back(&p.view);
        }
        if (views.empty()) continue;
        // Blocks of whole sets, as the rows' blocks.
        if (inBlock >= kDataBlockBytes) {
            out += "]</script>\n<script type=\"application/json\">[";
            firstSet = true;
            inBlock = 0;
        }
        std::size_t before = out.size();
        out += firstSet ? "\n" : ",\n";
        firstSet = false;
        out += "{\"z\":[";
        for (std::size_t r = 0; r < sets[s].rows.size(); ++r) {
            if (r) out += ',';
            out += std::to_string(sets[s].rows[r]);
        }
        out += "],\"b\":\"" + thumb + "\",\"a\":[";
        for (std::size_t v = 0; v < views.size(); ++v) {
            if (v) out += ',';
            out += '"';
            out += JpegDataUri(*views[v]);
            out += '"';
            ++result.pictures;
        }
        out += "]}";
        inBlock += out.size() - before;
        sink.MaybeFlush();
    }
    out += "]</script>\n";
}

}  // namespace

CatalogueResult WriteCatalogue(const CatalogueInput& in, std::ostream& os) {
    Output out(os);
    CatalogueResult result = WriteCatalogue(in, out);
    out.Close();
    return result;
}

CatalogueResult WriteCatalogue(const CatalogueInput& in, Output& sink) {
    CatalogueResult result;

    // First pass: the counts for the header and the charts, and which cards
    // have pictures.
    StatsCounter counter;
    std::vector<PictureSet> sets;
    std::map<std::string, std::size_t> setOf;  // first view's path → set
    int64_t row = 0;
    std::string preview;  // the first table page's rows
    CardPass counting;    // the charts' fields and the pictures' names
    counting.fields = 1u << store::Massstab | 1u << store::Hersteller | 1u << store::Baujahr |
                      1u << store::ModellNr;
    counting.fullCards = kPreviewRows;
    in.cards(
        [&](const CatalogueCard& card) {
            counter.Add(card);
            if (row < kPreviewRows) AppendRow(preview, card);
            if (in.pictures) {
                auto views = in.pictures->ViewsFor(card.fields[store::ModellNr]);
                if (!views.empty()) {
                    std::string key = views.front()->path.string();
                    for (std::size_t v = 1; v < views.size(); ++v)
                        key += '\n' + views[v]->path.string();
                    auto [it, fresh] = setOf.try_emplace(key, sets.size());
                    if (fresh) sets.push_back({views, {}});
                    sets[it->second].rows.push_back(row);
                }
            }
            ++row;
        },
        counting);
    CatalogueStats stats = counter.Finish();

    // The pictures are scaled from now on, in the background, in the order of
    // the sets. The first page's rows' ones are waited for now, so that page
    // comes with its thumbnails (a set is made in the order of its first row:
    // these sets come first); the rest are taken for the pictures' block.
    std::vector<std::filesystem::path> paths;
    for (const PictureSet& set : sets)
        for (const PictureFile* v : set.views) paths.push_back(v->path);
    PictureScaler scaler(std::move(paths));
    ScaledSets early;
    std::string previewThumbs;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        if (sets[s].rows.front() >= kPreviewRows) continue;
        std::vector<ScaledPicture> scaled = ScaleSet(sets, s, early, scaler);
        if (const ScaledPicture* p = Thumbnail(scaled))
            for (int64_t r : sets[s].rows) {
                if (r >= kPreviewRows) break;
                previewThumbs += previewThumbs.empty() ? "" : ",";
                previewThumbs += "\"" + std::to_string(r) + "\":\"" + JpegDataUri(p->thumb) + "\"";
            }
        early[s] = std::move(scaled);
    }
    result.cards = stats.cards;
    result.marked = stats.marked;

    std::string& out = sink.Buffer();
    std::string title = EscapeHtml(in.title);
    out +=
        "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        // Nothing may be loaded from anywhere: the page stands alone.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
        "<title>Katalog " +
        title + "</title>\n<style>\n";
    out += kCatalogueStyle;
    out += "</style>\n</head>\n<body>\n<header id=\"kopf\">\n<h1>Katalog <span id=\"name\">" +
           title + "</span></h1>\n<p class=\"zahlen\"><span id=\"karten\">" +
           Thousands(stats.cards) + "</span> Karten, davon <span id=\"markiert\">" +
           Thousands(stats.marked) + "</span> markiert" +
           (in.markedOnly ? std::string(" (nur die markierten Karten)") : std::string()) +
           " &middot; erstellt am <span id=\"datum\">" + EscapeHtml(in.date) +
           "</span></p>\n</header>\n<main>\n<section id=\"statistik\" aria-label=\"Statistik\">\n";
    WriteChart(out, "massstab", "Karten je Maßstab", stats.scales, false);
    WriteChart(out, "hersteller", "Karten je Hersteller", stats.makers, false);
    WriteChart(out, "baujahr", "Karten je Jahrzehnt (Baujahr)", stats.decades, false);
    WriteChart(out, "merk", "Markierte Karten", stats.markState, true);
    out +=
        "</section>\n<section id=\"liste\" aria-label=\"Karten\">\n"
        "<h2>Karten</h2>\n"
        "<form class=\"steuer\" role=\"search\">\n"
        "<label>Suche <input type=\"search\" " +
        Id(kFilter) +
        " autocomplete=\"off\" "
        "placeholder=\"Begriff\"></label>\n"
        "<label>in <select " +
        Id(kFeld) + "><option value=\"\">allen Spalten</option>";
    for (auto label : kFieldColumns)
        out += "<option>" + EscapeHtml(std::string(label)) + "</option>";
    out += "<option>" + std::string(kMarkColumn) +
           "</option></select></label>\n"
           "<output " +
           Id(kTreffer) +
           " aria-live=\"polite\"></output>\n</form>\n"
           "<div class=\"tabelle\"><table " +
           Id(kTabelle) + std::string(sets.empty() ? "" : " class=\"mit-bild\"") +
           ">\n<thead><tr>" + (sets.empty() ? "" : "<th class=\"bild\">Bild</th>") +
           "</tr></thead>\n"
           "<tbody></tbody>\n</table></div>\n"
           "<nav class=\"seiten\" aria-label=\"Seiten\">"
           "<button type=\"button\" " +
           Id(kErste) + " aria-label=\"Erste Seite\">&laquo;</button><button type=\"button\" " +
           Id(kZurueck) + " aria-label=\"Vorige Seite\">&lsaquo;</button><span " + Id(kSeite) +
           "></span><button type=\"button\" " + Id(kWeiter) +
           " aria-label=\"Nächste Seite\">&rsaquo;</button><button type=\"button\" " + Id(kLetzte) +
           " aria-label=\"Letzte Seite\">&raquo;</button>"
           "</nav>\n"
           "<noscript><p>Die Tabelle der Karten braucht JavaScript; die Statistik oben "
           "kommt ohne aus.</p></noscript>\n"
           "</section>\n</main>\n"
           "<dialog " +
           Id(kDetails) + " aria-labelledby=\"" + std::string(kElementNames[kDetailsTitel]) +
           "\"><form method=\"dialog\"><h3 " + Id(kDetailsTitel) + "></h3><div " + Id(kAnsichten) +
           "></div><dl " + Id(kFelder) +
           "></dl>"
           "<button id=\"schliessen\">Schließen</button></form></dialog>\n";

    // The script's facts and the first table page come ahead of all the
    // data, with the script (which reads the block right before it): the
    // browser draws that page as soon as it has read this far, and the whole
    // data, taken once the document is complete, takes over from it.
    out += "<script type=\"application/json\">{";
    AppendFacts(out);
    out += ",\"n\":" + std::to_string(stats.cards) + ",\"vorschau\":{\"z\":";
    AppendPageString(out, preview);
    out += ",\"b\":{" + previewThumbs + "}}}</script>\n<script>\n";
    out += kCatalogueScript;
    out += "</script>\n";
    sink.MaybeFlush();

    // Second pass: every card's row, as plain text the script splits itself
    // (far quicker for the browser than one JSON array), in blocks of about
    // kDataBlockBytes, each one whole rows. The blocks are comments in an
    // element of their own: Chromium reads them faster than script blocks,
    // and no row can end one, as no part holds a ">".
    out += "<div " + Id(kDaten) + " hidden><!--";
    std::size_t inBlock = 0;
    in.cards(
        [&](const CatalogueCard& card) {
            if (inBlock >= kDataBlockBytes) {
                out += "--><!--";
                inBlock = 0;
            }
            std::size_t before = out.size();
            AppendRow(out, card);
            inBlock += out.size() - before;
            sink.MaybeFlush();
        },
        CardPass{});
    out += "--></div>\n";

    if (!sets.empty()) WritePictures(sink, sets, early, scaler, in.warnings, result);

    out += "</body>\n</html>\n";
    sink.Flush();
    return result;
}

}  // namespace kartei
