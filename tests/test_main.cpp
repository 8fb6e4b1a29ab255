#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <filesystem>

#include "host/sys.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    // The tests check which operations run in which order (and simulate the
    // loss of what was not synced); waiting for the disk at each sync would
    // only make them slow. The benchmarks sync for real.
    host::sys::SetSyncToDisk(false);
    // Pictures the tests scale are kept in a cache of the run's own, never
    // in the user's.
    char cache[] = "/tmp/kt_cache_XXXXXX";
    const bool own = ::mkdtemp(cache) != nullptr;
    if (own) ::setenv("XDG_CACHE_HOME", cache, 1);
    const int status = RUN_ALL_TESTS();
    std::error_code ec;
    if (own) std::filesystem::remove_all(cache, ec);
    return status;
}
