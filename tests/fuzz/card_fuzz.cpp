// libFuzzer target: the card-record decoder and the card view (see entries.h for the input).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return ktfuzz::FuzzCard(data, size);
}
