/*
 * Loads the image library by name at first need and does the two steps of reading a picture:
 * opening it scaled to a box, and bringing it to opaque 8-bit bands. Start has to come first, as
 * the table of function pointers it returns is what the other steps work through. A library call
 * leaves its new image in a raw pointer, which is then handed to an Image with Take; a failed call
 * ends the work with the text from the library's error buffer.
 */
#include "pictures/vips_library.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

#include "host/library.h"

namespace pics::vipslib {

namespace {

// Set once all symbols are found but before init runs, so it stays true even if init then fails.
std::atomic<bool> g_loaded{false};

template <typename F>
void Find(void* lib, const char* name, F& fn, std::string& missing) {
    fn = reinterpret_cast<F>(host::LibrarySymbol(lib, name));
    // Only the first missing name is kept; Start tests it after the last lookup.
    if (!fn && missing.empty()) missing = name;
}

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

const Api* Start(std::string& error) {
    static std::once_flag once;
    static Api api;
    static const Api* ok = nullptr;
    static std::string reason;
    // Runs once, whatever the outcome: after a failure, later calls return null with the same
    // reason and do not try again. The statics are written only in here, so they can be read below
    // without a lock.
    std::call_once(once, [] {
        // The glib functions come with it: they are among its dependencies.
        void* lib = host::LoadLibrary(KT_VIPS_SONAME, reason);
        if (!lib) return;
        std::string missing;
        Find(lib, "vips_init", api.init, missing);
        Find(lib, "vips_error_buffer", api.error_buffer, missing);
        Find(lib, "vips_error_clear", api.error_clear, missing);
        Find(lib, "vips_cache_set_max", api.cache_set_max, missing);
        Find(lib, "vips_concurrency_set", api.concurrency_set, missing);
        Find(lib, "vips_foreign_find_load", api.foreign_find_load, missing);
        Find(lib, "vips_jpegload", api.jpegload, missing);
        Find(lib, "vips_thumbnail", api.thumbnail, missing);
        Find(lib, "vips_resize", api.resize, missing);
        Find(lib, "vips_autorot", api.autorot, missing);
        Find(lib, "vips_image_get_typeof", api.image_get_typeof, missing);
        Find(lib, "vips_image_get_int", api.image_get_int, missing);
        Find(lib, "vips_image_copy_memory", api.image_copy_memory, missing);
        Find(lib, "vips_image_write_to_memory", api.image_write_to_memory, missing);
        Find(lib, "vips_image_hasalpha", api.image_hasalpha, missing);
        Find(lib, "vips_image_get_interpretation", api.image_get_interpretation, missing);
        Find(lib, "vips_image_get_format", api.image_get_format, missing);
        Find(lib, "vips_image_get_width", api.image_get_width, missing);
        Find(lib, "vips_image_get_height", api.image_get_height, missing);
        Find(lib, "vips_image_get_bands", api.image_get_bands, missing);
        Find(lib, "vips_array_double_newv", api.array_double_newv, missing);
        Find(lib, "vips_area_unref", api.area_unref, missing);
        Find(lib, "vips_flatten", api.flatten, missing);
        Find(lib, "vips_colourspace", api.colourspace, missing);
        Find(lib, "vips_cast_uchar", api.cast_uchar, missing);
        Find(lib, "vips_jpegsave_buffer", api.jpegsave_buffer, missing);
        Find(lib, "g_object_ref", api.object_ref, missing);
        Find(lib, "g_object_unref", api.object_unref, missing);
        Find(lib, "g_free", api.free, missing);
        Find(lib, "g_log_set_handler", api.log_set_handler, missing);
        if (!missing.empty()) {
            reason = std::string(KT_VIPS_SONAME " ohne ") + missing;
            return;
        }
        g_loaded = true;
        if (api.init("px-kartothek") != 0) {
            reason = TakeError(api);
            return;
        }
        // Its warnings would land on the screen or repeat ours in its words:
        // a failed picture is reported by the caller.
        api.log_set_handler("VIPS",
                            static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                            Quiet, nullptr);
        api.log_set_handler("GLib-GObject", G_LOG_LEVEL_WARNING, Quiet, nullptr);
        // No finished operations are kept, so a file replaced under the same path is read afresh.
        api.cache_set_max(0);
        api.concurrency_set(1);
        ok = &api;
    });
    error = reason;
    return ok;
}

bool Loaded() {
    return g_loaded;
}

// The text is copied before the buffer is cleared; without clearing, the next error would be
// appended to this one. Line ends are stripped before the search, as "a\nb\n" would otherwise give
// an empty last line instead of "b".
std::string TakeError(const Api& v) {
    std::string e = v.error_buffer();
    v.error_clear();
    while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
    std::size_t nl = e.rfind('\n');
    if (nl != std::string::npos) e = e.substr(nl + 1);  // the last, most telling line
    return e.empty() ? "unbekannter Fehler" : e;
}

// PNG and WebP go through the library's thumbnail; a JPEG is opened twice, first for its size and
// orientation, then with the shrink worked out from them. On failure out may already hold an
// intermediate image.
bool OpenScaled(const Api& v, const char* path, int boxWidth, int boxHeight, bool enlarge,
                Image& out, std::string& error) {
    // Only the three formats the pictures come in: the library reads many
    // more, and a file is judged by its contents, not by its name.
    const char* loader = v.foreign_find_load(path);
    if (!loader) {
        error = TakeError(v);
        return false;
    }
    const std::string_view l = loader;
    const bool jpeg = l.find("Jpeg") != l.npos;
    if (!jpeg && l.find("Png") == l.npos && l.find("Webp") == l.npos) {
        error = "kein JPEG-, PNG- oder WebP-Bild";
        return false;
    }
    const VipsSize size = enlarge ? VIPS_SIZE_BOTH : VIPS_SIZE_DOWN;
    VipsImage* t = nullptr;
    if (!jpeg) {
        if (v.thumbnail(path, &t, boxWidth, "height", boxHeight, "size", size, "fail_on",
                        VIPS_FAIL_ON_ERROR, nullptr)) {
            error = TakeError(v);
            return false;
        }
        out.Take(t);
        return true;
    }
    // The library's thumbnail decodes at twice the size wanted; a quarter of
    // a camera picture still covers a view, at a quarter of the work.
    if (v.jpegload(path, &t, "fail_on", VIPS_FAIL_ON_ERROR, nullptr)) {
        error = TakeError(v);
        return false;
    }
    double w = v.image_get_width(t), h = v.image_get_height(t);
    int orientation = 1;
    // image_get_int returns non-zero when it fails; the picture then counts as upright.
    if (v.image_get_typeof(t, VIPS_META_ORIENTATION) &&
        v.image_get_int(t, VIPS_META_ORIENTATION, &orientation))
        orientation = 1;
    // Served only for its header; the second load fills t anew.
    v.object_unref(t);
    // Turned upright later: the box is matched against the picture as shown.
    const bool turned = orientation >= 5 && orientation <= 8;
    const double scale =
        std::min(turned ? boxWidth / h : boxWidth / w, turned ? boxHeight / w : boxHeight / h);
    // The largest of 1, 2, 4 and 8 that still leaves enough pixels. 4000 × 3000 for a 400 × 400
    // box has scale 0.1; 0.2, 0.4 and 0.8 all pass the test, so shrink is 8 and 500 × 375 is
    // decoded.
    int shrink = 1;
    while (shrink < 8 && 2 * shrink * scale <= 1.0) shrink *= 2;
    // Sequential access reads the rows once from top to bottom: enough for resizing, not for
    // turning.
    if (v.jpegload(path, &t, "shrink", shrink, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                   VIPS_FAIL_ON_ERROR, nullptr)) {
        error = TakeError(v);
        return false;
    }
    out.Take(t);
    w = v.image_get_width(out.p);
    h = v.image_get_height(out.p);
    // Worked out from the size really decoded: 500 × 375 leaves 0.8, which gives 400 × 300.
    const double rest =
        std::min(turned ? boxWidth / h : boxWidth / w, turned ? boxHeight / w : boxHeight / h);
    if (rest < 1.0 || (enlarge && rest > 1.0)) {
        // The options are variable arguments, closed by nullptr and not converted: gap has to be
        // written 1.0, since a plain 1 would be passed as an int.
        if (v.resize(out.p, &t, rest, "kernel", VIPS_KERNEL_CUBIC, "gap", 1.0, nullptr)) {
            error = TakeError(v);
            return false;
        }
        out.Take(t);
    }
    // Orientation 1 is upright already, and values outside 1 to 8 are ignored.
    if (orientation >= 2 && orientation <= 8) {
        // Turning needs the whole picture: the scaled one is small.
        Image whole(&v, v.image_copy_memory(out.p));
        if (!whole.p || v.autorot(whole.p, &t, nullptr)) {
            error = TakeError(v);
            return false;
        }
        out.Take(t);
    }
    return true;
}

// Alpha goes first, since a colour conversion would carry it along as an extra band. A step that
// works replaces the image in img, so after a failure img holds the last good result.
bool Flatten(const Api& v, Image& img, bool rgb, std::string& error) {
    VipsImage* t = nullptr;
    if (v.image_hasalpha(img.p)) {
        VipsArrayDouble* white = v.array_double_newv(1, 255.0);
        int r = v.flatten(img.p, &t, "background", white, nullptr);
        // Released before the result is tested, so neither outcome leaks it.
        v.area_unref(reinterpret_cast<VipsArea*>(white));
        if (r) {
            error = TakeError(v);
            return false;
        }
        img.Take(t);
    }
    const VipsInterpretation in = v.image_get_interpretation(img.p);
    // Without rgb, sRGB and 8-bit grey stay as they are, and a grey picture keeps its single band.
    // With rgb, only sRGB of exactly three bands passes; others, such as CMYK, are converted.
    const bool fits = in == VIPS_INTERPRETATION_sRGB ? !rgb || v.image_get_bands(img.p) == 3
                                                     : !rgb && in == VIPS_INTERPRETATION_B_W;
    if (!fits) {
        if (v.colourspace(img.p, &t, VIPS_INTERPRETATION_sRGB, nullptr)) {
            error = TakeError(v);
            return false;
        }
        img.Take(t);
    }
    // Interpretation and sample type are separate properties, while ReadPicture copies the result
    // as one byte per channel.
    if (v.image_get_format(img.p) != VIPS_FORMAT_UCHAR) {
        if (v.cast_uchar(img.p, &t, nullptr)) {
            error = TakeError(v);
            return false;
        }
        img.Take(t);
    }
    if (rgb && v.image_get_bands(img.p) != 3) {
        error = "unerwartete Farbkanäle";
        return false;
    }
    return true;
}

}  // namespace pics::vipslib
