/*
 * Opens the image library at run time and fills a table of function pointers from it. The first
 * Load does the work under a once flag and keeps the outcome in statics, so a failure is as final
 * as a success and is not retried. Loaded only reads an atomic flag and never triggers loading.
 */
#include "kartei/vips_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace kartei::vipslib {

namespace {

std::atomic<bool> g_loaded{false};

// Keeps only the first name not found: if vips_flatten and g_free are both absent, `missing` stays
// "vips_flatten".
template <typename F>
bool Find(void* lib, const char* name, F& fn, std::string& missing) {
    fn = reinterpret_cast<F>(::dlsym(lib, name));
    if (!fn && missing.empty()) missing = name;
    return fn != nullptr;
}

}  // namespace

const Api* Load(std::string& error) {
    static std::once_flag once;
    static Api api;
    static const Api* ok = nullptr;
    static std::string reason;
    std::call_once(once, [] {
        // The glib functions come with it: they are among its dependencies.
        void* lib = ::dlopen(KT_VIPS_SONAME, RTLD_NOW | RTLD_GLOBAL);
        if (!lib) {
            // dlerror may return null, and assigning null to a std::string is undefined, hence the
            // fallback text.
            const char* e = ::dlerror();
            reason = e ? e : KT_VIPS_SONAME " nicht gefunden";
            return;
        }
        std::string missing;
        Find(lib, "vips_init", api.init, missing);
        Find(lib, "vips_error_buffer", api.error_buffer, missing);
        Find(lib, "vips_error_clear", api.error_clear, missing);
        Find(lib, "vips_cache_set_max", api.cache_set_max, missing);
        Find(lib, "vips_concurrency_set", api.concurrency_set, missing);
        Find(lib, "vips_foreign_find_load", api.foreign_find_load, missing);
        Find(lib, "vips_thumbnail", api.thumbnail, missing);
        Find(lib, "vips_thumbnail_image", api.thumbnail_image, missing);
        Find(lib, "vips_image_copy_memory", api.image_copy_memory, missing);
        Find(lib, "vips_image_hasalpha", api.image_hasalpha, missing);
        Find(lib, "vips_image_get_interpretation", api.image_get_interpretation, missing);
        Find(lib, "vips_image_get_format", api.image_get_format, missing);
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
        // Set only after every lookup succeeded, so callers get either null or a table without
        // null entries.
        ok = &api;
        g_loaded = true;
    });
    // Runs on every call: a success empties the caller's `error`, a failure repeats the stored
    // reason.
    error = reason;
    return ok;
}

bool Loaded() {
    return g_loaded;
}

}  // namespace kartei::vipslib
