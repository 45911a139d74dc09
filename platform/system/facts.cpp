// Version and processor facts, error mode, module path, procedure instances,
// the tick count, Yield and the text classification of the stand-in.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <unistd.h>

#include "clock.h"
#include "platform/kernel.h"
#include "platform/test_kernel.h"

namespace {

// 10.0 (low word: major in the low byte) on DOS 7.10 (high word: major in
// the high byte).
constexpr DWORD kDefaultVersion = 0x070A000A;
constexpr DWORD kDefaultWinFlags = WF_PMODE | WF_CPU386 | WF_CPU486 | WF_ENHANCED | WF_80x87 | WF_PAGING;

std::atomic<DWORD> g_version{kDefaultVersion};
std::atomic<DWORD> g_winFlags{kDefaultWinFlags};
std::atomic<UINT> g_errorMode{0};

// Tells a character passed in place of a pointer: any value below 65536 counts as one.
bool IsHighWordZero(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

}  // namespace

DWORD WINAPI GetVersion(void) { return g_version; }
DWORD WINAPI GetWinFlags(void) { return g_winFlags; }
// Hands back the mode it replaces, so a caller can restore it later.
UINT WINAPI SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

int WINAPI GetModuleFileName(HINSTANCE, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    char path[KELDAP_PATH_MAX];
    // readlink writes no terminator, so the length comes from its result and the zero is added
    // after the copy.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        buffer[0] = 0;
        return 0;
    }
    // A short buffer gets a cut path, and the result is the cut length: size 5 yields 4 characters
    // and the zero.
    size_t len = std::min((size_t)n, (size_t)size - 1);
    std::copy(path, path + len, buffer);
    buffer[len] = 0;
    return (int)len;
}

// The procedure serves as its own instance, which leaves FreeProcInstance nothing to release.
FARPROC WINAPI MakeProcInstance(FARPROC proc, HINSTANCE) { return proc; }
void WINAPI FreeProcInstance(FARPROC) {}

// Wraps to zero after about 49.7 days of milliseconds, so compare ticks by unsigned subtraction.
DWORD WINAPI GetTickCount(void) { return (DWORD)(plat::NowUs() / 1000); }

void WINAPI Yield(void) {
    if (plat::ClockIsVirtual()) {
        // Virtual time would stand still in a loop that polls the clock and yields; one
        // millisecond a call lets it move on and fires the sources due.
        plat::ClockAdvanceTo(plat::NowUs() + 1000);
        return;
    }
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
}

// The bytes that can start a multi-byte UTF-8 character. Such a character may take three or four
// bytes, so stepping by two after a lead byte is not enough.
BOOL WINAPI IsDBCSLeadByte(BYTE byte) { return byte >= 0xC2 && byte <= 0xF4; }

LPSTR WINAPI AnsiUpper(LPSTR text) {
    if (IsHighWordZero(text)) {
        // Only the low byte counts, and the answer is a character in pointer form, not an address:
        // 0x61 gives 0x41. NULL comes back as NULL.
        int c = (int)reinterpret_cast<uintptr_t>(text) & 0xFF;
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        return reinterpret_cast<LPSTR>((uintptr_t)c);
    }
    // Changes ASCII letters in place; the bytes of multi-byte UTF-8 characters lie above 0x7F and
    // stay as they are, so the length never changes.
    for (char *p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    return text;
}

LPSTR WINAPI AnsiLower(LPSTR text) {
    if (IsHighWordZero(text)) {
        int c = (int)reinterpret_cast<uintptr_t>(text) & 0xFF;
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        return reinterpret_cast<LPSTR>((uintptr_t)c);
    }
    for (char *p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
    return text;
}

void TestSetVersion(DWORD version) { g_version = version; }
void TestSetWinFlags(DWORD flags) { g_winFlags = flags; }
UINT TestErrorMode() { return g_errorMode; }

void TestKernelReset() {
    g_version = kDefaultVersion;
    g_winFlags = kDefaultWinFlags;
    g_errorMode = 0;
    TestFailGlobalAlloc(0);
    TestFailGlobalLock(0);
    TestFailLocalAlloc(0);
    TestFailLocalLock(0);
    TestDiskFullAfter(-1);
    TestFailFileViews(false);
    TestSetDiskSpace(0, 0, 0);
    // Recording stops before the log is cleared, so no later spawn can slip into the emptied log.
    TestRecordSpawns(false);
    TestClearSpawnLog();
    TestSetVolumeControl("");
}
