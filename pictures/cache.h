// The last pictures made ready for the terminal, so that stepping back to one
// already shown is quick; the oldest go when the kept bytes pass the budget.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <utility>

#include "screen/picture.h"

namespace pics {

constexpr std::size_t kCacheBudget = 32u << 20;

class PictureCache {
  public:
    explicit PictureCache(std::size_t budget = kCacheBudget) : budget_(budget) {}
    // Null when not kept; a hit becomes the newest.
    const scr::PictureOutput* Find(const std::string& key);
    const scr::PictureOutput& Put(std::string key, scr::PictureOutput out);
    std::size_t Bytes() const { return bytes_; }
    std::size_t Count() const { return entries_.size(); }
    void Clear();

  private:
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<std::pair<std::string, scr::PictureOutput>> entries_;  // newest first
};

}  // namespace pics
