// Version facts, Yield on the virtual clock, disk space, plain file I/O and
// the programs WinExec and WinHelp start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel.h"
#include "platform/system/clock.h"
#include "platform/test_kernel.h"
#include "scratch.h"

namespace {

// Checks the kernel layer through the calls a program makes: version and flags, ticks, disk space,
// file handles, started programs and text case. Most tests first set an override or a limit with a
// Test function, then compare return values, file contents or the spawn log with worked results.
// Those overrides are shared state, so the fixture resets them after each test. Environment
// variables and the interface language are put back by the test that changes them.
struct Kernel : ::testing::Test {
    ScratchFolder dir;
    void TearDown() override {
        // Teardown runs even when an ASSERT leaves the test body early, so no override reaches the
        // next test.
        TestKernelReset();
        plat::ClockSetVirtual(false);
    }
};

TEST_F(Kernel, ReportedFacts) {
    DWORD v = GetVersion();
    EXPECT_EQ(LOBYTE(LOWORD(v)), 10);  // major
    EXPECT_EQ(HIBYTE(LOWORD(v)), 0);   // minor
    EXPECT_EQ(HIWORD(v), 0x070A);      // DOS 7.10
    EXPECT_TRUE(GetWinFlags() & WF_CPU386);
    EXPECT_TRUE(GetWinFlags() & WF_ENHANCED);
    EXPECT_FALSE(GetWinFlags() & WF_CPU286);
    TestSetVersion(0x0A03);
    TestSetWinFlags(WF_CPU286 | WF_STANDARD);
    EXPECT_EQ(GetVersion(), 0x0A03u);
    EXPECT_EQ(GetWinFlags(), (DWORD)(WF_CPU286 | WF_STANDARD));
    // The call returns the previous mode, so the second call both proves the first took effect and
    // sets the mode back to 0.
    EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), 0u);
    EXPECT_EQ(SetErrorMode(0), (UINT)SEM_NOOPENFILEERRORBOX);

    char path[KELDAP_PATH_MAX];
    int n = GetModuleFileName(nullptr, path, sizeof path);
    ASSERT_GT(n, 0);
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(access(path, X_OK), 0);
    char small[5];
    // Five bytes hold four characters and the terminator. The result is the truncated length, 4,
    // not the length of the full path.
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 4);
    EXPECT_EQ(strlen(small), 4u);
}

TEST_F(Kernel, YieldAdvancesTheVirtualClockSoAWaitLoopEnds) {
    // The clock is set in microseconds and ticks are milliseconds: 5000000 gives a tick count of
    // 5000.
    plat::ClockSetVirtual(true, 5000000);
    DWORD start = GetTickCount();
    EXPECT_EQ(start, 5000u);
    int yields = 0;
    // Each Yield moves the clock one tick, so 20 ticks take 20 calls. The limit of 1000 ends the
    // loop if the clock stands still.
    while (GetTickCount() - start < 20 && yields < 1000) {
        Yield();
        ++yields;
    }
    EXPECT_EQ(yields, 20);
}

