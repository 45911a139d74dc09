// Global and local memory: lock counts, resizing, bad handles, and each
// injected fault failing exactly the call it names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/test_kernel.h"

namespace {

struct Memory : ::testing::Test {
    int globals = 0, locals = 0;
    void SetUp() override {
        globals = TestLiveGlobalBlocks();
        locals = TestLiveLocalBlocks();
    }
    void TearDown() override {
        TestKernelReset();
        EXPECT_EQ(TestLiveGlobalBlocks(), globals) << "global blocks leaked";
        EXPECT_EQ(TestLiveLocalBlocks(), locals) << "local blocks leaked";
    }
};

TEST_F(Memory, LockCountsAndUnlockResult) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 1000);
    ASSERT_TRUE(g);
    EXPECT_EQ(GlobalSize(g), 1000u);
    EXPECT_EQ(TestLiveGlobalBlocks(), globals + 1);
    auto *p = static_cast<unsigned char *>(GlobalLock(g));
    ASSERT_TRUE(p);
    EXPECT_EQ(p[0] | p[999], 0);  // zero-filled
    EXPECT_EQ(GlobalLock(g), p);  // the address stays
    EXPECT_EQ(GlobalFlags(g) & GMEM_LOCKCOUNT, 2u);
    EXPECT_TRUE(GlobalFlags(g) & GMEM_SHARE);
    EXPECT_TRUE(GlobalUnlock(g));   // still locked once
    EXPECT_FALSE(GlobalUnlock(g));  // now unlocked
    EXPECT_FALSE(GlobalUnlock(g));  // not locked at all
    EXPECT_EQ(GlobalHandle(p), g);
    EXPECT_EQ(GlobalFree(g), nullptr);

    HLOCAL l = LocalAlloc(LMEM_MOVEABLE, 44);
    ASSERT_TRUE(l);
    ASSERT_TRUE(LocalLock(l));
    EXPECT_EQ(LocalFlags(l) & LMEM_LOCKCOUNT, 1u);
    EXPECT_FALSE(LocalUnlock(l));
    EXPECT_EQ(LocalSize(l), 44u);
    EXPECT_EQ(LocalFree(l), nullptr);
}

TEST_F(Memory, BadAndStaleHandlesAreRefused) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 16);
    HLOCAL l = LocalAlloc(LMEM_MOVEABLE, 16);
    // A handle of the other heap is not a block of this one.
    EXPECT_EQ(GlobalLock(l), nullptr);
    EXPECT_EQ(LocalLock(g), nullptr);
    EXPECT_EQ(GlobalFree(l), l);
    ASSERT_EQ(GlobalFree(g), nullptr);
    ASSERT_EQ(LocalFree(l), nullptr);
    // Freed: every call gives its failure value.
    EXPECT_EQ(GlobalLock(g), nullptr);
    EXPECT_FALSE(GlobalUnlock(g));
    EXPECT_EQ(GlobalSize(g), 0u);
    EXPECT_EQ(GlobalFlags(g), (UINT)GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalFree(g), g);
    EXPECT_EQ(LocalFree(l), l);
    EXPECT_EQ(GlobalReAlloc(g, 32, 0), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    // A new block never gets an old handle back.
    HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_NE(again, g);
    GlobalFree(again);
}

TEST_F(Memory, ReAllocKeepsContentsAndLockedAddresses) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 4);
    auto *p = static_cast<char *>(GlobalLock(g));
    memcpy(p, "abcd", 4);
    // Locked: growing without GMEM_MOVEABLE would move it, so it is refused;
    // shrinking stays in place.
    EXPECT_EQ(GlobalReAlloc(g, 1 << 20, 0), nullptr);
    EXPECT_EQ(GlobalSize(g), 4u);
    EXPECT_EQ(GlobalReAlloc(g, 2, 0), g);
    EXPECT_EQ(GlobalLock(g), p);
    GlobalUnlock(g);
    GlobalUnlock(g);
    EXPECT_EQ(GlobalReAlloc(g, 1 << 20, GMEM_ZEROINIT), g);
    p = static_cast<char *>(GlobalLock(g));
    EXPECT_EQ(std::string(p, 2), "ab");
    EXPECT_EQ(p[(1 << 20) - 1], 0);
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), nullptr);
}

TEST_F(Memory, EachInjectedFaultFailsExactlyTheCallItNames) {
    struct Case {
        const char *name;
        void (*arm)(int);
        bool global, lock;
    } cases[] = {
        {"global alloc", TestFailGlobalAlloc, true, false},
        {"global lock", TestFailGlobalLock, true, true},
        {"local alloc", TestFailLocalAlloc, false, false},
        {"local lock", TestFailLocalLock, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arm(3);
        std::vector<HANDLE> blocks;
        std::vector<bool> allocOk, lockOk;
        for (int i = 0; i < 5; ++i) {
            HANDLE h = c.global ? GlobalAlloc(GMEM_MOVEABLE, 64) : LocalAlloc(LMEM_MOVEABLE, 64);
            allocOk.push_back(h != nullptr);
            if (!h) {
                lockOk.push_back(false);
                continue;
            }
            blocks.push_back(h);
            lockOk.push_back((c.global ? GlobalLock(h) : LocalLock(h)) != nullptr);
        }
        for (int i = 0; i < 5; ++i) {
            bool third = i == 2;
            EXPECT_EQ(allocOk[(size_t)i], !(third && !c.lock)) << "call " << i + 1;
            EXPECT_EQ(lockOk[(size_t)i], !third) << "call " << i + 1;
        }
        // The other heap and the other routine were never touched.
        HANDLE other = c.global ? LocalAlloc(LMEM_MOVEABLE, 8) : GlobalAlloc(GMEM_MOVEABLE, 8);
        EXPECT_TRUE(other);
        c.global ? (void)LocalFree(other) : (void)GlobalFree(other);
        for (HANDLE h : blocks) c.global ? (void)GlobalFree(h) : (void)LocalFree(h);
    }
}

}  // namespace
