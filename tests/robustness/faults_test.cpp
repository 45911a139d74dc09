// Faults injected at each step of starting and running a recording or a play:
// every allocation, lock, open, create, write, prepare, add, device open and start.
// Each case checks the box the user sees, that nothing stays open or
// allocated, and what became of the user's file.
#include "sim.h"
#include "engine/messages.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace enginetest {
namespace {

const uint32_t Rate = 44100;
const uint32_t BufferBytes = 16384 * 4;  // one streaming buffer at the default deltatime

std::string Numbers(int id, int a, long b)
{
    char text[512];
    snprintf(text, sizeof text, MessageText(id), a, b);
    return text;
}

void ClearFaults()
{
    TestSimFailOpen(TEST_AUDIO_IN, 0);
    TestSimFailOpen(TEST_AUDIO_OUT, 0);
    TestSimFailPrepare(TEST_AUDIO_IN, 0, 0);
    TestSimFailPrepare(TEST_AUDIO_OUT, 0, 0);
    TestSimFailQueue(TEST_AUDIO_IN, 0, 0);
    TestSimFailQueue(TEST_AUDIO_OUT, 0, 0);
    TestSimFailStart(TEST_AUDIO_IN, 0, 0);
    TestSimFailStart(TEST_AUDIO_OUT, 0, 0);
    TestFailGlobalAlloc(0);
    TestFailGlobalLock(0);
    TestFailFileViews(false);
    TestFailLocalAlloc(0);
    TestFailLocalLock(0);
    TestDiskFullAfter(-1);
}

// What a case expects of the file once the program has given up or finished.
enum FileOutcome {
    NoFile,        // a recording that never got a sample leaves nothing behind
    FinishedFile,  // sizes match the length, the frames run on without a gap
    Unchanged,     // the file played is byte for byte what it was
    // Known fault: a start that fails after the header was written closes the
    // file without removing it, leaving a header-only stub that the next open
    // offers to repair (and cannot).  Checked strictly by the disabled test.
    StubLeft,
};

struct FaultCase {
    const char *what;
    std::function<void()> fault;
    std::vector<std::string> boxes;
    FileOutcome file;
    // Set once the file is open, just before Start (the device's open at the
    // start, after the format query at the open succeeded).
    std::function<void()> atStart = nullptr;
};

class FaultTest : public CountingInputTest {
  protected:
    int localBaseline = 0;
    bool strictStubs = false;

    void SetUp() override
    {
        CountingInputTest::SetUp();
        localBaseline = TestLiveLocalBlocks();
    }
    void TearDown() override
    {
        ClearFaults();
        EngineTest::TearDown();
    }

    // Nothing of the attempt survives it: no device, no file handle, no
    // buffer, no format record, the Start button usable again.
    void ExpectNothingOpen(const char *what)
    {
        EXPECT_FALSE(Running) << what;
        EXPECT_EQ(WaveIn, nullptr) << what;
        EXPECT_EQ(WaveOut, nullptr) << what;
        EXPECT_EQ(CurrentMmio, nullptr) << what;
        EXPECT_EQ(pFormat, nullptr) << what;
        EXPECT_EQ(TestLiveGlobalBlocks(), 4) << what << ": only the main window's headers";
        EXPECT_EQ(TestLiveLocalBlocks(), localBaseline) << what;
        for (const ENGINEBUFFER &b : Buffers)
            EXPECT_EQ(b.handle, nullptr) << what;
    }

    void ExpectRecordedFile(const FaultCase &c)
    {
        const fs::path take = Path("take.wav");
        if (c.file == StubLeft && !strictStubs)
            return;
        if (c.file == NoFile || c.file == StubLeft) {
            EXPECT_FALSE(fs::exists(take)) << c.what;
            return;
        }
        ASSERT_TRUE(fs::exists(take)) << c.what;
        Bytes f = ReadAll(take);
        ASSERT_GT(f.size(), 44u) << c.what;
        EXPECT_EQ(Le32(f, 4), f.size() - 8 - (f.size() & 1)) << c.what;
        EXPECT_EQ(Le32(f, 40), f.size() - 44 - (f.size() & 1)) << c.what;
        std::vector<uint16_t> frames = LeftCounters(Bytes(f.begin(), f.begin() + 44 + Le32(f, 40) / 4 * 4));
        ASSERT_FALSE(frames.empty()) << c.what;
        EXPECT_EQ(frames[0], 0) << c.what;
        EXPECT_TRUE(Breaks(frames).empty()) << c.what;
    }

