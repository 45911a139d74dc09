// Recording on the simulated input, which plays a counting signal: every
// recorded frame says which input frame it was, so lost or doubled frames show.
#include "sim.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace enginetest {
namespace {

const uint32_t Rate = 44100;  // the default format: 44.1 kHz, 16-bit stereo
const uint32_t BytesPerSecond = Rate * 4;
const uint32_t BufferFrames = 16384;  // one streaming buffer at the default deltatime

// Input frames delivered between two clock readings (the meter's pacing lets
// the virtual clock run on, so the tests read it rather than assume it).
double FramesBetween(DWORD from, DWORD to)
{
    return (double)(to - from) * Rate / 1000.0;
}

// Frames the input has delivered since its last reset.
uint32_t InputFrames()
{
    MMTIME t{TIME_SAMPLES, {}};
    EXPECT_EQ(waveInGetPosition(WaveIn, &t, sizeof t), 0u);
    return t.u.sample;
}

// The input's done messages, held back while the program is "busy".
std::vector<MSG> HeldMessages;
BOOL HoldMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HeldMessages.push_back(MSG{hwnd, msg, wParam, lParam, 0, {}});
    return TRUE;
}

class RecordTest : public EngineTest {
  protected:
    // Lets `busyMs` pass with the input's buffers left waiting in the queue,
    // then gives the command ahead of them; returns the input frames counted
    // when it was given.
    static uint32_t CommandWhileBusy(WORD id, unsigned busyMs)
    {
        HeldMessages.clear();
        TestSetAudioPostHook(HoldMessage);
        TestRunFor(busyMs);
        const uint32_t frames = InputFrames();
        Command(id);
        TestSetAudioPostHook(nullptr);
        for (const MSG &m : HeldMessages)
            PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
        return frames;
    }
    // The same, but the command is posted behind the waiting buffers, as a key
    // press or a click reaches a program that was busy.
    static uint32_t PostBehindWaitingBuffers(WORD id, unsigned busyMs)
    {
        HeldMessages.clear();
        TestSetAudioPostHook(HoldMessage);
        TestRunFor(busyMs);
        const uint32_t frames = InputFrames();
        TestSetAudioPostHook(nullptr);
        for (const MSG &m : HeldMessages)
            PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
        PostMessage(MainWindow, WM_COMMAND, id, 0);
        return frames;
    }
    void PauseAndContinueKeepTheirFrames(unsigned busyMs);
    void TimeLimitPausesAtItsFrame(bool onMemory);
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseCountingInput());
    }
    void Prepare(const char *switches = "-e")
    {
        Start(switches);
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
        ASSERT_TRUE(EnterRecordMode());
    }
    void StopAndWait()
    {
        Command(IDM_STOP);
        ASSERT_TRUE(TestRunUntil([] { return !Running; }, 5000));
    }
    // The finished file's frames, after checking its header against its length.
    std::vector<uint16_t> Recorded()
    {
        Bytes f = ReadAll(Path("take.wav"));
        EXPECT_GE(f.size(), 44u);
        if (f.size() < 44)
            return {};
        EXPECT_EQ(Le32(f, 4), f.size() - 8);
        EXPECT_EQ(Le32(f, 40), f.size() - 44);
        EXPECT_EQ(Le32(f, 28), BytesPerSecond);
        return LeftCounters(f);
    }
};

TEST_F(RecordTest, StreamingKeepsEveryFrameUpToTheStop)
{
    Prepare();
    const DWORD started = timeGetTime();
    Command(IDM_START);
    ASSERT_TRUE(Running);
    EXPECT_EQ(BufferCount, 4);
    EXPECT_TRUE(TestScreenSaverInhibited());
    EXPECT_EQ(ScanStep, 16);  // 44.1 kHz stereo: every 16th frame to begin with
    TestRunFor(3000);
    const DWORD stopped = timeGetTime();
    const uint32_t delivered = InputFrames();
    StopAndWait();
    EXPECT_EQ(AppMode, ModePlay);
    EXPECT_EQ(WaveIn, nullptr);
    EXPECT_EQ(CurrentMmio, nullptr);
    std::vector<uint16_t> frames = Recorded();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], 0);
    EXPECT_TRUE(Breaks(frames).empty());
    // Every frame up to the stop, the partial buffer the reset returned included.
    EXPECT_EQ(frames.size(), delivered);
    EXPECT_NEAR((double)frames.size(), FramesBetween(started, stopped), (double)Rate * 0.01);
    EXPECT_EQ(RecordedBytes, frames.size() * 4);
    EXPECT_FALSE(TestScreenSaverInhibited());
    EXPECT_EQ(TestLiveGlobalBlocks(), 4);  // only the main window's four headers remain
}

