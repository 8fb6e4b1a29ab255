#include <gtest/gtest.h>

#include <clocale>

#include "host/sys.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    // The tests check which operations run in which order (and simulate the
    // loss of what was not synced); waiting for the disk at each sync would
    // only make them slow. The benchmarks sync for real.
    host::sys::SetSyncToDisk(false);
    return RUN_ALL_TESTS();
}
