// libFuzzer target: kartei's json import reader (see entries.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return ktfuzz::FuzzJsonImport(data, size);
}
