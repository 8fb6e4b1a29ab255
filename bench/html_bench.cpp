// The catalogue page: kartei html on the large database beside a copy of its
// card file; kartei html as a whole process over a collection of 2 MB
// pictures, cold and warm cache; and, when the browser tests are
// set up, the time headless chromium takes to the first table page.
#include <sys/resource.h>
#include <unistd.h>
#include <vips/vips.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "kartei/catalogue/catalogue.h"
#include "kartei/catalogue/page.h"
#include "kartei/catalogue/pictures/pictures.h"
#include "pictures/jpeg.h"

namespace {

namespace fs = std::filesystem;

using bench::Now;

double Mb(uintmax_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

struct Made {
    double seconds = 0;
    long peakKb = 0;
    kartei::CatalogueResult result;
};

Made MakePage(const std::string& workFile, kartei::PictureIndex* pictures, const std::string& out) {
    kartei::CatalogueInput in;
    in.title = "BENCH";
    in.date = kartei::CatalogueDate();
    in.cards = kartei::DatabaseCards(workFile, false);
    in.pictures = pictures;
    std::ostringstream warnings;
    in.warnings = &warnings;
    bench::ResetPeakRss();
    Made m;
    double t0 = Now();
    {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        m.result = kartei::WriteCatalogue(in, file);
    }
    m.seconds = Now() - t0;
    m.peakKb = bench::PeakRssKb();
    return m;
}

// One run of kartei (output thrown away): its seconds and peak memory, and
// pictures made; seconds -1 when it failed.
// The peak is taken by time(1) where it is there: a child started from this
// process is charged with this process's own peak when it execs (its memory
// was this one's until then), so wait4's figure would be the bench's size.
Made RunKartei(const std::vector<std::string>& kartei) {
    const char* const kTime = "/usr/bin/time";
    const bool timed = ::access(kTime, X_OK) == 0;
    std::vector<std::string> args;
    if (timed) args = {kTime, "-f", "%M", "-o", "kartei.rss"};
    args.insert(args.end(), kartei.begin(), kartei.end());
    Made m;
    struct rusage ru {};
    m.seconds = bench::RunProgram(args, "kartei.err", &ru);
    if (m.seconds < 0) return m;
    m.peakKb = ru.ru_maxrss;
    if (timed) {
        std::ifstream rss("kartei.rss");
        long kb = 0;
        if (rss >> kb) m.peakKb = kb;
        std::remove("kartei.rss");
    }
    // "…, N Bilder nach … geschrieben."
    std::ifstream err("kartei.err");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    const std::size_t at = text.rfind(" Bilder");
    if (at != std::string::npos) {
        std::size_t from = text.rfind(' ', at - 1);
        m.result.pictures = std::atoll(text.c_str() + from + 1);
    }
    std::remove("kartei.err");
    return m;
}

void PageOfAllCards(bench::Context& ctx) {
    const std::string out = "katalog.html";
    Made best;
    double bestCopy = 1e9;
    for (int round = 0; round < 3; ++round) {
        Made m = MakePage(ctx.workFile, nullptr, out);
        if (round == 0 || m.seconds < best.seconds) best = m;
        bestCopy = std::min(bestCopy, ctx.FloorCopy(ctx.workFile));
    }
    bench::Row row;
    row.name = "kartei html (catalogue page)";
    row.seconds = best.seconds;
    row.floorSeconds = bestCopy;
    row.floorName = "copy";
    row.budget = ctx.cards >= 100000 ? 5.0 : 0;
    row.peakRssKb = best.peakKb;
    char note[160];
    std::snprintf(note, sizeof note, "page %.1f MB for %.1f MB of card file",
                  Mb(fs::file_size(out)), Mb(fs::file_size(ctx.workFile)));
    row.note = note;
    ctx.Add(row);

    // The browser's side: only when the browser tests' packages are installed.
    const std::string dir = std::string(KT_SOURCE_DIR) + "/tests/browser";
    if (!fs::exists(dir + "/node_modules/puppeteer-core") || !fs::exists("/usr/bin/chromium")) {
        ctx.Add({"catalogue page in chromium", 0, 0, "", 0, 0,
                 "skipped: tests/browser/setup.sh has not run (or no chromium)"});
        return;
    }
    std::string cmd =
        "node '" + dir + "/bench.cjs' '" + fs::absolute(out).string() + "' 2>browser.err";
    std::string json;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) json += buf;
        ::pclose(p);
    }
    auto number = [&](const std::string& key) {
        std::size_t at = json.find("\"" + key + "\":");
        return at == std::string::npos ? -1.0 : std::atof(json.c_str() + at + key.size() + 3);
    };
    if (number("firstPageMs") < 0) {
        bench::Row b;
        b.name = "catalogue page in chromium";
        b.note = "browser bench failed: see browser.err";
        std::ifstream err("browser.err");
        std::string line;
        if (std::getline(err, line)) b.note += ": " + line;
        ctx.Add(b);
    } else {
        // Each against its limit in seconds: the ratio is the share of it used.
        struct Timed {
            const char* name;
            const char* key;
            double limit;
        } timed[] = {
            {"catalogue page: first table page", "firstPageMs", 0.4},
            {"catalogue page: whole data after it", "afterFirstPageMs", 0.6},
            {"catalogue page: filter after the pause", "filterMs", 0.3},
            {"catalogue page: sort of the rows found", "sortMs", 0.2},
        };
        for (const Timed& t : timed) {
            bench::Row b;
            b.name = t.name;
            b.seconds = number(t.key) / 1000.0;
            b.floorSeconds = t.limit;
            b.floorName = "limit";
            b.budget = ctx.cards >= 100000 ? 1.0 : 0;
            ctx.Add(b);
        }
        char note[200];
        std::snprintf(note, sizeof note,
                      "chromium, median of 5: %.0f rows in the document; whole data in after "
                      "%.0f ms; filter with the pause %.0f ms; JS heap %.0f MB",
                      number("rowsInDocument"), number("wholeDataMs"), number("filterWithPauseMs"),
                      number("heapMB"));
        ctx.rows->back().note = note;
    }
    std::remove(out.c_str());
}

