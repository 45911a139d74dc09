// A recording cut off by a kill is offered back at the next start of the real
// program: the recorder's note in the state folder names it, the question
// names the file, Yes repairs and opens it, and the note is gone either way.
// The input counts frames (left = n, right = ~n), so the recovered file shows
// every lost or damaged frame.
#include "process.h"
#include "sim.h"
#include "engine/messages.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace enginetest {
namespace {

const uint32_t Rate = 44100;
using Clock = std::chrono::steady_clock;

const char *const Streaming = "[KELDAP]\nlevelwarning=0\n";
const char *const OnMemory = "[KELDAP]\nlevelwarning=0\nOnMem=1\nMemSize=4\n";

class RecoveryTest : public EngineTest {
  protected:
    std::vector<std::string> env;
    fs::path state;

    void SetUp() override
    {
        EngineTest::SetUp();
        state = dir / "state";
        WriteAll(Path("input.wav"), WaveFile(Rate, 2, 16, CounterFrames(65536 * 8)));
        std::ofstream(Path("KELDAP.INI")) << Streaming;
        env = {"KELDAP_AUDIO=sim",
               "QT_QPA_PLATFORM=offscreen",
               "USERPROFILE=" + dir.string(),
               "XDG_CONFIG_HOME=" + dir.string(),
               "HOME=" + dir.string(),
               "XDG_STATE_HOME=" + state.string(),
               "XDG_RUNTIME_DIR=",
               "KELDAP_SIM_INPUT=" + Path("input.wav")};
    }

    std::string Log() const { return robust::Output("cat '" + Path("keldap.log") + "'"); }

    std::vector<fs::path> Notes() const
    {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto &e : fs::directory_iterator(state / "keldap", error))
            if (e.path().extension() == ".entry")
                found.push_back(e.path());
        return found;
    }

