// Recording in process against the real PulseAudio server of scripts/with-pulse
// (KELDAP_PULSE_TEST=1), on the real clock.  A counting signal plays into the
// null sink, so every recorded frame says which frame of the sink it was; a
// second reader of the same monitor, never paused, tells which frame the
// sink had reached at the moment of a command.
#include "sim.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace enginetest {
namespace {

const uint32_t Rate = 44100;
const uint32_t Within = Rate / 100;  // 10 ms, in frames

class PulseEngineTest : public EngineTest {
  protected:
    pid_t player = 0;
    HWAVEIN reference = nullptr;
    Bytes referenceData = Bytes(Rate * 4 * 20);
    WAVEHDR referenceHeader{};

    void SetUp() override
    {
        const char *on = getenv("KELDAP_PULSE_TEST");
        if (!on || strcmp(on, "1") != 0)
            GTEST_SKIP() << "needs a private sound server: run under scripts/with-pulse";
        EngineTest::SetUp();
        TestUiStart(false);
        TestAudioUseBackend(TEST_AUDIO_PULSE);
    }
    void TearDown() override
    {
        if (dir.empty())
            return;  // skipped before the set-up
        if (player > 0) {
            kill(player, SIGTERM);
            waitpid(player, nullptr, 0);
        }
        if (reference) {
            waveInReset(reference);
            waveInUnprepareHeader(reference, &referenceHeader, sizeof referenceHeader);
            waveInClose(reference);
        }
        EngineTest::TearDown();
    }
    // Plays the counting signal into the sink and starts the reference reader;
    // returns once the signal is heard on the monitor.
    bool PlayCounter()
    {
        WriteAll(Path("counter.wav"), WaveFile(Rate, 2, 16, CounterFrames(Rate * 20)));
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, Rate, Rate * 4, 4, 16, 0};
        if (waveInOpen(&reference, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != 0)
            return false;
        referenceHeader.lpData = (LPSTR)referenceData.data();
        referenceHeader.dwBufferLength = (DWORD)referenceData.size();
        waveInPrepareHeader(reference, &referenceHeader, sizeof referenceHeader);
        waveInAddBuffer(reference, &referenceHeader, sizeof referenceHeader);
        waveInStart(reference);
        const std::string file = Path("counter.wav");
        player = fork();
        if (player == 0) {
            execlp("paplay", "paplay", file.c_str(), (char *)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 300; i++) {
            if (CounterArrived())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    uint32_t ReferenceFrames()
    {
        MMTIME t{TIME_SAMPLES, {}};
        waveInGetPosition(reference, &t, sizeof t);
        return t.u.sample;
    }
    // The last two frames on the monitor are counting frames in a row.
    bool CounterArrived()
    {
        const uint32_t frames = ReferenceFrames();
        if (frames < 2)
            return false;
        const size_t at = (frames - 1) * 4;
        const uint16_t n = Le16(referenceData, at);
        return n > 1 && Le16(referenceData, at + 2) == (uint16_t)~n && Le16(referenceData, at - 4) == n - 1;
    }
    void CloseAfterBusy(unsigned busyMs);
    // The counter of the last frame the monitor has handed out by now.
    uint16_t SinkFrameNow()
    {
        const uint32_t frames = ReferenceFrames();
        return frames ? Le16(referenceData, (frames - 1) * 4) : 0;
    }
};

TEST_F(PulseEngineTest, PauseAndContinueCutTheRecordingWhereTheyAreGiven)
{
    Start();
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
    ASSERT_TRUE(EnterRecordMode());
    ASSERT_TRUE(PlayCounter()) << "the counting signal did not reach the monitor";
    Command(IDM_START);
    ASSERT_TRUE(Running);
    // The moment of a command lies between the sink frames read just before
    // and just after it (a slow build takes a fragment or two to give it).
    TestRunFor(1500);
    const uint16_t pauseFrom = SinkFrameNow();
    Command(IDM_PAUSE);
    const uint16_t pauseTo = SinkFrameNow();
    TestRunFor(1500);
    const uint16_t continueFrom = SinkFrameNow();
    Command(IDM_PAUSE);
    const uint16_t continueTo = SinkFrameNow();
    TestRunFor(1500);
    Command(IDM_STOP);
    ASSERT_TRUE(TestRunUntil([] { return !Running; }, 5000));

    Bytes f = ReadAll(Path("take.wav"));
    ASSERT_GT(f.size(), 44u);
    std::vector<uint16_t> frames = LeftCounters(f);
    std::vector<size_t> breaks = Breaks(frames);
    std::string holes;
    for (size_t at : breaks)
        holes += " " + std::to_string(at) + ":" + std::to_string((uint16_t)(frames[at] - frames[at - 1] - 1));
    ASSERT_EQ(breaks.size(), 1u) << "the recording has holes besides the pause (at:frames lost)" << holes;
    // Signed distance, in frames, of a recorded counter from the sink's.
    auto late = [](uint16_t recorded, uint16_t sink) { return (int)(int16_t)(uint16_t)(recorded - sink); };
    const int pauseEnd = late(frames[breaks[0] - 1], pauseFrom);
    const int pauseSpan = late(pauseTo, pauseFrom);
    const int continueStart = late(frames[breaks[0]], (uint16_t)(continueFrom + 1));
    const int continueSpan = late(continueTo, continueFrom);
    EXPECT_GE(pauseEnd, -(int)Within) << "the part before the pause ends " << -pauseEnd << " frames early";
    EXPECT_LE(pauseEnd, pauseSpan + (int)Within) << "the part before the pause ends " << pauseEnd << " frames late";
    EXPECT_GE(continueStart, -(int)Within) << "the part after Continue starts " << -continueStart << " frames early";
    EXPECT_LE(continueStart, continueSpan + (int)Within)
        << "the part after Continue starts " << continueStart << " frames late";
    // The part after Continue runs on to the stop.
    EXPECT_GT(frames.size() - breaks[0], 1.4 * Rate);
}

// Pause, Continue and Stop given while the program is busy: each waits in the
// queue behind the buffers the input handed back meanwhile (and Continue and
// Stop behind those the reset before them returned), yet takes effect where
// it was given.
TEST_F(PulseEngineTest, CommandsGivenWhileBusyTakeEffectWhereTheyWereGiven)
{
    Start();
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
    ASSERT_TRUE(EnterRecordMode());
    ASSERT_TRUE(PlayCounter()) << "the counting signal did not reach the monitor";
    Command(IDM_START);
    ASSERT_TRUE(Running);
    TestRunFor(1500);
    // Busy for a while, then the command is posted, as a key press reaches
    // the program; the sink frame just before it marks the moment.
    auto giveWhileBusy = [this](WORD id) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const uint16_t at = SinkFrameNow();
        PostMessage(MainWindow, WM_COMMAND, id, 0);
        return at;
    };
    const uint16_t pauseAt = giveWhileBusy(IDM_PAUSE);
    ASSERT_TRUE(TestRunUntil([] { return Paused != 0; }, 3000));
    const uint16_t pauseDone = SinkFrameNow();
    TestRunFor(1200);
    const uint16_t continueAt = giveWhileBusy(IDM_PAUSE);
    ASSERT_TRUE(TestRunUntil([] { return Paused == 0; }, 3000));
    const uint16_t continueDone = SinkFrameNow();
    TestRunFor(1200);
    const uint16_t stopAt = giveWhileBusy(IDM_STOP);
    ASSERT_TRUE(TestRunUntil([] { return !Running; }, 5000));
    const uint16_t stopDone = SinkFrameNow();

    Bytes f = ReadAll(Path("take.wav"));
    ASSERT_GT(f.size(), 44u);
    std::vector<uint16_t> frames = LeftCounters(f);
    std::vector<size_t> breaks = Breaks(frames);
    ASSERT_EQ(breaks.size(), 1u) << "the recording has holes besides the pause";
    EXPECT_EQ(Le32(f, 4), f.size() - 8);
    EXPECT_EQ(Le32(f, 40), f.size() - 44);
    // Signed distance, in frames, of a recorded counter from the sink frame
    // at the command.  The command is handled a few milliseconds after it was
    // given (the waiting buffers first); a busy machine may take a little
    // longer, but never a meter's pace per buffer (a quarter second each).
    auto late = [](uint16_t recorded, uint16_t sink) { return (int)(int16_t)(uint16_t)(recorded - sink); };
    const int bound = (int)(Rate / 20);  // 50 ms
    struct Cut {
        const char *what;
        int late;  // of the recorded frame
        int done;  // of the sink frame once the command was handled
    } cuts[] = {
        {"the part before the pause ends", late(frames[breaks[0] - 1], pauseAt), late(pauseDone, pauseAt)},
        {"the part after Continue starts", late(frames[breaks[0]], (uint16_t)(continueAt + 1)),
         late(continueDone, continueAt)},
        {"the take ends", late(frames.back(), stopAt), late(stopDone, stopAt)},
    };
    for (const Cut &c : cuts) {
        // The sink frame once handled is read later than the one at the
        // command: a distance below zero went round the 16-bit counter.
        const int done = c.done < 0 ? bound : c.done;
        EXPECT_GE(c.late, -(int)Within) << c.what << " " << -c.late << " frames early";
        EXPECT_LE(c.late, std::min(bound, done + (int)Within)) << c.what << " " << c.late << " frames late";
    }
}

// Closed while the program is busy (the input's buffers wait in its queue
// unhandled): the file runs without a hole up to the moment of the close.
// Busy long enough, every buffer is back and the input holds what came since.
void PulseEngineTest::CloseAfterBusy(unsigned busyMs)
{
    Start();
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
    ASSERT_TRUE(EnterRecordMode());
    ASSERT_TRUE(PlayCounter()) << "the counting signal did not reach the monitor";
    Command(IDM_START);
    ASSERT_TRUE(Running);
    TestRunFor(1500);
    std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));  // nothing handled
    const uint16_t closeFrom = SinkFrameNow();
    SendMessage(MainWindow, WM_CLOSE, 0, 0);
    const uint16_t closeTo = SinkFrameNow();
    EXPECT_EQ(WaveIn, nullptr);

    Bytes f = ReadAll(Path("take.wav"));
    ASSERT_GT(f.size(), 44u);
    EXPECT_EQ(Le32(f, 4), f.size() - 8);
    EXPECT_EQ(Le32(f, 40), f.size() - 44);
    std::vector<uint16_t> frames = LeftCounters(f);
    std::vector<size_t> breaks = Breaks(frames);
    ASSERT_TRUE(breaks.empty()) << "a hole " << breaks[0] << " frames in";
    auto late = [](uint16_t recorded, uint16_t sink) { return (int)(int16_t)(uint16_t)(recorded - sink); };
    const int end = late(frames.back(), closeFrom);
    EXPECT_GE(end, -(int)Within) << "the take ends " << -end << " frames before the close";
    EXPECT_LE(end, late(closeTo, closeFrom) + (int)Within) << "the take ends " << end << " frames after the close";
}

TEST_F(PulseEngineTest, ClosingTheWindowMidTakeKeepsEverythingUpToTheClose)
{
    CloseAfterBusy(900);
}

TEST_F(PulseEngineTest, ClosingTheWindowWithEveryBufferBackKeepsWhatTheInputHeld)
{
    CloseAfterBusy(2200);
}

}  // namespace
}  // namespace enginetest
