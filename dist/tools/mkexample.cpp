// mkexample SOURCE OUTDIR: builds the example database KARTOTEK.KTD with
// KARTOTEK.DAT and KARTOTEK.MAR in OUTDIR from its readable source. Stops
// with a message, writing nothing, when the source breaks a rule.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "dist/tools/example_source.h"
#include "host/host.h"
#include "store/fixture_writes.h"
#include "store/store.h"
#include "text/cp437.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkexample SOURCE OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkexample: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    example::Parsed parsed = example::Parse(text);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], parsed.error.c_str());
        return 1;
    }

    // The store names the count and mark files after the first "." of the
    // card file's name, so the files are written from inside OUTDIR.
    if (!host::ChangeDir(cp437::FromUtf8(argv[2]))) {
        std::fprintf(stderr, "mkexample: no directory %s\n", argv[2]);
        return 1;
    }
    const std::string workFile = "KARTOTEK.KTD";
    try {
        if (parsed.cards.empty()) {
            host::File::Open(workFile, host::File::Create).Close();
            host::File::Open(store::MarkFileName(workFile), host::File::Create).Close();
        }
        for (std::size_t n = 0; n < parsed.cards.size(); ++n) {
            const auto& card = parsed.cards[n];
            store::WriteCardSlot(workFile, static_cast<int32_t>(n), card.record, n == 0);
            store::WriteMark(workFile, static_cast<int32_t>(n), card.marked ? 1 : 0, n == 0);
        }
        store::WriteLastCard(workFile, static_cast<int32_t>(parsed.cards.size()) - 1);
    } catch (const host::DosError& e) {
        std::fprintf(stderr, "mkexample: %s\n", e.what());
        return 1;
    }
    return 0;
}