    // Starts a recording into take.wav with the fault set, runs it for a
    // second and stops it (unless the fault already ended it).
    void RunRecordCase(const FaultCase &c, bool onMemory)
    {
        SCOPED_TRACE(c.what);
        fs::remove(Path("take.wav"));
        OnMem = onMemory ? 1 : 0;
        MemSize = 0;
        TestClearMessageBoxes();
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
        c.fault();
        if (EnterRecordMode()) {
            if (c.atStart)
                c.atStart();
            Command(IDM_START);
            TestRunFor(1000);
            if (Running) {
                Command(IDM_STOP);
                TestRunUntil([] { return !Running; }, 5000);
            }
        }
        TestRunUntilIdle();
        ClearFaults();
        EXPECT_EQ(Boxes(), c.boxes) << c.what;
        ExpectNothingOpen(c.what);
        ExpectRecordedFile(c);
    }
};

std::vector<FaultCase> StreamingRecordCases()
{
    const std::string diskFull = MessageText(MSG_DISK_FULL);
    return {
        // Creating the file and its header.
        {"create in a missing folder",
         [] { snprintf(CurrentFileName, sizeof CurrentFileName, "none/take.wav"); },
         {MessageText(MSG_CANT_OPEN_FILE)},
         NoFile},
        {"RIFF chunk", [] { TestDiskFullAfter(0); }, {MessageText(MSG_CANT_CREATE_RIFF)}, NoFile},
        {"fmt chunk", [] { TestDiskFullAfter(12); }, {MessageText(MSG_CANT_CREATE_FMT)}, NoFile},
        {"fmt record", [] { TestDiskFullAfter(20); }, {MessageText(MSG_CANT_WRITE_FMT)}, NoFile},
        {"data chunk", [] { TestDiskFullAfter(36); }, {MessageText(MSG_CANT_CREATE_DATA)}, NoFile},
        {"format block alloc",
         [] { TestFailLocalAlloc(1); },
         {MessageText(MSG_NO_MEMORY, MSGV_FORMAT_BLOCK)},
         StubLeft},
        {"format block lock", [] { TestFailLocalLock(1); }, {MessageText(MSG_MEMORY_LOCK)}, StubLeft},
        {"format refused",
         [] { TestSimFailOpen(TEST_AUDIO_IN, WAVERR_BADFORMAT); },
         {MessageText(MSG_NO_SUPPORT, MSGV_INPUT)},
         NoFile},
        {"device allocated", [] { TestSimFailOpen(TEST_AUDIO_IN, MMSYSERR_ALLOCATED); }, {"allocated"}, NoFile},
        {"device open at the start",
         [] {},
         {MessageText(MSG_CANT_OPEN_WAVEIN)},
         NoFile,
         [] { TestSimFailOpen(TEST_AUDIO_IN, MMSYSERR_ALLOCATED); }},
        // Starting the device: the buffers, their headers and the queue.
        {"buffer 1 alloc", [] { TestFailGlobalAlloc(1); }, {MessageText(MSG_NOT_ENOUGH_MEMORY)}, StubLeft},
        {"buffer 4 alloc", [] { TestFailGlobalAlloc(4); }, {MessageText(MSG_NOT_ENOUGH_MEMORY)}, StubLeft},
        {"buffer 1 lock", [] { TestFailGlobalLock(1); }, {Numbers(MSG_DATA_LOCK_FAILED, 0, BufferBytes)}, StubLeft},
        {"buffer 3 lock", [] { TestFailGlobalLock(3); }, {Numbers(MSG_DATA_LOCK_FAILED, 2, BufferBytes)}, StubLeft},
        {"prepare 1",
         [] { TestSimFailPrepare(TEST_AUDIO_IN, 0, MMSYSERR_NOMEM); },
         {MessageText(MSG_HEADER_FAILED)},
         NoFile},
        {"prepare 4",
         [] { TestSimFailPrepare(TEST_AUDIO_IN, 3, MMSYSERR_NOMEM); },
         {MessageText(MSG_HEADER_FAILED)},
         NoFile},
        {"add 1", [] { TestSimFailQueue(TEST_AUDIO_IN, 0, MMSYSERR_NOMEM); }, {MessageText(MSG_ADDBUFFER)}, NoFile},
        {"add 4", [] { TestSimFailQueue(TEST_AUDIO_IN, 3, MMSYSERR_NOMEM); }, {MessageText(MSG_ADDBUFFER)}, NoFile},
        {"device start",
         [] { TestSimFailStart(TEST_AUDIO_IN, 0, MMSYSERR_NOMEM); },
         {MessageText(MSG_REC_FAILED)},
         NoFile},
        // While recording: the disk fills, or a buffer cannot be queued again.
        {"disk full mid-buffer", [] { TestDiskFullAfter(44 + 2 * BufferBytes + 1000); }, {diskFull}, FinishedFile},
        {"disk full at a buffer's end", [] { TestDiskFullAfter(44 + 2 * BufferBytes); }, {diskFull}, FinishedFile},
        {"prepare again",
         [] { TestSimFailPrepare(TEST_AUDIO_IN, 5, MMSYSERR_NOMEM); },
         {"waveInPrepareHeader", "waveInAddBuffer"},
         FinishedFile},
        {"add again", [] { TestSimFailQueue(TEST_AUDIO_IN, 5, MMSYSERR_NOMEM); }, {"waveInAddBuffer"}, FinishedFile},
    };
}

std::vector<FaultCase> OnMemoryRecordCases()
{
    return {
        // The big buffer is a view of the file; in memory only where the file cannot be mapped.
        {"meter buffer alloc beside the file's view",
         [] { TestFailGlobalAlloc(1); },
         {MessageText(MSG_NOT_ENOUGH_MEMORY)},
         StubLeft},
        {"big buffer alloc",
         [] { TestFailFileViews(true), TestFailGlobalAlloc(1); },
         {MessageText(MSG_NOT_ENOUGH_MEMORY)},
         StubLeft},
        {"meter buffer alloc",
         [] { TestFailFileViews(true), TestFailGlobalAlloc(2); },
         {MessageText(MSG_NOT_ENOUGH_MEMORY)},
         StubLeft},
        {"big buffer lock",
         [] { TestFailFileViews(true), TestFailGlobalLock(1); },
         {Numbers(MSG_DATA_LOCK_FAILED, 0, 524288)},
         StubLeft},
        {"prepare",
         [] { TestSimFailPrepare(TEST_AUDIO_IN, 0, MMSYSERR_NOMEM); },
         {MessageText(MSG_HEADER_FAILED)},
         NoFile},
        {"add", [] { TestSimFailQueue(TEST_AUDIO_IN, 0, MMSYSERR_NOMEM); }, {MessageText(MSG_ADDBUFFER)}, NoFile},
        {"device start",
         [] { TestSimFailStart(TEST_AUDIO_IN, 0, MMSYSERR_NOMEM); },
         {MessageText(MSG_REC_FAILED)},
         NoFile},
        {"disk full at the write", [] { TestDiskFullAfter(44 + 1000); }, {MessageText(MSG_DISK_FULL)}, FinishedFile},
    };
}

TEST_F(FaultTest, RecordingStartAndRunFailures)
{
    for (const FaultCase &c : StreamingRecordCases())
        RunRecordCase(c, false);
}

TEST_F(FaultTest, OnMemoryRecordingStartFailures)
{
    for (const FaultCase &c : OnMemoryRecordCases())
        RunRecordCase(c, true);
}

// The main window could not make its four wave headers: it says so once at
// the start, and every Start then ends with its own box, nothing left behind.
TEST_F(FaultTest, NoWaveHeadersAtStartUp)
{
    TestUiReset();
    ASSERT_NE(RegisterMainClass(TestInstance()), 0);
    TestFailGlobalAlloc(3);
    std::vector<char> line{'-', 'e', '\0'};
    ASSERT_NE(InitInstance(TestInstance(), SW_SHOWNORMAL, line.data()), 0);
    TestRunUntilIdle();
    levelwarning = 0;
    EXPECT_EQ(Boxes(), std::vector<std::string>{MessageText(MSG_HEADER_ALLOC)});
    const int headers = TestLiveGlobalBlocks();
    EXPECT_LE(headers, 2);
    TestClearMessageBoxes();
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
    ASSERT_TRUE(EnterRecordMode());
    Command(IDM_START);
    TestRunFor(500);
    EXPECT_EQ(Boxes(), std::vector<std::string>{MessageText(MSG_HEADER_FAILED)});
    EXPECT_FALSE(Running);
    EXPECT_EQ(WaveIn, nullptr);
    EXPECT_EQ(CurrentMmio, nullptr);
    EXPECT_EQ(TestLiveGlobalBlocks(), headers);
    EXPECT_FALSE(fs::exists(Path("take.wav")));

    TestClearMessageBoxes();
    WriteAll(Path("a.wav"), WaveFile(Rate, 2, 16, CounterFrames(4410)));
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("a.wav").c_str());
    ASSERT_TRUE(EnterPlayMode());
    Command(IDM_START);
    TestRunFor(500);
    EXPECT_EQ(Boxes(), std::vector<std::string>{MessageText(MSG_HEADER_FAILED)});
    EXPECT_FALSE(Running);
    EXPECT_EQ(WaveOut, nullptr);
    EXPECT_EQ(CurrentMmio, nullptr);
    EXPECT_EQ(TestLiveGlobalBlocks(), headers);
}

