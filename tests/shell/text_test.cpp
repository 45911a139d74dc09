// The shared text and file-name routines.
#include "shell/internal.h"
#include "engine/messages.h"
#include "platform/test_kernel.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Exercises the shell's text and path helpers: splitting and padding, UTF-8 and Shift-JIS
// handling, case-blind search, file probing and naming, and message lookup. Pure text routines are
// called directly on literals, often from tables whose streamed text or index helps to find the
// failing row. Routines that look at the disk use the ShellPaths fixture, which gives each test
// its own scratch folder and calls TestKernelReset afterwards. Positions returned by the searches
// and the UTF-8 routines are byte offsets, even where the argument counts characters.
TEST(SplitPath, DirectoryAndName) {
    struct {
        const char *path, *dir, *name;
    } cases[] = {
        {"", "", ""},
        {"NAME.WAV", "", "NAME.WAV"},
        {"/music/NAME.WAV", "/music/", "NAME.WAV"},
        {"/music/", "/music/", ""},
        {"/a b/c d.wav", "/a b/", "c d.wav"},
        {"D:NAME.WAV", "", "D:NAME.WAV"},  // "/" is the only separator here
        {"/音楽/録音.wav", "/音楽/", "録音.wav"},
    };
    for (auto &c : cases) {
        char dir[KELDAP_PATH_MAX], name[KELDAP_PATH_MAX];
        SplitPath(c.path, dir, name);
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
}

TEST(LastSeparator, MissingOrEmptyGiveNone) {
    EXPECT_EQ(LastSeparator(nullptr, "/"), nullptr);
    EXPECT_EQ(LastSeparator("", "/"), nullptr);
    EXPECT_EQ(LastSeparator("a/b", ""), nullptr);
    EXPECT_EQ(LastSeparator("a/b", nullptr), nullptr);
    const char *t = "a/b:c";
    // The second argument is a set of separators and the last match of any of them wins: the colon
    // at 3 beats the slash at 1.
    EXPECT_EQ(LastSeparator(t, "/:"), t + 3);
    EXPECT_EQ(LastSeparator(t, "/"), t + 1);
}

TEST(PadText, PadsToWidthMinusOne) {
    char t[16] = "abc";
    // The width includes the terminator: 3 letters and 4 blanks make 7 characters for a width of
    // 8.
    PadText(t, 8);
    EXPECT_STREQ(t, "abc    ");
    char u[16] = "";
    PadText(u, 4);
    EXPECT_STREQ(u, "   ");
}

TEST(Utf8, PrefixAndBoundaryCountCharacters) {
    // Two characters of three bytes each, then two of one byte: 8 bytes in all.
    const char *t = "録音ab";
    EXPECT_EQ(Utf8Prefix(t, 1), 3u);
    // Three characters take 3 + 3 + 1 = 7 bytes. A count beyond the end, as in the next check,
    // stops at the full length.
    EXPECT_EQ(Utf8Prefix(t, 3), 7u);
    EXPECT_EQ(Utf8Prefix(t, 99), std::strlen(t));
    // Byte 4 lies inside the second character, which starts at 3, so the offset moves back; byte 6
    // already starts a character and stays.
    EXPECT_EQ(Utf8Boundary(t, 4), 3u);
    EXPECT_EQ(Utf8Boundary(t, 6), 6u);
}

class ShellPaths : public ::testing::Test {
  protected:
    std::optional<testsupport::ScratchFolder> scratch;
    fs::path dir;
    void SetUp() override {
        scratch.emplace("text");
        dir = scratch->path;
    }
    void TearDown() override {
        scratch.reset();
        TestKernelReset();
    }
    void Touch(const char *name) { std::ofstream(dir / name) << "x"; }
};

TEST_F(ShellPaths, PathKind) {
    Touch("file.wav");
    EXPECT_EQ(PathKind((dir / "file.wav").c_str()), 2);
    EXPECT_EQ(PathKind(dir.c_str()), 1);
    EXPECT_EQ(PathKind((dir / "none").c_str()), 0);
    EXPECT_EQ(PathKind(""), 0);
}

TEST_F(ShellPaths, AutoFileNameTakesFirstFreeName) {
    std::string prefix = dir.string() + "/";
    char buf[KELDAP_PATH_MAX];
    // The buffer is both input and output. The name is appended to the folder prefix, so the
    // prefix has to be copied in again before each call.
    std::strcpy(buf, prefix.c_str());
    ASSERT_EQ(AutoFileName(buf), 1);
    EXPECT_EQ(std::string(buf), prefix + "T0.WAV");

    Touch("T0.WAV");
    Touch("T1.WAV");
    std::strcpy(buf, prefix.c_str());
    AutoFileName(buf);
    EXPECT_EQ(std::string(buf), prefix + "T2.WAV");

    fs::remove(dir / "T0.WAV");
    fs::create_directory(dir / "T0.WAV");  // a directory counts as taken
    std::strcpy(buf, prefix.c_str());
    AutoFileName(buf);
    EXPECT_EQ(std::string(buf), prefix + "T2.WAV");

    // Five bytes remain, but "T0.WAV" needs seven with its terminator, so the call returns 0 and
    // leaves the buffer unchanged.
    std::string tooLong(KELDAP_PATH_MAX - 5, 'x');
    std::strcpy(buf, tooLong.c_str());
    EXPECT_EQ(AutoFileName(buf), 0);
    EXPECT_EQ(std::string(buf), tooLong);
}

TEST_F(ShellPaths, DriveSpaceOfTheHoldingFileSystem) {
    TestSetDiskSpace(10ull << 20, 100ull << 20, 4096);
    // Neither the folder nor the file exists yet, so the figures must come from the file system
    // that would hold them.
    DriveSpace((dir / "not-yet" / "x.wav").c_str());
    EXPECT_EQ(ClusterBytes, 4096u);
    EXPECT_EQ(FreeBytes, 10u << 20);
    EXPECT_EQ(DriveBytes, 100u << 20);
    // Sizes above 32 bits never wrap into small numbers.
    TestSetDiskSpace(1ull << 40, 4ull << 40, 4096);
    DriveSpace(dir.c_str());
    // 1 << 40 cut to 32 bits would be 0 and read as a full disk. The check asks for a large value
    // without fixing the exact cap.
    EXPECT_GT(FreeBytes, 1u << 30);
    EXPECT_GE(DriveBytes, FreeBytes);
}

TEST(ShiftJis, LeadAndTrailBytes) {
    // 0x81 runs: a byte is a lead byte when the run of lead-range bytes ending at it is odd.
    const char run[] = "\x81\x81\x81";
    EXPECT_TRUE(IsLeadByteAt(run, 0));
    EXPECT_FALSE(IsLeadByteAt(run, 1));
    EXPECT_TRUE(IsLeadByteAt(run, 2));
    EXPECT_FALSE(IsLeadByteAt("a", 0));

    // Types are 0 for a single byte, 1 for a lead byte, 2 for a valid trail byte and -1 for a byte
    // that cannot follow its lead. The literals are split because "b" would otherwise be read as
    // part of the hex escape.
    struct {
        const char *text;
        int i, type;
    } cases[] = {
        {"a\x82\xA0"
         "b",
         0, 0},
        {"a\x82\xA0"
         "b",
         1, 1},
        {"a\x82\xA0"
         "b",
         2, 2},
        {"a\x82\xA0"
         "b",
         3, 0},
        {"\x82\x20", 1, -1},
        {"\x81\x45", 1, 2},
        {"\xE0\x7F", 1, -1},
        {"\xFC", 0, 1},
    };
    for (auto &c : cases) EXPECT_EQ(ShiftJisByteType(c.i, c.text), c.type) << c.i;
}

TEST(FindNoCase, CaseBlindAndDoubleByteAware) {
    struct {
        const char *text, *pattern;
        int at;
    } cases[] = {
        {"/opt/keldap/keldap.exe", ".EXE", 18},
        {"/opt/a.exe/KELDAP.EXE", ".EXE", 6},  // the first occurrence
        {"/opt/keldap/keldap", ".EXE", -1},
        {"abc", "b", 1},
        {"abc", "abcd", -1},
        {"\x81\x45", "E", -1},  // a trail byte never matches a pattern byte
        {"\x81\x45"
         "E",
         "E", 2},
        {"\x81\x61", "a", -1},  // nor is a trail byte upper-cased
        {"xx\x83\x5C"
         "exe",
         "\x83\x5C"
         "EXE",
         2},
        {"aab", "ab", 1},
    };
    for (auto &c : cases) EXPECT_EQ(FindNoCase(c.text, c.pattern), c.at) << c.text << " / " << c.pattern;
}

TEST(MessageTexts, MultimediaErrorWidths) {
    for (UINT code = 1; code <= 19; code++) EXPECT_EQ(std::strlen(MmErrorText(code)), 26u) << code;
    EXPECT_EQ(std::strlen(MmErrorText(20)), 36u);
    EXPECT_STREQ(MmErrorText(2), "device ID out of range    ");
    std::string other = MmErrorText(21);
    EXPECT_EQ(other.rfind("error=21 ", 0), 0u);
    // "error=21" takes 8 characters and 27 more follow, beginning with a blank.
    EXPECT_EQ(other.size(), 8 + 27u);
}

TEST(MessageTexts, JapaneseVariants) {
    EXPECT_STREQ(JapaneseText(MSG_NO_SUPPORT, MSGV_OUTPUT), "この形式を再生できるドライバがありません。");
    EXPECT_STREQ(JapaneseText(MSG_NO_SUPPORT, MSGV_INPUT), "サウンドドライバは、この形式を録音できません。");
    EXPECT_STREQ(JapaneseText(MSG_CANT_OPEN_WAVEOUT, MSGV_BADDEVICEID), "範囲外のデバイスIDが指定されました。");
    EXPECT_STREQ(JapaneseText(MSG_CANT_OPEN_WAVEOUT, MSGV_ALLOCATED_PLAY), "他のソフトがサウンドを使っています。");
    EXPECT_STREQ(JapaneseText(MSG_CANT_OPEN_WAVEOUT, MSGV_OTHER), "音声出力デバイスを開けません。");
    EXPECT_STREQ(JapaneseText(MSG_NO_DATA, MSGV_WAVE), "WAVEファイルにデータ チャンクがありません。");
    EXPECT_STREQ(JapaneseText(MSG_RECORDING), "録音中");
    EXPECT_STREQ(EnglishText(MSG_CANT_RECOVER), "cant recover");
    // An id without a text gives a null pointer, not an empty string.
    EXPECT_EQ(JapaneseText(7), nullptr);
}

}  // namespace
