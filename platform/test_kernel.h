// Test control of the kernel services (kernel.h, mmio.h).
//
// Every setting is process-wide and stays until changed or until
// TestKernelReset(), which restores the real behaviour: a test that changes
// something calls TestKernelReset() when it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "types.h"

// Reported facts.  Defaults: version 0x070A000A (10.0 on DOS 7.10), flags
// WF_PMODE | WF_CPU386 | WF_CPU486 | WF_ENHANCED | WF_80x87 | WF_PAGING.
void TestSetVersion(DWORD version);
void TestSetWinFlags(DWORD flags);
UINT TestErrorMode();  // what SetErrorMode last stored

// Memory faults.  n counts calls from now: 1 fails the next call of that
// routine, 2 the one after it, and so on; exactly that one call fails, later
// ones succeed again.  0 cancels.  GlobalReAlloc and LocalReAlloc are not
// allocations in this sense.
void TestFailGlobalAlloc(int n);
void TestFailGlobalLock(int n);
void TestFailLocalAlloc(int n);
void TestFailLocalLock(int n);
// Blocks allocated and not yet freed, so a test can check nothing leaked.
int TestLiveGlobalBlocks();
int TestLiveLocalBlocks();

// Disk full: after n more bytes added to files (by mmioWrite, mmioCreateChunk,
// mmioAscend's pad byte, _lwrite, _hwrite), every write that would make a
// file longer stops there, as on a full disk: a short count with what fitted,
// then -1.  Overwriting bytes a file already holds still works.  n < 0
// turns the fault off.  Profile files are not affected.
void TestDiskFullAfter(int64_t n);

// Shared file views refused (mmioMapView answers nullptr), as on a file
// system that cannot map files; off again with false.
void TestFailFileViews(bool fail);

// Disk space reported for every path: free bytes, total bytes and bytes per
// cluster (a multiple of 512 gives 512-byte sectors, else one sector per
// cluster).  clusterBytes 0 turns the override off.
void TestSetDiskSpace(uint64_t freeBytes, uint64_t totalBytes, DWORD clusterBytes);

// Programs started by WinExec and WinHelp.  While recording is on nothing is
// started: each program that would have run is appended as its argument
// vector (argv[0] the program's path or name), and the call answers as if it
// had started.
void TestRecordSpawns(bool on);
std::vector<std::vector<std::string>> TestSpawnLog();
void TestClearSpawnLog();
// Where WinExec looks for the volume control ("" restores the search of
// $PATH for pavucontrol), so both the installed and the missing case can be
// tested on any machine.
void TestSetVolumeControl(const char *path);

void TestKernelReset();
