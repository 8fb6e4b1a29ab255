// The fixed parts of the catalogue page: its style sheet and its script.
#pragma once

namespace kartei {

extern const char kCatalogueStyle[];
extern const char kCatalogueScript[];

}  // namespace kartei
