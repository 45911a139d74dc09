/*
 * Binds libmpg123 at run time: the list macro is expanded once to define a null pointer per entry
 * point and once to fill each through dlsym. Load must have returned true before a caller uses the
 * pointers, which are null until then.
 */
#include "mpg123_dyn.h"

#include <dlfcn.h>

#include <cstdio>

namespace plat::audio::mpgdyn {

#define KELDAP_MPG123_DEFINE(name) decltype(&::name) name = nullptr;
KELDAP_MPG123_FUNCTIONS(KELDAP_MPG123_DEFINE)
#undef KELDAP_MPG123_DEFINE

namespace {

bool LoadOnce() {
    void *handle = dlopen(KELDAP_MPG123_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "keldap: MPEG audio through the general codecs: %s\n", dlerror());
        return false;
    }
    // A missing symbol does not end the lookup, so one run reports each name that is absent.
    bool ok = true;
#define KELDAP_MPG123_RESOLVE(fn)                                                                    \
    fn = reinterpret_cast<decltype(fn)>(dlsym(handle, #fn));                                         \
    if (!fn) {                                                                                       \
        std::fprintf(stderr, "keldap: MPEG audio through the general codecs: %s is missing\n", #fn); \
        ok = false;                                                                                  \
    }
    KELDAP_MPG123_FUNCTIONS(KELDAP_MPG123_RESOLVE)
#undef KELDAP_MPG123_RESOLVE
    // A no-op since the library's 1.27; older ones need it once before the first handle.
    if (ok && mpg123_init() != MPG123_OK) ok = false;
    return ok;
}

}  // namespace

// The static keeps a failure too: later calls neither retry nor log again.
bool Load() {
    static const bool loaded = LoadOnce();
    return loaded;
}

}  // namespace plat::audio::mpgdyn
