/*
 * Finds the picture files of a card by comparing folded names. A folder scan fills the index,
 * where a file is filed under its whole stem and, if that ends in a view number, also under the
 * part before it. A lookup joins both lists and marks the files it returns. The pointers handed
 * out lead into the index's own vector, so they hold only until another file is added or the index
 * ends.
 */
#include "pictures/files.h"

#include <algorithm>
#include <system_error>

#include "host/host.h"
#include "store/database.h"
#include "store/store.h"
#include "text/cp437.h"

namespace pics {

namespace fs = std::filesystem;

std::string FoldCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        char32_t u = cp437::NextUtf8(utf8, i);
        // U+00C0 to U+00DE lie 0x20 below their small forms: Ü (DC) becomes ü (FC). D7 is the
        // multiplication sign and has no case.
        if (u >= 0xC0 && u <= 0xDE && u != 0xD7) u += 0x20;
        out += cp437::EncodeUtf8(u);
    }
    return out;
}

fs::path FindPictureFolder(std::string_view workFile) {
    // "AUTOS.KTD" → "AUTOS.BILDER"; a name without a dot gets one.
    std::string base = store::BaseName(workFile);
    if (base.empty()) base = std::string(workFile) + ".";
    std::string dosName = base + "BILDER";
    if (!host::IsDirectory(dosName)) return {};
    return fs::path(host::HostPath(dosName));
}

std::string PictureName(std::string_view modellNr) {
    std::size_t b = modellNr.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = modellNr.find_last_not_of(' ');
    std::string out;
    for (char c : modellNr.substr(b, e - b + 1)) {
        // Unsigned, so that the bytes of a UTF-8 sequence (0x80 and above) do not count as control
        // characters and pass unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        bool bad = u < 0x20 || u == 0x7F ||
                   std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        out += bad ? '_' : c;
    }
    return out;
}

namespace {

std::string Extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // A leading dot starts no extension: ".jpg" alone is not taken as a picture.
    if (dot == std::string_view::npos || dot == 0) return {};
    return FoldCase(name.substr(dot + 1));
}

std::string Stem(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace

bool IsPictureFile(std::string_view fileName) {
    std::string ext = Extension(fileName);
    return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "webp";
}

PictureIndex::PictureIndex(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> paths;
    // An unreadable folder or a failed step ends the scan without an exception, keeping the files
    // found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        if (IsPictureFile(it->path().filename().string())) paths.push_back(it->path());
    }
    // Directory order is arbitrary; sorting fixes the order of files with the same stem, such as
    // a.jpg before a.png.
    std::sort(paths.begin(), paths.end());
    for (auto& p : paths) Add(p);
}

void PictureIndex::Add(const fs::path& path) {
    // The maps hold positions rather than pointers, since push_back may move the elements.
    std::size_t i = files_.size();
    files_.push_back({path, path.filename().string(), false});
    std::string stem = FoldCase(Stem(files_.back().name));
    byName_[stem].push_back(i);
    // "100-01-2" may be the second view of 100-01 (or the first of a card
    // numbered 100-01-2): it is filed both ways.
    std::size_t dash = stem.rfind('-');
    if (dash != std::string::npos && dash > 0 && dash + 1 < stem.size() && stem[dash + 1] != '0' &&
        stem.size() - dash - 1 <= 4 && std::all_of(stem.begin() + dash + 1, stem.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        // At most four digits get here, so stoi cannot overflow. "100-01-2" is filed as view 2 of
        // "100-01"; "100-01" itself is not split, its tail starting with 0.
        int n = std::stoi(stem.substr(dash + 1));
        if (n >= 2) byBase_[stem.substr(0, dash)].push_back({n, i});
    }
}

std::vector<const PictureFile*> PictureIndex::ViewsFor(std::string_view modellNr) {
    std::vector<const PictureFile*> out;
    std::string key = FoldCase(PictureName(modellNr));
    if (key.empty()) return out;
    if (auto it = byName_.find(key); it != byName_.end())
        for (std::size_t i : it->second) out.push_back(&files_[i]);
    if (auto it = byBase_.find(key); it != byBase_.end()) {
        auto more = it->second;
        // By number, view 2 comes before view 10, which names alone would reverse.
        std::sort(more.begin(), more.end(), [&](auto& a, auto& b) {
            return a.first != b.first ? a.first < b.first
                                      : files_[a.second].name < files_[b.second].name;
        });
        for (auto& [n, i] : more) out.push_back(&files_[i]);
    }
    for (auto* f : out) const_cast<PictureFile*>(f)->used = true;
    return out;
}

std::vector<const PictureFile*> PictureIndex::Unused() const {
    std::vector<const PictureFile*> out;
    for (auto& f : files_)
        if (!f.used) out.push_back(&f);
    return out;
}

std::vector<PictureFile> PicturesOfCard(std::string_view workFile, std::string_view modellNrCp437) {
    std::vector<PictureFile> out;
    std::string name = cp437::ToUtf8(modellNrCp437);
    if (PictureName(name).empty()) return out;
    fs::path folder = FindPictureFolder(workFile);
    if (folder.empty()) return out;
    PictureIndex index(folder);
    // Copied, because the index and the files these pointers lead to end with this function.
    for (const PictureFile* f : index.ViewsFor(name)) out.push_back(*f);
    return out;
}

}  // namespace pics
