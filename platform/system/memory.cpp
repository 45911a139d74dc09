// Global and local memory: blocks from the C heap behind handles of our own.
//
// A handle is a number from a counter that is never reused, so a stale
// handle finds nothing and is refused.  The block table is guarded by one
// mutex: the program only allocates on the UI thread, but a device thread may
// ask for a block's size or flags.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/kernel.h"
#include "platform/test_kernel.h"

namespace {

// The value tags each block and indexes g_live, g_failAlloc and g_failLock, so it must stay 0 and
// 1.
enum Heap { kGlobal = 0, kLocal = 1 };

struct Block {
    Heap heap;
    UINT flags;           // allocation flags as given (moveable, discardable, share)
    size_t size;          // bytes the program asked for
    unsigned char *data;  // nullptr for a discarded (zero-size moveable) block
    // While this is above 0, ReAlloc keeps the address fixed unless its caller passes
    // GMEM_MOVEABLE.
    int locks;
};

// Not recursive: the entry points take it once, and Find and FaultFires rely on their caller
// holding it.
std::mutex g_lock;
std::unordered_map<uintptr_t, Block> g_blocks;
uintptr_t g_nextHandle = 0x1006;
int g_live[2] = {0, 0};
// Countdown to an injected failure: the call that brings it to 0 fails.
int g_failAlloc[2] = {0, 0};
int g_failLock[2] = {0, 0};

// With a countdown of 2, the first call lowers it to 1 and passes, the second reaches 0 and fails,
// and later calls see 0 and pass.
bool FaultFires(int &countdown) { return countdown > 0 && --countdown == 0; }

// A handle from the other heap is treated as unknown. The pointer is good only while g_lock is
// held, since Free erases the entry.
Block *Find(HANDLE h, Heap heap) {
    auto it = g_blocks.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_blocks.end() || it->second.heap != heap) return nullptr;
    return &it->second;
}

UINT DiscardableFlag(Heap heap) { return heap == kGlobal ? GMEM_DISCARDABLE : LMEM_DISCARDABLE; }

HANDLE Alloc(Heap heap, UINT flags, size_t bytes) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (FaultFires(g_failAlloc[heap])) return nullptr;
    unsigned char *data = nullptr;
    // A moveable request for 0 bytes gets a handle but no memory; Lock refuses it until ReAlloc
    // gives it a size.
    if (bytes > 0 || !(flags & GMEM_MOVEABLE)) {
        // A fixed block of 0 bytes still gets an address of its own.
        data = static_cast<unsigned char *>((flags & GMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1)
                                                                    : malloc(bytes ? bytes : 1));
        if (!data) return nullptr;
    }
    uintptr_t id = g_nextHandle;
    g_nextHandle += 4;
    // Zeroing and modify are instructions for one call, not properties of the block, so they are
    // not stored.
    g_blocks[id] = Block{heap, flags & ~(UINT)(GMEM_ZEROINIT | GMEM_MODIFY), bytes, data, 0};
    ++g_live[heap];
    return reinterpret_cast<HANDLE>(id);
}

// The handle stays the same on success, even when the data moves, so g_live is unchanged. On
// failure nullptr comes back and the old block is untouched.
HANDLE ReAlloc(Heap heap, HANDLE h, size_t bytes, UINT flags) {
    std::lock_guard<std::mutex> hold(g_lock);
    Block *b = Find(h, heap);
    if (!b) return nullptr;
    // Only the moveable and discardable bits change here; the byte count is ignored.
    if (flags & GMEM_MODIFY) {
        UINT keep = b->flags & ~(UINT)(GMEM_MOVEABLE | DiscardableFlag(heap));
        b->flags = keep | (flags & (GMEM_MOVEABLE | DiscardableFlag(heap)));
        return h;
    }
    if (bytes == 0) return nullptr;
    bool mayMove = (b->locks == 0 && (b->flags & GMEM_MOVEABLE)) || (flags & GMEM_MOVEABLE);
    // A fixed block of 100 bytes can become 60 here, but a request for 200 falls through and is
    // refused.
    if (b->data && bytes <= b->size && !mayMove) {
        b->size = bytes;  // shrink in place: the locked address stays valid
        return h;
    }
    if (!mayMove && b->data) return nullptr;
    // For a discarded block the data is nullptr, so realloc acts as malloc and revives it. The
    // result is held apart because a failed realloc leaves the old memory valid.
    unsigned char *grown = static_cast<unsigned char *>(realloc(b->data, bytes));
    if (!grown) return nullptr;
    // Only the added tail is cleared: growing from 100 to 160 bytes zeroes 60 bytes at offset 100.
    if ((flags & GMEM_ZEROINIT) && bytes > b->size) std::memset(grown + b->size, 0, bytes - b->size);
    b->data = grown;
    b->size = bytes;
    return h;
}

