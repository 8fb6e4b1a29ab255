// The profile "Kartotek.PRO": twelve lines, read by line number.
#pragma once

#include <string>
#include <string_view>

#include "main/core/app.h"

namespace kt {

inline constexpr std::string_view kProfileName = "Kartotek.PRO";

// Applies a profile's text to the settings (the rules for damaged values included).
void ParseProfile(std::string_view text, App& app);
// The twelve lines with CR LF.
std::string FormatProfile(const App& app);
// The whole number in characters a..b (1-based) of a line; 0 when damaged.
int32_t NumberInColumns(std::string_view line, int a, int b);

// Reads the profile of the current directory when there is one.
void ReadProfile(App& app);
// Writes it anew (atomically).
void WriteProfile(const App& app);

}  // namespace kt
