// Format values, status texts, the level report and the Option dialog's
// texts: pure functions of the process-wide state.
#include "fixture.h"

#include <cstring>

namespace displaytest {
namespace {

// One row per wave format: the first four fields go into a WAVEFORMATEX, the last four are what
// the globals and Family11k must give for it.
struct FormatCase {
    WORD tag, channels;
    DWORD rate;
    WORD bits;
    WORD khz;
    int family11k;
    WORD layout, formatBits;
};

TEST(FormatValues, DerivedFromTheRecord) {
    // The rows show khz as the nearest whole number (7999 gives 8) and SampleLayout as a sum: 1
    // for 16-bit samples plus 2 for stereo. So 16-bit stereo is 3 and 8-bit stereo is 2, while
    // three channels fall back to 0 even at 16 bits. FormatBits is 0 for the compressed tags even
    // where the record says 16, but ADPCM keeps its 4.
    const FormatCase cases[] = {
        {1, 2, 44100, 16, 44, 1, 3, 16},     {1, 1, 22050, 16, 22, 1, 1, 16},     {1, 1, 11025, 8, 11, 1, 0, 8},
        {1, 2, 48000, 8, 48, 0, 2, 8},       {1, 1, 32000, 16, 32, 0, 1, 16},     {1, 1, 8000, 8, 8, 0, 0, 8},
        {1, 1, 7999, 8, 8, 0, 0, 8},         {2, 2, 22050, 4, 22, 1, 2, 4},        // 4-bit ADPCM stereo
        {1, 3, 44100, 16, 44, 1, 0, 16},     {0x674F, 2, 44100, 16, 44, 1, 3, 0},  // Ogg Vorbis
        {0x6751, 1, 48000, 16, 48, 0, 1, 0}, {0x55, 2, 44100, 0, 44, 1, 2, 0},     // MPEG Layer-3
    };
    for (const FormatCase &c : cases) {
        WAVEFORMATEX f = {};
        f.wFormatTag = c.tag;
        f.nChannels = c.channels;
        f.nSamplesPerSec = c.rate;
        // 1234 and 7 fit none of the rates on purpose: the checks below pass only if both values
        // are copied from the record, not worked out from rate, channels and bits.
        f.nAvgBytesPerSec = 1234;
        f.nBlockAlign = 7;
        f.wBitsPerSample = c.bits;
        StoreFormatValues(&f);
        SCOPED_TRACE(testing::Message() << c.rate << " Hz tag " << c.tag << " " << c.channels << "ch " << c.bits);
        EXPECT_EQ(khz, c.khz);
        EXPECT_EQ(Family11k(khz), c.family11k);
        EXPECT_EQ(SampleLayout, c.layout);
        EXPECT_EQ(FormatBits, c.formatBits);
        EXPECT_EQ(FormatTag, c.tag);
        EXPECT_EQ(BytesPerSec, 1234u);
        EXPECT_EQ(blockalign, 7u);
    }
    EXPECT_EQ(BaseRateMultiple(44), 4);
    EXPECT_EQ(BaseRateMultiple(48), 6);
    EXPECT_EQ(BaseRateMultiple(12), 1);  // 8000 family, truncated
}

// The meter window's byte length, which the engine computes when it sizes
// its buffers: deltatime samples at the family's base rate.
TEST(FormatValues, WindowBytesAtTheBaseRate) {
    // The base rate follows from the byte rate, not from the sample rate alone. 176400 x 4096 /
    // 11025 is 65536, but 16000 bytes per second at 44100 Hz divides evenly by 8000, so it gives
    // 16000 x 4096 / 8000 = 8192.
    const struct {
        DWORD avg, rate, bytes;
    } cases[] = {
        {176400, 44100, 65536},  // 44.1 kHz 16-bit stereo: 0.37 s
        {44100, 22050, 16384},  {8000, 8000, 4096},
        {24000, 12000, 12288},  {16000, 44100, 8192},  // an MPEG stream divisible by 8000
        {20000, 44100, 7430},                          // neither: trunc(20000 x 4096 / 11025 + 0.5)
    };
    for (auto c : cases) EXPECT_EQ(DeltaBytesFor(c.avg, c.rate, 4096), c.bytes) << c.avg << " at " << c.rate;
}

// ---------------------------------------------------------------- status lines
struct SizeCase {
    WORD tag, bits, rateKhz;
    DWORD bytesPerSec;
    const char *text;
};

TEST(StatusLines, RateAndSizeTexts) {
    FormatBits = 16;
    for (WORD k : {44, 22, 11, 48, 8}) {
        khz = k;
        char text[STATUS_TEXT_BYTES];
        FormatRateLine(text);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%2d kHz  ", k);
        EXPECT_STREQ(text, expected);
    }
    // The loop builds its expected text with a format string; this literal pins the padding
    // itself, so a one-digit rate keeps the line's width of eight characters.
    khz = 8;
    char text[STATUS_TEXT_BYTES];
    FormatRateLine(text);
    EXPECT_STREQ(text, " 8 kHz  ");

    // PCM shows its bit size, compressed formats their bit rate: 16000 x 8 is 128 kbps. 200000
    // bytes per second would need four digits as 1600 kbps, so it appears as 200000 / 1024 = 195
    // KB/s. The 0x32 row is written in plain bits, 1625 x 8 = 13000.
    const SizeCase cases[] = {
        {1, 16, 44, 176400, "16 bit  "},    {1, 8, 44, 44100, " 8 bit  "},     {0x55, 0, 44, 16000, "128kbps "},
        {0x55, 0, 44, 1000, " 8 kbps "},    {0x55, 0, 44, 200000, "195KB/s "}, {0x32, 0, 8, 1625, "13000b "},
        {0x674F, 0, 44, 16000, "128kbps "}, {0x55, 0, 0, 16000, " 0 bit  "},  // khz 0: the bit size
    };
    for (const SizeCase &c : cases) {
        FormatTag = c.tag;
        FormatBits = c.bits;
        khz = c.rateKhz;
        BytesPerSec = c.bytesPerSec;
        FormatSizeLine(text);
        EXPECT_STREQ(text, c.text) << "tag " << c.tag << " at " << c.bytesPerSec;
    }
}

TEST(StatusLines, PosAndTotalVariants) {
    char text[STATUS_TEXT_BYTES];
    BytesPerSec = 44100;
    AppMode = ModeNone;
    Running = FALSE;
    FormatPosLine(text);
    EXPECT_STREQ(text, "Pos:        0 KB      0 sec");

    AppMode = ModeRecord;
    Running = TRUE;
    // 1048575 / 1024 is 1023.999 and shows as 1023, while 1048575 / 44100 is 23.78 and shows as
    // 24.
    RecordedBytes = 1048575;  // kilobytes truncated, seconds rounded
    FormatPosLine(text);
    EXPECT_STREQ(text, "Pos:     1023 KB     24 sec");

    AppMode = ModePlay;
    BufferCount = 4;
    PlayedBytes = 441000;
    FormatPosLine(text);
    EXPECT_STREQ(text, "Pos:      430 KB     10 sec");

    // The 10000 ms from StartTime to PauseTime make 441000 bytes at this rate, the same figure
    // PlayedBytes holds, so the line must not change when BufferCount drops from 4 to 1.
    BufferCount = 1;
    StartTime = 1000;
    PauseTime = 11000;
    FormatPosLine(text);
    EXPECT_STREQ(text, "Pos:      430 KB     10 sec");

    // 441000 / 1024 is 430.66, so this line reads 431 where FormatPosLine cut the same position to
    // 430.
    FormatTrackedPos(text, 10000.0);
    EXPECT_STREQ(text, "Pos:      431 KB     10 sec");  // kilobytes rounded here

    // A damaged header with no byte rate prints the zero texts, never divides.
    BytesPerSec = 0;
    // PlayedBytes and RecordedBytes still hold the counts set above, so the zeros expected here
    // come from the zero byte rate and not from empty counters.
    BufferCount = 4;
    FormatPosLine(text);
    EXPECT_STREQ(text, "Pos:        0 KB      0 sec");
    AppMode = ModeRecord;
    FormatPosLine(text);
    EXPECT_STREQ(text, "Pos:        0 KB      0 sec");
    FormatTotalLine(text);
    EXPECT_STREQ(text, "Total:      0 KB      0 sec");

    BytesPerSec = 176400;
    FreeBytes = 1024u * 1024 * 100;
    FreeSpaceBytes = FreeBytes;
    FormatTotalLine(text);
    EXPECT_STREQ(text, "Free:  102400 KB    594 sec");
    // Far more than 32 bits hold, and more than the line's digits: a larger
    // unit keeps the line 27 characters wide.
    FreeBytes = 0x7FFFF000u;
    // FreeBytes stays fixed while FreeSpaceBytes varies, so the figures must come from the 64-bit
    // value. The first row is the largest size that fits seven digits of KB; the next needs MB.
    // Time has six digits: 78000000000 / 8000 is 9750000 seconds, which becomes 162500 minutes,
    // and the last row's minutes overflow in turn and become hours.
    const struct {
        unsigned long long free;
        unsigned bytesPerSec;
        const char *line;
    } large[] = {
        {10239998976ull, 176400, "Free: 9999999 KB  58050 sec"},
        {78000000000ull, 176400, "Free:   74386 MB 442177 sec"},
        {78000000000ull, 8000, "Free:   74386 MB 162500 min"},
        {20000000000000ull, 8000, "Free:   18626 GB 694444 h  "},
    };
    for (const auto &c : large) {
        FreeSpaceBytes = c.free;
        BytesPerSec = c.bytesPerSec;
        FormatTotalLine(text);
        EXPECT_STREQ(text, c.line);
        EXPECT_EQ(std::strlen(text), 27u);
    }
    BytesPerSec = 176400;
    AppMode = ModePlay;
    DataSize = 1764000;
    FormatTotalLine(text);
    EXPECT_STREQ(text, "Total:   1722 KB     10 sec");
    EXPECT_EQ(std::strlen(text), 27u);
    // The state is shared by the whole process, so a mode left running here would carry over into
    // later tests.
    Running = FALSE;
    AppMode = ModeNone;
}

// ---------------------------------------------------------------- level report
struct ReportCase {
    WORD tag, layout, maxLevel;
    LONG overs;
    BOOL japanese;
    const char *text, *caption;
    UINT flags;
};

TEST(LevelReport, TextsCaptionsAndIcons) {
    // Decibels are relative to full scale, which is 127 for 8-bit layouts: 128 gives +0.1 and 63
    // gives -6.1. The 0x55 row has layout 2 but is still measured on the 16-bit scale. A nonzero
    // over count selects "Level Over". The limit for "Level Under" is compared before rounding:
    // 16422 and 16423 both print -6.0, yet only the first counts as under.
    const ReportCase cases[] = {
        {1, 3, 32767, 3, FALSE, "Max level +0.0db\nLevel over times 3", "Level Over", MB_ICONEXCLAMATION},
        {1, 3, 8192, 0, FALSE, "Max level -12.0db", "Level Under", MB_ICONINFORMATION},
        {1, 3, 8192, 0, TRUE, "最大ﾚﾍﾞﾙ ﾏｲﾅｽ12点0ﾃﾞｼﾍﾞﾙ \nレベルが低すぎます", "Level Under", MB_ICONINFORMATION},
        {1, 1, 20000, 0, FALSE, "Max level -4.3db", "Level", MB_OK},
        {1, 1, 20000, 0, TRUE, "最大ﾚﾍﾞﾙ ﾏｲﾅｽ4点3ﾃﾞｼﾍﾞﾙ ", "Level", MB_OK},
        {1, 0, 128, 2, FALSE, "Max level +0.1db\nLevel over times 2", "Level Over", MB_ICONEXCLAMATION},
        {1, 2, 127, 5, TRUE, "最大ﾚﾍﾞﾙ ﾌﾟﾗｽ0点0ﾃﾞｼﾍﾞﾙ \nﾚﾍﾞﾙｵｰﾊﾞｰ回数 5回 \nレベルが高すぎます", "Level Over",
         MB_ICONEXCLAMATION},
        {1, 0, 63, 0, FALSE, "Max level -6.1db", "Level Under", MB_ICONINFORMATION},  // 8-bit under
        {1, 3, 16422, 0, FALSE, "Max level -6.0db", "Level Under", MB_ICONINFORMATION},
        {1, 3, 16423, 0, FALSE, "Max level -6.0db", "Level", MB_OK},
        {0x55, 2, 32767, 1, FALSE, "Max level +0.0db\nLevel over times 1", "Level Over", MB_ICONEXCLAMATION},
    };
    for (const ReportCase &c : cases) {
        FormatTag = c.tag;
        SampleLayout = c.layout;
        MaxLevel = c.maxLevel;
        OverCount = c.overs;
        JapaneseUi = c.japanese;
        char text[256];
        // The null caption and the flags value 99 match no row, so an output the function forgets
        // to set fails the checks.
        const char *caption = nullptr;
        UINT flags = 99;
        ASSERT_EQ(FormatLevelWarning(text, sizeof text, &caption, &flags), 1);
        EXPECT_STREQ(text, c.text) << c.maxLevel;
        EXPECT_STREQ(caption, c.caption) << c.maxLevel;
        EXPECT_EQ(flags, c.flags) << c.maxLevel;
    }
    JapaneseUi = FALSE;
    // OverCount is still 1 from the last row, so a zero peak alone must suppress the report.
    // Caption and flags are not read after a 0 result.
    MaxLevel = 0;
    char text[256];
    const char *caption;
    UINT flags;
    EXPECT_EQ(FormatLevelWarning(text, sizeof text, &caption, &flags), 0);
}

// ---------------------------------------------------------------- Option texts
struct RateCase {
    short rate;
    BOOL japanese, warning;
    const char *percent, *pitch;
};

TEST(OptionTexts, RateAndPitch) {
    // The rate is in tenths of a semitone and the speed is 2^(rate / 120): 10 gives 105.9%, -120
    // gives half speed. The Japanese text writes the fraction with 点 only below one semitone and
    // only while levelwarning is on; 9 with it off falls back to " +0.9半音".
    const RateCase cases[] = {
        {-120, FALSE, 1, "50.0%", "-12.0"},    {120, FALSE, 1, "200.0%", "+12.0"},
        {0, FALSE, 1, "100.0%", " +0.0"},      {10, FALSE, 1, "105.9%", " +1.0"},
        {-5, FALSE, 1, "97.2%", " -0.5"},      {9, TRUE, 1, "105.3%", "+0点9半音"},
        {5, TRUE, 1, "102.9%", "+0点5半音"},   {-3, TRUE, 1, "98.3%", "-0点3半音"},
        {10, TRUE, 1, "105.9%", " +1.0半音"},  {9, TRUE, 0, "105.3%", " +0.9半音"},
        {-120, TRUE, 1, "50.0%", "-12.0半音"},
    };
    for (const RateCase &c : cases) {
        JapaneseUi = c.japanese;
        levelwarning = (short)c.warning;
        char percent[32], pitch[64];
        FormatRateDisplay(c.rate, percent, sizeof percent, pitch, sizeof pitch);
        EXPECT_STREQ(percent, c.percent) << c.rate;
        EXPECT_STREQ(pitch, c.pitch) << c.rate << (c.japanese ? " ja" : " en");
    }
    JapaneseUi = FALSE;
}

struct CapacityCase {
    const char *mem;
    short memSize;
    DWORD freq;
    short channels, bits;
    BOOL japanese;
    const char *line;
};

TEST(OptionTexts, CapacityLine) {
    // Seconds are the buffer size over the byte rate, cut down: 15 x 1048576 / 176400 is 89.17, so
    // 89. The size comes from the typed text, not MemSize: "7x" counts as 7 MB although MemSize is
    // 4. With MemSize 0, "512" means kilobytes, 524288 / 176400 = 2.97, shown as 2. The last rows
    // have no whole byte per sample or a zero factor, and yield an empty line instead of a
    // division by zero.
    const CapacityCase cases[] = {
        {"15", 15, 44100, 2, 16, FALSE, "44kHz 16bit Stereo : 89 sec"},
        {"15", 15, 44100, 2, 16, TRUE, "44kHz 16bit ｽﾃﾚｵで約89秒ぶん"},
        {"2", 2, 11025, 1, 8, FALSE, "11kHz 8bit Monaural : 190 sec"},
        {"", 4, 44100, 2, 16, FALSE, "44kHz 16bit Stereo : 0 sec"},        // no digits: 0 MB
        {"7x", 4, 22050, 1, 16, FALSE, "22kHz 16bit Monaural : 166 sec"},  // leading digits only
        {"512", 0, 44100, 2, 16, FALSE, "44kHz 16bit Stereo : 2 sec"},     // the 512 KB case
        {"15", 15, 0, 2, 16, FALSE, ""},                                   // hand-edited zeros
        {"15", 15, 44100, 0, 16, FALSE, ""},
        {"15", 15, 44100, 2, 4, FALSE, ""},
    };
    for (const CapacityCase &c : cases) {
        MemSize = c.memSize;
        rec_freq = c.freq;
        rec_channel = c.channels;
        rec_bits = c.bits;
        JapaneseUi = c.japanese;
        char line[128];
        FormatCapacityLine(c.mem, line, sizeof line);
        EXPECT_STREQ(line, c.line) << c.mem << " " << c.freq;
    }
    JapaneseUi = FALSE;
    // The last row leaves 4-bit recording settings behind; these put usable ones back for the
    // tests that follow.
    rec_freq = 44100;
    rec_channel = 2;
    rec_bits = 16;
}

}  // namespace
}  // namespace displaytest
