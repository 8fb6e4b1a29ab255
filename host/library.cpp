/*
 * Wraps dlopen and dlsym so that a failed load yields null symbols.
 */
#include "host/library.h"

#include <dlfcn.h>

namespace host {

void* LoadLibrary(const char* soname, std::string& error) {
    void* lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = ::dlerror();
        error = why ? why : soname;
    }
    return lib;
}

void* LibrarySymbol(void* library, const char* name) {
    // Null is RTLD_DEFAULT to glibc's dlsym, which would search the program's global symbols.
    return library ? ::dlsym(library, name) : nullptr;
}

}  // namespace host