// When the format block or the buffers cannot be had at the start of a recording, the
// header already written is removed: a 20- or 44-byte stub with RIFF size 0 would be taken
// for a cut-off recording and offered a repair that cannot succeed.
TEST_F(FaultTest, FailedStartLeavesNoStubFile)
{
    strictStubs = true;
    for (bool onMemory : {false, true})
        for (const FaultCase &c : onMemory ? OnMemoryRecordCases() : StreamingRecordCases())
            if (c.file == StubLeft)
                RunRecordCase(c, onMemory);
}

// An input that will not start again at Continue: the recording says so and
// stays paused, and the next Continue records on into the same file.
TEST_F(FaultTest, RefusedContinueOfARecordingStaysPaused)
{
    for (bool onMemory : {false, true}) {
        SCOPED_TRACE(onMemory ? "on-memory" : "streaming");
        fs::remove(Path("take.wav"));
        OnMem = onMemory ? 1 : 0;
        MemSize = 0;
        TestClearMessageBoxes();
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
        ASSERT_TRUE(EnterRecordMode());
        Command(IDM_START);
        TestRunFor(1000);
        Command(IDM_PAUSE);
        TestRunFor(500);
        const DWORD before = RecordedBytes;
        TestSimFailStart(TEST_AUDIO_IN, 0, MMSYSERR_ERROR);
        Command(IDM_PAUSE);
        EXPECT_EQ(Boxes(), std::vector<std::string>{MessageText(MSG_REC_FAILED)});
        EXPECT_TRUE(Paused);
        EXPECT_EQ(Text(PauseButton), "Cont");
        TestRunFor(1000);
        EXPECT_EQ(RecordedBytes, before) << "nothing is recorded while the input is stopped";
        Command(IDM_PAUSE);
        EXPECT_FALSE(Paused);
        TestRunFor(1000);
        Command(IDM_STOP);
        TestRunUntil([] { return !Running; }, 5000);
        TestRunUntilIdle();
        EXPECT_EQ(Boxes().size(), 1u);
        ExpectNothingOpen("after the stop");
        Bytes f = ReadAll(Path("take.wav"));
        ASSERT_GT(f.size(), 44u);
        EXPECT_EQ(Le32(f, 4), f.size() - 8 - (f.size() & 1));
        EXPECT_EQ(Le32(f, 40), f.size() - 44 - (f.size() & 1));
        EXPECT_GT(Le32(f, 40), before + Rate * 4 / 2) << "the second Continue recorded on";
    }
}