// Pause, wait, Continue, record on, Stop; each command is given after
// `busyMs` in which the buffers the input handed back stayed in the queue
// unhandled, as when the program is busy.  The simulated input counts on
// across a reset, so the frame the input is at at each command is known
// exactly: the file must hold every frame up to the pause, then every frame
// from Continue to the stop.
void RecordTest::PauseAndContinueKeepTheirFrames(unsigned busyMs)
{
    Prepare();
    Command(IDM_START);
    TestRunFor(2000);
    const uint32_t beforePause = CommandWhileBusy(IDM_PAUSE, busyMs);
    EXPECT_TRUE(Paused);
    EXPECT_EQ(Text(PauseButton), "Cont");
    TestRunFor(1000);
    const DWORD before = RecordedBytes;
    TestRunFor(1000);
    EXPECT_EQ(RecordedBytes, before);  // nothing written while paused
    const uint32_t paused = CommandWhileBusy(IDM_PAUSE, busyMs);
    EXPECT_FALSE(Paused);
    TestRunFor(1500);
    const uint32_t afterContinue = CommandWhileBusy(IDM_STOP, busyMs);
    ASSERT_TRUE(TestRunUntil([] { return !Running; }, 5000));
    std::vector<uint16_t> frames = Recorded();
    std::vector<size_t> breaks = Breaks(frames);
    ASSERT_EQ(breaks.size(), 1u);
    ASSERT_EQ(frames[0], 0);
    EXPECT_EQ(breaks[0], beforePause);
    EXPECT_EQ(frames[breaks[0]], (uint16_t)(beforePause + paused));
    EXPECT_EQ(frames.size(), (size_t)beforePause + afterContinue);
}

TEST_F(RecordTest, PauseKeepsEverythingBeforeItAndContinueEverythingAfterIt)
{
    PauseAndContinueKeepTheirFrames(0);
}

TEST_F(RecordTest, BuffersWaitingBehindACommandKeepTheirPlace)
{
    PauseAndContinueKeepTheirFrames(500);
}

// Pause, Continue and Stop each arrive behind buffers the input handed back
// while the program was busy, Continue and Stop also behind the burst of
// buffers the reset before them returned: none may wait for the meter's pace
// of each, or the sound after Continue is lost and the take runs on past Stop.
TEST_F(RecordTest, CommandsBehindWaitingBuffersCutWhereTheyWereGiven)
{
    Prepare();
    Command(IDM_START);
    TestRunFor(2000);
    const uint32_t beforePause = PostBehindWaitingBuffers(IDM_PAUSE, 800);
    ASSERT_TRUE(TestRunUntil([] { return Paused != 0; }, 2000));
    TestRunFor(1000);
    const uint32_t paused = PostBehindWaitingBuffers(IDM_PAUSE, 800);
    ASSERT_TRUE(TestRunUntil([] { return Paused == 0; }, 2000));
    TestRunFor(1500);
    const uint32_t continued = PostBehindWaitingBuffers(IDM_STOP, 800);
    const DWORD stopGiven = timeGetTime();
    ASSERT_TRUE(TestRunUntil([] { return !Running; }, 5000));
    EXPECT_LT(timeGetTime() - stopGiven, 40u) << "the file was finished late";
    std::vector<uint16_t> frames = Recorded();
    std::vector<size_t> breaks = Breaks(frames);
    ASSERT_EQ(breaks.size(), 1u);
    ASSERT_EQ(frames[0], 0);
    EXPECT_EQ(breaks[0], beforePause);
    const int lateContinue = (int16_t)(uint16_t)(frames[breaks[0]] - (uint16_t)(beforePause + paused));
    EXPECT_EQ(lateContinue, 0) << "Continue took effect " << lateContinue << " frames late";
    const int lateStop = (int)(frames.size() - breaks[0]) - (int)continued;
    EXPECT_EQ(lateStop, 0) << "Stop took effect " << lateStop << " frames late";
}

