/*
 * Defines a null pointer for each FFmpeg function in the header's list and fills it by name at run
 * time. The first Load runs LoadOnce, which opens the four libraries, looks each function up
 * across them and then sets the log level through one of the pointers just filled. Calling through
 * a pointer is valid only after Load has returned true.
 */
#include "ffmpeg_dyn.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat::audio::ffdyn {

#define KELDAP_FFMPEG_DEFINE(name) decltype(&::name) name = nullptr;
KELDAP_FFMPEG_FUNCTIONS(KELDAP_FFMPEG_DEFINE)
#undef KELDAP_FFMPEG_DEFINE

namespace {

// The sonames of the versions we were built against (from pkg-config, see CMakeLists.txt).
const char *const kLibraries[] = {KELDAP_AVUTIL_SONAME, KELDAP_SWRESAMPLE_SONAME, KELDAP_AVCODEC_SONAME,
                                  KELDAP_AVFORMAT_SONAME};

bool LoadOnce() {
    void *handles[sizeof kLibraries / sizeof kLibraries[0]];
    for (size_t i = 0; i < sizeof kLibraries / sizeof kLibraries[0]; i++) {
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_GLOBAL);
        if (!handles[i]) {
            std::fprintf(stderr, "keldap: no codecs: %s\n", dlerror());
            return false;
        }
    }
    bool ok = true;
// The first library that has the name supplies it. A missing one only clears ok, so one run
// reports every missing name.
#define KELDAP_FFMPEG_RESOLVE(fn)                                        \
    for (void *h : handles)                                              \
        if (!fn) fn = reinterpret_cast<decltype(fn)>(dlsym(h, #fn));     \
    if (!fn) {                                                           \
        std::fprintf(stderr, "keldap: no codecs: %s is missing\n", #fn); \
        ok = false;                                                      \
    }
    KELDAP_FFMPEG_FUNCTIONS(KELDAP_FFMPEG_RESOLVE)
#undef KELDAP_FFMPEG_RESOLVE
    if (ok) {
        const char *log = std::getenv("KELDAP_CODEC_LOG");
        if (!log || std::strcmp(log, "1") != 0) av_log_set_level(AV_LOG_FATAL);
    }
    return ok;
}

}  // namespace

bool Load() {
    static const bool loaded = LoadOnce();
    return loaded;
}

}  // namespace plat::audio::ffdyn
