#include "pictures/cache.h"

namespace pics {

const scr::PictureOutput* PictureCache::Find(const std::string& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == key) {
            entries_.splice(entries_.begin(), entries_, it);
            return &entries_.front().second;
        }
    return nullptr;
}

const scr::PictureOutput& PictureCache::Put(std::string key, scr::PictureOutput out) {
    bytes_ += out.Bytes();
    entries_.emplace_front(std::move(key), std::move(out));
    // The newest stays even when it alone is over the budget: it is on screen.
    while (bytes_ > budget_ && entries_.size() > 1) {
        bytes_ -= entries_.back().second.Bytes();
        entries_.pop_back();
    }
    return entries_.front().second;
}

void PictureCache::Clear() {
    entries_.clear();
    bytes_ = 0;
}

}  // namespace pics