TEST_F(RecordTest, StandbyStartWritesNothingUntilContinue)
{
    Prepare();
    Command(IDM_PAUSE);  // Pause before Start: the meter runs, nothing is written
    EXPECT_TRUE(Running);
    EXPECT_TRUE(Paused);
    EXPECT_TRUE(StartPaused);
    EXPECT_EQ(Text(PauseButton), "Cont");
    TestRunFor(1000);
    EXPECT_EQ(RecordedBytes, 0u);
    EXPECT_GT(MaxLevel, 0);  // the meter saw the input
    const uint32_t standby = InputFrames();
    Command(IDM_PAUSE);
    TestRunFor(1000);
    const uint32_t afterContinue = InputFrames();
    StopAndWait();
    std::vector<uint16_t> frames = Recorded();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(Breaks(frames).empty());
    // Exactly the frames from Continue to the stop.
    EXPECT_EQ(frames[0], (uint16_t)standby);
    EXPECT_EQ(frames.size(), afterContinue);
}

TEST_F(RecordTest, StandbyStoppedBeforeContinueLeavesNoFile)
{
    Prepare();
    Command(IDM_PAUSE);
    TestRunFor(500);
    StopAndWait();
    EXPECT_FALSE(fs::exists(Path("take.wav")));
    EXPECT_EQ(AppMode, ModeRecord);
}

// The limit ends the take at its frame, whatever the buffers' sizes: it
// pauses there, and after Continue pauses again one EndTime later.
void RecordTest::TimeLimitPausesAtItsFrame(bool onMemory)
{
    Prepare();
    OnMem = onMemory;
    MemSize = 2;  // on-memory: room for 11 s
    TimeLimit = 2;
    EndTime = 2;
    Command(IDM_START);
    ASSERT_EQ(BufferCount, onMemory ? 1 : 4);
    ASSERT_TRUE(TestRunUntil([] { return Paused != 0; }, 5000));
    TestRunFor(500);
    EXPECT_EQ(RecordedBytes, 2 * BytesPerSecond);
    EXPECT_EQ(TimeLimit, 4);
    const uint32_t paused = CommandWhileBusy(IDM_PAUSE, 0);
    ASSERT_TRUE(TestRunUntil([] { return Paused != 0; }, 5000));
    TestRunFor(500);
    EXPECT_EQ(RecordedBytes, 4 * BytesPerSecond);
    EXPECT_EQ(TimeLimit, 6);
    StopAndWait();
    std::vector<uint16_t> frames = Recorded();
    ASSERT_EQ(frames.size(), 4u * Rate);
    std::vector<size_t> breaks = Breaks(frames);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0], 2u * Rate);
    EXPECT_EQ(frames[0], 0);
    // Continue: the input had run on past the limit until the pause was done.
    EXPECT_LT((uint16_t)(frames[breaks[0]] - (2 * Rate + paused)), Rate);
}

TEST_F(RecordTest, TimeLimitPausesAtItsFrameAndIsRaisedForTheNextRound)
{
    TimeLimitPausesAtItsFrame(false);
}

TEST_F(RecordTest, TimeLimitOnMemoryPausesAtItsFrameToo)
{
    TimeLimitPausesAtItsFrame(true);
}

TEST_F(RecordTest, TimeLimitFromTheCommandLineStopsAndExitsAtItsFrame)
{
    // -r with a limit of 0.05 minutes: three seconds exactly, then the program ends.
    for (const char *onMemory : {"0", "1"}) {
        SCOPED_TRACE(onMemory);
        WriteAll(Path("KELDAP.INI"), Bytes{});
        std::ofstream(Path("KELDAP.INI")) << "[KELDAP]\nlevelwarning=0\nOnMem=" << onMemory << "\n";
        Start("-e -r -t0.05 take.wav");
        ASSERT_TRUE(Running);
        ASSERT_TRUE(TestRunUntil([] { return TestQuitPosted(); }, 10000));
        TestRunUntilIdle();
        std::vector<uint16_t> frames = Recorded();
        EXPECT_TRUE(Breaks(frames).empty());
        EXPECT_EQ(frames.size(), 3u * Rate);
        TestUiReset();
        ASSERT_NE(RegisterMainClass(TestInstance()), 0);
        fs::remove(Path("take.wav"));
    }
}

