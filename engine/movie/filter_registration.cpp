/*
 * Loads a filter library, calls one of its parameterless entries and frees the library again,
 * trying the library under the primary data root before the loader's own search.
 */
#include "movie/filter_registration.h"

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "resources/search_roots.h"

namespace movie {

bool CallFilterEntry(const char* library, const char* entry) {
    void* handle = nullptr;
    if (!kav::PrimaryRoot().empty()) handle = ::dlopen((kav::PrimaryRoot() + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    using Entry = int32_t (*)();
    auto fn = reinterpret_cast<Entry>(::dlsym(handle, entry));
    if (fn) fn();
    ::dlclose(handle);
    // True whenever the entry was found, whatever value it returned.
    return fn != nullptr;
}

}  // namespace movie