    // `keldap -e -r -t1 NAME`, returned once its first audio is in the file.
    robust::Child StartRecorder(const std::string &name, int asUser = -1)
    {
        robust::Child child = robust::Spawn({"-e", "-r", "-t1", name}, env, dir.string(), Path("keldap.log"), asUser);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        std::error_code error;
        while (Clock::now() < deadline) {
            const auto size = fs::file_size(Path(name.c_str()), error);
            if (!error && size > 44) {
                // On-memory, the file has its reserved length at once: wait for the first frames.
                Bytes f = ReadAll(Path(name.c_str()));
                if (f.size() > 48 && (f[46] | f[47]) != 0)
                    return child;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no recording started: " << Log();
        return child;
    }

    void Kill(robust::Child &child)
    {
        robust::Signal(child, SIGKILL);
        ASSERT_EQ(robust::Wait(child, 10000), 128 + SIGKILL);
    }

    // Starts `keldap -e` and returns the message box it opens at the start, or
    // "" when it opens none (the first state reply comes without one).
    std::string NextStartsBox(robust::Automated &a, int asUser = -1)
    {
        fs::remove(Path("events.jsonl"));
        a = robust::StartAutomated({"-e"}, env, dir.string(), Path("keldap.log"), Path("commands"),
                                   Path("events.jsonl"), asUser);
        EXPECT_TRUE(robust::Send(a, "messagebox"));
        const std::string reply = robust::WaitForLine(a, "\"ok\"");
        EXPECT_NE(reply, "") << Log();
        return reply.find("\"text\":") == std::string::npos ? "" : reply;
    }

    // The state once the start is over (an answered box ends before the start goes on).
    std::string State(robust::Automated &a, const std::string &expected)
    {
        for (int i = 0; i < 50; i++) {
            EXPECT_TRUE(robust::Send(a, "state"));
            const std::string line = robust::WaitForLine(a, expected, 200);
            if (!line.empty())
                return line;
        }
        return robust::WaitForLine(a, "\"mode\":");
    }
};

TEST_F(RecoveryTest, KilledRecordingIsOfferedAndYesRecoversEveryFrame)
{
    const struct {
        const char *ini;
        int afterMs;
    } cases[] = {{Streaming, 150}, {Streaming, 1400}, {OnMemory, 150}, {OnMemory, 1400}};
    for (const auto &[ini, afterMs] : cases) {
        const bool onMemory = ini == OnMemory;
        SCOPED_TRACE(std::string(onMemory ? "on-memory" : "streaming") + ", killed after " + std::to_string(afterMs) +
                     " ms");
        std::ofstream(Path("KELDAP.INI")) << ini;
        fs::remove(Path("take.wav"));
        fs::remove_all(state);
        robust::Child recorder = StartRecorder("take.wav");
        const Clock::time_point first = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        Kill(recorder);
        const double recorded = std::chrono::duration<double>(Clock::now() - first).count();
        const Bytes cut = ReadAll(Path("take.wav"));
        ASSERT_GT(cut.size(), 44u);
        ASSERT_EQ(Le32(cut, 4), 0u);
        EXPECT_EQ(Notes().size(), 1u);

        robust::Automated a;
        const std::string box = NextStartsBox(a);
        EXPECT_NE(box.find(Path("take.wav")), std::string::npos) << box;
        EXPECT_NE(box.find("recorded"), std::string::npos) << box;
        EXPECT_NE(box.find("\"flags\":4"), std::string::npos) << box;  // MB_YESNO
        EXPECT_TRUE(robust::Send(a, "answer 6"));
        const std::string after = State(a, "\"mode\":\"play\"");
        EXPECT_NE(after.find("\"mode\":\"play\""), std::string::npos) << after.substr(0, 300) << Log();
        EXPECT_NE(after.find("take.wav"), std::string::npos) << after.substr(0, 300);
        EXPECT_LT(robust::Finish(a), 128);

        std::vector<uint16_t> frames;
        ASSERT_NO_FATAL_FAILURE(ExpectWholeTake(Path("take.wav"), {}, &frames));
        const Bytes f = ReadAll(Path("take.wav"));
        // Everything the file held at the kill, and nothing of the room reserved beyond it.
        ASSERT_LE(f.size(), cut.size());
        EXPECT_TRUE(std::equal(f.begin() + 44, f.end(), cut.begin() + 44));
        if (onMemory)
            EXPECT_TRUE(std::all_of(cut.begin() + (long)f.size(), cut.end(), [](uint8_t b) { return b == 0; }));
        else
            EXPECT_EQ(f.size(), cut.size());
        // Streaming loses the buffer being filled (16384 frames); on-memory only what
        // the device had not handed over yet.
        EXPECT_GE((double)frames.size(), recorded * Rate - (onMemory ? Rate / 4.0 : 16384.0)) << recorded;
        EXPECT_TRUE(Notes().empty());
    }
}

TEST_F(RecoveryTest, NoLeavesTheFileAloneAndForgetsIt)
{
    robust::Child recorder = StartRecorder("take.wav");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Kill(recorder);
    const Bytes cut = ReadAll(Path("take.wav"));

    robust::Automated a;
    ASSERT_NE(NextStartsBox(a), "");
    EXPECT_TRUE(robust::Send(a, "answer 7"));
    EXPECT_NE(State(a, "\"mode\":\"none\"").find("\"mode\":\"none\""), std::string::npos);
    EXPECT_LT(robust::Finish(a), 128);
    EXPECT_TRUE(ReadAll(Path("take.wav")) == cut);
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(NextStartsBox(a), "");
    EXPECT_LT(robust::Finish(a), 128);
}

// Nothing to offer: the file was removed, or finished after all (here: by a
// repair through the Open command).  The note goes without a word.
TEST_F(RecoveryTest, GoneOrWholeFilesAreForgottenSilently)
{
    for (bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed" : "whole");
        robust::Child recorder = StartRecorder("take.wav");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Kill(recorder);
        ASSERT_EQ(Notes().size(), 1u);
        if (removed)
            fs::remove(Path("take.wav"));
        else
            ASSERT_EQ(RepairWaveFile(Path("take.wav").c_str()), 0);
        robust::Automated a;
        EXPECT_EQ(NextStartsBox(a), "");
        EXPECT_NE(State(a, "\"mode\":\"none\"").find("\"mode\":\"none\""), std::string::npos);
        EXPECT_LT(robust::Finish(a), 128);
        EXPECT_TRUE(Notes().empty());
    }
}

// Copies recording at once each keep a note; only a dead one's file is
// offered, never one that a live copy is writing, even under the same name.
TEST_F(RecoveryTest, TwoCopiesEachKeepTheirOwnNote)
{
    robust::Child alive = StartRecorder("alive.wav");
    robust::Child dead = StartRecorder("dead.wav");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Kill(dead);
    EXPECT_EQ(Notes().size(), 2u);
    // A third copy records into the dead one's file again: it is its file now.
    fs::remove(Path("dead.wav"));
    robust::Child again = StartRecorder("dead.wav");
    EXPECT_EQ(Notes().size(), 2u);
    robust::Automated a;
    EXPECT_EQ(NextStartsBox(a), "");
    EXPECT_LT(robust::Finish(a), 128);

    // Killed too: now its file is offered, and the live copy's is not.
    Kill(again);
    std::string box = NextStartsBox(a);
    EXPECT_NE(box.find(Path("dead.wav")), std::string::npos) << box;
    EXPECT_EQ(box.find("alive.wav"), std::string::npos) << box;
    EXPECT_TRUE(robust::Send(a, "answer 7"));
    EXPECT_NE(State(a, "\"mode\":\"none\"").find("\"mode\":\"none\""), std::string::npos);  // no second question
    EXPECT_LT(robust::Finish(a), 128);
    EXPECT_EQ(Notes().size(), 1u);

    // The live copy finishes its file when it ends, and its note goes with it.
    robust::Signal(alive, SIGTERM);
    EXPECT_EQ(robust::Wait(alive, 15000), 0) << Log();
    EXPECT_TRUE(Notes().empty());
    const Bytes f = ReadAll(Path("alive.wav"));
    ASSERT_GT(f.size(), 44u);
    EXPECT_EQ(Le32(f, 4), f.size() - 8);
}

// A state folder the program may not write: recording works as ever and the
// next start offers nothing (root ignores modes, so the copies run as nobody).
TEST_F(RecoveryTest, ReadOnlyStateFolder)
{
    const int user = getuid() == 0 ? 65534 : -1;
    fs::create_directories(state);
    chmod(state.c_str(), 0555);
    chmod(dir.c_str(), 0777);
    chmod(Path("input.wav").c_str(), 0644);
    chmod(Path("KELDAP.INI").c_str(), 0666);
    robust::Child recorder = StartRecorder("take.wav", user);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Kill(recorder);
    const Bytes cut = ReadAll(Path("take.wav"));
    EXPECT_GT(cut.size(), 44u + 65536u);
    EXPECT_TRUE(Notes().empty());
    robust::Automated a;
    EXPECT_EQ(NextStartsBox(a, user), "");
    EXPECT_LT(robust::Finish(a), 128);
    EXPECT_TRUE(ReadAll(Path("take.wav")) == cut);
    chmod(state.c_str(), 0755);
}

}  // namespace
}  // namespace enginetest