// One picture of about 2 MB as a camera would give it (4000 × 3000 JPEG of a
// scene with fine grain); all the others are copies of it, so every file is
// decoded anew but the set is quick to make.
bool MakeCameraPicture(const std::string& path) {
    VipsImage *noise = nullptr, *grad = nullptr, *sum = nullptr, *img = nullptr;
    bool ok = vips_gaussnoise(&noise, 4000, 3000, "sigma", 4.0, "mean", 0.0, nullptr) == 0 &&
              vips_xyz(&grad, 4000, 3000, nullptr) == 0;
    VipsImage* band = nullptr;
    if (ok) ok = vips_extract_band(grad, &band, 0, nullptr) == 0;
    VipsImage* scaled = nullptr;
    if (ok) ok = vips_linear1(band, &scaled, 0.06, 20.0, nullptr) == 0;
    if (ok) ok = vips_add(scaled, noise, &sum, nullptr) == 0;
    VipsImage* parts[3] = {sum, sum, sum};
    if (ok) ok = vips_bandjoin(parts, &img, 3, nullptr) == 0;
    VipsImage* rgb = nullptr;
    if (ok) ok = vips_cast_uchar(img, &rgb, nullptr) == 0;
    if (ok) ok = vips_jpegsave(rgb, path.c_str(), "Q", 90, nullptr) == 0;
    for (VipsImage* i : {noise, grad, band, scaled, sum, img, rgb})
        if (i) g_object_unref(i);
    return ok;
}

// The floor of a cold run: every picture file read whole and decoded at the
// size the quick way decodes it to (before the shrink to the view), on as
// many threads as kartei scales with; nothing else. -1 when one would not
// decode.
double DecodeFloor(const std::vector<std::string>& files) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        std::vector<char> bytes;
        pics::jpeg::Rgb decoded;
        for (std::size_t i; (i = next++) < files.size();) {
            std::ifstream in(files[i], std::ios::binary | std::ios::ate);
            bytes.resize(static_cast<std::size_t>(in.tellg()));
            in.seekg(0);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!in || !pics::jpeg::DecodeForFit({bytes.data(), bytes.size()}, kartei::kViewSize,
                                                 kartei::kViewSize, decoded))
                ok = false;
        }
    };
    const unsigned n =
        std::min<unsigned>(kartei::PictureThreads(), static_cast<unsigned>(files.size()));
    const double t0 = Now();
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < n; ++k) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    const double seconds = Now() - t0;
    return ok ? seconds : -1;
}

