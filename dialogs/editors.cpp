// The single-line field editors. Both editors share one engine; the number
// editor only accepts digits and the two separators and always overwrites.
#include "dialogs/editors.h"

#include <algorithm>

#include "screen/terminal.h"
#include "screen/video.h"

namespace dlg {

namespace {

bool g_insertMode = false;

enum class Kind { Text, Number };

bool IsEndKey(uint8_t scan) {
    return (scan >= 59 && scan <= 68) || scan == 72 || scan == 73 || scan == 80 || scan == 81 ||
           (scan >= 84 && scan <= 113);
}

bool Accepted(Kind kind, uint8_t c) {
    if (c >= '0' && c <= '9') return true;
    if (kind == Kind::Number) return c == ',' || c == '.';
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ') return true;
    switch (c) {
        case 132:
        case 148:
        case 129:
        case 142:
        case 153:
        case 154:
        case 225:  // äöüÄÖÜß
        case '.':
        case ',':
        case '!':
        case ';':
        case ':':
        case '_':
        case '/':
        case '-':
        case '+':
        case '*':
        case '?':
        case '(':
        case ')':
        case '%':
        case '=':
        case '<':
        case '>':
        case '&':
        case '"':
        case '`':
            return true;
        default:
            return false;
    }
}

// One editor call. Positions are 1-based cells of the field; p may stand one
// cell right of a full field.
class Editor {
  public:
    Editor(Kind kind, int col, int row, int width, std::string_view initial)
        : kind_(kind), col_(col), row_(row), width_(std::max(width, 1)), text_(initial) {}

    EditResult Run() {
        scr::SetCursor(scr::CursorShape::Half);
        uint8_t saved = scr::TextAttr();
        bool mono = scr::VideoMode() == 7;
        scr::SetTextAttr(mono ? scr::Attr(7, 0) : scr::Attr(0, 3));

        scr::GotoXY(col_, row_);
        scr::WriteText(text_);
        if (L() < width_) scr::WriteText(std::string(width_ - L(), ' '));
        scr::GotoXY(col_, row_);

        uint8_t ch = 0, scan = 0;
        for (;;) {
            scr::KbdKey k = scr::ReadKbd(true);
            ch = k.ch;
            scan = ch == 0 ? k.scan : 0;
            if (ch == 0) {
                if (IsEndKey(scan)) break;
                Extended(scan);
            } else {
                if (ch == 13 || ch == 27) break;
                Character(ch);
            }
            PlaceCursor();
        }
        PlaceCursor();
        scr::SetTextAttr(saved);
        return EditResult{text_, ch == 13 || ch == 27 ? ch : scan};
    }

  private:
    int L() const { return static_cast<int>(text_.size()); }

    void PlaceCursor() { scr::GotoXY(col_ + p_ - 1, row_); }

    // Writes one character at cell pos of the field in the text colours.
    // Cells beyond the last screen column are not written.
    void Put(int pos, char c) {
        int x = col_ + pos - 1;
        if (x < 1 || x > scr::kCols) return;
        scr::GotoXY(x, row_);
        scr::WriteText(std::string_view(&c, 1));
    }

    void Extended(uint8_t scan) {
        switch (scan) {
            case 71:  // Home
                p_ = 1;
                break;
            case 75:  // left
                if (p_ > 1) --p_;
                break;
            case 77:  // right
                if (p_ < width_ && p_ <= L()) ++p_;
                break;
            case 79:  // End: on a field with one free cell, End stands on the last character
                p_ = L() < width_ - 1 ? L() + 1 : L();
                if (p_ < 1) p_ = 1;
                break;
            case 82:  // Ins
                if (kind_ == Kind::Text) {
                    g_insertMode = !g_insertMode;
                    scr::SetCursor(g_insertMode ? scr::CursorShape::Full : scr::CursorShape::Half);
                }
                break;
            case 83:  // Del
                if (p_ <= L()) DeleteAt(p_);
                break;
            case 115:  // Ctrl+left
                WordLeft();
                break;
            case 116:  // Ctrl+right
                WordRight();
                break;
            default:
                break;
        }
    }

    void Character(uint8_t c) {
        if (c == 8) {
            if (p_ > 1 && L() > 0) {
                DeleteAt(p_ - 1);
                --p_;
            }
        } else if (c == 25) {  // Ctrl+Y
            scr::GotoXY(col_, row_);
            scr::WriteText(std::string(width_, ' '));
            text_.clear();
            p_ = 1;
        } else if (Accepted(kind_, c)) {
            Type(static_cast<char>(c));
        }
    }

    // Removes character k; the rest moves one cell left on the screen too.
    void DeleteAt(int k) {
        int oldL = L();
        text_.erase(k - 1, 1);
        for (int i = k; i <= L(); ++i) Put(i, text_[i - 1]);
        Put(oldL, ' ');
    }

    void WordLeft() {
        if (p_ <= 1) return;
        int k = std::max(p_ - 2, 0);
        while (k > 0 && text_[k - 1] != ' ') --k;
        p_ = k + 1;
    }

    void WordRight() {
        if (p_ + 1 < L()) {
            int k = p_ + 1;
            while (k < L() && text_[k - 1] != ' ') ++k;
            p_ = k + 1;
        } else {
            p_ = L() + 1;
        }
    }

    void Type(char c) {
        bool insert = kind_ == Kind::Text && g_insertMode;
        // The text grows when typing behind it or inserting, as long as it fits.
        int newL = ((p_ > L() || insert) && L() < width_) ? L() + 1 : L();
        if (insert) {
            // Open a gap at p; a character pushed beyond the field is dropped.
            text_.insert(text_.begin() + (p_ - 1), ' ');
            if (L() > newL) text_.resize(newL);
            for (int i = p_; i <= L(); ++i) Put(i, text_[i - 1]);
        }
        bool stored = false;
        if (p_ <= L()) {
            text_[p_ - 1] = c;
            stored = true;
        } else if (p_ <= width_) {
            text_.push_back(c);
            stored = true;
        }
        if (stored) Put(p_, c);
        if (newL >= p_) ++p_;
    }

    Kind kind_;
    int col_, row_, width_;
    std::string text_;
    int p_ = 1;
};

}  // namespace

EditResult EditText(int col, int row, int width, std::string_view initial) {
    return Editor(Kind::Text, col, row, width, initial).Run();
}

EditResult EditNumber(int col, int row, int width, std::string_view initial) {
    return Editor(Kind::Number, col, row, width, initial).Run();
}

void WriteFullLine(int row, scr::ColorPair colours, std::string_view text) {
    std::string line(80, ' ');
    int len = static_cast<int>(text.size());
    if (len > 80) {
        text = text.substr((len - 80) / 2, 80);  // its middle 80 characters
        len = 80;
    }
    int start = 1 + (80 - len) / 2;
    line.replace(start - 1, len, text);
    scr::WriteAt(1, row, colours, line);
}

bool GetInsertMode() {
    return g_insertMode;
}
void SetInsertMode(bool on) {
    g_insertMode = on;
}

}  // namespace dlg
