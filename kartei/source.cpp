/*
 * Feeds the inline readers from one reused block buffer, or from the caller's bytes, where Fill
 * has no file and so reports the end.
 */
#include "kartei/source.h"

#include <cerrno>

#include "kartei/report.h"

namespace kartei {

Source::Source(const std::string& path) : name_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) FailFile("Lesen von", path, errno);
}

Source::Source(InMemory, std::string_view bytes) : name_("(Eingabe)") {
    pos_ = scan_ = bytes.data();
    end_ = bytes.data() + bytes.size();
}

Source::~Source() {
    if (file_) std::fclose(file_);
}

bool Source::Fill() {
    if (!file_) return false;
    // Line and column must take in the old block before fread overwrites it and scan_ is reset.
    Sync();
    constexpr std::size_t kBlock = 1 << 20;
    buf_.resize(kBlock);
    std::size_t n = std::fread(buf_.data(), 1, kBlock, file_);
    if (n == 0) {
        if (std::ferror(file_)) FailFile("Lesen von", name_, errno);
        return false;
    }
    pos_ = scan_ = buf_.data();
    end_ = buf_.data() + n;
    return true;
}

}  // namespace kartei
