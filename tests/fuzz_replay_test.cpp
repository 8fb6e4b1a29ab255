// The fuzz corpora (valid examples, edge cases and every input a fuzzer ever
// broke a reader with) replayed through the same entries as the fuzz targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/fuzz/entries.h"

namespace {

using Entry = int (*)(const uint8_t*, std::size_t);

// Runs each corpus file through entry, in path order. A result other than 0 or a BrokenPromise is
// recorded against that file and the loop goes on, so one run reports all such inputs; an
// exception of another type leaves the loop and ends the test.
void Replay(const std::string& target, Entry entry) {
    const std::filesystem::path dir =
        std::filesystem::path(KT_SOURCE_DIR) / "tests/fuzz/corpus" / target;
    // Checked first because directory_iterator throws on a missing directory.
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    // directory_iterator promises no order; sorting keeps the sequence of reported failures the
    // same from run to run.
    std::sort(files.begin(), files.end());
    // Without this an emptied corpus would pass, as the loop below would have nothing to check.
    ASSERT_FALSE(files.empty()) << "no corpus in " << dir;
    for (const auto& f : files) {
        const std::string bytes = kttest::ReadFile(f.string());
        try {
            EXPECT_EQ(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << f;
        } catch (const ktfuzz::BrokenPromise& e) {
            ADD_FAILURE() << f << ": " << e.what();
        }
    }
}

TEST(FuzzCorpus, Utf8Texts) {
    Replay("utf8", ktfuzz::FuzzUtf8);
}
TEST(FuzzCorpus, CountFiles) {
    Replay("count", ktfuzz::FuzzCount);
}
TEST(FuzzCorpus, Profiles) {
    Replay("profile", ktfuzz::FuzzProfile);
}
TEST(FuzzCorpus, HelpFiles) {
    Replay("help", ktfuzz::FuzzHelp);
}
TEST(FuzzCorpus, JobFiles) {
    Replay("job", ktfuzz::FuzzJob);
}
TEST(FuzzCorpus, CardFiles) {
    Replay("card", ktfuzz::FuzzCard);
}
TEST(FuzzCorpus, CsvImports) {
    Replay("csv", ktfuzz::FuzzCsvImport);
}
TEST(FuzzCorpus, JsonImports) {
    Replay("json", ktfuzz::FuzzJsonImport);
}

}  // namespace
