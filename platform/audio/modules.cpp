// The two pseudo-modules and their ordinals (see platform/modules.h).
#include <strings.h>

#include <cstring>

#include "platform/mmsystem.h"
#include "platform/msacm.h"

namespace {

// One entry point, found by ordinal or by exact name. GetProcAddress returns proc as a plain
// FARPROC, so a caller must cast it back to the function's real type before the call.
struct Export {
    WORD ordinal;
    const char *name;
    FARPROC proc;
};

template <class F>
FARPROC Proc(F f) {
    // Through void(*)(): the one function-pointer type any other converts to without complaint.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

const Export kMmsystem[] = {
    {802, "mixerOpen", Proc(mixerOpen)},
    {803, "mixerClose", Proc(mixerClose)},
    {805, "mixerGetLineInfo", Proc(mixerGetLineInfo)},
    {807, "mixerGetLineControls", Proc(mixerGetLineControls)},
    {808, "mixerGetControlDetails", Proc(mixerGetControlDetails)},
};
const Export kMsacm[] = {
    {30, "acmFormatTagDetails", Proc(acmFormatTagDetails)},
};

struct Module {
    const char *file;  // lower case, without ".dll"
    uintptr_t handle;  // 32 or more: below is an error code
    const Export *exports;
    size_t count;
};
const Module kModules[] = {
    {"mmsystem", 0x7F01, kMmsystem, sizeof kMmsystem / sizeof *kMmsystem},
    {"msacm", 0x7F02, kMsacm, sizeof kMsacm / sizeof *kMsacm},
};

// The value 2 that a failed LoadLibrary returns matches no entry, so FreeLibrary answers FALSE for
// it and GetProcAddress null.
const Module *ByHandle(HINSTANCE h) {
    for (const Module &m : kModules)
        if ((uintptr_t)h == m.handle) return &m;
    return nullptr;
}

}  // namespace

HINSTANCE WINAPI LoadLibrary(LPCSTR name) {
    if (!name) return reinterpret_cast<HINSTANCE>(2);
    const char *base = strrchr(name, '/');
    base = base ? base + 1 : name;
    size_t n = strlen(base);
    // "MMSYSTEM.DLL" goes from 12 characters to 8 and then matches "mmsystem".
    if (n > 4 && strcasecmp(base + n - 4, ".dll") == 0) n -= 4;
    // The lengths must agree first: strncasecmp over n characters alone would let "mm" match
    // "mmsystem".
    for (const Module &m : kModules)
        if (strlen(m.file) == n && strncasecmp(base, m.file, n) == 0) return reinterpret_cast<HINSTANCE>(m.handle);
    return reinterpret_cast<HINSTANCE>(2);  // file not found
}

// No load count is kept: a known handle still works after it is freed.
BOOL WINAPI FreeLibrary(HINSTANCE h) { return ByHandle(h) != nullptr; }

FARPROC WINAPI GetProcAddress(HINSTANCE h, LPCSTR proc) {
    const Module *m = ByHandle(h);
    if (!m || !proc) return nullptr;
    for (size_t i = 0; i < m->count; i++) {
        const Export &e = m->exports[i];
        // An ordinal is a small number in the pointer itself (803 finds mixerClose), so it must be
        // told apart before strcmp reads through it.
        if (IS_INTRESOURCE(proc) ? (UINT_PTR)proc == e.ordinal : strcmp(proc, e.name) == 0) return e.proc;
    }
    return nullptr;
}
