// Batched mark writes of the mark-by-word scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace kt {

// Sets mark word 1 on records given in rising order. The file ends up with
// exactly the bytes WriteMark (n, 1) record by record would leave (whole
// 128-byte records with zero filler, zeros in any gap past the old end), but
// is written in spans of at most 1 MiB. The file is opened at the first write.
class MarkSetter {
  public:
    explicit MarkSetter(std::string markFile);
    void Add(int32_t n);
    // Writes what is pending.
    void Flush();
    void Close();

  private:
    std::string markFile_;
    host::File file_;
    std::vector<int32_t> pending_;
    std::vector<uint8_t> buf_;
};

}  // namespace kt
