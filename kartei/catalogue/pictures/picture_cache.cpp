#include "kartei/catalogue/pictures/picture_cache.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace kartei {

namespace fs = std::filesystem;

namespace {

// What an entry is made for: a new size or quality is a new entry.
constexpr char kMagic[] = "KTBILD1\n";
std::string Made() {
    return "view " + std::to_string(kViewSize) + " q80, thumb " + std::to_string(kThumbWidth) +
           "x" + std::to_string(kThumbHeight) + " q70";
}

uint64_t Fnv(std::string_view bytes, uint64_t h = 0xcbf29ce484222325ull) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string Hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t GetU64(std::string_view in) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return v;
}

// The picture as it is now: its absolute path, size and time of change.
struct Source {
    std::string path;
    std::string key;  // path, size, time and what is made
    bool ok = false;
};

Source SourceOf(const fs::path& picture) {
    Source s;
    std::error_code ec;
    fs::path abs = fs::absolute(picture, ec).lexically_normal();
    if (ec) return s;
    const auto size = fs::file_size(abs, ec);
    if (ec) return s;
    const auto time = fs::last_write_time(abs, ec);
    if (ec) return s;
    s.path = abs.string();
    s.key = s.path + '\0' + std::to_string(size) + '\0' +
            std::to_string(time.time_since_epoch().count()) + '\0' + Made();
    s.ok = true;
    return s;
}

// One folder of entries per picture folder, one entry per picture file.
fs::path EntryOf(const fs::path& cache, const std::string& absPath) {
    const fs::path p(absPath);
    return cache / Hex(Fnv(p.parent_path().string())) /
           (Hex(Fnv(absPath + '\0' + Made())) + ".bild");
}

bool WholeJpeg(std::string_view j) {
    return j.size() >= 4 && static_cast<unsigned char>(j[0]) == 0xFF &&
           static_cast<unsigned char>(j[1]) == 0xD8 &&
           static_cast<unsigned char>(j[j.size() - 2]) == 0xFF &&
           static_cast<unsigned char>(j[j.size() - 1]) == 0xD9;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An entry: magic, the key, the thumbnail and the view, each after its
// length, then a checksum of everything before it.
struct Entry {
    std::string key, thumb, view;
};

bool Parse(std::string_view bytes, Entry& e) {
    const std::size_t magic = sizeof kMagic - 1;
    if (bytes.size() < magic + 32 || bytes.substr(0, magic) != kMagic) return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    if (Fnv(body) != GetU64(bytes.substr(bytes.size() - 8))) return false;
    std::string_view rest = body.substr(magic);
    std::string* parts[] = {&e.key, &e.thumb, &e.view};
    for (std::string* part : parts) {
        if (rest.size() < 8) return false;
        const uint64_t n = GetU64(rest);
        rest.remove_prefix(8);
        if (n > rest.size()) return false;
        part->assign(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    return rest.empty() && WholeJpeg(e.thumb) && WholeJpeg(e.view);
}

// The key at the head of an entry, read without the rest.
std::string KeyOf(const fs::path& entry) {
    std::ifstream in(entry, std::ios::binary);
    char head[sizeof kMagic - 1 + 8];
    if (!in.read(head, sizeof head)) return {};
    if (std::string_view(head, sizeof kMagic - 1) != kMagic) return {};
    const uint64_t n = GetU64(std::string_view(head + sizeof kMagic - 1, 8));
    if (n > 4096) return {};
    std::string key(n, '\0');
    if (!in.read(key.data(), static_cast<std::streamsize>(n))) return {};
    return key;
}

}  // namespace

fs::path PictureCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return fs::path(xdg) / "px-kartothek";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return fs::path(home) / ".cache" / "px-kartothek";
    return {};
}

bool FromPictureCache(const fs::path& picture, ScaledPicture& out) {
    const fs::path cache = PictureCacheFolder();
    if (cache.empty()) return false;
    const Source src = SourceOf(picture);
    if (!src.ok) return false;
    const fs::path entry = EntryOf(cache, src.path);
    Entry e;
    if (!Parse(ReadAll(entry), e) || e.key != src.key) return false;
    out.ok = true;
    out.thumb = std::move(e.thumb);
    out.view = std::move(e.view);
    out.error.clear();
    return true;
}

void ToPictureCache(const fs::path& picture, const ScaledPicture& scaled) {
    if (!scaled.ok || !WholeJpeg(scaled.view) || !WholeJpeg(scaled.thumb)) return;
    const fs::path cache = PictureCacheFolder();
    if (cache.empty()) return;
    const Source src = SourceOf(picture);
    if (!src.ok) return;
    const fs::path entry = EntryOf(cache, src.path);
    std::error_code ec;
    // Only the user reads the cache: it shows what the collection holds.
    if (!fs::exists(cache, ec)) {
        fs::create_directories(cache, ec);
        fs::permissions(cache, fs::perms::owner_all, ec);
    }
    fs::create_directories(entry.parent_path(), ec);
    if (ec) return;
    std::string bytes = kMagic;
    for (const std::string* part : {&src.key, &scaled.thumb, &scaled.view}) {
        PutU64(bytes, part->size());
        bytes += *part;
    }
    PutU64(bytes, Fnv(bytes));
    // Written beside the entry and renamed over it, so a reader sees an old
    // entry or the new one, never a part.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path tmp = entry.string() + "." + Hex(random()) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(tmp, ec);
            return;
        }
    }
    fs::rename(tmp, entry, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return;
    }
}

void PrunePictureCache(const fs::path& folder) {
    const fs::path cache = PictureCacheFolder();
    if (cache.empty()) return;
    std::error_code ec;
    fs::path abs = fs::absolute(folder, ec).lexically_normal();
    if (ec) return;
    if (!abs.has_filename()) abs = abs.parent_path();
    const fs::path dir = cache / Hex(Fnv(abs.string()));
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        std::error_code fec;
        bool keep = false;
        if (entry.extension() == ".bild") {
            // The key starts with the picture's path: an entry stays while its
            // picture is there as it was when scaled.
            const std::string key = KeyOf(entry);
            const Source now = SourceOf(fs::path(key.substr(0, key.find('\0'))));
            keep = !key.empty() && now.ok && now.key == key;
        } else {
            // What a run killed while writing an entry left behind.
            keep = fs::last_write_time(entry, fec) > dayAgo;
        }
        if (!keep) fs::remove(entry, fec);
    }
}

}  // namespace kartei