TEST_F(Kernel, DiskSpaceOfAPathThatDoesNotExistYet) {
    const std::string future = dir / "not/yet/made/rec.wav";
    DWORD spc = 0, bps = 0, freeC = 0, totalC = 0;
    ASSERT_TRUE(GetDiskFreeSpace(future.c_str(), &spc, &bps, &freeC, &totalC));
    // None of the folders below the scratch folder exist, so the expected figures come from the
    // scratch folder itself.
    struct statvfs fs;
    ASSERT_EQ(statvfs(dir.path.c_str(), &fs), 0);
    uint64_t unit = fs.f_frsize;
    EXPECT_EQ((uint64_t)spc * bps, unit);
    // The largest count that leaves one cluster of room below 2 GiB. With 4096-byte units,
    // (2147483647 - 4096) / 4096 gives 524286.
    uint64_t cap = (0x7FFFFFFFull - unit) / unit;
    EXPECT_EQ(totalC, std::min<uint64_t>(fs.f_blocks, cap));
    // Free space can change between two calls, so only its upper limit is checked, not an exact
    // count.
    EXPECT_LE((uint64_t)freeC * spc * bps + (uint64_t)spc * bps, 0x7FFFFFFFull);

    uint64_t avail = 0, total = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx(future.c_str(), &avail, &total, nullptr));
    EXPECT_EQ(total, (uint64_t)fs.f_blocks * unit);
    EXPECT_TRUE(GetDiskFreeSpace("relative/name.wav", nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(GetDiskFreeSpace("", nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Kernel, DiskSpaceOverrideAndThe32BitCap) {
    // Counts are rounded down to whole clusters: 10000000 / 32768 gives 305 and 1457664 / 32768
    // gives 44. Free and total are converted separately, so free may exceed total. A cluster of
    // 1000 bytes is reported as one 1000-byte sector.
    struct Case {
        uint64_t freeBytes, totalBytes;
        DWORD cluster, wantSpc, wantBps, wantFree, wantTotal;
    } cases[] = {
        {10000000, 1457664, 32768, 64, 512, 305, 44},              // a diskette-sized drive
        {1048576, 1048576, 1000, 1, 1000, 1048, 1048},             // cluster not in 512-byte sectors
        {100ull << 30, 1ull << 40, 4096, 8, 512, 524286, 524286},  // large drives capped below 2 GiB
    };
    for (const Case &c : cases) {
        TestSetDiskSpace(c.freeBytes, c.totalBytes, c.cluster);
        DWORD spc, bps, freeC, totalC;
        ASSERT_TRUE(GetDiskFreeSpace("/anywhere", &spc, &bps, &freeC, &totalC));
        EXPECT_EQ(spc, c.wantSpc);
        EXPECT_EQ(bps, c.wantBps);
        EXPECT_EQ(freeC, c.wantFree);
        EXPECT_EQ(totalC, c.wantTotal);
        uint64_t avail;
        ASSERT_TRUE(GetDiskFreeSpaceEx("/anywhere", &avail, nullptr, nullptr));
        // The byte count is neither rounded nor capped: the first case gives 10000000 here, though
        // 305 clusters make only 9994240.
        EXPECT_EQ(avail, c.freeBytes);
    }
}

TEST_F(Kernel, PlainFileIo) {
    const std::string f = dir / "plain.bin";
    HFILE w = _lcreat(f.c_str(), 0);
    ASSERT_NE(w, HFILE_ERROR);
    EXPECT_EQ(_lwrite(w, "hello world", 11), 11u);
    EXPECT_EQ(_lclose(w), 0);
    EXPECT_EQ(_lclose(w), HFILE_ERROR);  // already closed

    HFILE r = _lopen(f.c_str(), OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_NE(r, HFILE_ERROR);
    // Zero-filled, so the five bytes read below end as a string.
    char buf[16] = {};
    EXPECT_EQ(_llseek(r, 6, SEEK_SET), 6);
    EXPECT_EQ(_lread(r, buf, 5), 5u);
    EXPECT_STREQ(buf, "world");
    // The read ended at 11, so three back is 8. Only three bytes remain, and the next read returns
    // 3 although 16 were asked for.
    EXPECT_EQ(_llseek(r, -3, SEEK_CUR), 8);
    EXPECT_EQ(_lread(r, buf, 16), 3u);
    EXPECT_EQ(_lread(r, buf, 16), 0u);                 // end of file
    EXPECT_EQ(_lwrite(r, "x", 1), (UINT)HFILE_ERROR);  // opened for reading
    EXPECT_EQ(_lclose(r), 0);

    EXPECT_EQ(_lopen((dir / "absent").c_str(), OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lopen(dir.path.c_str(), OF_READ), HFILE_ERROR);  // a folder
    EXPECT_EQ(_lread(0, buf, 1), (UINT)HFILE_ERROR);            // a descriptor we did not open
    // Descriptor 1 is the test program's own standard output; closing it would lose the rest of
    // the report.
    EXPECT_EQ(_lclose(1), HFILE_ERROR);
}

TEST_F(Kernel, PlainWritesFillTheDiskLikeMmio) {
    HFILE w = _lcreat((dir / "full.bin").c_str(), 0);
    ASSERT_NE(w, HFILE_ERROR);
    // The limit counts bytes that make the file grow: three fit, then two of four, then the write
    // fails. Rewriting the five existing bytes costs nothing, but a sixth would grow the file
    // again.
    TestDiskFullAfter(5);
    EXPECT_EQ(_lwrite(w, "abc", 3), 3u);
    EXPECT_EQ(_lwrite(w, "defg", 4), 2u);
    EXPECT_EQ(_lwrite(w, "h", 1), (UINT)HFILE_ERROR);
    // Overwriting what is there still works.
    EXPECT_EQ(_llseek(w, 0, SEEK_SET), 0);
    EXPECT_EQ(_lwrite(w, "ABCDE", 5), 5u);
    EXPECT_EQ(_lwrite(w, "F", 1), (UINT)HFILE_ERROR);
    _lclose(w);
    EXPECT_EQ(ReadWhole(dir / "full.bin"), "ABCDE");
}

TEST_F(Kernel, WinExecMapsOnlyTheVolumeLines) {
    const std::string fake = dir / "pavucontrol";
    WriteWhole(fake, "#!/bin/sh\n");
    chmod(fake.c_str(), 0755);
    TestSetVolumeControl(fake.c_str());
    TestRecordSpawns(true);
    struct Case {
        const char *line;
        const char *tab;  // nullptr: refused
    } cases[] = {
        {"sndvol", "1"},
        {"sndvol32", "1"},
        {"mixer", "1"},
        {"sndvol32 /r", "2"},
        {"rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,1", "2"},
        {"sndvol; rm -rf ~", nullptr},
        {"sndvol32 /r $(id)", nullptr},
        {"pavucontrol", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so the log holds only what this call started.
        TestClearSpawnLog();
        UINT rc = WinExec(c.line, 1);
        auto log = TestSpawnLog();
        if (!c.tab) {
            // A line with anything extra is refused as a whole; its valid beginning is not run.
            EXPECT_LT(rc, 32u) << c.line;
            EXPECT_TRUE(log.empty()) << c.line;
            continue;
        }
        EXPECT_GE(rc, 32u) << c.line;
        ASSERT_EQ(log.size(), 1u) << c.line;
        // The argument list is compared in full, so no text from the command line may reach the
        // program.
        EXPECT_EQ(log[0], (std::vector<std::string>{fake, "-t", c.tab})) << c.line;
    }
    EXPECT_LT(WinExec(nullptr, 1), 32u);

    // Not installed: nothing happens and the answer is an error.
    TestSetVolumeControl((dir / "missing").c_str());
    TestClearSpawnLog();
    EXPECT_LT(WinExec("sndvol", 1), 32u);
    EXPECT_TRUE(TestSpawnLog().empty());
}

TEST_F(Kernel, WinHelpOpensOurOwnDocumentWhateverItIsAsked) {
    TestRecordSpawns(true);
    EXPECT_TRUE(WinHelp(nullptr, "KELDAP.HLP", HELP_QUIT, 0));
    EXPECT_TRUE(TestSpawnLog().empty());

    const char *saved = getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer only
    // tells whether the variable was set.
    std::string savedValue = saved ? saved : "";
    // The page follows the interface's language, which the program may set
    // against the locale (-e on a Japanese desktop).
    struct Case {
        const char *locale;
        LANGID ui;
        const char *page;
    } cases[] = {{"C", LANG_NEUTRAL, "/help/index.html"},
                 {"ja_JP.UTF-8", LANG_NEUTRAL, "/help/index.ja.html"},
                 {"ja_JP.UTF-8", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), "/help/index.html"}};
    // The tests show the program the source tree's help through KELDAP_HELP_DIR.
    ASSERT_NE(getenv("KELDAP_HELP_DIR"), nullptr);
    for (const Case &c : cases) {
        setenv("LC_ALL", c.locale, 1);
        // LANG_NEUTRAL leaves the choice to the locale; an explicit language wins over it, as the
        // third case shows.
        SetThreadUILanguage(c.ui);
        TestClearSpawnLog();
        EXPECT_TRUE(WinHelp(nullptr, "/etc/passwd", HELP_INDEX, 0)) << c.locale;
        auto log = TestSpawnLog();
        ASSERT_EQ(log.size(), 1u);
        ASSERT_EQ(log[0].size(), 2u);
        EXPECT_NE(log[0][0].find("xdg-open"), std::string::npos);
        const std::string &page = log[0][1];
        // Only the end is compared, since the folder before it depends on where the tests run.
        EXPECT_EQ(page.substr(page.size() - strlen(c.page)), c.page) << c.locale;
        EXPECT_EQ(page[0], '/');
    }
    // A folder without the document, and no copy installed beside this test
    // program: nothing is started.
    const std::string helpDir = getenv("KELDAP_HELP_DIR");
    setenv("KELDAP_HELP_DIR", dir.path.c_str(), 1);
    TestClearSpawnLog();
    EXPECT_FALSE(WinHelp(nullptr, "KELDAP.HLP", HELP_INDEX, 0));
    EXPECT_TRUE(TestSpawnLog().empty());
    setenv("KELDAP_HELP_DIR", helpDir.c_str(), 1);
    SetThreadUILanguage(LANG_NEUTRAL);
    if (saved) setenv("LC_ALL", savedValue.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST(KernelText, UTF8Classification) {
    // In Shift-JIS 0x81 would be a lead byte, so these checks tell the two encodings apart.
    EXPECT_FALSE(IsDBCSLeadByte('\\'));
    EXPECT_FALSE(IsDBCSLeadByte(0x81));  // a continuation byte in UTF-8
    EXPECT_TRUE(IsDBCSLeadByte(0xE3));
    // A writable array, because the case functions change the text in place. The three bytes of
    // the Japanese character must come through unchanged.
    char text[] = "abc\xE3\x81\x82xyz";
    EXPECT_STREQ(AnsiUpper(text), "ABC\xE3\x81\x82XYZ");
    EXPECT_STREQ(AnsiLower(text), "abc\xE3\x81\x82xyz");
}

}  // namespace
