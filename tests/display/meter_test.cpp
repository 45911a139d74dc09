// The level scan, the hold rules, the stride adaptation and the meter's
// pixels on the fixture window's backing image.
#include "fixture.h"

#include <cstdlib>
#include <vector>

namespace displaytest {
namespace {

const COLORREF Red = RGB(255, 0, 0), Maroon = RGB(128, 0, 0), Yellow = RGB(255, 255, 0), Olive = RGB(128, 128, 0),
               Green = RGB(0, 255, 0), DarkGreen = RGB(0, 128, 0), Cyan = RGB(0, 255, 255), Teal = RGB(0, 128, 128),
               Blue = RGB(0, 0, 255), Navy = RGB(0, 0, 128), White = RGB(255, 255, 255), Black = RGB(0, 0, 0);

std::vector<BYTE> Words(std::initializer_list<int> samples) {
    std::vector<BYTE> b;
    for (int s : samples) {
        b.push_back((BYTE)(s & 0xFF));
        b.push_back((BYTE)((s >> 8) & 0xFF));
    }
    return b;
}

struct ScanCase {
    WORD layout;
    std::vector<BYTE> data;
    WORD left, right;
    bool over;
};

using LevelTest = DisplayTest;

// Levels and over counting of the four layouts, through ShowBufferLevel.
TEST_F(LevelTest, PeaksAndOverCountOfTheFourLayouts) {
    const ScanCase cases[] = {
        {0, {0x80, 0x80, 0x80}, 0, 0, false},
        {0, {0x80, 0x00}, 128, 0, true},
        {0, {0x01}, 127, 0, true},
        {0, {0xFF}, 127, 0, true},
        {0, {0x02, 0xFE}, 126, 0, false},
        {1, Words({0, -32768}), 32768, 0, true},
        {1, Words({32766, -100}), 32766, 0, false},
        {1, Words({32767}), 32767, 0, true},
        {2, {0x00, 0x80, 0x80, 0x80}, 128, 0, true},  // one channel at full scale, once per region
        {2, {0x90, 0x20}, 16, 96, false},
        {3, Words({100, -200, -300, 32767}), 300, 32767, true},
        {0, {}, 0, 0, false},  // 0 bytes: level 0
    };
    DeltaBytes = 65536;
    FormatTag = WAVE_FORMAT_PCM;
    ENGINEBUFFER saved = Buffers[0];
    for (const ScanCase &c : cases) {
        SampleLayout = c.layout;
        std::vector<BYTE> data = c.data;
        Buffers[0].data = data.empty() ? nullptr : data.data();
        OverCount = 0;
        MaxLevel = 0;
        HoldLevelLeft = HoldLevelRight = 0;
        ScanStep = 1;
        WORD left, right;
        ScanLevels(Buffers[0].data, (DWORD)data.size(), c.layout, 1, &left, &right);
        EXPECT_EQ(left, c.left) << "layout " << c.layout;
        EXPECT_EQ(right, c.right) << "layout " << c.layout;
        EXPECT_EQ(ShowBufferLevel(0, dc, (DWORD)data.size()), timeGetTime());
        EXPECT_EQ(OverCount, c.over ? 1 : 0) << "layout " << c.layout;
        EXPECT_EQ(MaxLevel, std::max(c.left, c.right));
    }
    Buffers[0] = saved;
}

// The scan of every sample works on whole blocks and folds them into the
// channels; it must find the same peaks as reading sample by sample, wherever
// the peak lies (first and last sample, inside a block, in the tail after the
// last whole block), with torn frames at the end left out.
TEST_F(LevelTest, ScanOfEverySampleFindsEachPeakWhereverItLies) {
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (WORD layout = 0; layout < 4; layout++) {
        const bool wide = layout & 1, stereo = layout & 2;
        const DWORD sampleBytes = wide ? 2 : 1, frameBytes = sampleBytes * (stereo ? 2 : 1);
        for (DWORD bytes : {0u, 1u, 3u, 31u, 32u, 33u, 63u, 64u, 65u, 4097u}) {
            for (int trial = 0; trial < 20; trial++) {
                std::vector<BYTE> data(bytes);
                // Quiet noise, with one loud sample at a random place (or at either end).
                for (BYTE &b : data) b = (BYTE)(wide ? next() % 7 : 126 + next() % 5);
                if (bytes >= sampleBytes) {
                    const DWORD samples = bytes / sampleBytes;
                    const DWORD at = trial == 0 ? 0 : trial == 1 ? samples - 1 : next() % samples;
                    const int loud =
                        trial % 3 == 0 ? (wide ? -32768 : 0) : (wide ? 20000 + (int)(next() % 12767) : 255);
                    if (wide) {
                        data[2 * at] = (BYTE)(loud & 0xFF);
                        data[2 * at + 1] = (BYTE)((loud >> 8) & 0xFF);
                    } else {
                        data[at] = (BYTE)loud;
                    }
                }
                WORD want[2] = {0, 0};
                for (DWORD f = 0; f + frameBytes <= bytes; f += frameBytes)
                    for (DWORD c = 0; c < (stereo ? 2u : 1u); c++) {
                        const BYTE *p = data.data() + f + c * sampleBytes;
                        const int v = wide ? std::abs((int)(int16_t)(p[0] | p[1] << 8)) : std::abs((int)p[0] - 128);
                        want[c] = (WORD)std::max<int>(want[c], v);
                    }
                WORD left = 1, right = 1;
                ScanLevels(data.empty() ? nullptr : data.data(), bytes, layout, 1, &left, &right);
                EXPECT_EQ(left, data.empty() ? 0 : want[0]) << "layout " << layout << ", " << bytes << " bytes";
                EXPECT_EQ(right, data.empty() ? 0 : want[1]) << "layout " << layout << ", " << bytes << " bytes";
            }
        }
    }
}

TEST_F(LevelTest, StrideIsCutToTheWindowAndToOneForTheWarning) {
    FormatTag = WAVE_FORMAT_PCM;
    SampleLayout = 3;
    DeltaBytes = 65536;  // 16384 frames: at most 512
    std::vector<BYTE> data(64, 0);
    ENGINEBUFFER saved = Buffers[0];
    Buffers[0].data = data.data();
    levelwarning = 0;
    ScanStep = 65535;
    ShowBufferLevel(0, dc, (DWORD)data.size());
    EXPECT_EQ(ScanStep, 512);
    DeltaBytes = 64;  // 16 frames: 0, then 1
    ScanStep = 3;
    ShowBufferLevel(0, dc, (DWORD)data.size());
    EXPECT_EQ(ScanStep, 1);
    DeltaBytes = 65536;
    ScanStep = 200;
    levelwarning = 1;
    ShowBufferLevel(0, dc, (DWORD)data.size());
    EXPECT_EQ(ScanStep, 1);
    Buffers[0] = saved;

    // The stride skips frames: the peak in frame 1 is not seen with stride 2.
    std::vector<BYTE> bytes = {0x80, 0x00, 0x80, 0x80};
    WORD left, right;
    ScanLevels(bytes.data(), 4, 0, 2, &left, &right);
    EXPECT_EQ(left, 0);
    ScanLevels(bytes.data(), 4, 0, 1, &left, &right);
    EXPECT_EQ(left, 128);
}

TEST_F(LevelTest, HoldDecaysAndMarksTheOverBox) {
    // dB decay from the over box: 34816 -> 33771 -> 32758 (out of the box).
    display = 1;
    PeakHold = 1;
    WORD hold = UpdateHold(32768, 0, 2048);
    EXPECT_EQ(hold, 17 * 2048);
    hold = UpdateHold(0, hold, 2048);
    EXPECT_EQ(hold, 33771);
    hold = UpdateHold(0, hold, 2048);
    EXPECT_EQ(hold, 32758);
    // Linear decay: 512 per update, out of the box (below 32767) after five.
    display = 0;
    hold = 17 * 2048;
    for (int i = 0; i < 4; i++) hold = UpdateHold(0, hold, 2048);
    EXPECT_EQ(hold, 34816 - 4 * 512);
    EXPECT_GT(hold, 32766);
    hold = UpdateHold(0, hold, 2048);
    EXPECT_EQ(hold, 32256);
    EXPECT_EQ(UpdateHold(0, 100, 2048), 0);  // never below 0
    // Const: the hold never falls; a higher level lifts it.
    PeakHold = 2;
    EXPECT_EQ(UpdateHold(10, 5000, 2048), 5000);
    EXPECT_EQ(UpdateHold(6000, 5000, 2048), 6000);
    // 8-bit over: 127 and above.
    EXPECT_EQ(UpdateHold(127, 0, 8), 17 * 8);
    EXPECT_EQ(UpdateHold(126, 0, 8), 126);
    EXPECT_EQ(MaxLevel, 32768);
}

struct AdaptCase {
    WORD mode;  // ModePlay or ModeRecord
    WORD bufferCount;
    short playRate;
    DWORD dt, e;
    WORD before, after;
};

TEST_F(LevelTest, AdaptStepTable) {
    khz = 44;  // t = trunc(4096 / 11.025 + 0.5) = 372 ms
    deltatime = 4096;
    const AdaptCase cases[] = {
        {ModePlay, 4, 0, 406, 0, 10, 20},  // more than 9 % late (405.48): doubled
        {ModePlay, 4, 0, 405, 0, 10, 11},  // more than 1 % late (375.72): one more
        {ModePlay, 4, 0, 376, 0, 10, 11},       {ModePlay, 4, 0, 375, 0, 10, 5},  // on time, e < 0.15 t: halved
        {ModePlay, 4, 0, 372, 300, 10, 9},                                        // e < 0.81 t: one less
        {ModePlay, 4, 0, 372, 302, 10, 10},                                       // e too large: unchanged
        {ModePlay, 4, 0, 372, 100, 100, 50},                                      // step > 60 and e < 0.30 t: halved
        {ModePlay, 4, 0, 372, 100, 3, 2},                                         // e < 0.49 t and step >= 3
        {ModePlay, 4, 0, 372, 100, 1, 1},                                         // nothing below 2
        {ModePlay, 4, 0, 406, 0, 32768, 65535},                                   // the doubling overflows to 0: 65535
        {ModePlay, 4, 0, 376, 0, 65535, 65535},                                   // the step overflows to 0: 65535
        {ModePlay, 4, 120, 187, 0, 10, 5},      // twice the rate: t = 186, 187 is on time...
        {ModePlay, 4, 120, 205, 10, 10, 20},    // ...and 205 is 9 % late
        {ModeRecord, 4, 120, 372, 10, 40, 20},  // the rate does not apply to recording
        {ModeRecord, 4, 0, 372, 15, 20, 10},    // e < 0.05 t and step > 15: halved
        {ModeRecord, 4, 0, 372, 20, 20, 19},    // e < 0.20 t and step >= 9
        {ModeRecord, 4, 0, 372, 70, 9, 8},      {ModeRecord, 4, 0, 372, 36, 2, 1},   // e < 0.10 t and step >= 2
        {ModeRecord, 4, 0, 372, 38, 2, 2},      {ModePlay, 1, 0, 446, 400, 10, 10},  // on-memory: t = 1.2 x 372 = 446
        {ModePlay, 1, 0, 487, 400, 10, 20},
    };
    for (const AdaptCase &c : cases) {
        AppMode = c.mode;
        BufferCount = c.bufferCount;
        PlayRate = c.playRate;
        ScanStep = c.before;
        DWORD now = timeGetTime();
        DWORD start = now - c.e;
        PrevUpdateStart = start - c.dt;
        AdaptStep(start);
        EXPECT_EQ(ScanStep, c.after) << "mode " << c.mode << " dt " << c.dt << " e " << c.e << " step " << c.before;
        EXPECT_EQ(PrevUpdateStart, start);
    }
    AppMode = ModeNone;
    PlayRate = 0;
    khz = 8;  // 8000 family: t = 512; 560 > 1.09 x 512 = 558.08
    AppMode = ModePlay;
    BufferCount = 4;
    ScanStep = 3;
    DWORD start = timeGetTime();
    PrevUpdateStart = start - 560;
    AdaptStep(start);
    EXPECT_EQ(ScanStep, 6);
    AppMode = ModeNone;
}

TEST_F(LevelTest, PaceMeterWaitsWithoutDispatchingOurMessages) {
    PostMessage(MainWindow, WM_COMMAND, IDM_PAUSE, 0);
    DWORD start = timeGetTime();
    LastMeterTime = start;
    PaceMeter(50);
    EXPECT_EQ(LastMeterTime - start, 50u);
    EXPECT_TRUE(Commands().empty());
    // A wait that has passed already returns at once.
    LastMeterTime = timeGetTime() - 100;
    DWORD before = timeGetTime();
    PaceMeter(50);
    EXPECT_EQ(LastMeterTime, before);
    TestRunUntilIdle();
    EXPECT_EQ(Commands(), std::vector<WORD>({IDM_PAUSE}));
}

TEST(MeterThresholds, TellingValues) {
    const struct {
        int n;
        WORD delta, t;
    } cases[] = {
        {48, 2048, 29193}, {46, 2048, 26008}, {42, 2048, 20643}, {38, 2048, 16385}, {26, 2048, 8192},
        {14, 2048, 4096},  {2, 2048, 2048},   {48, 8, 114},      {42, 8, 81},       {26, 8, 32},
        {14, 8, 16},       {8, 8, 11},        {2, 8, 8},
    };
    for (auto c : cases) EXPECT_EQ(DbThreshold(c.n, c.delta), c.t) << "T(" << c.n << ") delta " << c.delta;
}

// ---------------------------------------------------------------- drawing
using MeterTest = DisplayTest;

// x pixel inside dB segment n, and inside linear segment k.
int DbSegmentX(int n) { return CU + n * CU / 2 + 1; }
int LinearSegmentX(int k) { return CU + (2 + 3 * k) * CU / 2 + 3; }
const int OverX = 26 * CU + 3;

TEST_F(MeterTest, DbSegmentsLightByThreshold) {
    display = 1;
    smooth = 0;
    DrawMeterBar(29193, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(DbSegmentX(48)), Maroon);
    EXPECT_EQ(BarPixel(DbSegmentX(46)), Red);
    EXPECT_EQ(BarPixel(DbSegmentX(40)), Yellow);
    EXPECT_EQ(BarPixel(DbSegmentX(30)), Green);
    EXPECT_EQ(BarPixel(DbSegmentX(20)), Cyan);
    EXPECT_EQ(BarPixel(DbSegmentX(4)), Blue);
    EXPECT_EQ(BarPixel(OverX), Maroon);
    EXPECT_EQ(BarPixel(DbSegmentX(48) + CU / 2), Black);  // the gap after a segment
    // The mark: right half of the segment the hold exceeds (48 stays unlit here).
    EXPECT_EQ(BarPixel(CU + 47 * CU / 2 - CU / 4 + 1), White);

    DrawMeterBar(29194, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(DbSegmentX(48)), Red);

    HoldLevelLeft = 0;
    DrawMeterBar(0, METER_ROW_LEFT, dc, 2048, 3);
    for (int n : {48, 40, 30, 20, 2}) EXPECT_NE(BarPixel(DbSegmentX(n)), White);
    EXPECT_EQ(BarPixel(DbSegmentX(42)), Olive);
    EXPECT_EQ(BarPixel(DbSegmentX(26)), DarkGreen);
    EXPECT_EQ(BarPixel(DbSegmentX(14)), Teal);
    EXPECT_EQ(BarPixel(DbSegmentX(2)), Navy);

    // Full scale: everything lit, the hold goes to the over box's right quarter.
    DrawMeterBar(32768, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(DbSegmentX(2)), Blue);
    EXPECT_EQ(BarPixel(26 * CU + 1), Red);
    EXPECT_EQ(BarPixel(27 * CU - 1), White);
    EXPECT_EQ(HoldLevelLeft, 17 * 2048);
    // The mono bar is three rows high.
    EXPECT_EQ(TestGetPixel(MainWindow, DbSegmentX(2), 14 * LU), Blue);
    EXPECT_EQ(TestGetPixel(MainWindow, DbSegmentX(2), 17 * LU - 1), Blue);
    EXPECT_EQ(TestGetPixel(MainWindow, DbSegmentX(2), 17 * LU), Black);
}

TEST_F(MeterTest, MonochromeChangesOnlyTheColours) {
    display = 1;
    smooth = 0;
    monochrome = 1;
    PeakHold = 0;
    DrawMeterBar(20000, METER_ROW_LEFT, dc, 2048, 3);  // below T(42) = 20643, above T(40)
    EXPECT_EQ(BarPixel(DbSegmentX(48)), Navy);         // red group unlit
    EXPECT_EQ(BarPixel(DbSegmentX(42)), Maroon);       // yellow group unlit
    EXPECT_EQ(BarPixel(DbSegmentX(40)), Yellow);
    EXPECT_EQ(BarPixel(DbSegmentX(30)), Cyan);    // green group lit
    EXPECT_EQ(BarPixel(DbSegmentX(20)), Yellow);  // cyan group lit
    EXPECT_EQ(BarPixel(DbSegmentX(4)), Cyan);     // blue group lit
    EXPECT_EQ(BarPixel(OverX), Maroon);
    DrawMeterBar(32768, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(OverX), Yellow);
    EXPECT_EQ(BarPixel(27 * CU - 1), Yellow);  // PeakHold 0: no mark
}

TEST_F(MeterTest, LinearSegmentsAndHoldMark) {
    display = 0;
    smooth = 0;
    PeakHold = 2;
    DrawMeterBar(8 * 2048, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(LinearSegmentX(0)), Green);
    EXPECT_EQ(BarPixel(LinearSegmentX(7)), Green);
    EXPECT_EQ(BarPixel(LinearSegmentX(8)), Olive);
    EXPECT_EQ(BarPixel(LinearSegmentX(12)), Maroon);
    EXPECT_EQ(BarPixel(OverX), Maroon);
    // The mark is the right quarter of segment 7.
    int segment7End = CU + (2 + 3 * 7) * CU / 2 + CU;
    EXPECT_EQ(BarPixel(segment7End - 1), White);
    EXPECT_EQ(BarPixel(segment7End - CU / 4 - 1), Green);

    DrawMeterBar(8 * 2048 + 1, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(LinearSegmentX(8)), Yellow);
    DrawMeterBar(1, METER_ROW_LEFT, dc, 8, 3);
    EXPECT_EQ(BarPixel(LinearSegmentX(0)), Green);
    EXPECT_EQ(BarPixel(LinearSegmentX(1)), DarkGreen);
}

TEST_F(MeterTest, ContinuousStyles) {
    // dB: 32735 (-0.009 dB) fills the red part and one pixel beyond x = 26.
    display = 1;
    smooth = 1;
    PeakHold = 0;
    DrawMeterBar(32735, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(26 * CU), Red);
    EXPECT_EQ(BarPixel(26 * CU + 1), Black);
    EXPECT_EQ(BarPixel(2 * CU), Blue);
    // -12 dB and a bit: green half lit up to x = 14, nothing above.
    DrawMeterBar(8192, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(14 * CU - 2), Cyan);  // -12.04 dB: 47 of the 48 pixels
    EXPECT_EQ(BarPixel(14 * CU - 1), Teal);
    EXPECT_EQ(BarPixel(14 * CU + 1), DarkGreen);
    EXPECT_EQ(BarPixel(20 * CU + 1), Olive);
    EXPECT_EQ(BarPixel(23 * CU + 1), Maroon);
    EXPECT_EQ(BarPixel(26 * CU), Maroon);

    // Linear: half scale lights the green part exactly, a hold line at g(hold).
    display = 0;
    PeakHold = 2;
    HoldLevelLeft = 0;
    DrawMeterBar(16384, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(14 * CU - 1), Green);
    EXPECT_EQ(BarPixel(14 * CU), White);  // g(16384) + 2 CU = 14 CU
    EXPECT_EQ(BarPixel(14 * CU + 1), Olive);
    DrawMeterBar(32768, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(20 * CU + 1), Red);
    EXPECT_EQ(BarPixel(26 * CU - 1), Red);
    EXPECT_EQ(BarPixel(26 * CU), White);  // the hold at full scale: g(FS) + 2 CU
    PeakHold = 0;
    DrawMeterBar(32768, METER_ROW_LEFT, dc, 2048, 3);
    EXPECT_EQ(BarPixel(26 * CU), Red);  // full scale lights one pixel beyond x = 26
    EXPECT_EQ(BarPixel(26 * CU + 1), Black);
}

TEST_F(MeterTest, StereoBarsAndLabels) {
    display = 1;
    smooth = 0;
    FormatTag = WAVE_FORMAT_PCM;
    SampleLayout = 3;
    DeltaBytes = 65536;
    std::vector<BYTE> data = Words({0, 32767, 0, 1000});
    ENGINEBUFFER saved = Buffers[0];
    Buffers[0].data = data.data();
    ShowBufferLevel(0, dc, (DWORD)data.size());
    Buffers[0] = saved;
    EXPECT_EQ(BarPixel(DbSegmentX(48), METER_ROW_LEFT), Maroon);  // left silent
    EXPECT_EQ(BarPixel(DbSegmentX(48), METER_ROW_RIGHT), Red);    // right at full scale
    EXPECT_EQ(HoldLevelLeft, 0);
    EXPECT_EQ(HoldLevelRight, 17 * 2048);
    EXPECT_EQ(TestGetPixel(MainWindow, DbSegmentX(48), 15 * LU + LU / 2), Black);  // between the bars

    AppMode = ModeNone;
    DrawChannelLabels(dc);
    auto hasText = [](const char *text) {
        for (const TestTextLine &l : TestTextLines(MainWindow))
            if (l.text == text) return true;
        return false;
    };
    EXPECT_FALSE(hasText("  LEFT  "));
    AppMode = ModePlay;
    DrawChannelLabels(dc);
    bool left = false, right = false;
    for (const TestTextLine &l : TestTextLines(MainWindow)) {
        if (l.text == "  LEFT  " && l.x == 28 * CU && l.y == 14 * LU - 1) left = true;
        if (l.text == "  RIGHT   " && l.x == 28 * CU && l.y == 16 * LU - 1) right = true;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
    SampleLayout = 1;
    DrawChannelLabels(dc);
    bool mono = false;
    for (const TestTextLine &l : TestTextLines(MainWindow))
        if (l.text == "Monaural" && l.x == 53 * CU / 2 + CU && l.y == 14 * LU + LU / 2) mono = true;
    EXPECT_TRUE(mono);
    AppMode = ModeNone;
}

TEST_F(MeterTest, MixerPathWithoutAMixerShowsTheMessage) {
    FormatTag = 0x55;
    SampleLayout = 2;
    MixerHandle = nullptr;
    EXPECT_EQ(ShowBufferLevel(0, dc, 1000), 0u);
    bool shown = false;
    for (const TestTextLine &l : TestTextLines(MainWindow))
        if (l.x == 3 * CU && l.y == 14 * LU + LU / 2 && l.text == LoadText(98)) shown = true;
    EXPECT_TRUE(shown);
    EXPECT_EQ(MaxLevel, 0);
    FormatTag = WAVE_FORMAT_PCM;
}

}  // namespace
}  // namespace displaytest

namespace displaytest {
namespace {

using ScreenTest = DisplayTest;

std::string TextAt(int x, int y) {
    for (const TestTextLine &l : TestTextLines(MainWindow))
        if (l.x == x && l.y == y) return l.text;
    return "<none>";
}

TEST_F(ScreenTest, OpeningAFormatClearsTheMeterAndDrawsTheLines) {
    PatBlt(dc, 0, 0, 48 * CU, 28 * LU, WHITENESS);
    AppMode = ModePlay;
    Running = FALSE;
    DataSize = 1764000;
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    SetCurrentFormat(&f);
    EXPECT_EQ(khz, 44);
    EXPECT_EQ(SampleLayout, 3);
    EXPECT_EQ(TestGetPixel(MainWindow, CU, 13 * LU), RGB(0, 0, 0));
    EXPECT_EQ(TestGetPixel(MainWindow, 36 * CU - 1, 18 * LU - 1), RGB(0, 0, 0));
    EXPECT_EQ(TestGetPixel(MainWindow, CU - 1, 13 * LU), RGB(255, 255, 255));
    EXPECT_EQ(TestGetPixel(MainWindow, CU, 18 * LU), RGB(255, 255, 255));
    EXPECT_EQ(TextAt(CU, 7 * LU), "44 kHz  ");
    EXPECT_EQ(TextAt(CU, 10 * LU), "16 bit  ");
    EXPECT_EQ(TextAt(9 * CU, 7 * LU), "Pos:        0 KB      0 sec");

    RedrawTotalLine();
    EXPECT_EQ(TextAt(9 * CU, 10 * LU), "Total:   1722 KB     10 sec");
    EXPECT_EQ(TextAt(28 * CU, 14 * LU - 1), "  LEFT  ");

    ShowMeterMessage("reading file");
    EXPECT_EQ(TextAt(3 * CU, 14 * LU + LU / 4), "reading file");
    AppMode = ModeNone;
}

TEST_F(ScreenTest, LevelReportBox) {
    FormatTag = WAVE_FORMAT_PCM;
    SampleLayout = 3;
    MaxLevel = 0;  // silence: no box
    ReportLevelWarning(MainWindow);
    EXPECT_TRUE(TestMessageBoxes().empty());
    MaxLevel = 32767;
    OverCount = 3;
    ReportLevelWarning(MainWindow);
    ASSERT_EQ(TestMessageBoxes().size(), 1u);
    const TestMessageBoxRecord &box = TestMessageBoxes()[0];
    EXPECT_EQ(box.text, "Max level +0.0db\nLevel over times 3");
    EXPECT_EQ(box.caption, "Level Over");
    EXPECT_EQ(box.flags, (UINT)MB_ICONEXCLAMATION);
    EXPECT_EQ(box.owner, MainWindow);
    ReportLevelWarning(nullptr);  // the window's destruction during playback
    ASSERT_EQ(TestMessageBoxes().size(), 2u);
    EXPECT_EQ(TestMessageBoxes()[1].owner, nullptr);
}

}  // namespace
}  // namespace displaytest