void PageWithPictures(bench::Context& ctx) {
    const int count = ctx.cards >= 100000 ? 1000 : 5;
    std::string err;
    if (!kartei::StartPictures(err)) {
        ctx.Add({"kartei html, pictures", 0, 0, "", 0, 0, "skipped: " + err});
        return;
    }
    const std::string db = "BILD.KTD";
    // One card more: the last card's Modell-Nr is "LETZTE", which has no picture.
    bench::MakeLargeDatabase(db, count + 1);
    fs::create_directory("BILD.BILDER");
    const std::string first = "BILD.BILDER/M0.jpg";
    if (!MakeCameraPicture(first)) {
        ctx.Add({"kartei html, pictures", 0, 0, "", 0, 0, "could not make a picture"});
        return;
    }
    std::vector<std::string> files = {first};
    for (int i = 1; i < count; ++i) {
        files.push_back("BILD.BILDER/M" + std::to_string(i) + ".jpg");
        fs::copy_file(first, files.back(), fs::copy_options::overwrite_existing);
    }
    // Scaled pictures are kept in a cache of the bench's own: the first page
    // scales every picture, the second reads them all from the cache.
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    const std::string keptCache = oldCache ? oldCache : "";
    const std::string cache = fs::absolute("cache").string();
    fs::remove_all(cache);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    for (bool warm : {false, true}) {
        // The whole program as the user runs it: its peak memory is its own,
        // and the warm run shows that it starts without the image library.
        // The cold run is the better of two, each with an empty cache and
        // right after its floor, the better of two as well: a machine shared
        // with other work slows a few seconds of eight threads unevenly.
        double decode = 0;
        Made m;
        for (int round = 0; round < (warm ? 1 : 2); ++round) {
            if (!warm) {
                fs::remove_all(cache);
                const double d = DecodeFloor(files);
                decode = round == 0 || d < 0 || decode < 0 ? d : std::min(decode, d);
            }
            Made r = RunKartei({KT_KARTEI_PATH, "html", db, "-o", "bilder.html"});
            if (round == 0 || r.seconds < 0 || (m.seconds >= 0 && r.seconds < m.seconds)) m = r;
        }
        if (m.seconds < 0) {
            ctx.Add({"kartei html, pictures", 0, 0, "", 0, 0, "kartei html failed"});
            break;
        }
        uintmax_t page = fs::file_size("bilder.html");
        // What the pictures take of the page: thumbnails and larger views.
        std::ifstream in("bilder.html", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t start = text.find("<script type=\"application/json\" id=\"bilder\">");
        std::size_t end = text.rfind("]</script>");  // the end of its last block
        uintmax_t thumbs = 0;
        for (std::size_t p = start; (p = text.find("\"b\":\"", p)) < end; ++p)
            thumbs += text.find('"', p + 5) - (p + 5);

        bench::Row row;
        row.name = "kartei html, " + std::to_string(count) + " pictures, " +
                   (warm ? "warm cache" : "cold cache");
        row.seconds = m.seconds;
        row.peakRssKb = m.peakKb;
        // Reading them back against a limit of 0.5 s. Scaling them against
        // the decode alone, as no scaler that reads every picture whole can
        // be quicker: the rest of the work for a view (the shrink, the two
        // encodes, the cache entry, the page) may add a quarter to it.
        if (warm) {
            row.floorSeconds = 0.5;
            row.floorName = "0.5 s";
        } else {
            row.floorSeconds = decode > 0 ? decode : 0;
            row.floorName = "decode";
        }
        if (ctx.cards >= 100000) row.budget = warm ? 1.0 : 1.25;
        char note[320];
        std::snprintf(
            note, sizeof note,
            "%lld views of %.1f MB each; page %.1f MB: thumbnails %.2f MB, views %.1f MB%s",
            static_cast<long long>(m.result.pictures), Mb(fs::file_size(first)), Mb(page),
            Mb(thumbs), Mb(end - start - thumbs), m.peakKb > 256 * 1024 ? "; OVER 256 MB" : "");
        row.note = note;
        if (!warm && decode < 0) row.note += "; the decode floor failed";
        if (!warm) {
            char limit[120];
            std::snprintf(limit, sizeof limit,
                          "; against 4 s: %.2f s (%s); decode alone %.2f s on %u threads",
                          m.seconds, m.seconds <= 4.0 ? "held" : "over", decode,
                          kartei::PictureThreads());
            row.note += limit;
        }
        ctx.Add(row);
    }
    if (oldCache)
        ::setenv("XDG_CACHE_HOME", keptCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    fs::remove_all(cache);
    fs::remove_all("BILD.BILDER");
    for (const char* f : {"BILD.KTD", "BILD.MAR", "BILD.DAT", "bilder.html"}) std::remove(f);
}

const bool kRegistered = bench::Register("html", 80, [](bench::Context& ctx) {
    PageOfAllCards(ctx);
    PageWithPictures(ctx);
});

}  // namespace
