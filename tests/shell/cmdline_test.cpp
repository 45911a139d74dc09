// Splitting and interpreting the command line, on raw lines with '/' as the
// switch character (the rules' own examples) and with the platform's '-'.
#include "shell/internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The argument list is global, so the previous one is freed first. Index 0 is skipped. Index 1 is
// the place of a leading file name and is empty when the line begins with a switch, which is why
// many expected lists start with "".
std::vector<std::string> Split(const char *line, char sw = '/') {
    FreeArguments();
    SplitCommandLineWith(line, sw);
    std::vector<std::string> args;
    for (int i = 1; i < ArgCount; i++) args.push_back(ArgList[i]);
    return args;
}

struct SplitCase {
    const char *line;
    std::vector<std::string> args;
};

// Outside quotes a switch character cuts the line even without a blank before it, as in "/P/E",
// while a blank cuts only after a switch. In "/s   /m  " the blanks after /m therefore open one
// more argument, which is empty once its trailing blanks are dropped.
TEST(SplitCommandLine, RulesOwnExamples) {
    const SplitCase cases[] = {
        {"", {""}},
        // unquoted spaces stay part of a file name
        {"/p D:\\Sound files\\a b.wav", {"", "/p", "D:\\Sound files\\a b.wav"}},
        {"\"D:\\x y.wav\" /e", {"D:\\x y.wav", "/e"}},
        {"/P \"D:\\x y.wav\" /e", {"", "/P", "D:\\x y.wav", "/e"}},
        // an escaped quote inside quotes stays as a quote and does not end them
        {"\"a\\\" /b\" /e", {"a\" /b", "/e"}},
        {"/P/E", {"", "/P", "/E"}},
        {"/p a.wav b.wav", {"", "/p", "a.wav b.wav"}},
        {"/p a.wav /x b.wav", {"", "/p", "a.wav", "/x", "b.wav"}},
        {"/s   /m  ", {"", "/s", "/m", ""}},
        {"name.wav/e", {"name.wav", "/e"}},
    };
    for (const SplitCase &c : cases) EXPECT_EQ(Split(c.line), c.args) << c.line;
}

TEST(SplitCommandLine, PlatformLineFromArgv) {
    // What the platform makes of: keldap -p "/music/a b.wav" /music/c.mp3 -e
    EXPECT_EQ(Split("-p \"/music/a b.wav\" - \"/music/c.mp3\" -e", '-'),
              (std::vector<std::string>{"", "-p", "/music/a b.wav", "-", "/music/c.mp3", "-e"}));
    // hyphens inside a quoted name do not end it
    EXPECT_EQ(Split("\"./-x-y.wav\"", '-'), (std::vector<std::string>{"./-x-y.wav"}));
}

// The line begins with a switch, so the first of the 254 arguments is the empty file name and 253
// of the 300 switches are kept. ArgCount is one higher because it also counts index 0.
TEST(SplitCommandLine, StopsAt254Arguments) {
    std::string line;
    for (int i = 0; i < 300; i++) line += "/x";
    auto args = Split(line.c_str());
    EXPECT_EQ(args.size(), 254u);
    EXPECT_EQ(ArgCount, 255);
}

// Exactly len characters are read, so the source may go on after them, as "abcdef" with 3 shows.
// Plain quotes and trailing blanks are dropped and \" becomes a quote, but a backslash before
// another character stays.
TEST(CopyArgument, QuotesAndTrailingSpaces) {
    struct {
        const char *src;
        int len;
        const char *out;
    } cases[] = {
        {"abc   ", 6, "abc"}, {"\"a b\"", 5, "a b"}, {"a\\\"b", 4, "a\"b"},
        {"a\\b", 3, "a\\b"},  {"abcdef", 3, "abc"},  {"   ", 3, ""},
    };
    for (auto &c : cases) {
        char out[32];
        CopyArgument(out, c.src, c.len);
        EXPECT_STREQ(out, c.out) << c.src;
    }
}

// The switches write to globals, so each one checked here is set back before every test.
class Switches : public ::testing::Test {
  protected:
    void SetUp() override {
        ForceEnglish = PlayAtStart = RecordAtStart = 0;
        rec_freq = 44100;
        rec_channel = 2;
        rec_bits = 16;
        EndTime = 3600;
        TimeLimit = 0;
        CurrentFileName[0] = '\0';
    }
    // Values that the line does not mention keep what an earlier Apply in the same test left.
    void Apply(const char *line, char sw = '/') {
        Split(line, sw);
        ApplySwitches(sw);
    }
};

