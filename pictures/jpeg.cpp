#include "pictures/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// jpeglib.h wants FILE declared before it.
#include <jpeglib.h>

#include "host/library.h"

namespace pics::jpeg {

namespace {

// The library's functions in use, typed as its header declares them.
struct Api {
    decltype(&::jpeg_std_error) std_error;
    decltype(&::jpeg_CreateDecompress) create_decompress;
    decltype(&::jpeg_destroy_decompress) destroy_decompress;
    decltype(&::jpeg_mem_src) mem_src;
    decltype(&::jpeg_save_markers) save_markers;
    decltype(&::jpeg_read_header) read_header;
    decltype(&::jpeg_start_decompress) start_decompress;
    decltype(&::jpeg_read_scanlines) read_scanlines;
    decltype(&::jpeg_finish_decompress) finish_decompress;
    decltype(&::jpeg_CreateCompress) create_compress;
    decltype(&::jpeg_destroy_compress) destroy_compress;
    decltype(&::jpeg_mem_dest) mem_dest;
    decltype(&::jpeg_set_defaults) set_defaults;
    decltype(&::jpeg_set_quality) set_quality;
    decltype(&::jpeg_start_compress) start_compress;
    decltype(&::jpeg_write_scanlines) write_scanlines;
    decltype(&::jpeg_finish_compress) finish_compress;
};

template <typename F>
bool Find(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(host::LibrarySymbol(lib, name));
    return fn != nullptr;
}

const Api* Library() {
    static std::once_flag once;
    static Api api;
    static const Api* ok = nullptr;
    std::call_once(once, [] {
        std::string error;
        void* lib = host::LoadLibrary(KT_JPEG_SONAME, error);
        if (!lib) return;
        if (Find(lib, "jpeg_std_error", api.std_error) &&
            Find(lib, "jpeg_CreateDecompress", api.create_decompress) &&
            Find(lib, "jpeg_destroy_decompress", api.destroy_decompress) &&
            Find(lib, "jpeg_mem_src", api.mem_src) &&
            Find(lib, "jpeg_save_markers", api.save_markers) &&
            Find(lib, "jpeg_read_header", api.read_header) &&
            Find(lib, "jpeg_start_decompress", api.start_decompress) &&
            Find(lib, "jpeg_read_scanlines", api.read_scanlines) &&
            Find(lib, "jpeg_finish_decompress", api.finish_decompress) &&
            Find(lib, "jpeg_CreateCompress", api.create_compress) &&
            Find(lib, "jpeg_destroy_compress", api.destroy_compress) &&
            Find(lib, "jpeg_mem_dest", api.mem_dest) &&
            Find(lib, "jpeg_set_defaults", api.set_defaults) &&
            Find(lib, "jpeg_set_quality", api.set_quality) &&
            Find(lib, "jpeg_start_compress", api.start_compress) &&
            Find(lib, "jpeg_write_scanlines", api.write_scanlines) &&
            Find(lib, "jpeg_finish_compress", api.finish_compress))
            ok = &api;
    });
    return ok;
}

// Errors and warnings alike end the work: a warning means damaged data,
// which the image library then judges.
struct Failure {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
};

[[noreturn]] void Fail(j_common_ptr c) {
    std::longjmp(reinterpret_cast<Failure*>(c->err)->back, 1);
}

void Message(j_common_ptr c, int level) {
    if (level < 0) Fail(c);
}

void Quiet(j_common_ptr) {}

uint32_t Get(const uint8_t* p, int n, bool big) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{p[big ? i : n - 1 - i]} << (8 * (n - 1 - i));
    return v;
}

// The EXIF orientation of an APP1 block (1 when it names none); 0 when the
// block cannot be read.
int Orientation(const uint8_t* d, std::size_t n) {
    if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* t = d + 6;
    const std::size_t size = n - 6;
    bool big;
    if (t[0] == 'M' && t[1] == 'M')
        big = true;
    else if (t[0] == 'I' && t[1] == 'I')
        big = false;
    else
        return 0;
    const uint32_t ifd = Get(t + 4, 4, big);
    if (ifd > size || size - ifd < 2) return 0;
    const uint32_t count = Get(t + ifd, 2, big);
    if ((size - ifd - 2) / 12 < count) return 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* e = t + ifd + 2 + 12 * k;
        if (Get(e, 2, big) == 0x0112) return static_cast<int>(Get(e + 8, 2, big));
    }
    return 1;
}

}  // namespace

