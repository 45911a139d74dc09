/*
 * Defines the libpulse function pointers and fills them from the shared library on the first
 * Load(). The macro must be set before the header, whose redirects would otherwise turn the plain
 * names used here into qualified ones.
 */
#define KELDAP_PULSE_DYN_DEFINE
#include "pulse_dyn.h"

#include <dlfcn.h>

#include <cstdio>

namespace plat::audio::pulsedyn {

#define KELDAP_PULSE_DEFINE(name) decltype(&::name) name = nullptr;
KELDAP_PULSE_FUNCTIONS(KELDAP_PULSE_DEFINE)
#undef KELDAP_PULSE_DEFINE

namespace {

bool LoadOnce() {
    void *handle = dlopen(KELDAP_PULSE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "keldap: no sound server client library: %s\n", dlerror());
        return false;
    }
    // A missing symbol does not end the pass, so one run reports them all.
    bool ok = true;
#define KELDAP_PULSE_RESOLVE(fn)                                                                                \
    fn = reinterpret_cast<decltype(fn)>(dlsym(handle, #fn));                                                    \
    if (!fn) {                                                                                                  \
        std::fprintf(stderr, "keldap: %s: %s is missing, so there are no devices\n", KELDAP_PULSE_SONAME, #fn); \
        ok = false;                                                                                             \
    }
    KELDAP_PULSE_FUNCTIONS(KELDAP_PULSE_RESOLVE)
#undef KELDAP_PULSE_RESOLVE
    return ok;
}

}  // namespace

bool Load() {
    // The static's initialisation makes concurrent first callers wait for one LoadOnce(), and
    // keeps a failure as well as a success.
    static const bool loaded = LoadOnce();
    return loaded;
}

}  // namespace plat::audio::pulsedyn
