// Commands the menu does not allow, and the end of the session, at a table of
// moments while recording and playing: a greyed command changes nothing,
// whoever sends it, and an end of session at any moment (also from inside a
// box that an engine handler is showing) finishes the file and leaves no
// freed memory in use.  Run under the sanitizer build too.
#include "sim.h"
#include "engine/messages.h"

#include <cstdio>
#include <cctype>

namespace enginetest {
namespace {

const uint32_t Rate = 44100;
const WORD MenuCommands[] = {IDM_NEW, IDM_OPEN, IDM_INFO, IDM_OPTION, IDM_START, IDM_STOP, IDM_PAUSE};

struct Moment {
    const char *what;
    bool record;
    bool onMemory;
    bool paused;
};

const Moment Moments[] = {
    {"recording, streaming", true, false, false}, {"recording, streaming, paused", true, false, true},
    {"recording, on-memory", true, true, false},  {"recording, on-memory, paused", true, true, true},
    {"playing, streaming", false, false, false},  {"playing, streaming, paused", false, false, true},
    {"playing, on-memory", false, true, false},   {"playing, on-memory, paused", false, true, true},
};

class EndingTest : public EngineTest {
  protected:
    Bytes tone;

    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseCountingInput());
        tone = WaveFile(Rate, 2, 16, CounterFrames(Rate * 6));
        WriteAll(Path("tone.wav"), tone);
        Start();
    }

    // Runs the moment's recording or play for a second (and pauses it).
    void Begin(const Moment &m)
    {
        OnMem = m.onMemory ? 1 : 0;
        MemSize = 2;
        fs::remove(Path("take.wav"));
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path(m.record ? "take.wav" : "tone.wav").c_str());
        ASSERT_TRUE(m.record ? EnterRecordMode() : EnterPlayMode());
        Command(IDM_START);
        ASSERT_TRUE(Running);
        TestRunFor(1000);
        if (m.paused) {
            Command(IDM_PAUSE);
            TestRunFor(300);
            ASSERT_TRUE(Paused);
        }
    }

    static bool Greyed(WORD id)
    {
        const UINT state = GetMenuState(MainMenu, id, MF_BYCOMMAND);
        return state != (UINT)-1 && (state & (MF_GRAYED | MF_DISABLED));
    }

    // The recorded file: sizes that match its length, frames without a gap from 0.
    void ExpectFinishedRecording(const char *what)
    {
        TakeExpectations expect;
        expect.what = what;
        ExpectWholeTake(Path("take.wav"), expect);
    }

    void ExpectEnded(const Moment &m)
    {
        EXPECT_FALSE(Running) << m.what;
        EXPECT_EQ(WaveIn, nullptr) << m.what;
        EXPECT_EQ(WaveOut, nullptr) << m.what;
        EXPECT_EQ(CurrentMmio, nullptr) << m.what;
        EXPECT_EQ(TestLiveGlobalBlocks(), 0) << m.what << ": every buffer and header released";
        if (m.record)
            ExpectFinishedRecording(m.what);
        else
            EXPECT_TRUE(ReadAll(Path("tone.wav")) == tone) << m.what;
    }
};

class EndingAtMoment : public EndingTest, public ::testing::WithParamInterface<Moment> {};

// Each command whose item is greyed at the moment is posted, as the automation
// channel or a stray message would: nothing changes, no box opens, the
// recording or play goes on to its normal end.
TEST_P(EndingAtMoment, GreyedCommandsDoNothing)
{
    const Moment &m = GetParam();
    Begin(m);
    {
        int greyed = 0;
        for (WORD id : MenuCommands) {
            if (!Greyed(id))
                continue;
            greyed++;
            const std::string file = CurrentFileName;
            const WORD mode = AppMode;
            PostMessage(MainWindow, WM_COMMAND, id, 0);
            TestRunFor(200);
            EXPECT_TRUE(Running) << id;
            EXPECT_EQ((bool)Paused, m.paused) << id;
            EXPECT_EQ(AppMode, mode) << id;
            EXPECT_EQ(std::string(CurrentFileName), file) << id;
            EXPECT_TRUE(Boxes().empty()) << id << ": " << Boxes()[0];
        }
        // New, Open, Info and Option at least are greyed while anything runs.
        EXPECT_GE(greyed, 4);
        if (m.paused)
            Command(IDM_PAUSE);
        Command(IDM_STOP);
        ASSERT_TRUE(TestRunUntil([] { return !Running; }, 5000));
        TestRunUntilIdle();
        EXPECT_TRUE(Boxes().empty());
        if (m.record)
            ExpectFinishedRecording(m.what);
    }
}

