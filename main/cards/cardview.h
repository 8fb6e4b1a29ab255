// Pieces of the card view that the card commands draw on their own.
#pragma once

#include <cstdint>
#include <string>

#include "main/core/app.h"

namespace kt {

// A card number right-aligned in six columns, as the counter shows it.
std::string CounterText(int64_t number);
// The 17 cells of the position bar at (38, 5) and the marker at column 37 + m.
void DrawPositionBar(const App& app, int markerOffset);
// The counter at (39, 6).
void DrawCardCounter(const App& app, int64_t number);
// " GEMERKT " on the form's top edge, or the edge itself.
void DrawMarkState(const App& app, bool marked);

}  // namespace kt
