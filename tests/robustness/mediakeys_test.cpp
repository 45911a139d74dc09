// The desktop's player controls: the real program on a private session bus
// (a dbus-daemon the test starts and stops), driven by dbus-send as a media
// key or a desktop widget would, and read back through the automation channel.
#include "process.h"
#include "sim.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace enginetest {
namespace {

class MediaKeysTest : public EngineTest {
  protected:
    std::vector<std::string> env;
    std::string bus;
    pid_t busPid = -1;
    robust::Automated a;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (system("command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null") != 0)
            GTEST_SKIP() << "dbus-daemon and dbus-send are not installed";
        std::istringstream out(robust::Output("dbus-daemon --session --fork --print-address=1 --print-pid=1"));
        std::getline(out, bus);
        out >> busPid;
        ASSERT_NE(bus.find("unix:"), std::string::npos) << bus;
        ASSERT_GT(busPid, 0);
        WriteAll(Path("one.wav"), WaveFile(44100, 2, 16, CounterFrames(44100 * 3)));
        WriteAll(Path("two.wav"), WaveFile(22050, 1, 16, Bytes(22050 * 2 * 2, 0)));
        std::ofstream(Path("KELDAP.INI")) << "[KELDAP]\nlevelwarning=0\n";
        env = {"KELDAP_AUDIO=sim",
               "QT_QPA_PLATFORM=offscreen",
               "USERPROFILE=" + dir.string(),
               "XDG_CONFIG_HOME=" + dir.string(),
               "XDG_STATE_HOME=" + dir.string(),
               "HOME=" + dir.string(),
               "XDG_RUNTIME_DIR=",
               "DBUS_SESSION_BUS_ADDRESS=" + bus};
    }
    void TearDown() override
    {
        if (a.child.pid > 0)
            robust::Finish(a);
        if (busPid > 0)
            kill(busPid, SIGTERM);
        EngineTest::TearDown();
    }

    void Start(const std::vector<std::string> &args)
    {
        a = robust::StartAutomated(args, env, dir.string(), Path("keldap.log"), Path("commands"),
                                   Path("events.jsonl"));
        // Registered once the start is over (the first state reply).
        ASSERT_TRUE(robust::Send(a, "sync"));
        ASSERT_NE(robust::WaitForLine(a, "\"ok\""), "");
    }

    // dbus-send to the player; its printed reply.
    std::string Call(const std::string &what)
    {
        return robust::Output("env DBUS_SESSION_BUS_ADDRESS='" + bus +
                              "' dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.keldap "
                              "/org/mpris/MediaPlayer2 " +
                              what + " 2>&1");
    }
    std::string Method(const std::string &name) { return Call("org.mpris.MediaPlayer2.Player." + name); }
    std::string Property(const std::string &name)
    {
        return Call("org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:" + name);
    }

    // The program's state once `expected` shows in it (the posted command has run), else the last one.
    std::string StateWith(const std::string &expected)
    {
        std::string last;
        for (int i = 0; i < 50; i++) {
            robust::Send(a, "state");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ifstream in(a.out);
            for (std::string line; std::getline(in, line);)
                if (line.find("\"mode\":") != std::string::npos)
                    last = line;
            if (last.find(expected) != std::string::npos)
                return last;
        }
        return last;
    }
};

TEST_F(MediaKeysTest, PlayPauseAndStopDriveAPlayAndTheMetadataFollowsTheFile)
{
    Start({"-e", "one.wav"});
    const std::string metadata = Property("Metadata");
    EXPECT_NE(metadata.find("string \"one.wav\""), std::string::npos) << metadata;  // xesam:title
    EXPECT_NE(metadata.find("string \"file://" + Path("one.wav") + "\""), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("int64 3000000"), std::string::npos) << metadata;  // mpris:length, µs
    EXPECT_NE(Property("PlaybackStatus").find("\"Stopped\""), std::string::npos);

    Method("PlayPause");
    EXPECT_NE(StateWith("\"running\":true").find("\"paused\":false"), std::string::npos);
    EXPECT_NE(Property("PlaybackStatus").find("\"Playing\""), std::string::npos);
    Method("PlayPause");
    EXPECT_NE(StateWith("\"paused\":true").find("\"running\":true"), std::string::npos);
    EXPECT_NE(Property("PlaybackStatus").find("\"Paused\""), std::string::npos);
    Method("Play");
    EXPECT_NE(StateWith("\"paused\":false").find("\"running\":true"), std::string::npos);
    Method("Stop");
    EXPECT_NE(StateWith("\"running\":false").find("\"mode\":\"play\""), std::string::npos);
    EXPECT_NE(Property("PlaybackStatus").find("\"Stopped\""), std::string::npos);
    EXPECT_NE(Property("CanGoNext").find("boolean false"), std::string::npos);
}

// A command the program would grey does nothing: no file, nothing to start;
// while recording, the recording is what plays and Stop finishes it.
TEST_F(MediaKeysTest, CommandsFollowTheModeAndTheEnablingRules)
{
    Start({"-e"});
    EXPECT_NE(Property("CanPlay").find("boolean false"), std::string::npos);
    Method("PlayPause");
    Method("Stop");
    EXPECT_NE(StateWith("\"mode\":\"none\"").find("\"running\":false"), std::string::npos);

    robust::Finish(a);
    Start({"-e", "-r", "-t0", "take.wav"});
    EXPECT_NE(Property("PlaybackStatus").find("\"Playing\""), std::string::npos);
    EXPECT_NE(Property("Metadata").find("string \"take.wav\""), std::string::npos);
    Method("Pause");
    EXPECT_NE(StateWith("\"paused\":true").find("\"mode\":\"record\""), std::string::npos);
    Method("Play");
    StateWith("\"paused\":false");
    Method("Stop");
    EXPECT_NE(StateWith("\"running\":false").find("\"mode\":\"play\""), std::string::npos);
    const Bytes f = ReadAll(Path("take.wav"));
    ASSERT_GT(f.size(), 44u);
    EXPECT_EQ(Le32(f, 4), f.size() - 8);
}

TEST_F(MediaKeysTest, NextMovesThroughAPlayListAndQuitEnds)
{
    Start({"-e", "-p", "one.wav", "two.wav"});
    EXPECT_NE(Property("CanGoNext").find("boolean true"), std::string::npos);
    Method("Next");
    StateWith("two.wav");
    EXPECT_NE(Property("Metadata").find("string \"two.wav\""), std::string::npos);
    EXPECT_NE(Property("CanGoNext").find("boolean false"), std::string::npos);
    Call("org.mpris.MediaPlayer2.Quit");
    EXPECT_EQ(robust::Wait(a.child, 10000), 0);
}

// Without a session bus the program runs as ever and says nothing about it.
TEST_F(MediaKeysTest, WithoutASessionBusNothingIsSaid)
{
    env.back() = "DBUS_SESSION_BUS_ADDRESS=";
    EXPECT_EQ(robust::Run({"-e", "-p", "two.wav"}, env, dir.string(), Path("keldap.log"), 20000), 0);
    std::ifstream log(Path("keldap.log"));
    const std::string text(std::istreambuf_iterator<char>(log), {});
    EXPECT_EQ(text.find("DBus"), std::string::npos) << text;
    EXPECT_EQ(text.find("D-Bus"), std::string::npos) << text;
}

}  // namespace
}  // namespace enginetest
