#include "main/database/names.h"

namespace kt {

bool IsSafeTypedName(std::string_view text) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return false;
    if (text.find("..") != std::string_view::npos) return false;
    for (unsigned char c : text) {
        if (c < 32 || c == 127) return false;
        if (c == '/' || c == '\\' || c == '*' || c == '?') return false;
    }
    return true;
}

std::string TypedCardFileName(std::string_view text) {
    auto dot = text.find('.');
    if (dot == std::string_view::npos) return std::string(text) + ".KTD";
    return std::string(text.substr(0, dot + 1)) + "KTD";
}

}  // namespace kt
