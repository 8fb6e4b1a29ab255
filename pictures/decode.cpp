#include "pictures/decode.h"

#include <vips/vips.h>

#include <cstring>
#include <string_view>

#include "host/library.h"

namespace pics {

namespace {

// The functions of the image library in use here, found when it is loaded.
struct Vips {
    bool ok = false;
    std::string error;
    decltype(&::vips_init) init;
    decltype(&::vips_thumbnail) thumbnail;
    decltype(&::vips_foreign_find_load) findLoad;
    decltype(&::vips_image_hasalpha) hasAlpha;
    decltype(&::vips_flatten) flatten;
    decltype(&::vips_colourspace) colourspace;
    decltype(&::vips_cast_uchar) castUchar;
    decltype(&::vips_image_get_interpretation) interpretation;
    decltype(&::vips_image_get_format) format;
    decltype(&::vips_image_get_width) width;
    decltype(&::vips_image_get_height) height;
    decltype(&::vips_image_get_bands) bands;
    decltype(&::vips_image_write_to_memory) toMemory;
    decltype(&::vips_array_double_newv) doubles;
    decltype(&::vips_area_unref) areaUnref;
    decltype(&::vips_error_buffer) errorBuffer;
    decltype(&::vips_error_clear) errorClear;
    decltype(&::vips_cache_set_max) cacheSetMax;
    decltype(&::vips_concurrency_set) concurrencySet;
    decltype(&::g_object_unref) unref;
    decltype(&::g_free) free;
    decltype(&::g_log_set_handler) logHandler;
};

template <typename F>
bool Find(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(host::LibrarySymbol(lib, name));
    return f != nullptr;
}

const Vips& Library() {
    static Vips v = [] {
        Vips v;
        void* lib = host::LoadLibrary("libvips.so.42", v.error);
        if (!lib) return v;
        bool all = Find(lib, "vips_init", v.init) && Find(lib, "vips_thumbnail", v.thumbnail) &&
                   Find(lib, "vips_foreign_find_load", v.findLoad) &&
                   Find(lib, "vips_image_hasalpha", v.hasAlpha) &&
                   Find(lib, "vips_flatten", v.flatten) &&
                   Find(lib, "vips_colourspace", v.colourspace) &&
                   Find(lib, "vips_cast_uchar", v.castUchar) &&
                   Find(lib, "vips_image_get_interpretation", v.interpretation) &&
                   Find(lib, "vips_image_get_format", v.format) &&
                   Find(lib, "vips_image_get_width", v.width) &&
                   Find(lib, "vips_image_get_height", v.height) &&
                   Find(lib, "vips_image_get_bands", v.bands) &&
                   Find(lib, "vips_image_write_to_memory", v.toMemory) &&
                   Find(lib, "vips_array_double_newv", v.doubles) &&
                   Find(lib, "vips_area_unref", v.areaUnref) &&
                   Find(lib, "vips_error_buffer", v.errorBuffer) &&
                   Find(lib, "vips_error_clear", v.errorClear) &&
                   Find(lib, "vips_cache_set_max", v.cacheSetMax) &&
                   Find(lib, "vips_concurrency_set", v.concurrencySet) &&
                   Find(lib, "g_object_unref", v.unref) && Find(lib, "g_free", v.free) &&
                   Find(lib, "g_log_set_handler", v.logHandler);
        if (!all) {
            v.error = "libvips.so.42: Funktionen fehlen";
            return v;
        }
        if (v.init("ktmain") != 0) {
            v.error = v.errorBuffer();
            v.errorClear();
            return v;
        }
        // Its warnings would land on the screen; a failed picture is reported
        // by the caller in its own words.
        v.logHandler(
            "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        v.logHandler(
            "GLib-GObject", G_LOG_LEVEL_WARNING,
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        // Scaled pictures are kept by the caller; the library's own cache
        // would only hold memory.
        v.cacheSetMax(0);
        v.concurrencySet(1);
        v.ok = true;
        return v;
    }();
    return v;
}

struct Ref {
    const Vips& v;
    VipsImage* p = nullptr;
    ~Ref() {
        if (p) v.unref(p);
    }
    void Take(VipsImage* next) {
        if (p) v.unref(p);
        p = next;
    }
};

std::string TakeError(const Vips& v) {
    std::string e = v.errorBuffer();
    v.errorClear();
    while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
    std::size_t nl = e.rfind('\n');
    if (nl != std::string::npos) e = e.substr(nl + 1);
    return e.empty() ? "unbekannter Fehler" : e;
}

}  // namespace

bool ReadPicture(const std::filesystem::path& path, int boxWidth, int boxHeight, Image& out,
                 std::string& error) {
    const Vips& v = Library();
    if (!v.ok) {
        error = v.error;
        return false;
    }
    // The three formats pictures come in, judged by the contents.
    const char* loader = v.findLoad(path.c_str());
    if (!loader) {
        error = TakeError(v);
        return false;
    }
    std::string_view l = loader;
    if (l.find("Jpeg") == l.npos && l.find("Png") == l.npos && l.find("Webp") == l.npos) {
        error = "kein JPEG-, PNG- oder WebP-Bild";
        return false;
    }
    Ref img{v};
    VipsImage* t = nullptr;
    if (v.thumbnail(path.c_str(), &t, boxWidth, "height", boxHeight, "fail_on", VIPS_FAIL_ON_ERROR,
                    nullptr)) {
        error = TakeError(v);
        return false;
    }
    img.Take(t);
    if (v.hasAlpha(img.p)) {
        VipsArrayDouble* white = v.doubles(1, 255.0);
        int r = v.flatten(img.p, &t, "background", white, nullptr);
        v.areaUnref(reinterpret_cast<VipsArea*>(white));
        if (r) {
            error = TakeError(v);
            return false;
        }
        img.Take(t);
    }
    if (v.interpretation(img.p) != VIPS_INTERPRETATION_sRGB || v.bands(img.p) != 3) {
        if (v.colourspace(img.p, &t, VIPS_INTERPRETATION_sRGB, nullptr)) {
            error = TakeError(v);
            return false;
        }
        img.Take(t);
    }
    if (v.format(img.p) != VIPS_FORMAT_UCHAR) {
        if (v.castUchar(img.p, &t, nullptr)) {
            error = TakeError(v);
            return false;
        }
        img.Take(t);
    }
    if (v.bands(img.p) != 3) {
        error = "unerwartete Farbkanäle";
        return false;
    }
    // The whole picture is decoded here: a broken file fails now, never half drawn.
    size_t size = 0;
    void* mem = v.toMemory(img.p, &size);
    if (!mem) {
        error = TakeError(v);
        return false;
    }
    out.width = v.width(img.p);
    out.height = v.height(img.p);
    out.rgb.assign(static_cast<uint8_t*>(mem), static_cast<uint8_t*>(mem) + size);
    v.free(mem);
    return true;
}

}  // namespace pics
