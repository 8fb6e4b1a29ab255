#include "screen/keydecode.h"

#include <charconv>
#include <cstring>

#include "text/cp437.h"

namespace scr {

namespace {

// Extended keys by the terminal library's name for them.
struct NamedKey {
    const char* name;
    int code;
};
constexpr NamedKey kNamedKeys[] = {
    {"KEY_HOME", kHome},  {"KEY_A1", kHome},     {"KEY_FIND", kHome},  {"KEY_END", kEnd},
    {"KEY_C1", kEnd},     {"KEY_SELECT", kEnd},  {"KEY_PPAGE", kPgUp}, {"KEY_A3", kPgUp},
    {"KEY_NPAGE", kPgDn}, {"KEY_C3", kPgDn},     {"KEY_UP", kUp},      {"KEY_DOWN", kDown},
    {"KEY_LEFT", kLeft},  {"KEY_RIGHT", kRight}, {"KEY_IC", kIns},     {"KEY_DC", kDel},
    {"kLFT5", kCtrlLeft}, {"kRIT5", kCtrlRight},
};

// The keypad's keys, whose names terminfo gives them, are their characters.
constexpr NamedKey kNamedChars[] = {
    {"KEY_BACKSPACE", kBackspace},
    {"KEY_ENTER", kEnter},
    {"kpADD", '+'},
    {"kpSUB", '-'},
    {"kpMUL", '*'},
    {"kpDIV", '/'},
    {"kpDOT", '.'},
    {"kpCMA", ','},
    {"kpZRO", '0'},
};

// F1-F10 with no modifier, Shift, Ctrl, Alt: their second codes start here.
constexpr int kFKeyBase[] = {59, 84, 94, 104};

// The F key n (1-10) with the modifier of an xterm-style sequence (1 or
// none, 2 Shift, 5 Ctrl, 3 Alt); -1 for combinations the keyboard lacks.
int FKey(int n, int modifier) {
    int base = modifier <= 1 ? 0 : modifier == 2 ? 1 : modifier == 5 ? 2 : modifier == 3 ? 3 : -1;
    if (base < 0 || n < 1 || n > 10) return -1;
    return 128 + kFKeyBase[base] + n - 1;
}

// "KEY_F(n)": F1-F10, then Shift, Ctrl and Alt in blocks of twelve, as
// terminfo numbers them.
int NamedFKey(std::string_view name) {
    constexpr std::string_view kPrefix = "KEY_F(";
    if (name.substr(0, kPrefix.size()) != kPrefix) return -1;
    int n = 0;
    auto [end, ec] = std::from_chars(name.data() + kPrefix.size(), name.data() + name.size(), n);
    if (ec != std::errc() || end == name.data() + name.size() || *end != ')') return -1;
    int block = (n - 1) / 12, key = (n - 1) % 12 + 1;
    if (n < 1 || block > 4 || key > 10) return -1;
    constexpr int kModifier[] = {1, 2, 5, 0, 3};  // the fourth block is Ctrl+Shift
    return kModifier[block] == 0 ? -1 : FKey(key, kModifier[block]);
}

// The numbers of "1;5" and the like; missing ones are 0.
std::vector<int> Params(std::u32string_view s) {
    std::vector<int> out{0};
    for (char32_t c : s) {
        if (c == ';')
            out.push_back(0);
        else if (c >= '0' && c <= '9')
            out.back() = out.back() * 10 + static_cast<int>(c - '0');
    }
    return out;
}

}  // namespace

void KeyDecoder::Key(int code, Event::Source source) {
    if (code < 0) return;
    Event e;
    e.kind = Event::Key;
    e.code = code;
    e.source = source;
    out_.push_back(e);
}

bool KeyDecoder::Take(Event& out) {
    if (out_.empty()) return false;
    out = out_.front();
    out_.pop_front();
    return true;
}

void KeyDecoder::Feed(const RawInput& in) {
    switch (in.kind) {
        case RawInput::Pause:
            if (state_ != State::Idle) Abandon();
            return;
        case RawInput::Named:
            if (in.name == "KEY_MOUSE") {
                // The library took the start of a mouse report; the rest follows as characters.
                if (state_ != State::Idle) Abandon();
                for (char c : setup_.mousePrefix) FeedChar(static_cast<unsigned char>(c));
                return;
            }
            if (state_ != State::Idle) Abandon();
            Named(in.name);
            return;
        case RawInput::Char:
            FeedChar(in.ch);
            return;
    }
}

void KeyDecoder::Named(std::string_view name) {
    for (const auto& k : kNamedKeys)
        if (name == k.name) return Key(k.code, Event::Extended);
    for (const auto& k : kNamedChars)
        if (name == k.name) return Key(k.code, Event::Char);
    Key(NamedFKey(name), Event::Extended);
}

void KeyDecoder::Char(char32_t c) {
    switch (c) {
        case 13:
        case 10:
            return Key(kEnter, Event::Char);
        case 8:
        case 127:
            return Key(kBackspace, Event::Char);
        case 0:
            return;
        default:
            break;
    }
    if (c < 32) return Key(static_cast<int>(c), Event::Char);  // Ctrl+letters: Ctrl+C is 3
    // A character without a CP437 form is not a key the program knows.
    Key(cp437::FromUnicode(c), Event::Char);
}

void KeyDecoder::FeedChar(char32_t c) {
    switch (state_) {
        case State::Idle:
            if (c == 27) {
                state_ = State::Esc;
                return;
            }
            return Char(c);
        case State::Esc:
            if (c == '[') {
                state_ = State::Csi;
                seq_.clear();
            } else if (c == 'O') {
                state_ = State::Ss3;
                seq_.clear();
            } else if (c >= '0' && c <= '9') {
                // Alt+1 ... Alt+0 (Esc, then the digit within the escape delay): F1-F10.
                state_ = State::Idle;
                Key(FKey(c == '0' ? 10 : static_cast<int>(c - '0'), 1), Event::Extended);
            } else if (c == 27) {
                Key(kEsc, Event::Char);  // and the second one starts anew
            } else {
                state_ = State::Idle;
                Key(kEsc, Event::Char);
                Char(c);
            }
            return;
        case State::Csi:
            if (c == 27) {
                Abandon();
                return FeedChar(c);
            }
            // ESC [ M is no key: an old-style mouse report follows, whatever kmous says.
            if (seq_.empty() && c == 'M') {
                state_ = State::X10Mouse;
                return;
            }
            seq_ += c;
            // The Linux console's F1-F5: ESC [ [ A ... ESC [ [ E.
            if (seq_.size() == 2 && seq_[0] == '[') return EndCsi();
            if (seq_.size() == 1 && c == '[') return;
            if (c >= 0x40 && c <= 0x7E) return EndCsi();
            if (c < 0x20 || c > 0x7E || seq_.size() > 32) Abandon();
            return;
        case State::Ss3:
            // A modifier may come between (ESC O 5 P); the letter ends it.
            if (c == 27) {
                Abandon();
                return FeedChar(c);
            }
            if (c >= '0' && c <= '9' && seq_.size() < 4) {
                seq_ += c;
                return;
            }
            state_ = State::Idle;
            return EndSs3(c);
        case State::X10Mouse:
            seq_ += c;
            if (seq_.size() == 3) X10Mouse();
            return;
    }
}

// Esc and what followed it, as typed: a person was quicker than the delay.
void KeyDecoder::Abandon() {
    State was = state_;
    std::u32string rest = seq_;
    state_ = State::Idle;
    seq_.clear();
    Key(kEsc, Event::Char);
    if (was == State::Csi) Char('[');
    if (was == State::Ss3) Char('O');
    if (was == State::X10Mouse) {
        Char('[');
        Char('M');
    }
    for (char32_t c : rest) Char(c);
}

void KeyDecoder::EndCsi() {
    state_ = State::Idle;
    std::u32string s = seq_;
    seq_.clear();
    if (s.size() == 2 && s[0] == '[') {
        if (s[1] >= 'A' && s[1] <= 'E')
            Key(FKey(static_cast<int>(s[1] - 'A') + 1, 1), Event::Extended);
        return;
    }
    char32_t final = s.back();
    std::u32string_view body(s.data(), s.size() - 1);
    if (!body.empty() && body[0] == '<') {
        if (final == 'M' || final == 'm') SgrMouse(body.substr(1), final == 'm');
        return;
    }
    // Private or intermediate forms (focus reports, answers to queries) are no keys.
    for (char32_t c : body)
        if (!((c >= '0' && c <= '9') || c == ';')) return;
    std::vector<int> p = Params(body);
    int modifier = p.size() > 1 ? p[1] : 1;
    switch (final) {
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'H':
        case 'F': {
            // Only Ctrl+Left and Ctrl+Right have codes among the modified arrows.
            if (modifier == 5 && (final == 'C' || final == 'D'))
                return Key(final == 'C' ? kCtrlRight : kCtrlLeft, Event::Extended);
            if (modifier > 1) return;
            constexpr std::string_view kFinals = "ABCDHF";
            constexpr int kCodes[] = {kUp, kDown, kRight, kLeft, kHome, kEnd};
            return Key(kCodes[kFinals.find(static_cast<char>(final))], Event::Extended);
        }
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return Key(FKey(static_cast<int>(final - 'P') + 1, modifier), Event::Extended);
        case '~': {
            int n = p[0];
            if (n >= 11 && n <= 21 && n != 16) {
                int fkey = n <= 15 ? n - 10 : n - 11;
                return Key(FKey(fkey, modifier), Event::Extended);
            }
            if (modifier > 1) return;
            switch (n) {
                case 1:
                case 7:
                    return Key(kHome, Event::Extended);
                case 4:
                case 8:
                    return Key(kEnd, Event::Extended);
                case 2:
                    return Key(kIns, Event::Extended);
                case 3:
                    return Key(kDel, Event::Extended);
                case 5:
                    return Key(kPgUp, Event::Extended);
                case 6:
                    return Key(kPgDn, Event::Extended);
                default:
                    return;
            }
        }
        default:
            return;  // keys the program has no code for
    }
}

void KeyDecoder::EndSs3(char32_t final) {
    std::vector<int> p = Params(seq_);
    seq_.clear();
    int modifier = p[0] > 0 ? p[0] : 1;
    if (setup_.linuxConsole) {
        // The console's application keypad: NumLock / * - on the top row.
        switch (final) {
            case 'P':
                return;
            case 'Q':
                return Key('/', Event::Char);
            case 'R':
                return Key('*', Event::Char);
            case 'S':
                return Key('-', Event::Char);
            case 'l':
                return Key('+', Event::Char);
            default:
                break;
        }
    }
    switch (final) {
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return Key(FKey(static_cast<int>(final - 'P') + 1, modifier), Event::Extended);
        case 'A':
            return Key(kUp, Event::Extended);
        case 'B':
            return Key(kDown, Event::Extended);
        case 'C':
            return Key(modifier == 5 ? kCtrlRight : kRight, Event::Extended);
        case 'D':
            return Key(modifier == 5 ? kCtrlLeft : kLeft, Event::Extended);
        case 'H':
            return Key(kHome, Event::Extended);
        case 'F':
            return Key(kEnd, Event::Extended);
        // The keypad in application mode: its keys are their characters.
        case 'M':
            return Key(kEnter, Event::Char);
        case 'j':
            return Key('*', Event::Char);
        case 'k':
            return Key('+', Event::Char);
        case 'l':
            return Key(',', Event::Char);
        case 'm':
            return Key('-', Event::Char);
        case 'n':
            return Key('.', Event::Char);
        case 'o':
            return Key('/', Event::Char);
        case 'X':
            return Key('=', Event::Char);
        case 'I':
            return Key(kTab, Event::Char);
        case ' ':
            return Key(' ', Event::Char);
        default:
            if (final >= 'p' && final <= 'y')
                return Key(static_cast<int>('0' + (final - 'p')), Event::Char);
            return;  // the keypad's 5 without NumLock and the like
    }
}

// SGR reports: ESC [ < button ; column ; row M (press, motion) or m (release).
void KeyDecoder::SgrMouse(std::u32string_view params, bool release) {
    std::vector<int> p = Params(params);
    if (p.size() != 3) return;
    Mouse(p[0], p[1], p[2], release);
}

// The old reports: ESC [ M and three characters, each value + 32.
void KeyDecoder::X10Mouse() {
    state_ = State::Idle;
    int cb = static_cast<int>(seq_[0]) - 32;
    int col = static_cast<int>(seq_[1]) - 32, row = static_cast<int>(seq_[2]) - 32;
    seq_.clear();
    if (cb < 0 || col < 1 || row < 1) return;
    // Button bits 3 mean "released" here, without saying which.
    bool release = (cb & 3) == 3 && !(cb & (32 | 64));
    Mouse(release ? (lastButton_ > 0 ? lastButton_ - 1 : 3) : cb, col, row, release);
}

void KeyDecoder::Mouse(int cb, int col, int row, bool release) {
    Event e;
    e.col = col;
    e.row = row;
    int b = cb & 3;
    if (cb & 64) {
        if (release || b > 1) return;  // the wheel's release; sideways wheels
        e.kind = Event::MouseWheel;
        e.button = b == 0 ? 4 : 5;
    } else if (cb & 32) {
        e.kind = Event::MouseMove;  // with or without a button held
    } else if (release) {
        e.kind = Event::MouseRelease;
        e.button = b == 3 ? 0 : b + 1;
        lastButton_ = 0;
    } else {
        if (b == 3) return;
        e.kind = Event::MousePress;
        e.button = b + 1;
        lastButton_ = e.button;
    }
    out_.push_back(e);
}

}  // namespace scr