// The end of the session at each moment, straight from the loop: the file is
// finished, everything is released, and a command posted afterwards is ignored.
TEST_P(EndingAtMoment, EndOfSessionFinishesTheFile)
{
    const Moment &m = GetParam();
    Begin(m);
    {
        TestEndSession();
        TestRunFor(500);
        ExpectEnded(m);
        PostMessage(MainWindow, WM_COMMAND, IDM_START, 0);
        TestRunFor(200);
        EXPECT_FALSE(Running);
        EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, EndingAtMoment, ::testing::ValuesIn(Moments),
                         [](const ::testing::TestParamInfo<Moment> &m) {
                             std::string name;
                             for (const char *c = m.param.what; *c; c++)
                                 if (isalnum((unsigned char)*c))
                                     name += *c;
                             return name;
                         });

// Behind the New, Open, Info and Option dialogs the current file is closed and
// the window disabled: a Start or another of them posted meanwhile does nothing.
TEST_F(EndingTest, NothingStartsBehindTheDialogsThatCloseTheFile)
{
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
    ASSERT_TRUE(EnterRecordMode());
    for (WORD dialog : {IDM_NEW, IDM_INFO, IDM_OPTION}) {
        SCOPED_TRACE(dialog);
        EnableMenuItem(MainMenu, IDM_INFO, MF_BYCOMMAND | MF_ENABLED);
        bool opened = false;
        TestOnNextDialog([&](HWND dlg) {
            opened = true;
            // Pause too: in Record mode it starts the standby.
            for (WORD id : {IDM_START, IDM_PAUSE, IDM_NEW, IDM_OPEN})
                PostMessage(MainWindow, WM_COMMAND, id, 0);
            TestRunFor(300);
            EXPECT_FALSE(Running);
            EXPECT_EQ(TestActiveDialog(), dlg) << "another dialog opened over it";
            SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        });
        Command(dialog);
        TestRunUntilIdle();
        EXPECT_TRUE(opened);
        EXPECT_FALSE(Running);
    }
}

struct BoxCase {
    const char *what;
    const char *box;  // the start of the box's text
    void (*arrange)();
    bool record;
};

const BoxCase BoxCases[] = {
    {"DeviceRefusesABuffer", "waveInPrepareHeader", [] { TestSimFailPrepare(TEST_AUDIO_IN, 6, MMSYSERR_NOMEM); }, true},
    {"DeviceRefusesABufferTwice", "waveInAddBuffer",
     [] {
         TestSimFailPrepare(TEST_AUDIO_IN, 6, MMSYSERR_NOMEM);
         TestSimFailQueue(TEST_AUDIO_IN, 6, MMSYSERR_NOMEM);
     },
     true},
    {"LevelReportBetweenTwoFilesOfAPlayList", "Max level",
     [] {
         levelwarning = 1;
         PlayAtStart = 1;
     },
     false},
};

class EndingInsideABox : public EndingTest, public ::testing::WithParamInterface<BoxCase> {
  protected:
    void TearDown() override
    {
        TestSimFailPrepare(TEST_AUDIO_IN, 0, 0);
        TestSimFailQueue(TEST_AUDIO_IN, 0, 0);
        ArgCount = 1;
        NextArg = 1;
        EndingTest::TearDown();
    }
};

// The end of the session from inside a box that a buffer's handler shows: the
// handler leaves without touching what the shutdown freed, and nothing starts again.
TEST_P(EndingInsideABox, FinishesTheFileAndTouchesNothingFreed)
{
    const BoxCase &c = GetParam();
    const std::string box = c.box;
    bool ended = false;
    TestSetMessageBoxHandler([&](const TestMessageBoxRecord &r) {
        if (!ended && r.text.rfind(box, 0) == 0) {
            ended = true;
            TestEndSession();
        }
        return 0;
    });
    c.arrange();
    static char first[] = "short.wav", second[] = "tone.wav";
    if (c.record) {
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
        ASSERT_TRUE(EnterRecordMode());
    } else {
        // A short first file, so its end (and the report) comes soon.
        WriteAll(Path("short.wav"), WaveFile(Rate, 2, 16, CounterFrames(Rate / 2)));
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("short.wav").c_str());
        ArgList[1] = first;
        ArgList[2] = second;
        ArgCount = 3;
        NextArg = 2;
        ASSERT_TRUE(EnterPlayMode());
    }
    Command(IDM_START);
    TestRunFor(3000);
    ASSERT_TRUE(ended) << "no box " << box;
    EXPECT_EQ(Boxes().back().rfind(box, 0), 0u) << "a box after the shutdown: " << Boxes().back();
    EXPECT_FALSE(Running);
    EXPECT_EQ(WaveIn, nullptr);
    EXPECT_EQ(WaveOut, nullptr);
    EXPECT_EQ(TestLiveGlobalBlocks(), 0);
    if (c.record)
        ExpectFinishedRecording(c.what);
    else
        EXPECT_TRUE(ReadAll(Path("tone.wav")) == tone);
}

INSTANTIATE_TEST_SUITE_P(Boxes, EndingInsideABox, ::testing::ValuesIn(BoxCases),
                         [](const ::testing::TestParamInfo<BoxCase> &c) { return std::string(c.param.what); });

}  // namespace
}  // namespace enginetest