// In these cases a number of four or more digits is the rate itself, while a shorter one picks a
// rate from its leading digits: /48 gives 44100 like /4, and /999 gives 88200 like /9.
TEST_F(Switches, RateSwitches) {
    struct {
        const char *sw;
        DWORD freq;
    } cases[] = {
        {"/44100", 44100}, {"/44", 44100}, {"/4", 44100},   {"/48", 44100},  {"/5", 48000},
        {"/96", 96000},    {"/9", 88200},  {"/1000", 1000}, {"/6", 64000},   {"/3", 32000},
        {"/24", 24000},    {"/2", 22050},  {"/12", 12000},  {"/16", 16000},  {"/1", 11025},
        {"/8", 8000},      {"/7", 12345},  {"/0", 12345},   {"/999", 88200}, {"/123456", 123456},
    };
    for (auto &c : cases) {
        // No switch here stands for 12345, so finding it afterwards shows that /7 and /0 left the
        // rate alone.
        rec_freq = 12345;
        Apply(c.sw);
        EXPECT_EQ(rec_freq, c.freq) << c.sw;
    }
}

// Minutes become whole seconds: 1.5 * 60 = 90, and 0.01 * 60 = 0.6 gives 1. Text that is no number
// counts as 0, and a value too large for LONG stops at 2147483647.
TEST_F(Switches, TimeLimitInMinutes) {
    struct {
        const char *sw;
        LONG seconds;
    } cases[] = {{"/T1.5", 90}, {"/T0", 0}, {"/t  2", 120}, {"/Tx", 0}, {"/T0.01", 1}, {"/T1e30", 2147483647}};
    for (auto &c : cases) {
        ApplySwitch(c.sw, '/');  // "/t  2" as one argument: a split line would cut it at the blank
        EXPECT_EQ(EndTime, c.seconds) << c.sw;
        EXPECT_EQ(TimeLimit, c.seconds) << c.sw;
    }
}

TEST_F(Switches, LetterSwitchesLaterOverrideEarlier) {
    Apply("/s/m");
    EXPECT_EQ(rec_channel, 1);
    Apply("/m/s");
    EXPECT_EQ(rec_channel, 2);
    Apply("/Mono /Stereo /O");
    EXPECT_EQ(rec_channel, 2);
    EXPECT_EQ(rec_bits, 8);
    Apply("/o/h");
    EXPECT_EQ(rec_bits, 16);
    // The unknown /z is passed over and does not disturb the switches before it.
    Apply("/e /p /r /z");
    EXPECT_TRUE(ForceEnglish && PlayAtStart && RecordAtStart);
}

TEST_F(Switches, PlatformSwitchCharacter) {
    Apply("-p \"/music/a b.wav\" - \"/music/c.mp3\" -t1.5 -22 -m", '-');
    EXPECT_TRUE(PlayAtStart);
    EXPECT_EQ(EndTime, 90);
    EXPECT_EQ(rec_freq, 22050u);
    EXPECT_EQ(rec_channel, 1);
    // With '-' a leading '/' is a path, not a switch.
    Apply("/e", '-');
    EXPECT_FALSE(ForceEnglish);
}

// TakeFileName has to run first: it takes the first name and leaves NextArg behind it.
// NextPlayListFileWith goes on from there, passes over switches such as /x or a lone "-", and
// returns 0 when no name is left.
TEST_F(Switches, FileNameAndPlayList) {
    Apply("/p a.wav /x b.wav");
    ASSERT_EQ(TakeFileName('/'), 1);
    EXPECT_STREQ(CurrentFileName, "a.wav");
    ASSERT_EQ(NextPlayListFileWith('/'), 1);
    EXPECT_STREQ(CurrentFileName, "b.wav");
    EXPECT_EQ(NextPlayListFileWith('/'), 0);

    // Emptied so that the "b.wav" left from above cannot be taken for a result of this line.
    CurrentFileName[0] = '\0';
    Apply("/e /p");
    EXPECT_EQ(TakeFileName('/'), 0);
    EXPECT_STREQ(CurrentFileName, "");
    EXPECT_EQ(NextArg, ArgCount);

    Apply("-p \"/music/a b.wav\" - \"/music/c.mp3\"", '-');
    ASSERT_EQ(TakeFileName('-'), 1);
    EXPECT_STREQ(CurrentFileName, "/music/a b.wav");
    ASSERT_EQ(NextPlayListFileWith('-'), 1);
    EXPECT_STREQ(CurrentFileName, "/music/c.mp3");
    EXPECT_EQ(NextPlayListFileWith('-'), 0);
}

}  // namespace
