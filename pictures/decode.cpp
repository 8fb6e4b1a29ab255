/*
 * Turns a picture file into packed 8-bit RGB: the image library is started on first use, the file
 * opened scaled to the box, flattened to three bands and only then written out to memory.
 */
#include "pictures/decode.h"

#include "pictures/vips_library.h"

namespace pics {

bool ReadPicture(const std::filesystem::path& path, int boxWidth, int boxHeight, Image& out,
                 std::string& error) {
    const vipslib::Api* v = vipslib::Start(error);
    if (!v) return false;
    vipslib::Image img(v);
    if (!vipslib::OpenScaled(*v, path.c_str(), boxWidth, boxHeight, true, img, error) ||
        !vipslib::Flatten(*v, img, true, error))
        return false;
    // The whole picture is decoded here: a broken file fails now, never half drawn.
    size_t size = 0;
    void* mem = v->image_write_to_memory(img.p, &size);
    if (!mem) {
        error = vipslib::TakeError(*v);
        return false;
    }
    out.width = v->image_get_width(img.p);
    out.height = v->image_get_height(img.p);
    out.rgb.assign(static_cast<uint8_t*>(mem), static_cast<uint8_t*>(mem) + size);
    // The buffer came from the library's allocator, so it goes back through g_free once copied.
    v->free(mem);
    return true;
}

}  // namespace pics
