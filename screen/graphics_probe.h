// What pictures the terminal can show, found out at start: the user's
// choice (KARTOTEK_BILDER), the terminal's answers to a few queries, and
// what the environment says of it.
#pragma once

#include <string>

#include "screen/picture.h"

namespace scr {

struct GraphicsFacts {
    std::string choice;  // KARTOTEK_BILDER: kitty, sixel, symbols, aus; else empty
    std::string term, termProgram;
    bool kittyWindow = false;    // KITTY_WINDOW_ID is set
    bool multiplexer = false;    // inside tmux or screen
    bool passthrough = false;    // ... and it lets graphics through to the terminal
    bool kittyAnswered = false;  // the terminal answered the kitty graphics query with OK
    bool sixelReported = false;  // its device attributes name sixel (4)
    bool answered = false;       // it answered the device attributes at all
    bool utf8 = true;
    bool direct = false;  // 24-bit colour (COLORTERM or terminfo)
    int colours = 0;      // terminfo's number of colours
    int cellWidth = 0, cellHeight = 0;
};

PictureSupport ChooseGraphics(const GraphicsFacts& facts);

// Asks the terminal on the descriptors (already in raw mode or not: the
// modes are set for the queries and given back) and waits at most timeoutMs
// for the answers; fills the answered facts.
void QueryTerminal(int in, int out, int timeoutMs, bool askKitty, GraphicsFacts& facts);

// Parses the answers read so far; true once the device attributes came
// (they come last: every terminal answers them).
bool ParseAnswers(const std::string& answers, GraphicsFacts& facts);

}  // namespace scr
