// A shared library loaded when it is first needed, so that a program starts
// without it (the image library pulls in a hundred more).
#pragma once

#include <string>

namespace host {

// The library by its file name ("libvips.so.42"); null when it cannot be
// loaded, with the reason in error. Stays loaded until the program ends.
void* LoadLibrary(const char* soname, std::string& error);
// A symbol of it; null when missing.
void* LibrarySymbol(void* library, const char* name);

}  // namespace host
