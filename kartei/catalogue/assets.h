// The fixed parts of the catalogue page: its style sheet and its script, as
// they stand in page.css and page.js beside this header (built in by CMake).
#pragma once

namespace kartei {

extern const char kCatalogueStyle[];
extern const char kCatalogueScript[];

}  // namespace kartei
