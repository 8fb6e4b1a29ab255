// The rows of a JSON import.
#include <cstdint>
#include <cstring>
#include <optional>

#include "kartei/common/report.h"
#include "kartei/exchange/fields.h"
#include "kartei/import/row_checker.h"
#include "text/cp437.h"

namespace kartei {

namespace {

// JSON as export writes it and other tools may: one list of flat objects
// whose values are texts (a number, true, false or null is taken as its
// text), read straight from the source's buffer.
class JsonRows {
  public:
    JsonRows(Source& in, RowChecker& check) : in_(in), check_(check) {}

    // Walks the list by recursive descent. A helper that returns false has already had the refusal
    // recorded, so callers just return and add no message. Rows taken before a fault have reached
    // the checker by then; the refusal count tells the caller to drop them.
    void Read() {
        if (in_.Peek() < 0) {
            check_.Refuse("die Datei ist leer; erwartet wird eine Liste von Objekten");
            return;
        }
        SkipBom();
        SkipSpace();
        int c = in_.Peek();
        if (c != '[') {
            Unexpected(c, true);
            return;
        }
        in_.Get();
        SkipSpace();
        if (in_.Peek() == ']') {
            in_.Get();
        } else {
            for (;;) {
                c = in_.Peek();
                if (c != '{') {
                    Unexpected(c, false);
                    return;
                }
                if (!Object()) return;
                SkipSpace();
                c = in_.Peek();
                if (c == ']') {
                    in_.Get();
                    break;
                }
                if (c != ',') {
                    Malformed(c < 0 ? "die Datei endet, bevor die Liste geschlossen ist"
                                    : "erwartet wird »,« oder »]«, nicht " + Shown(c));
                    return;
                }
                in_.Get();
                // The loop now demands a {, so a comma before the closing bracket, as in [{},], is
                // refused as an unexpected character.
                SkipSpace();
            }
        }
        SkipSpace();
        if (in_.Peek() >= 0) Malformed("nach dem Ende der Liste folgt noch " + Shown(in_.Peek()));
    }

  private:
    // The names in the order export writes them: a key is first compared
    // with the one after the last.
    static constexpr int kColumns = store::kFieldCount + 2;
    // Position 0 is kColNr, 1 is kColMark, and the fields follow: position 5 is field 3. NameAt
    // must keep the same order, because Object finds a position by name and turns it into a column
    // here.
    static int ColumnAt(int i) { return i == 0 ? kColNr : i == 1 ? kColMark : i - 2; }
    static std::string_view NameAt(int i) {
        return i == 0 ? kNrColumn : i == 1 ? kMarkColumn : kFieldColumns[i - 2];
    }

