// The settings file against real INI files in a temporary folder.
#include "shell/internal.h"
#include "platform/test_kernel.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks how the shell's settings globals are loaded from and saved to KELDAP.INI, with a real
// file in a scratch folder. The fixture points USERPROFILE at that folder so that SettingsPath
// resolves there, and puts the globals back to their start values before each test. A test either
// writes a file body and calls LoadSettings, or changes globals and calls SaveSettings, then
// compares globals or the lines read back. The globals outlive a single load, so tests that load
// again reset them first wherever a leftover value could pass for a loaded one.
class SettingsFile : public ::testing::Test {
  protected:
    std::optional<testsupport::ScratchFolder> scratch;
    fs::path dir;
    std::string savedProfile;
    // Tells an unset variable from one set to an empty string; savedProfile is empty in both
    // cases.
    bool hadProfile = false;

    void SetUp() override {
        if (const char *p = std::getenv("USERPROFILE")) {
            hadProfile = true;
            savedProfile = p;
        }
        scratch.emplace("settings");
        dir = scratch->path;
        setenv("USERPROFILE", dir.c_str(), 1);
        ResetToStartValues();
    }
    void TearDown() override {
        scratch.reset();
        if (hadProfile) setenv("USERPROFILE", savedProfile.c_str(), 1);
        else unsetenv("USERPROFILE");
        TestKernelReset();
    }
    // The start values, on a modern system.
    static void ResetToStartValues() {
        ResetShellState();
        // Major version in the high byte, so this is 2560. It lies above the 862 limit below which
        // dialog3d is neither read nor written.
        WinVersion = 0x0A00;
    }
    fs::path File() const { return dir / "KELDAP.INI"; }
    // The temporary stream truncates the old file and closes at the end of the statement, so the
    // body is on disk before LoadSettings runs.
    void Write(const std::string &body) { std::ofstream(File()) << "[KELDAP]\n" << body; }
    // The file's keys in the order they appear.
    std::vector<std::string> Lines() const {
        std::ifstream in(File());
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            if (!l.empty() && l[0] != '[') lines.push_back(l);
        return lines;
    }
};

TEST_F(SettingsFile, PathFollowsUserProfile) {
    char path[KELDAP_PATH_MAX];
    SettingsPath(path);
    EXPECT_EQ(std::string(path), (dir / "KELDAP.INI").string());
    setenv("USERPROFILE", "", 1);
    SettingsPath(path);
    EXPECT_STREQ(path, "KELDAP.INI");
    unsetenv("USERPROFILE");
    SettingsPath(path);
    EXPECT_STREQ(path, "KELDAP.INI");
    // The value alone fills a KELDAP_PATH_MAX buffer with no room for the terminator, so the bare
    // name is used as for an unset variable.
    setenv("USERPROFILE", std::string(KELDAP_PATH_MAX, 'x').c_str(), 1);
    SettingsPath(path);
    EXPECT_STREQ(path, "KELDAP.INI");
}

TEST_F(SettingsFile, MissingFileGivesDefaults) {
    LoadSettings();
    EXPECT_EQ(smooth, 0);
    EXPECT_EQ(monochrome, 0);
    EXPECT_EQ(PeakHold, 1);
    EXPECT_EQ(deltatime, 4096);
    EXPECT_EQ(OnMem, 0);
    EXPECT_EQ(MemSize, 15);
    EXPECT_EQ(dialog3d, 1);
    EXPECT_EQ(rec_bits, 16);
    EXPECT_EQ(rec_channel, 2);
    EXPECT_EQ(rec_freq, 44100u);
    EXPECT_EQ(display, 1);
    EXPECT_EQ(AutoExtention, 0);
    EXPECT_EQ(EndTime, 3600);
    EXPECT_EQ(TimeLimit, 0);
    EXPECT_EQ(levelwarning, 1);
}

