// The image library, loaded at the first picture a command makes: the other
// commands start without it and the hundred shared libraries it pulls in.
#pragma once

#include <vips/vips.h>

#include <string>

namespace kartei::vipslib {

// The library's functions that the scaler calls, typed as its header
// declares them.
struct Api {
    decltype(&::vips_init) init;
    decltype(&::vips_error_buffer) error_buffer;
    decltype(&::vips_error_clear) error_clear;
    decltype(&::vips_cache_set_max) cache_set_max;
    decltype(&::vips_concurrency_set) concurrency_set;
    decltype(&::vips_foreign_find_load) foreign_find_load;
    decltype(&::vips_thumbnail) thumbnail;
    decltype(&::vips_thumbnail_image) thumbnail_image;
    decltype(&::vips_image_copy_memory) image_copy_memory;
    decltype(&::vips_image_hasalpha) image_hasalpha;
    decltype(&::vips_image_get_interpretation) image_get_interpretation;
    decltype(&::vips_image_get_format) image_get_format;
    decltype(&::vips_array_double_newv) array_double_newv;
    decltype(&::vips_area_unref) area_unref;
    decltype(&::vips_flatten) flatten;
    decltype(&::vips_colourspace) colourspace;
    decltype(&::vips_cast_uchar) cast_uchar;
    decltype(&::vips_jpegsave_buffer) jpegsave_buffer;
    decltype(&::g_object_ref) object_ref;
    decltype(&::g_object_unref) object_unref;
    decltype(&::g_free) free;
    decltype(&::g_log_set_handler) log_set_handler;
};

// Loads the library once (later calls give the same answer): its functions,
// or null with the reason in `error`.
const Api* Load(std::string& error);

// True once Load has brought the library in (start-up tests).
bool Loaded();

}  // namespace kartei::vipslib
