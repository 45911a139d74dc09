// The real program recording the simulated input, killed or signalled while
// it records.  The input counts frames (left = n, right = ~n), so the file
// shows every lost, doubled or damaged frame; the length of the signal is a
// multiple of 65536 frames, so its repetition continues the count.
#include "process.h"
#include "sim.h"
#include "engine/messages.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace enginetest {
namespace {

const uint32_t Rate = 44100;
const uint32_t BufferFrames = 16384;  // one streaming buffer at the default deltatime
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

class CrashTest : public EngineTest {
  protected:
    std::vector<std::string> env;

    void SetUp() override
    {
        EngineTest::SetUp();
        WriteAll(Path("input.wav"), WaveFile(Rate, 2, 16, CounterFrames(65536 * 8)));
        std::ofstream(Path("KELDAP.INI")) << "[KELDAP]\nlevelwarning=0\n";
        env = {"KELDAP_AUDIO=sim",
               "QT_QPA_PLATFORM=offscreen",
               "USERPROFILE=" + dir.string(),
               "XDG_CONFIG_HOME=" + dir.string(),
               "XDG_STATE_HOME=" + dir.string(),
               "KELDAP_SIM_INPUT=" + Path("input.wav")};
    }

    // Starts `keldap -e -r -t1 take.wav` and waits until its first buffer is
    // on the disk (on-memory: until the header is); returns that moment (the
    // child's pid is in `child`).
    Clock::time_point StartRecorder(robust::Child &child, bool onMemory = false)
    {
        child = robust::Spawn({"-e", "-r", "-t1", "take.wav"}, env, dir.string(), Path("keldap.log"));
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        std::error_code error;
        while (Clock::now() < deadline) {
            const auto size = fs::file_size(Path("take.wav"), error);
            if (!error && size >= (onMemory ? 44u : 45u))
                return Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no recording started: " << robust::Output("cat '" + Path("keldap.log") + "'");
        return Clock::now();
    }

    // Waits until the take holds its first `frames` frames: the last of them
    // is in the file (on-memory the device records straight into the file's
    // reserved room, so its size says nothing).  A failure names the log.
    bool WaitForFrames(size_t frames)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        const uint16_t last = (uint16_t)(frames - 1);
        while (Clock::now() < deadline) {
            std::ifstream in(Path("take.wav"), std::ios::binary);
            unsigned char b[4];
            if (in.seekg((std::streamoff)(44 + 4 * (frames - 1))) && in.read((char *)b, 4)) {
                const uint16_t left = (uint16_t)(b[0] | b[1] << 8), right = (uint16_t)(b[2] | b[3] << 8);
                if (left == last && right == (uint16_t)~last)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the take never held " << frames
                      << " frames: " << robust::Output("cat '" + Path("keldap.log") + "'");
        return false;
    }

    // The samples of a cut-off file: the frames run from 0 without a gap.  Returns their number.
    size_t CheckFrames(const Bytes &f, size_t dataBytes)
    {
        std::vector<uint16_t> frames = LeftCounters(Bytes(f.begin(), f.begin() + 44 + dataBytes));
        EXPECT_FALSE(frames.empty());
        if (frames.empty())
            return 0;
        EXPECT_EQ(frames[0], 0);
        EXPECT_TRUE(Breaks(frames).empty());
        return frames.size();
    }

    // Frames as sox reads the header (it counts per channel).
    static size_t SoxSamples(const std::string &path)
    {
        return (size_t)std::atoll(robust::Output("soxi -s '" + path + "'").c_str());
    }
};

TEST_F(CrashTest, KilledRecordingIsRepairedWithEverySampleWritten)
{
    if (system("soxi >/dev/null 2>&1") == 127)
        GTEST_SKIP() << "sox is not installed";
    Start();
    // Killed among the first buffers, a second later and three seconds in: the same
    // moments on every run, so a failure named by its trace can be run again.
    for (const int buffers : {2, 4, 8}) {
        SCOPED_TRACE("killed once " + std::to_string(buffers) + " buffers were on the disk");
        fs::remove(Path("take.wav"));
        robust::Child child;
        const Clock::time_point first = StartRecorder(child);
        ASSERT_TRUE(WaitForFrames(buffers * BufferFrames));
        robust::Signal(child, SIGKILL);
        const double recorded = Seconds(Clock::now() - first);
        ASSERT_EQ(robust::Wait(child, 10000), 128 + SIGKILL);

        // Cut off: the RIFF size is still 0 and only whole buffers reached the disk.
        Bytes f = ReadAll(Path("take.wav"));
        ASSERT_GT(f.size(), 44u);
        EXPECT_EQ(Le32(f, 4), 0u);
        const size_t data = f.size() - 44;
        EXPECT_EQ(data % (BufferFrames * 4), 0u) << data;
        const size_t frames = CheckFrames(f, data);
        // Everything captured but the buffers the device still held.
        EXPECT_GE((double)frames, recorded * Rate - 4.0 * BufferFrames) << recorded;
        EXPECT_LE((double)frames, (recorded + 0.5) * Rate + BufferFrames) << recorded;

        // The next open asks; yes repairs the sizes and the file plays to its end.
        TestClearMessageBoxes();
        TestQueueMessageBoxAnswer(IDYES);
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
        ASSERT_TRUE(EnterPlayMode()) << (Boxes().empty() ? "" : Boxes().back());
        EXPECT_EQ(Boxes(), std::vector<std::string>{MessageText(MSG_RECOVER_QUESTION)});
        Bytes repaired = ReadAll(Path("take.wav"));
        EXPECT_EQ(Le32(repaired, 4), repaired.size() - 8);
        EXPECT_EQ(Le32(repaired, 40), repaired.size() - 44);
        EXPECT_EQ(SoxSamples(Path("take.wav")), frames);
        Command(IDM_START);
        ASSERT_TRUE(TestRunUntil([] { return !Running; }, 60000));
        EXPECT_TRUE(TestSimHeardPcm() == Bytes(repaired.begin() + 44, repaired.end()));
        EXPECT_EQ(WaveOut, nullptr);
        EXPECT_EQ(CurrentMmio, nullptr);
    }
}

// The same through the program itself: opening the cut-off file asks, the
// automation channel answers yes, and the file is left with true sizes.
TEST_F(CrashTest, TheProgramOffersTheRepairOnTheNextOpen)
{
    robust::Child child;
    StartRecorder(child);
    ASSERT_TRUE(WaitForFrames(2 * BufferFrames));
    robust::Signal(child, SIGKILL);
    ASSERT_EQ(robust::Wait(child, 10000), 128 + SIGKILL);
    Bytes cut = ReadAll(Path("take.wav"));
    ASSERT_GT(cut.size(), 44u);
    ASSERT_EQ(Le32(cut, 4), 0u);
    // Without the recorder's note (a file copied from elsewhere) opening it is what asks.
    fs::remove_all(dir / "keldap");

    robust::Automated a = robust::StartAutomated({"-e", "take.wav"}, env, dir.string(), Path("keldap.log"),
                                                 Path("commands"), Path("events.jsonl"));
    const std::string box = robust::WaitForLine(a, "\"event\":\"messagebox\"");
    std::string question = MessageText(MSG_RECOVER_QUESTION);
    for (size_t at; (at = question.find('\n')) != std::string::npos;)
        question.replace(at, 1, "\\n");
    EXPECT_NE(box.find("\"text\":\"" + question + "\""), std::string::npos) << box;
    EXPECT_NE(box.find("\"flags\":4"), std::string::npos) << box;  // MB_YESNO
    EXPECT_TRUE(robust::Send(a, "answer 6"));
    EXPECT_TRUE(robust::Send(a, "state"));
    const std::string state = robust::WaitForLine(a, "\"mode\":");
    EXPECT_NE(state.find("\"mode\":\"play\""), std::string::npos) << state.substr(0, 200);
    const int status = robust::Finish(a);
    EXPECT_GE(status, 0);
    EXPECT_LT(status, 128);
    Bytes repaired = ReadAll(Path("take.wav"));
    ASSERT_EQ(repaired.size(), cut.size());
    EXPECT_EQ(Le32(repaired, 4), repaired.size() - 8);
    EXPECT_EQ(Le32(repaired, 40), repaired.size() - 44);
    EXPECT_TRUE(Bytes(repaired.begin() + 44, repaired.end()) == Bytes(cut.begin() + 44, cut.end()));
}

TEST_F(CrashTest, EndingSignalsFinishTheFile)
{
    if (system("soxi >/dev/null 2>&1") == 127)
        GTEST_SKIP() << "sox is not installed";
    // Streaming for each signal, then on-memory, where the whole take is
    // still in the big buffer when the signal comes.
    const struct {
        int sig;
        const char *ini;
        bool onMemory;
    } cases[] = {
        {SIGTERM, "[KELDAP]\nlevelwarning=0\n", false},
        {SIGINT, "[KELDAP]\nlevelwarning=0\n", false},
        {SIGHUP, "[KELDAP]\nlevelwarning=0\n", false},
        {SIGTERM, "[KELDAP]\nlevelwarning=0\nOnMem=1\nMemSize=2\n", true},
        {SIGHUP, "[KELDAP]\nlevelwarning=0\nOnMem=1\nMemSize=2\n", true},
    };
    for (const auto &[sig, ini, onMemory] : cases) {
        SCOPED_TRACE(std::string(strsignal(sig)) + " with " + ini);
        std::ofstream(Path("KELDAP.INI")) << ini;
        fs::remove(Path("take.wav"));
        robust::Child child;
        const Clock::time_point first = StartRecorder(child, onMemory);
        ASSERT_TRUE(WaitForFrames(Rate));  // a second of sound
        robust::Signal(child, sig);
        const double recorded = Seconds(Clock::now() - first);
        const int status = robust::Wait(child, 15000);
        EXPECT_GE(status, 0) << "the program did not end";
        EXPECT_LT(status, 128) << "the program died of a signal";

        std::vector<uint16_t> counters;
        ASSERT_NO_FATAL_FAILURE(ExpectWholeTake(Path("take.wav"), {}, &counters));
        const size_t frames = counters.size();
        // The buffer being filled is written too: nothing short of the last
        // moments is lost (on-memory: nor of the start-up's, measured from the header).
        EXPECT_GE((double)frames, recorded * Rate - (onMemory ? Rate / 2.0 : 1.0 * BufferFrames)) << recorded;
        EXPECT_EQ(SoxSamples(Path("take.wav")), frames);
    }
}

// Paused, the file holds what came before the pause; an ending signal then
// still finishes it, with nothing of the pause in it.
TEST_F(CrashTest, EndingSignalWhilePausedFinishesTheFile)
{
    robust::Automated a = robust::StartAutomated({"-e", "-r", "-t1", "take.wav"}, env, dir.string(), Path("keldap.log"),
                                                 Path("commands"), Path("events.jsonl"));
    ASSERT_TRUE(WaitForFrames(3 * BufferFrames));
    ASSERT_TRUE(robust::Send(a, "command " + std::to_string(IDM_PAUSE)));
    ASSERT_TRUE(robust::Send(a, "sync"));  // the posted command is handled first
    ASSERT_TRUE(robust::Send(a, "state"));
    const std::string state = robust::WaitForLine(a, "\"paused\":");
    EXPECT_NE(state.find("\"paused\":true"), std::string::npos) << state.substr(0, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto atPause = fs::file_size(Path("take.wav"));
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(fs::file_size(Path("take.wav")), atPause) << "written while paused";
    const int status = robust::Finish(a);
    EXPECT_GE(status, 0);
    EXPECT_LT(status, 128);
    ExpectWholeTake(Path("take.wav"));
}

}  // namespace
}  // namespace enginetest
