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
        a = robust::StartAutomated(args, env, dir.string(), Path("keldap.log"), Path("commands"), Path("events.jsonl"));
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

    // The property changes the player announces, as dbus-monitor prints
    // them: watched from WatchSignals() until SignalsSeen().
    pid_t watcher = 0;
    void WatchSignals()
    {
        watcher = std::stoi(robust::Output("dbus-monitor --address '" + bus +
                                           "' \"type='signal',interface='org.freedesktop.DBus.Properties',"
                                           "member='PropertiesChanged'\" >" +
                                           Path("said.txt") + " 2>&1 & echo $!"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::string SignalsSeen()
    {
        kill(watcher, SIGTERM);
        std::ifstream in(Path("said.txt"));
        return std::string(std::istreambuf_iterator<char>(in), {});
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

// What clients are told without asking: each change of the status as it
// happens, and a recording's length as it grows, once a second.
TEST_F(MediaKeysTest, ChangesAreAnnouncedAndARecordingsLengthOnceASecond)
{
    if (system("command -v dbus-monitor >/dev/null") != 0)
        GTEST_SKIP() << "dbus-monitor is not installed";
    WatchSignals();
    Start({"-e", "one.wav"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the first look only notes the state
    for (const char *step : {"\"paused\":false", "\"paused\":true"}) {
        Method("PlayPause");
        StateWith(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    Method("Stop");
    StateWith("\"running\":false");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    robust::Finish(a);

    Start({"-e", "-r", "-t0", "take.wav"});
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    Method("Stop");
    StateWith("\"running\":false");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::string text = SignalsSeen();
    std::vector<std::string> statuses;
    std::vector<long long> lengths;  // of take.wav, µs
    for (size_t at = text.find("member=PropertiesChanged"); at != std::string::npos;) {
        const size_t next = text.find("member=PropertiesChanged", at + 1);
        const std::string signal = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        std::istringstream lines(signal);
        for (std::string line, last; std::getline(lines, line); last = line) {
            for (const char *s : {"\"Playing\"", "\"Paused\"", "\"Stopped\""})
                if (line.find(s) != std::string::npos && last.find("PlaybackStatus") != std::string::npos)
                    statuses.push_back(s);
            const size_t n = line.find("int64 ");
            if (n != std::string::npos && last.find("mpris:length") != std::string::npos &&
                signal.find("take.wav") != std::string::npos)
                lengths.push_back(std::stoll(line.substr(n + 6)));
        }
    }
    const std::vector<std::string> expected = {"\"Playing\"", "\"Paused\"", "\"Stopped\"", "\"Stopped\""};
    EXPECT_EQ(statuses, expected) << text;
    // About 3.3 s recorded (from its first look on): told at each new second and at its end.
    ASSERT_GE(lengths.size(), 3u) << text;
    EXPECT_LE(lengths.size(), 5u) << text;
    for (size_t i = 1; i + 1 < lengths.size(); i++)
        EXPECT_GT(lengths[i] / 1000000, lengths[i - 1] / 1000000) << text;
    EXPECT_GE(lengths.back(), 3000000) << text;
}

// The window thread's voluntary sleeps so far (each one a wake-up after it).
long long Sleeps(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stoll(line.substr(line.find(':') + 1));
    return -1;
}

// Nothing changes while the program waits, so the controls do not wake it
// to look for changes; the next change is still told.
TEST_F(MediaKeysTest, AnIdleWindowIsNotWokenAndStillTellsTheNextChange)
{
    Start({"-e", "one.wav"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long long before = Sleeps(a.child.pid);
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_LE(Sleeps(a.child.pid) - before, 2) << "woken while nothing happened";

    if (system("command -v dbus-monitor >/dev/null") != 0)
        return;
    WatchSignals();
    Method("PlayPause");
    StateWith("\"running\":true");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string text = SignalsSeen();
    EXPECT_NE(text.find("\"Playing\""), std::string::npos) << text;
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
    EXPECT_NE(Property("CanSeek").find("boolean false"), std::string::npos);
    Method("Seek int64:-1000000");
    Method("Previous");
    Method("OpenUri string:file://" + Path("one.wav"));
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

// The frames one.wav's play let through, as left-channel counters (frame n holds n mod 2^16).
std::vector<uint16_t> HeardCounters(const std::string &path)
{
    const Bytes heard = ReadAll(path);
    return heard.size() > 44 ? LeftCounters(heard) : std::vector<uint16_t>{};
}

TEST_F(MediaKeysTest, SetPositionMovesAPlayWithinItsFileAndOnlyForThatFile)
{
    env.push_back("KELDAP_SIM_OUTPUT=" + Path("heard.wav"));
    Start({"-e", "one.wav"});
    EXPECT_NE(Property("CanSeek").find("boolean false"), std::string::npos) << "nothing plays";
    Method("PlayPause");
    StateWith("\"running\":true");
    EXPECT_NE(Property("CanSeek").find("boolean true"), std::string::npos);
    EXPECT_NE(Property("CanGoPrevious").find("boolean true"), std::string::npos);
    const std::string metadata = Property("Metadata");
    const size_t at = metadata.find("object path \"");
    ASSERT_NE(at, std::string::npos) << metadata;
    const std::string track = metadata.substr(at + 13, metadata.find('"', at + 13) - at - 13);

    // Another track's id, a position past the end, one before the start: nothing moves.
    Method("SetPosition objpath:/org/keldap/track/0 int64:1000000");
    Method("SetPosition objpath:" + track + " int64:3500000");
    Method("SetPosition objpath:" + track + " int64:-1");
    Method("SetPosition objpath:" + track + " int64:2000000");
    EXPECT_NE(StateWith("\"running\":false").find("\"mode\":\"play\""), std::string::npos);
    robust::Finish(a);

    const std::vector<uint16_t> counters = HeardCounters(Path("heard.wav"));
    ASSERT_FALSE(counters.empty());
    const std::vector<size_t> breaks = Breaks(counters);
    ASSERT_EQ(breaks.size(), 1u) << "one jump";
    EXPECT_EQ(counters.front(), 0);
    EXPECT_EQ(counters[breaks[0]], (uint16_t)(44100 * 2)) << "on from 2 s";
    EXPECT_EQ(counters.back(), (uint16_t)(44100 * 3 - 1)) << "to the end";
    EXPECT_LT(breaks[0], 44100u) << "the move came at once";
}

// Seek is relative, held within the file; Previous is the file's start; a
// paused play stays paused where it was moved to, and goes on from there.
TEST_F(MediaKeysTest, SeekAndPreviousMoveAPausedPlay)
{
    env.push_back("KELDAP_SIM_OUTPUT=" + Path("heard.wav"));
    Start({"-e", "one.wav"});
    Method("PlayPause");
    StateWith("\"running\":true");
    Method("PlayPause");
    StateWith("\"paused\":true");
    Method("Previous");
    Method("Seek int64:1500000");
    std::string position;
    for (int i = 0; i < 50 && position.find("int64 1500000") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        position = Property("Position");
    }
    EXPECT_NE(position.find("int64 1500000"), std::string::npos) << position;
    Method("Seek int64:-10000000");
    for (int i = 0; i < 50 && position.find("int64 0") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        position = Property("Position");
    }
    EXPECT_NE(position.find("int64 0"), std::string::npos) << position;
    EXPECT_NE(Property("PlaybackStatus").find("\"Paused\""), std::string::npos);
    Method("Play");
    EXPECT_NE(StateWith("\"running\":false").find("\"mode\":\"play\""), std::string::npos);
    robust::Finish(a);

    // What was heard before the pause, then the whole file from its start.
    const std::vector<uint16_t> counters = HeardCounters(Path("heard.wav"));
    ASSERT_FALSE(counters.empty());
    const std::vector<size_t> breaks = Breaks(counters);
    ASSERT_LE(breaks.size(), 1u);
    const size_t from = breaks.empty() ? 0 : breaks[0];
    EXPECT_EQ(counters[from], 0);
    EXPECT_EQ(counters.size() - from, 44100u * 3);
}

// The desktop's "open with": a playing file gives way to the one handed over.
TEST_F(MediaKeysTest, OpenUriPlaysALocalFile)
{
    Start({"-e", "one.wav"});
    Method("PlayPause");
    StateWith("\"running\":true");
    Method("OpenUri string:http://localhost/two.wav");
    Method("OpenUri string:file://" + Path("two.wav"));
    EXPECT_NE(StateWith("two.wav").find("\"running\":true"), std::string::npos);
    EXPECT_NE(Property("Metadata").find("string \"two.wav\""), std::string::npos);
    EXPECT_NE(Property("PlaybackStatus").find("\"Playing\""), std::string::npos);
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
