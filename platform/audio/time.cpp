// Multimedia time on the stand-in's clock.
#include <atomic>

#include "platform/mmsystem.h"
#include "platform/system/clock.h"
#include "platform/test_audio.h"

namespace {
std::atomic<DWORD> g_offsetMs{0};
}

// Whole milliseconds, rounded down; the DWORD sum wraps modulo 2^32, so an offset of 0xFFFFFFFF
// sets the time back by 1 ms.
DWORD WINAPI timeGetTime(void) { return (DWORD)(plat::NowUs() / 1000) + g_offsetMs.load(); }

// Refuses only a period of 0 and keeps no state.
MMRESULT WINAPI timeBeginPeriod(UINT uPeriod) { return uPeriod >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }

MMRESULT WINAPI timeEndPeriod(UINT uPeriod) { return uPeriod >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }

void TestSetTimeOffsetMs(DWORD offsetMs) { g_offsetMs = offsetMs; }