class PlayFaultTest : public FaultTest {
  protected:
    Bytes data;
    Bytes original;

    void SetUp() override
    {
        FaultTest::SetUp();
        data = CounterFrames(44100 * 3);  // six streaming buffers and a bit
        original = WaveFile(Rate, 2, 16, data);
    }
    // Opens a.wav for playing (the fault set before it when `atOpen`), then
    // plays it until the end or until 20 s passed.  The file must be as the
    // fault left it (a fault may remove or shorten it).
    void RunPlayCase(const FaultCase &c, bool atOpen, bool onMemory)
    {
        SCOPED_TRACE(c.what);
        WriteAll(Path("a.wav"), original);
        OnMem = onMemory ? 1 : 0;
        MemSize = 0;
        TestClearMessageBoxes();
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("a.wav").c_str());
        if (atOpen)
            c.fault();
        Bytes before = ReadAll(Path("a.wav"));
        const bool opened = EnterPlayMode() != 0;
        EXPECT_TRUE(opened || atOpen) << c.what << ": the file did not open";
        if (!atOpen) {
            c.fault();
            before = ReadAll(Path("a.wav"));
        }
        if (opened) {
            Command(IDM_START);
            EXPECT_TRUE(TestRunUntil([] { return !Running; }, 20000)) << c.what << ": the play never ends";
            if (Running)
                Command(IDM_STOP);
        }
        TestRunUntilIdle();
        ClearFaults();
        EXPECT_EQ(Boxes(), c.boxes) << c.what;
        ExpectNothingOpen(c.what);
        EXPECT_TRUE(ReadAll(Path("a.wav")) == before) << c.what;
    }
};

