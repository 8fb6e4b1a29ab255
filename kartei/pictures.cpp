#include "kartei/pictures.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/host.h"
#include "kartei/catalogue.h"
#include "kartei/picture_cache.h"
#include "kartei/vips_library.h"
#include "store/database.h"
#include "store/store.h"
#include "text/cp437.h"

namespace kartei {

namespace fs = std::filesystem;

std::vector<std::string> PicturesWithoutCard(std::string_view workFile) {
    std::vector<std::string> out;
    fs::path folder = FindPictureFolder(workFile);
    if (folder.empty()) return out;
    PictureIndex index(folder);
    try {
        store::ForEachCard(workFile, [&](int32_t, const uint8_t* record, int16_t) {
            index.ViewsFor(cp437::ToUtf8(store::FieldView(record, store::ModellNr)));
            return true;
        });
    } catch (const host::DosError&) {
        return out;
    }
    for (const PictureFile* f : index.Unused())
        out.push_back(folder.filename().string() + "/" + f->name);
    return out;
}

// ---------------------------------------------------------------------------
// Scaling with libvips, loaded at the first picture.

namespace {

// The library's functions once StartPictures has loaded it.
const vipslib::Api* V = nullptr;

}  // namespace

bool StartPictures(std::string& error) {
    static std::once_flag once;
    static bool ok = false;
    static std::string reason;
    std::call_once(once, [] {
        const vipslib::Api* api = vipslib::Load(reason);
        if (!api) return;
        if (api->init("kartei") != 0) {
            reason = api->error_buffer();
            api->error_clear();
            return;
        }
        // The library's own warnings would repeat ours in its words.
        api->log_set_handler(
            "VIPS", G_LOG_LEVEL_WARNING,
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        // Each picture is read once: caching them would only hold memory.
        api->cache_set_max(0);
        api->concurrency_set(1);
        V = api;
        ok = true;
    });
    error = reason;
    return ok;
}

namespace {

struct Image {
    VipsImage* p = nullptr;
    Image() = default;
    explicit Image(VipsImage* i) : p(i) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        if (p) V->object_unref(p);
    }
    Image& operator=(VipsImage* i) {
        if (p) V->object_unref(p);
        p = i;
        return *this;
    }
};

std::string TakeError() {
    std::string e = V->error_buffer();
    V->error_clear();
    while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
    std::size_t nl = e.rfind('\n');
    if (nl != std::string::npos) e = e.substr(nl + 1);  // the last, most telling line
    return e.empty() ? "unbekannter Fehler" : e;
}

// Brings a scaled image into the shape a JPEG holds: sRGB or grey, 8 bits,
// no alpha (flattened onto white).
bool ForJpeg(Image& img) {
    if (V->image_hasalpha(img.p)) {
        VipsArrayDouble* white = V->array_double_newv(1, 255.0);
        VipsImage* out = nullptr;
        int r = V->flatten(img.p, &out, "background", white, nullptr);
        V->area_unref(VIPS_AREA(white));
        if (r) return false;
        img = out;
    }
    VipsInterpretation in = V->image_get_interpretation(img.p);
    if (in != VIPS_INTERPRETATION_sRGB && in != VIPS_INTERPRETATION_B_W) {
        VipsImage* out = nullptr;
        if (V->colourspace(img.p, &out, VIPS_INTERPRETATION_sRGB, nullptr)) return false;
        img = out;
    }
    if (V->image_get_format(img.p) != VIPS_FORMAT_UCHAR) {
        VipsImage* out = nullptr;
        if (V->cast_uchar(img.p, &out, nullptr)) return false;
        img = out;
    }
    return true;
}

bool SaveJpeg(Image& img, int quality, std::string& out) {
    if (!ForJpeg(img)) return false;
    void* buf = nullptr;
    size_t len = 0;
    if (V->jpegsave_buffer(img.p, &buf, &len, "Q", quality, "strip", TRUE, "optimize_coding", TRUE,
                           nullptr))
        return false;
    out.assign(static_cast<const char*>(buf), len);
    V->free(buf);
    return true;
}

}  // namespace

ScaledPicture ScalePicture(const fs::path& path, bool withThumb) {
    ScaledPicture r;
    std::string err;
    if (!StartPictures(err)) {
        r.error = err;
        return r;
    }
    // Only the three formats the pictures come in: the library reads many
    // more, and a file is judged by its contents, not by its name.
    const char* loader = V->foreign_find_load(path.c_str());
    if (!loader) {
        r.error = TakeError();
        return r;
    }
    std::string_view l = loader;
    if (l.find("Jpeg") == l.npos && l.find("Png") == l.npos && l.find("Webp") == l.npos) {
        r.error = "kein JPEG-, PNG- oder WebP-Bild";
        return r;
    }
    // The whole file is decoded here (fail on the first error), so a broken
    // picture is found now and never half drawn in the page.
    Image view;
    VipsImage* out = nullptr;
    if (V->thumbnail(path.c_str(), &out, kViewSize, "height", kViewSize, "size", VIPS_SIZE_DOWN,
                     "fail_on", VIPS_FAIL_ON_ERROR, nullptr)) {
        r.error = TakeError();
        return r;
    }
    view = out;
    // Render it into memory once: both encodings below read from there.
    Image mem(V->image_copy_memory(view.p));
    if (!mem.p) {
        r.error = TakeError();
        return r;
    }
    if (withThumb) {
        Image thumb;
        VipsImage* t = nullptr;
        if (V->thumbnail_image(mem.p, &t, kThumbWidth, "height", kThumbHeight, "size",
                               VIPS_SIZE_DOWN, nullptr)) {
            r.error = TakeError();
            return r;
        }
        thumb = t;
        if (!SaveJpeg(thumb, 70, r.thumb)) {
            r.error = TakeError();
            return r;
        }
    }
    Image copy;
    V->object_ref(mem.p);
    copy = mem.p;
    if (!SaveJpeg(copy, 80, r.view)) {
        r.error = TakeError();
        return r;
    }
    r.ok = true;
    return r;
}

std::vector<ScaledPicture> ScalePictures(const std::vector<fs::path>& paths,
                                         const std::vector<bool>& withThumb) {
    std::vector<ScaledPicture> out(paths.size());
    std::atomic<std::size_t> next{0};
    // A picture scaled before comes from the cache; one scaled now is kept
    // there, always with its thumbnail, whoever asks next.
    auto work = [&] {
        for (std::size_t i; (i = next++) < paths.size();) {
            if (FromPictureCache(paths[i], out[i])) continue;
            out[i] = ScalePicture(paths[i], true);
            ToPictureCache(paths[i], out[i]);
            if (!withThumb[i]) out[i].thumb.clear();
        }
    };
    unsigned n = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 16));
    n = std::min<unsigned>(n, static_cast<unsigned>(paths.size()));
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < n; ++k) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    return out;
}

std::string JpegDataUri(std::string_view jpeg) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "data:image/jpeg;base64,";
    out.reserve(out.size() + (jpeg.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) {
        return static_cast<uint32_t>(static_cast<unsigned char>(jpeg[k]));
    };
    for (; i + 3 <= jpeg.size(); i += 3) {
        uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (std::size_t rest = jpeg.size() - i) {
        uint32_t v = byte(i) << 16 | (rest > 1 ? byte(i + 1) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace kartei
