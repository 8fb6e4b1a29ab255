// libFuzzer target: the strict UTF-8 decoder (see entries.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return ktfuzz::FuzzUtf8(data, size);
}
