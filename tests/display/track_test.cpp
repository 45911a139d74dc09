// Position tracking of on-memory runs: the clock estimate and the device's
// position types, the analysed window, the time limit.
#include "fixture.h"

#include <cstring>
#include <vector>

namespace displaytest {
namespace {

class TrackTest : public DisplayTest {
  protected:
    std::vector<BYTE> big;
    ENGINEBUFFER saved[2];

    void SetUp() override {
        DisplayTest::SetUp();
        saved[0] = Buffers[0];
        saved[1] = Buffers[1];
        WAVEFORMATEX f = Pcm(44100, 2, 16);
        StoreFormatValues(&f);
        DeltaBytes = 65536;
        BufferCount = 1;
        BufferSize = 10 * 176400;  // ten seconds
        big.assign(BufferSize, 0);
        Buffers[0].data = big.data();
        Buffers[1].data = nullptr;
        WaveIn = nullptr;
        WaveOut = nullptr;  // no device: the clock estimate is used
        Running = TRUE;
        AnalysedEnd = 0;
        TimeLimit = 0;
        EndTime = 60;
        RecordAtStart = FALSE;
        LimitSlack = 0.0;
        levelwarning = 1;
        FreeBytes = 0xFFFFFFFF;
    }
    void TearDown() override {
        Buffers[0] = saved[0];
        Buffers[1] = saved[1];
        Running = FALSE;
        AppMode = ModeNone;
        TimeLimit = 0;
        PlayRate = 0;
        DisplayTest::TearDown();
    }
    // A full-scale left sample in the frame at byte `at` of the big buffer.
    void Peak(DWORD at, int value) {
        big[at] = (BYTE)(value & 0xFF);
        big[at + 1] = (BYTE)((value >> 8) & 0xFF);
    }
    // Ticks at `ms` after the run's start.
    void TickAt(DWORD ms) {
        StartTime = 5000;
        TrackPosition(StartTime + ms, dc);
    }
    std::string PosLine() {
        for (const TestTextLine &l : TestTextLines(MainWindow))
            if (l.x == 9 * CU && l.y == 7 * LU) return l.text;
        return "";
    }
};

TEST_F(TrackTest, PlayingEstimateIsScaledByTheRateAndAnalysesOnlyNewData) {
    AppMode = ModePlay;
    PlayRate = 120;  // twice the speed: one wall-clock second is two of the file
    TickAt(0);       // the first reading at the start: the window [0, DeltaBytes)
    EXPECT_EQ(AnalysedEnd, 65536);
    EXPECT_EQ(PosLine(), "Pos:        0 KB      0 sec");

    Peak(65536 - 400, -32768);  // already analysed: never scanned again
    Peak(352800 + 400, 20000);  // inside the window that ends the next region
    TickAt(1000);
    EXPECT_DOUBLE_EQ(PositionMs, 2000.0);
    EXPECT_EQ(AnalysedEnd, 352800 + 65536);
    EXPECT_EQ(MaxLevel, 20000);
    EXPECT_EQ(PosLine(), "Pos:      345 KB      2 sec");

    // The same tick again reaches nothing new: no meter update.
    Peak(352800 + 800, 30000);
    TickAt(1000);
    EXPECT_EQ(AnalysedEnd, 352800 + 65536);
    EXPECT_EQ(MaxLevel, 20000);

    // 100 ms later (200 ms of the file) only the 35280 new bytes are scanned.
    Peak(352800 + 65536 + 100, 25000);
    TickAt(1100);
    EXPECT_EQ(AnalysedEnd, 352800 + 35280 + 65536);
    EXPECT_EQ(MaxLevel, 25000);
    EXPECT_EQ(Buffers[1].data, nullptr);  // the slot is put back

    // Past the end of the buffer: the Pos line updates, the meter does not.
    TickAt(6000);
    EXPECT_EQ(PosLine(), "Pos:     2067 KB     12 sec");
    EXPECT_EQ(AnalysedEnd, 352800 + 35280 + 65536);

    // Not running: nothing at all.
    Running = FALSE;
    TickAt(1000);
    EXPECT_EQ(PosLine(), "Pos:     2067 KB     12 sec");
}

TEST_F(TrackTest, RecordingWindowLagsBehindThePosition) {
    AppMode = ModeRecord;
    DataSize = BufferSize;  // first device run
    // Estimated lag: 2432 samples at 11025 Hz = 2432 x 4 frames x 4 bytes.
    const LONG lag = 2432 * 4 * 4;
    TickAt(100);  // 17640 - lag - DeltaBytes < -DeltaBytes: nothing to scan yet
    EXPECT_EQ(AnalysedEnd, 0);
    EXPECT_EQ(MaxLevel, 0);
    TickAt(500);  // the window is cut at the buffer's start
    EXPECT_EQ(AnalysedEnd, 88200 - lag);
    TickAt(1000);
    EXPECT_EQ(AnalysedEnd, 176400 - lag);

    // A later device run: the position counts the bytes recorded before it.
    // (The estimate is A - StartTime already, which the Continue command
    // sets back by the recorded time.)
    AnalysedEnd = 0;
    DataSize = BufferSize + 176400;
    TickAt(2000);
    EXPECT_EQ(AnalysedEnd, 352800 - lag - 176400);

    // The displayed position stops at the free space.
    DataSize = BufferSize;
    FreeBytes = 176400 * 3;
    TickAt(4000);
    EXPECT_EQ(PosLine(), "Pos:      517 KB      3 sec");
}

TEST_F(TrackTest, TimeLimitPausesOrStopsAndExits) {
    AppMode = ModeRecord;
    DataSize = BufferSize;
    TimeLimit = 60;
    EndTime = 60;
    LimitSlack = 0.1;  // before 3.95
    TickAt(60050);
    TestRunUntilIdle();
    EXPECT_TRUE(Commands().empty());
    TickAt(60150);
    TestRunUntilIdle();
    EXPECT_EQ(Commands(), std::vector<WORD>({IDM_PAUSE}));
    EXPECT_EQ(TimeLimit, 120);
    TickAt(119000);
    TestRunUntilIdle();
    EXPECT_EQ(Commands().size(), 1u);
    TickAt(120150);
    TestRunUntilIdle();
    EXPECT_EQ(Commands(), std::vector<WORD>({IDM_PAUSE, IDM_PAUSE}));

    Commands().clear();
    RecordAtStart = TRUE;  // started by the /R switch: Stop, then Exit
    TimeLimit = 60;
    LimitSlack = 0.0;
    TickAt(60000);
    TestRunUntilIdle();
    EXPECT_EQ(Commands(), std::vector<WORD>({IDM_STOP, IDM_EXIT}));
    // Playing never applies the limit.
    Commands().clear();
    AppMode = ModePlay;
    TickAt(70000);
    TestRunUntilIdle();
    EXPECT_TRUE(Commands().empty());
}

// The device's answer in each time type gives the same position.
TEST_F(TrackTest, DevicePositionInEachTimeType) {
    AppMode = ModePlay;
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    ASSERT_EQ(waveOutOpen(&WaveOut, WAVE_MAPPER, &f, (DWORD_PTR)MainWindow, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    WAVEHDR header = {};
    header.lpData = (LPSTR)big.data();
    header.dwBufferLength = BufferSize;
    ASSERT_EQ(waveOutPrepareHeader(WaveOut, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(WaveOut, &header, sizeof header), MMSYSERR_NOERROR);
    TestRunFor(2000);
    double positions[3];
    const UINT types[3] = {TIME_MS, TIME_BYTES, TIME_SAMPLES};
    for (int i = 0; i < 3; i++) {
        TestSimSetPositionType(types[i]);
        PlayRate = 120;  // a device position is never scaled
        TrackPosition(timeGetTime(), dc);
        positions[i] = PositionMs;
    }
    EXPECT_GT(positions[0], 1500.0);
    EXPECT_LE(positions[0], 2100.0);
    EXPECT_NEAR(positions[1], positions[0], 0.05);
    EXPECT_NEAR(positions[2], positions[0], 0.05);

    // A zero rate (a damaged header) cannot convert: the clock estimate.
    TestSimSetPositionType(TIME_BYTES);
    BytesPerSec = 0;
    StartTime = timeGetTime() - 1000;
    TrackPosition(timeGetTime(), dc);
    EXPECT_DOUBLE_EQ(PositionMs, 2000.0);
    waveOutReset(WaveOut);
    waveOutUnprepareHeader(WaveOut, &header, sizeof header);
    waveOutClose(WaveOut);
    WaveOut = nullptr;
    TestRunUntilIdle();
}

}  // namespace
}  // namespace displaytest

namespace displaytest {
namespace {

// Formats other than PCM read the level from the mixer's peak meter.
TEST_F(TrackTest, MixerPeakMeterGivesTheLevelOfCompressedFormats) {
    for (DWORD at = 0; at + 4 <= BufferSize; at += 4) {
        Peak(at, 16384);
        Peak(at + 2, -8192);
    }
    AppMode = ModePlay;
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    ASSERT_EQ(waveOutOpen(&WaveOut, WAVE_MAPPER, &f, (DWORD_PTR)MainWindow, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    WAVEHDR header = {};
    header.lpData = (LPSTR)big.data();
    header.dwBufferLength = BufferSize;
    ASSERT_EQ(waveOutPrepareHeader(WaveOut, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(WaveOut, &header, sizeof header), MMSYSERR_NOERROR);
    TestRunFor(500);
    OpenPeakMeter();
    ASSERT_NE(MixerHandle, nullptr);

    FormatTag = 0x55;  // as if the device played an MPEG stream
    SampleLayout = 2;
    EXPECT_EQ(ShowBufferLevel(0, dc, 0), 0u);
    EXPECT_EQ(HoldLevelLeft, 16384);
    EXPECT_EQ(HoldLevelRight, 8192);
    EXPECT_EQ(OverCount, 0);  // never counted on this path
    SampleLayout = 0;         // mono: one three-row bar from the left channel
    HoldLevelLeft = HoldLevelRight = 0;
    ShowBufferLevel(0, dc, 0);
    EXPECT_EQ(HoldLevelLeft, 16384);
    EXPECT_EQ(HoldLevelRight, 0);

    // A failed query draws its message in place of the bars.
    PeakControlId += 1000;
    ShowBufferLevel(0, dc, 0);
    bool shown = false;
    for (const TestTextLine &l : TestTextLines(MainWindow))
        if (l.x == 3 * CU && l.y == 14 * LU + LU / 2 && l.text == LoadText(36)) shown = true;
    EXPECT_TRUE(shown);
    CloseMixer();
    waveOutReset(WaveOut);
    waveOutUnprepareHeader(WaveOut, &header, sizeof header);
    waveOutClose(WaveOut);
    WaveOut = nullptr;
    TestRunUntilIdle();
}

}  // namespace
}  // namespace displaytest