TEST_F(RecordTest, ScriptedRecordingGivesOneLevelReport)
{
    // -r with a limit: the limit's Stop and the Exit right behind it each
    // used to end the run with a report of its own.
    for (const char *onMemory : {"0", "1"}) {
        SCOPED_TRACE(onMemory);
        std::ofstream(Path("KELDAP.INI")) << "[KELDAP]\nOnMem=" << onMemory << "\n";
        Start("-e -r -t0.02 take.wav");
        levelwarning = 1;
        ASSERT_TRUE(TestRunUntil([] { return TestQuitPosted(); }, 10000));
        TestRunUntilIdle();
        size_t reports = 0;
        for (const TestMessageBoxRecord &box : TestMessageBoxes())
            reports += box.text.rfind("Max level", 0) == 0;
        EXPECT_EQ(reports, 1u);
        TestUiReset();
        ASSERT_NE(RegisterMainClass(TestInstance()), 0);
        fs::remove(Path("take.wav"));
    }
}

TEST_F(RecordTest, FullDiskKeepsWhatFitsWithMatchingSizes)
{
    Prepare();
    const uint32_t room = 3 * BufferFrames * 4 + 1002;  // mid-buffer
    TestDiskFullAfter(room);
    Command(IDM_START);
    ASSERT_TRUE(TestRunUntil([] { return !Running; }, 5000));
    TestDiskFullAfter(-1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Disk Full or I/O Error!\nRecording Stop."});
    Bytes f = ReadAll(Path("take.wav"));
    ASSERT_EQ(f.size(), 44u + room);
    EXPECT_EQ(Le32(f, 40), room);
    EXPECT_EQ(Le32(f, 4), room + 36);
    EXPECT_EQ(RecordedBytes, room);
    std::vector<uint16_t> frames = LeftCounters(Bytes(f.begin(), f.end() - 2));
    EXPECT_EQ(frames[0], 0);
    EXPECT_TRUE(Breaks(frames).empty());
    EXPECT_EQ(WaveIn, nullptr);
}

TEST_F(RecordTest, TheTwoGigabyteLimitEndsLikeAFullDisk)
{
    Prepare();
    Command(IDM_START);
    // Pretend almost 2 GB are in the file already; 100000 bytes are still allowed.
    RecordedBytes = 2147483603u - 100000;
    ASSERT_TRUE(TestRunUntil([] { return !Running; }, 5000));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Disk Full or I/O Error!\nRecording Stop."});
    EXPECT_EQ(RecordedBytes, 2147483603u);
    Bytes f = ReadAll(Path("take.wav"));
    EXPECT_EQ(f.size(), 44u + 100000);
    EXPECT_EQ(Le32(f, 40), 100000u);
}

TEST_F(RecordTest, OnMemoryWritesTheBigBufferAtPauseAndStop)
{
    Prepare();
    OnMem = 1;
    MemSize = 0;  // the 512 KB buffer
    Command(IDM_START);
    EXPECT_EQ(BufferCount, 1);
    EXPECT_EQ(BufferSize, 524288u);  // the 512 KB default
    TestRunFor(1000);
    EXPECT_EQ(RecordedBytes, 0u);  // nothing reaches the disk while recording
    const uint32_t beforePause = InputFrames();
    Command(IDM_PAUSE);
    TestRunFor(100);
    const DWORD atPause = RecordedBytes;
    EXPECT_EQ(atPause, beforePause * 4);
    EXPECT_EQ(BufferSize, 524288u - atPause);  // the room left shrinks
    TestRunFor(1000);
    EXPECT_EQ(RecordedBytes, atPause);
    const uint32_t paused = InputFrames();
    Command(IDM_PAUSE);
    TestRunFor(500);
    const uint32_t afterContinue = InputFrames();
    StopAndWait();
    std::vector<uint16_t> frames = Recorded();
    std::vector<size_t> breaks = Breaks(frames);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(frames[0], 0);
    EXPECT_EQ(breaks[0], beforePause);
    EXPECT_EQ(frames[breaks[0]], (uint16_t)(beforePause + paused));
    EXPECT_EQ(frames.size(), (size_t)beforePause + afterContinue);
}

TEST_F(RecordTest, OnMemoryEndsWhenTheMemoryIsFull)
{
    Prepare();
    OnMem = 1;
    MemSize = 0;  // the 512 KB buffer
    Command(IDM_START);
    ASSERT_TRUE(TestRunUntil([] { return !Running; }, 10000));
    std::vector<uint16_t> frames = Recorded();
    EXPECT_EQ(frames.size() * 4, 524288u);
    EXPECT_TRUE(Breaks(frames).empty());
    EXPECT_EQ(AppMode, ModePlay);
}

TEST_F(RecordTest, OnMemoryFullDiskIsRepaired)
{
    Prepare();
    OnMem = 1;
    MemSize = 0;  // the 512 KB buffer
    TestDiskFullAfter(100002);
    Command(IDM_START);
    TestRunFor(1000);
    StopAndWait();
    TestDiskFullAfter(-1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Disk Full or I/O Error!\nRecording Stop."});
    Bytes f = ReadAll(Path("take.wav"));
    ASSERT_EQ(f.size(), 44u + 100002);
    // The repair leaves whole frames in the data size.
    EXPECT_EQ(Le32(f, 40), 100000u);
    EXPECT_EQ(Le32(f, 4), 100036u);
}

TEST_F(RecordTest, EndOfSessionFinishesTheRecording)
{
    Prepare();
    Command(IDM_START);
    TestRunFor(1500);
    TestEndSession();
    TestRunUntilIdle();
    std::vector<uint16_t> frames = Recorded();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(Breaks(frames).empty());
    EXPECT_NEAR((double)frames.size(), 1.5 * Rate, (double)BufferFrames);
}

// The session ends inside the box the handler shows about a buffer it could
// not queue again: the shutdown finishes the take, and the handler, back from
// the box, neither goes on to the next call nor touches what the shutdown freed.
struct BoxCase {
    const char *box;
    void (*fault)();
};

void PrintTo(const BoxCase &c, std::ostream *os)
{
    *os << c.box;
}

class RecordBoxEndTest : public RecordTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(RecordBoxEndTest, SessionEndingInsideTheHandlersBoxFinishesTheTake)
{
    const BoxCase &c = GetParam();
    Prepare();
    c.fault();
    static std::string endIn;
    endIn = c.box;
    TestSetMessageBoxHandler([](const TestMessageBoxRecord &box) {
        if (box.text == endIn) {
            endIn.clear();
            TestEndSession();
        }
        return 0;
    });
    Command(IDM_START);
    TestRunFor(3000);
    TestSetMessageBoxHandler(nullptr);
    TestRunUntilIdle();
    EXPECT_TRUE(endIn.empty()) << "no box came";
    const std::vector<std::string> boxes = Boxes();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), std::string(c.box)), 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), std::string("waveInAddBuffer")),
              strcmp(c.box, "waveInAddBuffer") == 0 ? 1 : 0);
    EXPECT_EQ(WaveIn, nullptr);
    EXPECT_EQ(ReentryCount, 1);
    std::vector<uint16_t> frames = Recorded();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], 0);
    EXPECT_TRUE(Breaks(frames).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requeue, RecordBoxEndTest,
    ::testing::Values(BoxCase{"waveInPrepareHeader", [] { TestSimFailPrepare(TEST_AUDIO_IN, 5, MMSYSERR_NOMEM); }},
                      BoxCase{"waveInAddBuffer", [] { TestSimFailQueue(TEST_AUDIO_IN, 5, MMSYSERR_NOMEM); }}),
    [](const ::testing::TestParamInfo<BoxCase> &c) { return std::string(c.param.box); });

