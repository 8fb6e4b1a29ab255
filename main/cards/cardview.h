// Pieces of the card view that the card commands draw on their own.
#pragma once

#include <cstdint>
#include <string>

#include "main/core/app.h"

namespace kt {

// Pieces of the two information boxes on rows 5 and 6, which the card view,
// the card and database commands and the search share.

// n right-aligned in six columns, as the counters show it (more digits when
// it has more).
std::string SixColumns(int64_t n);
// The same into six bytes without allocating, for n from 0 to 999999.
void SixColumnsInto(int64_t n, char out[6]);
// A counter at (col, 6): the card number at 39, the search's at 69.
void DrawCounter(const App& app, int col, int64_t n);

// The 17 shaded cells of a bar on row 5 from column col: the card position
// at 38, the search progress at 60.
void DrawBarShade(const App& app, int col);
// One cell of a bar's marker or filling at (col, 5): a yellow block, or a
// blank in 7 on 0 on a monochrome screen.
void DrawBarBlock(const App& app, int col);

// The 17 cells of the position bar at (38, 5), the blank left of it, and the
// marker at column 37 + m.
void DrawPositionBar(const App& app, int markerOffset);
// The counter at (39, 6).
void DrawCardCounter(const App& app, int64_t number);
// " GEMERKT " on the form's top edge, or the edge itself.
void DrawMarkState(const App& app, bool marked);

}  // namespace kt
