// The help viewer: one topic of the help file "KARTOTEK.HLP" in a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/core/app.h"

namespace kt {

inline constexpr std::string_view kHelpFileName = "KARTOTEK.HLP";
// Every line of the help file counts with at most this many characters.
inline constexpr std::size_t kHelpLineWidth = 50;
// Body lines a help window shows (rows 8-18).
inline constexpr std::size_t kHelpBodyLines = 11;

// True when a line ends a topic's body: its first two characters read as a
// whole number other than 0 (the next topic's header " 1 1" or "12").
bool EndsHelpBody(std::string_view line);

struct HelpTopic {
    std::string title;              // empty when the key is not in the file
    std::vector<std::string> body;  // at most kHelpBodyLines
    bool found = false;             // the key is in the file
};

// Shows the topic of key in a help window in the given colours until a
// closing key; a missing help file is told in a message box instead.
void ShowHelp(App& app, std::string_view key, scr::ColorPair colours);

// Reads the topic of key from the help file; an unreadable file raises DosError.
HelpTopic ReadHelpTopic(std::string_view fileName, std::string_view key);
// The same reading on a help file's text already in memory.
HelpTopic HelpTopicOfText(std::string_view text, std::string_view key);

}  // namespace kt
