// The image library, loaded by name at the first picture a program reads or
// makes: the programs start without it and the hundred shared libraries it
// pulls in. The card screen and the catalogue share this one loader.
#pragma once

#include <vips/vips.h>

#include <string>

namespace pics::vipslib {

// The library's functions in use, typed as its header declares them.
struct Api {
    decltype(&::vips_init) init;
    decltype(&::vips_error_buffer) error_buffer;
    decltype(&::vips_error_clear) error_clear;
    decltype(&::vips_cache_set_max) cache_set_max;
    decltype(&::vips_concurrency_set) concurrency_set;
    decltype(&::vips_foreign_find_load) foreign_find_load;
    decltype(&::vips_jpegload) jpegload;
    decltype(&::vips_thumbnail) thumbnail;
    decltype(&::vips_resize) resize;
    decltype(&::vips_autorot) autorot;
    decltype(&::vips_image_get_typeof) image_get_typeof;
    decltype(&::vips_image_get_int) image_get_int;
    decltype(&::vips_image_copy_memory) image_copy_memory;
    decltype(&::vips_image_write_to_memory) image_write_to_memory;
    decltype(&::vips_image_hasalpha) image_hasalpha;
    decltype(&::vips_image_get_interpretation) image_get_interpretation;
    decltype(&::vips_image_get_format) image_get_format;
    decltype(&::vips_image_get_width) image_get_width;
    decltype(&::vips_image_get_height) image_get_height;
    decltype(&::vips_image_get_bands) image_get_bands;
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

// Loads and starts the library once (later calls give the same answer): its
// functions, or null with the reason in `error`. Started with its own cache
// off and one thread per picture: the callers keep what they scaled and run
// several pictures at once themselves.
const Api* Start(std::string& error);

// True once Start has brought the library in (tests of start-up).
bool Loaded();

// An image reference that gives itself back.
struct Image {
    const Api* v = nullptr;
    VipsImage* p = nullptr;
    explicit Image(const Api* api, VipsImage* i = nullptr) : v(api), p(i) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        if (p) v->object_unref(p);
    }
    void Take(VipsImage* next) {
        if (p) v->object_unref(p);
        p = next;
    }
};

// The library's last error line (and the buffer cleared), never empty.
std::string TakeError(const Api& v);

// A JPEG, PNG or WebP file (judged by its contents) as an image that fits
// boxWidth × boxHeight with its own aspect ratio, upright; smaller pictures
// are enlarged only when `enlarge`. A large JPEG is decoded at an eighth,
// quarter or half of its size where that still covers the box, which saves
// most of the decoding, and scaled the rest of the way with a cubic kernel. The pixels are computed
// when the image is read; `fail_on` error, so a damaged file fails then and is never half drawn.
bool OpenScaled(const Api& v, const char* path, int boxWidth, int boxHeight, bool enlarge,
                Image& out, std::string& error);

// Brings an image into the shape a JPEG or the terminal takes: sRGB or grey,
// 8 bits, no alpha (flattened onto white).
bool Flatten(const Api& v, Image& img, bool rgb, std::string& error);

}  // namespace pics::vipslib