bool DecodeForFit(std::string_view file, int boxWidth, int boxHeight, Rgb& out) {
    const Api* j = Library();
    if (!j || file.size() < 4 || boxWidth < 1 || boxHeight < 1) return false;
    jpeg_decompress_struct c;
    Failure err;
    c.err = j->std_error(&err.mgr);
    err.mgr.error_exit = Fail;
    err.mgr.emit_message = Message;
    err.mgr.output_message = Quiet;
    // Nothing below this line may need a destructor: a failure jumps back.
    std::vector<uint8_t>& pixels = out.pixels;
    if (setjmp(err.back)) {
        j->destroy_decompress(&c);
        return false;
    }
    j->create_decompress(&c, JPEG_LIB_VERSION, sizeof c);
    j->mem_src(&c, reinterpret_cast<const unsigned char*>(file.data()),
               static_cast<unsigned long>(file.size()));
    j->save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
    j->read_header(&c, TRUE);
    bool plain =
        (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_RGB) && c.num_components == 3;
    for (jpeg_saved_marker_ptr m = c.marker_list; plain && m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && Orientation(m->data, m->data_length) != 1) plain = false;
    if (!plain) {
        j->destroy_decompress(&c);
        return false;
    }
    const double scale = std::min(static_cast<double>(boxWidth) / c.image_width,
                                  static_cast<double>(boxHeight) / c.image_height);
    unsigned shrink = 1;
    while (shrink < 8 && 2 * shrink * scale <= 1.0) shrink *= 2;
    c.scale_num = 1;
    c.scale_denom = shrink;
    out.ycc = c.jpeg_color_space == JCS_YCbCr;
    c.out_color_space = out.ycc ? JCS_YCbCr : JCS_RGB;
    j->start_decompress(&c);
    const std::size_t row = static_cast<std::size_t>(c.output_width) * 3;
    pixels.resize(row * c.output_height);
    while (c.output_scanline < c.output_height) {
        JSAMPROW at = pixels.data() + row * c.output_scanline;
        j->read_scanlines(&c, &at, 1);
    }
    j->finish_decompress(&c);
    out.width = static_cast<int>(c.output_width);
    out.height = static_cast<int>(c.output_height);
    j->destroy_decompress(&c);
    return true;
}

namespace {

// Weights are in 1/2^14; a column of the vertical pass is kept in 1/2^7 of a
// grey level, so the horizontal sum (at most 255 · 2^7 · 2^14) stays below 2^32.
constexpr int kWeightBits = 14;
constexpr int kColumnBits = 7;

// Along one axis: for each output position the first source position it
// covers and the share of each of `taps` positions from there, summing to
// exactly 2^14 (zero past its own cover), so every position has as many.
struct Axis {
    int taps = 0;
    std::vector<int> first;
    std::vector<uint32_t> weights;  // out × taps
};

Axis AxisOf(int from, int to) {
    std::vector<std::vector<double>> shares(static_cast<std::size_t>(to));
    Axis a;
    a.first.resize(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int o = 0; o < to; ++o) {
        const double lo = o * step, hi = std::min<double>(from, (o + 1) * step);
        int first = std::min(static_cast<int>(lo), from - 1);
        std::vector<double>& s = shares[static_cast<std::size_t>(o)];
        for (int i = first; i < hi; ++i)
            s.push_back((std::min<double>(hi, i + 1) - std::max<double>(lo, i)) / step);
        a.first[static_cast<std::size_t>(o)] = first;
        a.taps = std::max(a.taps, static_cast<int>(s.size()));
    }
    a.weights.assign(static_cast<std::size_t>(to) * a.taps, 0);
    for (int o = 0; o < to; ++o) {
        const std::vector<double>& s = shares[static_cast<std::size_t>(o)];
        // Near the far edge the taps start earlier (with nothing to add)
        // rather than reach past the last position.
        int& first = a.first[static_cast<std::size_t>(o)];
        const int lead = std::max(0, first + a.taps - from);
        first -= lead;
        uint32_t* w = a.weights.data() + static_cast<std::size_t>(o) * a.taps + lead;
        uint32_t sum = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < s.size(); ++k) {
            // Shares are never negative: rounding is adding a half. (No
            // lround: kartei would need the maths library only for it.)
            w[k] = static_cast<uint32_t>(s[k] * (1 << kWeightBits) + 0.5);
            sum += w[k];
            if (w[k] > w[largest]) largest = k;
        }
        w[largest] += (1u << kWeightBits) - sum;
    }
    return a;
}

