// F5 on the card screen: the first picture of a card from a 4000 x 3000
// JPEG, and a picture already shown, for each kind of terminal picture.
#include <vips/vips.h>

#include <filesystem>
#include <string>

#include "bench.h"
#include "main/cards/commands.h"
#include "screen/headless.h"
#include "store/database.h"
#include "text/cp437.h"

namespace {

// A photograph-like JPEG: smooth gradients with noise, as a camera gives.
bool MakePhoto(const std::string& path, int w, int h) {
    // All image pointers start as null, so the loop at the end can tell which ones were made and
    // drop just those references.
    VipsImage *xyz = nullptr, *noise = nullptr, *sum = nullptr, *u = nullptr;
    if (vips_xyz(&xyz, w, h, nullptr) || vips_gaussnoise(&noise, w, h, "sigma", 20.0, nullptr))
        return false;
    // vips_xyz gives two bands holding each pixel's x and y. The third band is their sum, so the
    // pixel at (10, 20) starts as 10, 20 and 30 before the noise.
    VipsImage* bands[3] = {nullptr, nullptr, nullptr};
    vips_extract_band(xyz, &bands[0], 0, nullptr);
    vips_extract_band(xyz, &bands[1], 1, nullptr);
    vips_add(bands[0], bands[1], &bands[2], nullptr);
    VipsImage* joined = nullptr;
    vips_bandjoin(bands, &joined, 3, nullptr);
    // The noise has a single band, which vips adds to all three, so a pixel's channels shift
    // together.
    vips_add(joined, noise, &sum, nullptr);
    vips_cast_uchar(sum, &u, nullptr);
    // libvips works lazily: the pixels are computed here, as the file is written.
    int r = vips_jpegsave(u, path.c_str(), "Q", 90, nullptr);
    for (VipsImage* i : {xyz, noise, sum, u, bands[0], bands[1], bands[2], joined})
        if (i) g_object_unref(i);
    return r == 0;
}

const bool kRegistered = bench::Register("pictures", 50, [](bench::Context& ctx) {
    if (VIPS_INIT("kt_bench")) return;
    // The photo is named after the ModellNr of card 0, in UTF-8 and without the blanks at its end:
    // "AB12  " gives BENCH.BILDER/AB12.jpg.
    std::string name =
        cp437::ToUtf8(store::ReadCardSlotOrEmpty(ctx.workFile, 0).Get(store::ModellNr));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::filesystem::create_directory("BENCH.BILDER");
    std::string photo = "BENCH.BILDER/" + name + ".jpg";
    if (!MakePhoto(photo, 4000, 3000)) return;
    struct Kind {
        const char* name;
        scr::PictureSupport support;
    } kinds[] = {
        {"kitty, 10 x 20 pixel cells", {scr::PictureKind::Kitty, 10, 20}},
        {"sixel, 10 x 20 pixel cells", {scr::PictureKind::Sixel, 10, 20}},
        {"symbols, 24-bit colour", {scr::PictureKind::Symbols, 0, 0, true}},
    };
    // The inner function keeps its own copy of s, as the parameter is gone by the time Measure
    // runs it.
    auto f5 = [](scr::PictureSupport s) {
        return [s](kt::App& app, scr::HeadlessTerminal& term) {
            term.pictureSupport = s;
            kt::ShowPictures(app);
        };
    };
    // The image library is loaded at the first picture of a run.
    bench::Row load = ctx.Measure("F5 the first time in a run (image library loaded)", {scr::kEsc},
                                  f5(kinds[0].support));
    load.note = "once per run";
    ctx.Add(load);
    for (const Kind& k : kinds) {
        // Dropped before the first measurement of each kind and not between the two, so that the
        // second one finds what the first one kept.
        kt::ForgetKeptPictures();
        bench::Row first =
            ctx.Measure(std::string("F5: first picture of a card, 4000x3000 JPEG, ") + k.name,
                        {scr::kEsc}, f5(k.support));
        // Cut to five characters, not rounded: 0.0423187 s becomes "42.318700" and is noted as
        // "42.31 ms".
        first.note = std::to_string(first.seconds * 1000).substr(0, 5) + " ms; budget 150 ms";
        ctx.Add(first);
        bench::Row again = ctx.Measure(std::string("F5: a picture already shown, ") + k.name,
                                       {scr::kEsc}, f5(k.support));
        again.note = std::to_string(again.seconds * 1000).substr(0, 5) + " ms; budget 30 ms";
        ctx.Add(again);
    }
    kt::ForgetKeptPictures();
    std::filesystem::remove_all("BENCH.BILDER");
});

}  // namespace