// The window is closed, or the session ends, while the input's buffers wait
// in the queue unhandled (the program is busy): every frame the input handed
// over reaches the file, and its sizes are right.
struct CloseCase {
    const char *what;
    bool onMemory;
    bool endSession;            // else the window is closed
    bool pauseFirst;            // Pause is given while busy, the close right after it
    unsigned busyMs = 700;      // 2200: every buffer is back, the input holds the rest
    bool pausedBefore = false;  // paused before the busy stretch: nothing of it is kept
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.what;
}

class RecordCloseTest : public RecordTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(RecordCloseTest, KeepsEveryFrameTheInputHandedOver)
{
    const CloseCase &c = GetParam();
    Prepare();
    OnMem = c.onMemory;
    Command(IDM_START);
    ASSERT_EQ(BufferCount, c.onMemory ? 1 : 4);
    TestRunFor(1600);
    uint32_t expected = 0;
    if (c.pausedBefore) {
        expected = InputFrames();
        Command(IDM_PAUSE);
    }
    HeldMessages.clear();
    TestSetAudioPostHook(HoldMessage);
    TestRunFor(c.busyMs);
    if (!c.pausedBefore)
        expected = InputFrames();
    if (c.pauseFirst) {
        Command(IDM_PAUSE);
        TestRunFor(300);  // the meter's input, not to be kept
    }
    if (c.endSession)
        TestEndSession();
    else
        SendMessage(MainWindow, WM_CLOSE, 0, 0);
    TestSetAudioPostHook(nullptr);
    TestRunUntilIdle();
    EXPECT_EQ(WaveIn, nullptr);
    std::vector<uint16_t> frames = Recorded();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], 0);
    EXPECT_TRUE(Breaks(frames).empty());
    EXPECT_EQ(frames.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shutdown, RecordCloseTest,
    ::testing::Values(CloseCase{"StreamingWindowClosed", false, false, false},
                      CloseCase{"StreamingSessionEnds", false, true, false},
                      CloseCase{"StreamingClosedRightAfterPause", false, false, true},
                      CloseCase{"StreamingWindowClosedWithEveryBufferBack", false, false, false, 2200},
                      CloseCase{"StreamingSessionEndsWithEveryBufferBack", false, true, false, 2200},
                      CloseCase{"StreamingPausedThenClosedWithEveryBufferBack", false, false, false, 2200, true},
                      CloseCase{"OnMemorySessionEnds", true, true, false},
                      CloseCase{"OnMemoryClosedRightAfterPause", true, false, true}),
    [](const ::testing::TestParamInfo<CloseCase> &c) { return std::string(c.param.what); });