TEST_F(PlayFaultTest, OpeningFailures)
{
    const FaultCase cases[] = {
        {"missing file", [] { fs::remove("a.wav"); }, {MessageText(MSG_CANT_OPEN_FILE)}, Unchanged},
        {"format block alloc",
         [] { TestFailLocalAlloc(1); },
         {MessageText(MSG_NO_MEMORY, MSGV_FORMAT_BLOCK)},
         Unchanged},
        {"format block lock", [] { TestFailLocalLock(1); }, {MessageText(MSG_MEMORY_LOCK)}, Unchanged},
        {"format refused",
         [] { TestSimFailOpen(TEST_AUDIO_OUT, WAVERR_BADFORMAT); },
         {MessageText(MSG_NO_SUPPORT, MSGV_OUTPUT)},
         Unchanged},
        {"no such device",
         [] { TestSimFailOpen(TEST_AUDIO_OUT, MMSYSERR_BADDEVICEID); },
         {MessageText(MSG_CANT_OPEN_WAVEOUT, MSGV_BADDEVICEID)},
         Unchanged},
    };
    for (const FaultCase &c : cases)
        RunPlayCase(c, true, false);
}

TEST_F(PlayFaultTest, StartAndRunFailures)
{
    const FaultCase cases[] = {
        {"device allocated",
         [] { TestSimFailOpen(TEST_AUDIO_OUT, MMSYSERR_ALLOCATED); },
         {MessageText(MSG_CANT_OPEN_WAVEOUT, MSGV_ALLOCATED_PLAY)},
         Unchanged},
        {"device out of memory",
         [] { TestSimFailOpen(TEST_AUDIO_OUT, MMSYSERR_NOMEM); },
         {MessageText(MSG_NO_MEMORY, MSGV_DEVICE_NOMEM)},
         Unchanged},
        {"buffer 1 alloc", [] { TestFailGlobalAlloc(1); }, {MessageText(MSG_NOT_ENOUGH_MEMORY)}, Unchanged},
        {"buffer 4 alloc", [] { TestFailGlobalAlloc(4); }, {MessageText(MSG_NOT_ENOUGH_MEMORY)}, Unchanged},
        {"buffer 2 lock", [] { TestFailGlobalLock(2); }, {Numbers(MSG_DATA_LOCK_FAILED, 1, BufferBytes)}, Unchanged},
        {"prepare 1",
         [] { TestSimFailPrepare(TEST_AUDIO_OUT, 0, MMSYSERR_NOMEM); },
         {MessageText(MSG_HEADER_FAILED)},
         Unchanged},
        {"prepare 3",
         [] { TestSimFailPrepare(TEST_AUDIO_OUT, 2, MMSYSERR_NOMEM); },
         {MessageText(MSG_HEADER_FAILED)},
         Unchanged},
        {"write 1",
         [] { TestSimFailQueue(TEST_AUDIO_OUT, 0, MMSYSERR_NOMEM); },
         {MessageText(MSG_WAVEOUTWRITE)},
         Unchanged},
        {"write 4",
         [] { TestSimFailQueue(TEST_AUDIO_OUT, 3, MMSYSERR_NOMEM); },
         {MessageText(MSG_WAVEOUTWRITE)},
         Unchanged},
        // The file shrinks between opening and Start: the first read comes up short.
        {"read",
         [this] { fs::resize_file(Path("a.wav"), 1000); },
         {Numbers(MSG_CANT_READ_DATA, 0, BufferBytes)},
         Unchanged},
    };
    for (const FaultCase &c : cases)
        RunPlayCase(c, false, false);
}

