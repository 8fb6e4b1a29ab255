#include "kartei/catalogue/pictures/pictures.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/host.h"
#include "kartei/catalogue/pictures/picture_cache.h"
#include "pictures/jpeg.h"
#include "pictures/vips_library.h"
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
// Scaling with the image library, loaded at the first picture made.

bool StartPictures(std::string& error) {
    return pics::vipslib::Start(error) != nullptr;
}

namespace {

using pics::vipslib::Api;
using Image = pics::vipslib::Image;

bool SaveJpeg(const Api& v, Image& img, int quality, std::string& out, std::string& error) {
    if (!pics::vipslib::Flatten(v, img, false, error)) return false;
    void* buf = nullptr;
    size_t len = 0;
    if (v.jpegsave_buffer(img.p, &buf, &len, "Q", quality, "strip", TRUE, "optimize_coding", TRUE,
                          nullptr)) {
        error = pics::vipslib::TakeError(v);
        return false;
    }
    out.assign(static_cast<const char*>(buf), len);
    v.free(buf);
    return true;
}

}  // namespace

namespace {

// A camera's JPEG the quick way (pictures/jpeg.h); false leaves it to the
// image library.
bool ScaleJpeg(const fs::path& path, bool withThumb, ScaledPicture& r) {
    // The whole file in one read, after its first bytes say JPEG. The file
    // and the decoded picture are kept for this thread's next picture: memory
    // of their size, new for each picture, would come fresh from the system.
    thread_local std::vector<char> bytes;
    thread_local pics::jpeg::Rgb decoded;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    char head[3] = {};
    if (size < 3 || !in.seekg(0) || !in.read(head, 3) || std::memcmp(head, "\xFF\xD8\xFF", 3) != 0)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    std::memcpy(bytes.data(), head, 3);
    in.read(bytes.data() + 3, size - 3);
    const std::string_view file(bytes.data(), static_cast<std::size_t>(3 + in.gcount()));
    if (!pics::jpeg::DecodeForFit(file, kViewSize, kViewSize, decoded)) return false;
    const pics::jpeg::Rgb view = pics::jpeg::ShrinkToFit(decoded, kViewSize, kViewSize);
    if (!pics::jpeg::Encode(view, 80, r.view)) return false;
    if (withThumb &&
        !pics::jpeg::Encode(pics::jpeg::ShrinkToFit(view, kThumbWidth, kThumbHeight), 70, r.thumb))
        return false;
    r.ok = true;
    r.error.clear();
    return true;
}

}  // namespace

ScaledPicture ScalePicture(const fs::path& path, bool withThumb) {
    ScaledPicture r;
    if (ScaleJpeg(path, withThumb, r)) return r;
    r = ScaledPicture{};
    const Api* v = pics::vipslib::Start(r.error);
    if (!v) return r;
    Image view(v);
    if (!pics::vipslib::OpenScaled(*v, path.c_str(), kViewSize, kViewSize, false, view, r.error))
        return r;
    // The picture is decoded once, whole, into memory (so a broken one is
    // found now and never half drawn in the page); view and thumbnail are
    // both made from there.
    Image mem(v, v->image_copy_memory(view.p));
    if (!mem.p) {
        r.error = pics::vipslib::TakeError(*v);
        return r;
    }
    if (withThumb) {
        // An integer shrink (a box filter: quick) where the sizes allow, as
        // for most camera pictures, the rest with a cubic kernel.
        const double scale =
            std::min({1.0, static_cast<double>(kThumbWidth) / v->image_get_width(mem.p),
                      static_cast<double>(kThumbHeight) / v->image_get_height(mem.p)});
        Image thumb(v);
        VipsImage* t = mem.p;
        if (scale < 1.0) {
            if (v->resize(mem.p, &t, scale, "kernel", VIPS_KERNEL_CUBIC, "gap", 1.0, nullptr)) {
                r.error = pics::vipslib::TakeError(*v);
                return r;
            }
        } else {
            v->object_ref(t);
        }
        thumb.Take(t);
        if (!SaveJpeg(*v, thumb, 70, r.thumb, r.error)) return r;
    }
    if (!SaveJpeg(*v, mem, 80, r.view, r.error)) return r;
    r.ok = true;
    r.error.clear();
    return r;
}

unsigned PictureThreads() {
    return std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 16));
}

struct PictureScaler::State {
    std::vector<fs::path> paths;
    std::size_t ahead = 1;
    std::mutex lock;
    std::condition_variable work, made;
    std::size_t next = 0;   // the next picture a thread takes up
    std::size_t taken = 0;  // the next picture Take gives
    bool stop = false;
    // Picture i lies in slot i % ahead: it is never more than `ahead` past
    // the one taken next.
    std::vector<ScaledPicture> slots;
    std::vector<char> ready;

    void Run() {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            work.wait(l, [&] { return stop || next >= paths.size() || next < taken + ahead; });
            if (stop || next >= paths.size()) return;
            const std::size_t i = next++;
            l.unlock();
            ScaledPicture r;
            if (!FromPictureCache(paths[i], r)) {
                r = ScalePicture(paths[i], true);
                ToPictureCache(paths[i], r);
            }
            l.lock();
            slots[i % ahead] = std::move(r);
            ready[i % ahead] = 1;
            if (i == taken) made.notify_one();
        }
    }
};

PictureScaler::PictureScaler(std::vector<fs::path> paths, std::size_t ahead)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    // The JPEG library asks for megabytes per picture (the encoder's two
    // passes hold all of a view's coefficients), and so does the decoding.
    if (!paths.empty()) host::KeepFreedMemory(std::size_t{32} << 20);
    s.paths = std::move(paths);
    s.ahead = std::max<std::size_t>(1, ahead);
    s.slots.resize(s.ahead);
    s.ready.assign(s.ahead, 0);
    const std::size_t n = std::min<std::size_t>(PictureThreads(), s.paths.size());
    for (std::size_t k = 0; k < n; ++k) threads_.emplace_back([&s] { s.Run(); });
}

PictureScaler::~PictureScaler() {
    {
        std::lock_guard<std::mutex> l(state_->lock);
        state_->stop = true;
    }
    state_->work.notify_all();
    for (auto& t : threads_) t.join();
}

ScaledPicture PictureScaler::Take() {
    State& s = *state_;
    std::unique_lock<std::mutex> l(s.lock);
    if (s.taken >= s.paths.size()) return {};
    const std::size_t slot = s.taken % s.ahead;
    s.made.wait(l, [&] { return s.ready[slot] != 0; });
    ScaledPicture r = std::move(s.slots[slot]);
    s.slots[slot] = ScaledPicture{};
    s.ready[slot] = 0;
    ++s.taken;
    l.unlock();
    s.work.notify_all();
    return r;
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
