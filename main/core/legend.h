// Key names of the legends on row 25, written in the title colours beside
// their meanings in the frame colours.
#pragma once

#include <string_view>

#include "text/cp437.h"

namespace kt {

inline constexpr std::string_view kEnterKey = " ◄─┘ "_cp;
inline constexpr std::string_view kArrowKeys = "←↑↓→"_cp;

}  // namespace kt