TEST_F(PlayFaultTest, OnMemoryStartFailures)
{
    const FaultCase cases[] = {
        {"buffer alloc", [] { TestFailGlobalAlloc(1); }, {MessageText(MSG_NOT_ENOUGH_MEMORY)}, Unchanged},
        {"prepare",
         [] { TestSimFailPrepare(TEST_AUDIO_OUT, 0, MMSYSERR_NOMEM); },
         {MessageText(MSG_HEADER_FAILED)},
         Unchanged},
        {"write",
         [] { TestSimFailQueue(TEST_AUDIO_OUT, 0, MMSYSERR_NOMEM); },
         {MessageText(MSG_WAVEOUTWRITE)},
         Unchanged},
    };
    for (const FaultCase &c : cases)
        RunPlayCase(c, false, true);
}

// A buffer that cannot be queued again during the play is never handed back;
// when it was the one carrying the end of the data the play must still end.
TEST_F(PlayFaultTest, RequeueFailuresDuringThePlayStillEndIt)
{
    for (unsigned nth : {4u, 5u, 6u}) {
        const std::string what = "write " + std::to_string(nth + 1);
        FaultCase c{what.c_str(), [nth] { TestSimFailQueue(TEST_AUDIO_OUT, nth, MMSYSERR_NOMEM); }, {}, Unchanged};
        RunPlayCase(c, false, false);
        c.fault = [nth] { TestSimFailPrepare(TEST_AUDIO_OUT, nth, MMSYSERR_NOMEM); };
        const std::string prepare = "prepare " + std::to_string(nth + 1);
        c.what = prepare.c_str();
        RunPlayCase(c, false, false);
    }
}

// An output that will not run again at Continue: the play says so and stays
// paused with nothing skipped; the next Continue plays the rest.
TEST_F(PlayFaultTest, RefusedContinueOfAPlayStaysPaused)
{
    for (bool onMemory : {false, true}) {
        SCOPED_TRACE(onMemory ? "on-memory" : "streaming");
        WriteAll(Path("a.wav"), original);
        OnMem = onMemory ? 1 : 0;
        MemSize = 2;  // the whole file in memory
        TestClearMessageBoxes();
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("a.wav").c_str());
        ASSERT_TRUE(EnterPlayMode());
        Command(IDM_START);
        TestRunFor(500);
        Command(IDM_PAUSE);
        const size_t heard = TestSimHeardPcm().size();
        TestSimFailStart(TEST_AUDIO_OUT, 0, MMSYSERR_ERROR);
        Command(IDM_PAUSE);
        EXPECT_EQ(Boxes(), std::vector<std::string>{MessageText(MSG_CANT_OPEN_WAVEOUT, MSGV_OTHER)});
        EXPECT_TRUE(Paused);
        EXPECT_EQ(Text(PauseButton), "Cont");
        TestRunFor(1000);
        EXPECT_EQ(TestSimHeardPcm().size(), heard);
        EXPECT_TRUE(Running);
        Command(IDM_PAUSE);
        EXPECT_FALSE(Paused);
        EXPECT_TRUE(TestRunUntil([] { return !Running; }, 20000));
        TestRunUntilIdle();
        EXPECT_TRUE(TestSimHeardPcm() == data) << "every frame was heard once";
        EXPECT_EQ(Boxes().size(), 1u);
        ExpectNothingOpen("after the play");
    }
}

}  // namespace
}  // namespace enginetest