TEST_F(RecordTest, DeviceFailuresAtTheStartCleanUp)
{
    struct {
        const char *what;
        std::function<void()> fault;
        const char *message;
    } cases[] = {
        {"open", [] { TestSimFailOpen(TEST_AUDIO_IN, MMSYSERR_ALLOCATED); }, "can't open WaveIn device"},
        {"prepare", [] { TestSimFailPrepare(TEST_AUDIO_IN, 2, MMSYSERR_NOMEM); }, "header failed"},
        {"add", [] { TestSimFailQueue(TEST_AUDIO_IN, 1, MMSYSERR_NOMEM); }, "AddBuffer failed"},
        {"memory", [] { TestFailGlobalAlloc(2); }, "not enough memory"},
    };
    Start();
    for (const auto &c : cases) {
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
        ASSERT_TRUE(EnterRecordMode()) << c.what;
        TestClearMessageBoxes();
        c.fault();
        Command(IDM_START);
        TestRunFor(1000);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_FALSE(Running) << c.what;
        EXPECT_EQ(WaveIn, nullptr) << c.what;
        EXPECT_EQ(CurrentMmio, nullptr) << c.what;
        EXPECT_EQ(TestLiveGlobalBlocks(), 4) << c.what;
        TestSimFailOpen(TEST_AUDIO_IN, 0);
        TestSimFailPrepare(TEST_AUDIO_IN, 0, 0);
        TestSimFailQueue(TEST_AUDIO_IN, 0, 0);
        TestFailGlobalAlloc(0);
    }
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

TEST_F(RecordTest, ABoxInsideTheHandlerLetsTheNextBufferInAndSaysSo)
{
    Prepare();
    // The fifth waveInAddBuffer fails: its box stays open for a second, long
    // enough for the next buffer to arrive inside it.
    TestSimFailQueue(TEST_AUDIO_IN, 4, MMSYSERR_NOMEM);
    TestSetMessageBoxDwell(1000);
    Command(IDM_START);
    TestRunFor(2500);
    TestSetMessageBoxDwell(0);
    std::vector<std::string> boxes = Boxes();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "waveInAddBuffer"), boxes.end());
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "再入"), boxes.end());
    EXPECT_EQ(ReentryCount, 1);  // back to idle
    EXPECT_TRUE(Running);        // the recording goes on
    StopAndWait();
}

}  // namespace
}  // namespace enginetest