LPVOID Lock(Heap heap, HANDLE h) {
    std::lock_guard<std::mutex> hold(g_lock);
    // The countdown runs before the handle is looked up, so a call with a bad handle counts too.
    if (FaultFires(g_failLock[heap])) return nullptr;
    Block *b = Find(h, heap);
    if (!b || !b->data) return nullptr;
    ++b->locks;
    return b->data;
}

BOOL Unlock(Heap heap, HANDLE h) {
    std::lock_guard<std::mutex> hold(g_lock);
    Block *b = Find(h, heap);
    if (!b || b->locks == 0) return FALSE;
    // After two locks, the first unlock gives TRUE and the second FALSE. FALSE also answers an
    // unknown or unlocked handle.
    return --b->locks > 0;
}

HANDLE Free(Heap heap, HANDLE h) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_blocks.find(reinterpret_cast<uintptr_t>(h));
    // Failure is reported by returning the handle itself, success by nullptr.
    if (it == g_blocks.end() || it->second.heap != heap) return h;
    free(it->second.data);
    g_blocks.erase(it);
    --g_live[heap];
    return nullptr;
}

size_t Size(Heap heap, HANDLE h) {
    std::lock_guard<std::mutex> hold(g_lock);
    Block *b = Find(h, heap);
    // An unknown handle and a discarded block both give 0.
    return b && b->data ? b->size : 0;
}

UINT Flags(Heap heap, HANDLE h) {
    std::lock_guard<std::mutex> hold(g_lock);
    Block *b = Find(h, heap);
    if (!b) return GMEM_INVALID_HANDLE;
    // The count is capped at its mask so that many locks cannot spill into the flag bits above it.
    UINT f = (UINT)std::min(b->locks, (int)GMEM_LOCKCOUNT);
    if (b->flags & DiscardableFlag(heap)) f |= DiscardableFlag(heap);
    if (!b->data) f |= GMEM_DISCARDED;
    if (heap == kGlobal && (b->flags & GMEM_SHARE)) f |= GMEM_SHARE;
    return f;
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, DWORD bytes) { return Alloc(kGlobal, flags, bytes); }
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags) { return ReAlloc(kGlobal, mem, bytes, flags); }
LPVOID WINAPI GlobalLock(HGLOBAL mem) { return Lock(kGlobal, mem); }
BOOL WINAPI GlobalUnlock(HGLOBAL mem) { return Unlock(kGlobal, mem); }
HGLOBAL WINAPI GlobalFree(HGLOBAL mem) { return Free(kGlobal, mem); }
DWORD WINAPI GlobalSize(HGLOBAL mem) { return (DWORD)Size(kGlobal, mem); }
UINT WINAPI GlobalFlags(HGLOBAL mem) { return Flags(kGlobal, mem); }

HGLOBAL WINAPI GlobalHandle(LPCVOID pointer) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Discarded blocks hold a null address, so without this test a null pointer would match one of
    // them.
    if (!pointer) return nullptr;
    // A linear search that matches only a block's start address, not a pointer into its middle.
    for (auto &[id, b] : g_blocks)
        if (b.heap == kGlobal && b.data == pointer) return reinterpret_cast<HGLOBAL>(id);
    return nullptr;
}

HLOCAL WINAPI LocalAlloc(UINT flags, UINT bytes) { return Alloc(kLocal, flags, bytes); }
HLOCAL WINAPI LocalReAlloc(HLOCAL mem, UINT bytes, UINT flags) { return ReAlloc(kLocal, mem, bytes, flags); }
LPVOID WINAPI LocalLock(HLOCAL mem) { return Lock(kLocal, mem); }
BOOL WINAPI LocalUnlock(HLOCAL mem) { return Unlock(kLocal, mem); }
HLOCAL WINAPI LocalFree(HLOCAL mem) { return Free(kLocal, mem); }
UINT WINAPI LocalSize(HLOCAL mem) { return (UINT)Size(kLocal, mem); }
UINT WINAPI LocalFlags(HLOCAL mem) { return Flags(kLocal, mem); }

// Replaces any countdown still pending; a negative n cancels, like 0.
void TestFailGlobalAlloc(int n) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_failAlloc[kGlobal] = n > 0 ? n : 0;
}
void TestFailGlobalLock(int n) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_failLock[kGlobal] = n > 0 ? n : 0;
}
void TestFailLocalAlloc(int n) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_failAlloc[kLocal] = n > 0 ? n : 0;
}
void TestFailLocalLock(int n) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_failLock[kLocal] = n > 0 ? n : 0;
}
// Discarded blocks count as well, since their handles still have to be freed.
int TestLiveGlobalBlocks() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_live[kGlobal];
}
int TestLiveLocalBlocks() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_live[kLocal];
}
