// The one test of whether a card's field holds a word: the search, marking
// by word and kartei's list all ask it, so they find the same cards.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "store/store.h"

namespace store {

// True when `word` occurs in field f of the raw card record as a run of
// consecutive bytes. Upper and lower case differ; blanks count. The empty
// word is in every field (callers that take it for "no search" say so
// before they ask).
inline bool FieldContains(const uint8_t* record, Field f, std::string_view word) {
    const FieldLayout& l = kLayout[f];
    const std::size_t len = record[l.offset] < l.maxLength ? record[l.offset] : l.maxLength;
    if (word.empty()) return true;
    if (word.size() > len) return false;
    // Fields are at most 33 bytes: a plain loop that looks at the first and
    // last byte before comparing the rest beats a general search here.
    const char* text = reinterpret_cast<const char*>(record) + l.offset + 1;
    const std::size_t wl = word.size();
    const char first = word[0], last = word[wl - 1];
    for (std::size_t i = 0; i + wl <= len; ++i)
        if (text[i] == first && text[i + wl - 1] == last &&
            std::memcmp(text + i, word.data(), wl) == 0)
            return true;
    return false;
}

}  // namespace store
