/*
 * Stands in for a terminal by keeping one queue of events: the scripting calls append to its end
 * and Next takes from its front. Present counts each screen handed over and keeps a copy only
 * while record is set. The ScreenText, ScreenRow and ScreenAttr forms without a Video argument
 * read the video memory directly, so they also see what has not been flushed yet.
 */
#include "screen/headless.h"

#include "text/cp437.h"

namespace scr {

void HeadlessTerminal::Keys(std::initializer_list<int> codes) {
    for (int c : codes) events_.push_back(Event{Event::Key, c});
}

void HeadlessTerminal::Keys(const std::vector<int>& codes) {
    for (int c : codes) events_.push_back(Event{Event::Key, c});
}

void HeadlessTerminal::Type(std::string_view cp437Text) {
    for (unsigned char c : cp437Text) {
        Event e{Event::Key, c};
        // The source must be given here: byte 132 is a letter in CP437 but lies among the mouse
        // codes 127-134, and ReadKey would otherwise classify it by number.
        e.source = Event::Char;
        events_.push_back(e);
    }
}

void HeadlessTerminal::PushMouse(Event::Kind kind, int col, int row, int button) {
    Event e{kind};
    e.col = col;
    e.row = row;
    e.button = button;
    events_.push_back(e);
}

void HeadlessTerminal::MoveTo(int col, int row) {
    PushMouse(Event::MouseMove, col, row, 0);
}

void HeadlessTerminal::Press(int col, int row, int button) {
    PushMouse(Event::MousePress, col, row, button);
}

void HeadlessTerminal::Click(int col, int row, int button) {
    Press(col, row, button);
    PushMouse(Event::MouseRelease, col, row, button);
}

void HeadlessTerminal::Wheel(bool up, int col, int row) {
    PushMouse(Event::MouseWheel, col, row, up ? 4 : 5);
}

void HeadlessTerminal::Present(const Video& video) {
    ++presents;
    if (record) presented.push_back(video);
}

Event HeadlessTerminal::Next(int timeoutMs) {
    if (timeoutMs < 0) {
        if (record) shown.push_back(Vid());
        // Runs before the queue is looked at, so a hook may push the very event this call then
        // returns.
        if (atWait) atWait();
    }
    if (events_.empty()) {
        if (timeoutMs >= 0) return Event{};
        throw ScriptExhausted();
    }
    Event e = events_.front();
    events_.pop_front();
    return e;
}

std::string ScreenText(const Video& v, int col, int row, int length) {
    std::string s;
    // Columns count from 1 and stop at the right edge: column 78 with length 10 gives three
    // characters.
    for (int c = col; c < col + length && c <= kCols; ++c) s += static_cast<char>(v.At(c, row).ch);
    return cp437::ToUtf8(s);
}

std::string ScreenRow(const Video& v, int row) {
    return ScreenText(v, 1, row, kCols);
}

std::string ScreenText(int col, int row, int length) {
    return ScreenText(Vid(), col, row, length);
}

std::string ScreenRow(int row) {
    return ScreenText(Vid(), 1, row, kCols);
}

uint8_t ScreenAttr(int col, int row) {
    return Vid().At(col, row).attr;
}

}  // namespace scr