    static bool Space(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // Blanks between tokens. The bytes from the start of the last object on
    // stay in memory (for the places of its cells), so an object, with the
    // blanks after it, may take at most kMaxHeld bytes: endless blanks end
    // the reading instead of filling the memory.
    static constexpr int64_t kMaxHeld = 1 << 20;
    // Eats one window at a time and asks for the next as long as the whole window was blank; an
    // empty window is the end of the file. The distance is measured from held_, so exactly 1048576
    // bytes still pass and one more is refused.
    void SkipSpace() {
        for (;;) {
            std::string_view w = in_.Window();
            std::size_t i = 0;
            while (i < w.size() && Space(static_cast<unsigned char>(w[i]))) ++i;
            in_.Skip(i);
            if (!stopped_ && in_.Offset() - held_ > kMaxHeld) {
                check_.Refuse(At(held_) +
                              ": ein Objekt mit den Leerzeichen danach ist länger als 1 MiB; das "
                              "Lesen endet hier");
                stopped_ = true;
                return;
            }
            if (i < w.size() || w.empty()) return;
        }
    }

    // Left in place, the mark would be refused as an unexpected byte 0xEF where the [ should
    // stand.
    void SkipBom() {
        std::string_view w = in_.Window();
        if (w.starts_with("\xEF\xBB\xBF")) in_.Skip(3);
    }

    // Blanks, control characters and bytes from 0x7F on are shown in hex, since they would be
    // invisible or broken in a message: a tab becomes "das Byte 0x09". A negative c is the end of
    // the file.
    static std::string Shown(int c) {
        if (c < 0) return "das Ende der Datei";
        if (c > 0x20 && c < 0x7F) return "»" + std::string(1, static_cast<char>(c)) + "«";
        char buf[24];
        std::snprintf(buf, sizeof buf, "das Byte 0x%02X", static_cast<unsigned>(c & 0xFF));
        return buf;
    }

    // A place in the input as messages name it.
    std::string Here() { return "Zeile " + Num(in_.Line()) + ", Zeichen " + Num(in_.Column()); }
    std::string At(int64_t offset) const {
        int64_t line = 0, column = 0;
        in_.Where(offset, line, column);
        return "Zeile " + Num(line) + ", Zeichen " + Num(column);
    }

    // The file is no JSON at the next byte.
    bool Malformed(const std::string& why) {
        // The length refusal has already explained the stop; a complaint about the byte where it
        // happened would only mislead.
        if (stopped_) return false;
        check_.Refuse(Here() + ": kein gültiges JSON (" + why + ")");
        return false;
    }
    // JSON, but not a list of flat objects: named just after the value's
    // first character.
    bool Structure(const char* what) {
        if (stopped_) return false;
        in_.Get();
        check_.Refuse(Here() + ": " + what + "; erwartet wird eine Liste von Objekten mit Texten");
        return false;
    }
    // A byte where a value or a row should begin.
    bool Unexpected(int c, bool top) {
        // Separates sound JSON of the wrong shape from text that is no JSON: [1] gives "ein
        // einzelner Wert", [x] an unexpected character. Only the first byte is judged. The flag
        // top merely picks the wording at the end of the file.
        if (c == '{') return Structure("ein Objekt an dieser Stelle");
        if (c == '[') return Structure("eine Liste an dieser Stelle");
        if (c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n')
            return Structure("ein einzelner Wert");
        if (c < 0)
            return Malformed(top ? "die Datei enthält keinen Wert"
                                 : "die Datei endet mitten in der Liste");
        return Malformed("unerwartetes Zeichen: " + Shown(c));
    }

    // One object of the list: a row.
    bool Object() {
        row_.Reset();
        // Taken before the brace is consumed, so that held_ and the bytes kept by Hold begin at
        // the same place. It also restarts the length count in SkipSpace for this object.
        held_ = in_.Offset();
        row_.line = in_.Hold();
        in_.Get();  // {
        SkipSpace();
        int c = in_.Peek();
        // An empty object is still a row; it goes to the checker with no cell present.
        if (c == '}') {
            in_.Get();
            check_.Take(row_);
            return true;
        }
        int next = 0;
        for (;;) {
            if (c != '"')
                return Malformed("erwartet wird ein Name in Anführungszeichen, nicht " + Shown(c));
            const int64_t keyAt = in_.Offset();
            int col = 0;
            int index = -1;
            // The name export writes next, as it writes it, is taken where
            // it stands; any other goes through the string reader.
            const std::string_view expected = NameAt(next % kColumns);
            const std::string_view w = in_.Window();
            // The opening quote is already known to be there, so the name is compared from byte 1
            // and must be followed by its closing quote. A name of 5 bytes thus needs 7 in the
            // window; if the window ends sooner, String reads the key instead.
            if (w.size() > expected.size() + 1 && w.compare(1, expected.size(), expected) == 0 &&
                w[expected.size() + 1] == '"') {
                // Later messages quote key_, so it is filled on this path too.
                key_.assign(expected);
                in_.Skip(expected.size() + 2);
                index = next % kColumns;
            } else if (!String(key_)) {
                return false;
            }
            // Which column: first the one export writes next.
            for (int k = 0; k < kColumns && index < 0; ++k) {
                // Starts at the expected position and wraps round: after position 4 it tries 5, 6
                // and so on, then 0 to 4. Keys in export's order, with some left out, are found
                // after few comparisons.
                const int i = (next + k) % kColumns;
                if (key_ == NameAt(i)) index = i;
            }
            if (index < 0) {
                check_.Refuse(At(keyAt) + ": unbekannte Spalte »" + Printable(key_) + "«");
                return false;
            }
            // May become kColumns after the last column, which is why its uses are taken modulo
            // kColumns.
            next = index + 1;
            col = ColumnAt(index);
            // kColNr has no cell: its value must still be valid JSON, but it is read into scratch_
            // and dropped.
            Cell* cell = col == kColNr ? nullptr : col == kColMark ? &row_.mark : &row_.fields[col];
            // Value sets present for null too, so a second key of the same name is refused even if
            // the first held null.
            if (cell && cell->present) {
                check_.Refuse(At(keyAt) + ": Spalte »" + Printable(key_) +
                              "« steht zweimal im Objekt");
                return false;
            }
            SkipSpace();
            if (in_.Peek() != ':')
                return Malformed("erwartet wird »:«, nicht " + Shown(in_.Peek()));
            in_.Get();
            SkipSpace();
            if (!Value(cell, keyAt)) return false;
            SkipSpace();
            c = in_.Peek();
            if (c == '}') {
                in_.Get();
                break;
            }
            if (c != ',') {
                return Malformed(c < 0 ? "die Datei endet mitten in einem Objekt"
                                       : "erwartet wird »,« oder »}«, nicht " + Shown(c));
            }
            in_.Get();
            SkipSpace();
            // The loop expects a quote again, so a comma before the closing brace is refused here
            // as well.
            c = in_.Peek();
        }
        check_.Take(row_);
        return true;
    }

    bool Value(Cell* cell, int64_t keyAt) {
        std::string& text = cell ? cell->text : scratch_;
        // Number and the literals do not clear the text themselves, and scratch_ still holds
        // whatever was dropped last.
        text.clear();
        const int c = in_.Peek();
        if (c == '"') {
            if (!String(text)) return false;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            if (!Number(text)) return false;
        } else if (c == 't' || c == 'f') {
            const bool yes = c == 't';
            if (!Literal(yes ? "true" : "false")) return false;
            // Literal stores nothing. For the mark the word becomes kYes or kNo, for a dropped
            // value it is ignored, and a card field refuses it.
            if (cell == &row_.mark) {
                text.assign(yes ? kYes : kNo);
            } else if (cell) {
                check_.Refuse(At(keyAt) + ", Feld " + Printable(key_) +
                              ": ein Wahrheitswert statt eines Textes");
                return false;
            }
        } else if (c == 'n') {
            // The text stays empty but the cell counts as present, just as for "".
            if (!Literal("null")) return false;
        } else {
            return Unexpected(c, false);
        }
        if (cell) {
            // The place is that of the key, not of the value, and is kept as a byte offset where
            // ReadCsv stores line and column.
            cell->offset = keyAt;
            cell->present = true;
        }
        return true;
    }

    // What follows the word is not looked at: in truex the x is refused by Object, which wants a
    // comma or a brace there.
    bool Literal(std::string_view word) {
        for (char w : word) {
            int c = in_.Peek();
            if (c != static_cast<unsigned char>(w))
                return Malformed("unerwartetes Zeichen: " + Shown(c));
            in_.Get();
        }
        return true;
    }

    static bool Digit(int c) { return c >= '0' && c <= '9'; }

    // A number as JSON writes it, kept as written.
    bool Number(std::string& out) {
        const int64_t start = in_.Offset();
        auto take = [&] { out += static_cast<char>(in_.Get()); };
        auto digits = [&] {
            if (!Digit(in_.Peek()))
                return Malformed("in der Zahl fehlt eine Ziffer vor " + Shown(in_.Peek()));
            while (Digit(in_.Peek())) {
                // Testing at digits is enough: a point or an exponent must be followed by a digit,
                // so an accepted number cannot slip past the limit with them.
                if (out.size() >= kMaxFieldBytes) {
                    check_.Refuse(At(start) + ": " + TooLong(kMaxFieldBytes));
                    return false;
                }
                take();
            }
            return true;
        };
        if (in_.Peek() == '-') take();
        // A leading 0 stands alone, as JSON demands. Of 007 only the first 0 is taken, and Object
        // then refuses the second, where a comma or a brace is due.
        if (in_.Peek() == '0') {
            take();
        } else if (!digits()) {
            return false;
        }
        if (in_.Peek() == '.') {
            take();
            if (!digits()) return false;
        }
        if (in_.Peek() == 'e' || in_.Peek() == 'E') {
            take();
            if (in_.Peek() == '+' || in_.Peek() == '-') take();
            if (!digits()) return false;
        }
        return true;
    }

    // The end of the file, being negative, also gives -1, so Unit needs no test of its own for it.
    static int Hex(int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The four hex digits after \u.
    bool Unit(char32_t& u) {
        // Each digit shifts the earlier ones up by four bits: for 00e4 u runs through 0, 0, 14 and
        // 14 * 16 + 4 = 228, which is ä.
        u = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = Hex(in_.Peek());
            if (h < 0) return Malformed("nach \\u folgen nicht vier Hexadezimalziffern");
            in_.Get();
            u = u * 16 + static_cast<char32_t>(h);
        }
        return true;
    }

    // A string literal (at its opening quote) as UTF-8 text.
    bool String(std::string& out) {
        out.clear();
        const int64_t start = in_.Offset();
        in_.Get();  // "
        for (;;) {
            std::string_view w = in_.Window();
            if (w.empty()) return Malformed("die Datei endet mitten in einem Text");
            std::size_t i = 0;
            // Eight bytes at a time while none of them is a quote, a
            // backslash or a control character, then byte by byte.
            constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
            // The XOR turns a sought byte into 0, and (x - 1) & ~x sets the high bit of a zero
            // byte. Subtracting 0x20 does the same for control characters: 0x0A gives 0xEA, a hit,
            // while ~v rules out UTF-8 bytes from 0x80 on. A borrow can mark a neighbour falsely,
            // but only beside a real hit, and the byte loop then finds the exact place.
            while (i + 8 <= w.size()) {
                uint64_t v;
                // memcpy, because the text may start at any address. The byte order does not
                // matter, as the test only asks whether some byte hits.
                std::memcpy(&v, w.data() + i, 8);
                const uint64_t quote = v ^ (kOnes * '"'), slash = v ^ (kOnes * '\\');
                if ((((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) |
                     ((v - kOnes * 0x20) & ~v)) &
                    kHigh)
                    break;
                i += 8;
            }
            while (i < w.size()) {
                const unsigned char b = static_cast<unsigned char>(w[i]);
                if (b == '"' || b == '\\' || b < 0x20) break;
                ++i;
            }
            // Escapes append without a test of their own; the next pass catches them here, even
            // with i at 0, before the closing quote can be accepted.
            if (out.size() + i > kMaxFieldBytes) {
                check_.Refuse(At(start) + ": " + TooLong(kMaxFieldBytes));
                return false;
            }
            out.append(w.data(), i);
            in_.Skip(i);
            // The run reached the end of the window, not of the text: the next window carries on.
            // Below, w is read again after Skip, so Skip must leave the window's bytes in place.
            if (i == w.size()) continue;
            const unsigned char b = static_cast<unsigned char>(w[i]);
            if (b == '"') {
                in_.Skip(1);
                return true;
            }
            if (b < 0x20) {
                // The message takes 79 bytes in UTF-8, where ä counts as two, so with the closing
                // zero the buffer is exactly full. A longer wording needs a larger one or is cut
                // off.
                char buf[80];
                std::snprintf(buf, sizeof buf,
                              "ein Steuerzeichen (0x%02X) mitten in einem Text; es wäre als "
                              "\\u%04X zu schreiben",
                              b, b);
                return Malformed(buf);
            }
            in_.Skip(1);  // backslash
            // Only peeked: the one-letter escapes are consumed together by the Get after the
            // switch. The u branch consumes its own bytes and must therefore leave with continue,
            // or the byte after the digits would be lost.
            const int e = in_.Peek();
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += static_cast<char>(e);
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    in_.Get();
                    char32_t u = 0;
                    if (!Unit(u)) return false;
                    if (u >= 0xDC00 && u <= 0xDFFF)
                        return Malformed(
                            "\\u" + HexOf(u) +
                            " ist die zweite Hälfte eines Ersatzpaars, ohne die erste");
                    if (u >= 0xD800 && u <= 0xDBFF) {
                        if (in_.Peek() != '\\')
                            return Malformed("auf \\u" + HexOf(u) +
                                             " folgt nicht die zweite Hälfte des Ersatzpaars");
                        in_.Get();
                        if (in_.Peek() != 'u')
                            return Malformed("auf \\u" + HexOf(u) +
                                             " folgt nicht die zweite Hälfte des Ersatzpaars");
                        in_.Get();
                        char32_t low = 0;
                        if (!Unit(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF)
                            return Malformed("auf \\u" + HexOf(u) +
                                             " folgt nicht die zweite Hälfte des Ersatzpaars");
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    }
                    cp437::AppendUtf8(out, u);
                    continue;
                }
                default:
                    return Malformed(e < 0 ? "die Datei endet mitten in einem Text"
                                           : "unbekannte Escape-Folge \\" +
                                                 (e > 0x20 && e < 0x7F
                                                      ? std::string(1, static_cast<char>(e))
                                                      : Shown(e)));
            }
            in_.Get();
        }
    }

    static std::string HexOf(char32_t u) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(u));
        return buf;
    }

    Source& in_;
    RowChecker& check_;
    // One row, reused for each object so that its texts can keep their memory; Object must reset
    // it first, or cells of the previous row would count as repeated.
    Row row_;
    std::string key_, scratch_;
    int64_t held_ = 0;      // where the bytes kept in memory begin
    bool stopped_ = false;  // the reading ended early and has said why
};

}  // namespace

// Read returns nothing, because a fault shows only in the checker's count. Unlike ReadCsv, which
// goes on after a record of the wrong width, a fault in the JSON itself ends the reading, as there
// is no sure place to resume.
int64_t ReadJson(Source& in, RowChecker& check) {
    JsonRows rows(in, check);
    rows.Read();
    return check.Refusals();
}

}  // namespace kartei