TEST_F(SettingsFile, ConversionsAndChecks) {
    // Word-sized settings keep the low 16 bits of the parsed number: 70000 - 65536 = 4464 and
    // 65537 - 65536 = 1. For deltatime the cut comes before the range check; the other way round,
    // 70000 would give 32768.
    struct {
        const char *line;
        std::function<bool()> check;
    } cases[] = {
        {"freq=48000", [] { return rec_freq == 44100; }},
        {"freq=22050", [] { return rec_freq == 22050; }},
        {"freq=11025", [] { return rec_freq == 11025; }},
        {"freq=fast", [] { return rec_freq == 44100; }},
        {"MemSize=1", [] { return MemSize == 2; }},
        {"MemSize=64", [] { return MemSize == 15; }},
        {"MemSize=7", [] { return MemSize == 7; }},
        {"seigen=0\nEndTime=600", [] { return TimeLimit == 0 && EndTime == 600; }},
        {"seigen=5\nEndTime=600", [] { return TimeLimit == 600 && EndTime == 600; }},
        {"deltatime=70000", [] { return deltatime == 4464; }},  // low 16 bits kept
        // Outside what the Option dialog offers: the nearest end of 512 to 32768.
        {"deltatime=0", [] { return deltatime == 512; }},
        {"deltatime=1", [] { return deltatime == 512; }},
        {"deltatime=8", [] { return deltatime == 512; }},
        {"deltatime=511", [] { return deltatime == 512; }},
        {"deltatime=512", [] { return deltatime == 512; }},
        {"deltatime=32768", [] { return deltatime == 32768; }},
        {"deltatime=32769", [] { return deltatime == 32768; }},
        {"deltatime=65535", [] { return deltatime == 32768; }},
        {"bits=12", [] { return rec_bits == 12; }},
        {"bits=-1", [] { return rec_bits == -1; }},  // unsigned 0xFFFFFFFF, low word
        {"channel=65537", [] { return rec_channel == 1; }},
        {"smooth=  12abc", [] { return smooth == 12; }},
        {"smooth=abc", [] { return smooth == 0; }},
        {"PeakHold=-2", [] { return PeakHold == -2; }},
        {"PeakHold=70000", [] { return PeakHold == 4464; }},
        {"EndTime=99999999999", [] { return EndTime == 2147483647; }},
    };
    for (auto &c : cases) {
        // Without this, a value left by the previous row could satisfy the check.
        ResetToStartValues();
        Write(std::string(c.line) + "\n");
        LoadSettings();
        EXPECT_TRUE(c.check()) << c.line;
    }
    // Only 31 characters of a value are read.
    Write("PeakHold=" + std::string(31, '0') + "2\nlevelwarning=" + std::string(30, '0') + "3\n");
    LoadSettings();
    // The 2 is the 32nd character and is cut off, leaving zeros; the 3 in the other key is the
    // 31st and still counts.
    EXPECT_EQ(PeakHold, 0);
    EXPECT_EQ(levelwarning, 3);
}

TEST_F(SettingsFile, MemSizeZeroOn80286) {
    // Set before the load, because the processor flags override the 8 in the file.
    TestSetWinFlags(WF_PMODE | WF_CPU286 | WF_STANDARD);
    Write("MemSize=8\n");
    LoadSettings();
    EXPECT_EQ(MemSize, 0);
}

TEST_F(SettingsFile, Dialog3dOnlyAbove862) {
    Write("dialog3d=0\n");
    WinVersion = 778;  // 3.10
    LoadSettings();
    EXPECT_EQ(dialog3d, 1);
    WinVersion = 863;
    LoadSettings();
    EXPECT_EQ(dialog3d, 0);

    // SaveSettings leaves keys it does not write in place, so the old dialog3d line would
    // otherwise still be found.
    fs::remove(File());
    WinVersion = 0x30B;
    dialog3d = 0;
    SaveSettings();
    // Searching backwards from position 0 can match only at the start of the line, so 0 means the
    // line begins with the key.
    for (const std::string &l : Lines()) EXPECT_NE(l.rfind("dialog3d", 0), 0u) << l;
}

TEST_F(SettingsFile, WriteOrderAndFormats) {
    LoadSettings();
    rec_bits = 8;
    rec_channel = 1;
    rec_freq = 22050;
    // Saved as it stands: the 512 to 32768 range is applied on loading, not on saving.
    deltatime = 65535;
    EndTime = 600;
    // Saved as the flag seigen=1, while the length goes into EndTime; loading joins the two again.
    TimeLimit = 600;
    SaveSettings();
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"levelwarning=1", "OnMem=0", "MemSize=15", "smooth=0", "monochrome=0",
                                        "PeakHold=1", "deltatime=65535", "dialog3d=1", "bits=8", "channel=1",
                                        "freq=22050", "display=1", "AutoExtention=0", "EndTime=600", "seigen=1"}));
}

TEST_F(SettingsFile, UnusualRateKeepsPreviousKey) {
    Write("freq=22050\n");
    LoadSettings();
    rec_freq = 96000;  // from -96: used for recording, never written
    SaveSettings();
    // Puts the rate back to 44100, so the 22050 below can come only from the file.
    ResetToStartValues();
    LoadSettings();
    EXPECT_EQ(rec_freq, 22050u);

    fs::remove(File());
    rec_freq = 48000;
    SaveSettings();
    for (const std::string &l : Lines()) EXPECT_NE(l.rfind("freq", 0), 0u) << l;
}

}  // namespace