// Two source rows summed into columns, the commonest case (a quarter-size
// decode to the view).
void Down2(const uint8_t* __restrict a, const uint8_t* __restrict b, uint32_t w0, uint32_t w1,
           uint32_t* __restrict column, std::size_t n) {
    constexpr uint32_t kHalf = 1u << (kWeightBits - kColumnBits - 1);
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time: each byte of the two rows widened to 16 bits, the
    // pairs (a, b) multiplied by (w0, w1) and added in one step.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(static_cast<int>(kHalf));
    const __m128i w = _mm_set1_epi32(static_cast<int>(w1 << 16 | w0));
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i a16[2] = {_mm_unpacklo_epi8(va, zero), _mm_unpackhi_epi8(va, zero)};
        const __m128i b16[2] = {_mm_unpacklo_epi8(vb, zero), _mm_unpackhi_epi8(vb, zero)};
        for (int h = 0; h < 2; ++h) {
            const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a16[h], b16[h]), w);
            const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a16[h], b16[h]), w);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(column + i + 8 * h),
                             _mm_srli_epi32(_mm_add_epi32(lo, half), kWeightBits - kColumnBits));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(column + i + 8 * h + 4),
                             _mm_srli_epi32(_mm_add_epi32(hi, half), kWeightBits - kColumnBits));
        }
    }
#else
    // In blocks of a fixed length, which the compiler turns into vector code.
    for (; i + 16 <= n; i += 16)
        for (std::size_t k = i; k < i + 16; ++k)
            column[k] = (w0 * a[k] + w1 * b[k] + kHalf) >> (kWeightBits - kColumnBits);
#endif
    for (; i < n; ++i) column[i] = (w0 * a[i] + w1 * b[i] + kHalf) >> (kWeightBits - kColumnBits);
}

// One source row added to the columns, weighted; in blocks of a fixed
// length, which the compiler turns into vector code at the usual
// optimisation.
void Down(const uint8_t* __restrict src, uint32_t w, uint32_t* __restrict column, std::size_t n) {
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (std::size_t k = i; k < i + kBlock; ++k) column[k] += w * src[k];
    for (; i < n; ++i) column[i] += w * src[i];
}

// One result row across: each pixel the weighted sum of the columns it covers.
template <int kTaps>
void Across(const Axis& xs, int taps, const uint32_t* column, uint8_t* dst, int width) {
    const int n = kTaps ? kTaps : taps;
    constexpr uint32_t kHalf = 1u << (kWeightBits + kColumnBits - 1);
    const uint32_t* w = xs.weights.data();
    for (int x = 0; x < width; ++x, w += n) {
        const uint32_t* c = column + 3 * xs.first[static_cast<std::size_t>(x)];
        uint32_t r = kHalf, g = kHalf, b = kHalf;
        for (int k = 0; k < n; ++k, c += 3) {
            r += w[k] * c[0];
            g += w[k] * c[1];
            b += w[k] * c[2];
        }
        dst[3 * x] = static_cast<uint8_t>(r >> (kWeightBits + kColumnBits));
        dst[3 * x + 1] = static_cast<uint8_t>(g >> (kWeightBits + kColumnBits));
        dst[3 * x + 2] = static_cast<uint8_t>(b >> (kWeightBits + kColumnBits));
    }
}

// The same for two columns per pixel (the view from a quarter-size decode),
// the three channels of a pixel at once where the processor has SSE2: each
// 32-bit lane multiplies its low half (a column is below 2^15, its high half
// zero) by a weight with one multiply-add of 16-bit pairs. `column` has room
// for one more pixel read past its end.
void Across2(const Axis& xs, const uint32_t* column, uint8_t* dst, int width) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi32(1 << (kWeightBits + kColumnBits - 1));
    const uint32_t* w = xs.weights.data();
    // Four bytes are stored for each pixel, the fourth overwritten by the
    // next one: the last pixel is left to the plain loop.
    for (; x + 1 < width; ++x, w += 2) {
        const uint32_t* c = column + 3 * xs.first[static_cast<std::size_t>(x)];
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 3));
        __m128i sum = _mm_add_epi32(_mm_madd_epi16(a, _mm_set1_epi32(static_cast<int>(w[0]))),
                                    _mm_madd_epi16(b, _mm_set1_epi32(static_cast<int>(w[1]))));
        sum = _mm_srli_epi32(_mm_add_epi32(sum, half), kWeightBits + kColumnBits);
        sum = _mm_packs_epi32(sum, sum);
        const uint32_t rgb = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
        std::memcpy(dst + 3 * x, &rgb, 4);
    }
#endif
    constexpr uint32_t kHalf = 1u << (kWeightBits + kColumnBits - 1);
    for (; x < width; ++x) {
        const uint32_t* w = xs.weights.data() + 2 * static_cast<std::size_t>(x);
        const uint32_t* c = column + 3 * xs.first[static_cast<std::size_t>(x)];
        for (int ch = 0; ch < 3; ++ch)
            dst[3 * x + ch] = static_cast<uint8_t>((kHalf + w[0] * c[ch] + w[1] * c[3 + ch]) >>
                                                   (kWeightBits + kColumnBits));
    }
}

}  // namespace

Rgb ShrinkToFit(const Rgb& in, int boxWidth, int boxHeight) {
    const double scale = std::min({1.0, static_cast<double>(boxWidth) / in.width,
                                   static_cast<double>(boxHeight) / in.height});
    if (scale >= 1.0) return in;
    Rgb out;
    out.ycc = in.ycc;
    out.width = std::max(1, static_cast<int>(in.width * scale + 0.5));
    out.height = std::max(1, static_cast<int>(in.height * scale + 0.5));
    const Axis xs = AxisOf(in.width, out.width), ys = AxisOf(in.height, out.height);
    // Down first, then across: each result row is made from the source rows
    // it covers, summed column by column, so no source row is held twice.
    const std::size_t srcRow = static_cast<std::size_t>(in.width) * 3;
    const std::size_t row = static_cast<std::size_t>(out.width) * 3;
    std::vector<uint32_t> column(srcRow + 3);
    out.pixels.resize(static_cast<std::size_t>(out.height) * row);
    constexpr uint32_t kHalf = 1u << (kWeightBits - kColumnBits - 1);
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* src = in.pixels.data() + ys.first[static_cast<std::size_t>(y)] * srcRow;
        const uint32_t* w = ys.weights.data() + static_cast<std::size_t>(y) * ys.taps;
        if (ys.taps == 2) {
            // The commonest case (a quarter-size decode to the view): two rows.
            Down2(src, src + srcRow, w[0], w[1], column.data(), srcRow);
        } else {
            std::fill(column.begin(), column.end(), kHalf);
            for (int k = 0; k < ys.taps; ++k, src += srcRow) Down(src, w[k], column.data(), srcRow);
            for (uint32_t& c : column) c >>= kWeightBits - kColumnBits;
        }
        uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * row;
        switch (xs.taps) {
            case 1:
                Across<1>(xs, 1, column.data(), dst, out.width);
                break;
            case 2:
                Across2(xs, column.data(), dst, out.width);
                break;
            default:
                Across<0>(xs, xs.taps, column.data(), dst, out.width);
                break;
        }
    }
    return out;
}

bool Encode(const Rgb& image, int quality, std::string& out) {
    const Api* j = Library();
    if (!j || image.width < 1 || image.height < 1) return false;
    jpeg_compress_struct c;
    Failure err;
    c.err = j->std_error(&err.mgr);
    err.mgr.error_exit = Fail;
    err.mgr.emit_message = Message;
    err.mgr.output_message = Quiet;
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    if (setjmp(err.back)) {
        j->destroy_compress(&c);
        std::free(buf);
        return false;
    }
    j->create_compress(&c, JPEG_LIB_VERSION, sizeof c);
    j->mem_dest(&c, &buf, &len);
    c.image_width = static_cast<JDIMENSION>(image.width);
    c.image_height = static_cast<JDIMENSION>(image.height);
    c.input_components = 3;
    c.in_color_space = image.ycc ? JCS_YCbCr : JCS_RGB;
    j->set_defaults(&c);
    j->set_quality(&c, quality, TRUE);
    c.optimize_coding = TRUE;
    j->start_compress(&c, TRUE);
    const std::size_t row = static_cast<std::size_t>(image.width) * 3;
    while (c.next_scanline < c.image_height) {
        JSAMPROW at = const_cast<uint8_t*>(image.pixels.data()) + row * c.next_scanline;
        j->write_scanlines(&c, &at, 1);
    }
    j->finish_compress(&c);
    j->destroy_compress(&c);
    out.assign(reinterpret_cast<const char*>(buf), len);
    std::free(buf);
    return true;
}

}  // namespace pics::jpeg
