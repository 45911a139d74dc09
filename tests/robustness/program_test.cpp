// The real program given hostile names and folders from outside: names on
// its command line that a shell would interpret, a file it may not read, a
// settings folder it may not write, and two copies recording at once.
#include "process.h"
#include "sim.h"
#include "engine/messages.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace enginetest {
namespace {

using Clock = std::chrono::steady_clock;

// The user id a permission test runs the program under: root ignores file
// modes, so it gives them up for "nobody"; anyone else is already bound by them.
int UnprivilegedUser()
{
    return getuid() == 0 ? 65534 : -1;
}

class ProgramTest : public EngineTest {
  protected:
    std::vector<std::string> env;
    std::string tone;

    void SetUp() override
    {
        EngineTest::SetUp();
        tone = Path("tone.wav");
        // A fifth of a second, so each play list is over quickly.
        WriteAll(tone, WaveFile(44100, 2, 16, CounterFrames(8820)));
        std::ofstream(Path("KELDAP.INI")) << "[KELDAP]\nlevelwarning=0\n";
        Environment(dir.string());
        // Files and folders made here must be usable by the unprivileged child.
        chmod(dir.c_str(), 0777);
        chmod(tone.c_str(), 0644);
        chmod(Path("KELDAP.INI").c_str(), 0666);
    }
    void Environment(const std::string &config)
    {
        env = {"KELDAP_AUDIO=sim",
               "QT_QPA_PLATFORM=offscreen",
               "USERPROFILE=" + config,
               "XDG_CONFIG_HOME=" + config,
               "HOME=" + dir.string(),
               "XDG_RUNTIME_DIR=",
               "KELDAP_SIM_INPUT=" + Path("input.wav")};
    }
    std::string Log() const { return robust::Output("cat '" + Path("keldap.log") + "'"); }

    robust::Automated StartAutomated(const std::vector<std::string> &args, int asUser = -1)
    {
        return robust::StartAutomated(args, env, dir.string(), Path("keldap.log"), Path("commands"),
                                      Path("events.jsonl"), asUser);
    }
};

// Names that a shell or a naive split would break: each reaches the program
// as one argument and is played as the file it names, and nothing in it runs.
TEST_F(ProgramTest, HostileFileNamesOnTheCommandLine)
{
    const std::string names[] = {
        "with space.wav",
        "two  spaces .wav",
        "quote\"in.wav",
        "'single'.wav",
        "back\\slash\".wav",
        "new\nline.wav",
        "$(touch ran).wav",
        "`touch ran`.wav",
        "semi;touch ran;.wav",
        "star*?.wav",
        "\xff\xfe not utf-8 \x80.wav",
        "-dash.wav",
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        WriteAll(Path(name.c_str()), ReadAll(tone));
        fs::remove(Path("keldap.log"));
        const std::vector<std::string> args = name[0] == '-' ? std::vector<std::string>{"-e", "-p", "--", name}
                                                             : std::vector<std::string>{"-e", "-p", name};
        const int status = robust::Run(args, env, dir.string(), Path("keldap.log"), 20000);
        // A box about the name would wait for an answer and run into the deadline.
        EXPECT_EQ(status, 0) << Log();
        EXPECT_FALSE(fs::exists(Path("ran"))) << "a part of the name was run";
        EXPECT_TRUE(ReadAll(Path(name.c_str())) == ReadAll(tone));
        fs::remove(Path(name.c_str()));
    }
}

// The same names dropped on the window reach the file as they are.
TEST_F(ProgramTest, HostileFileNamesDropped)
{
    Start();
    for (const char *name :
         {"with space.wav", "quote\"in.wav", "new\nline.wav", "$(touch ran).wav", "\xff\xfe not utf-8 \x80.wav"}) {
        SCOPED_TRACE(name);
        WriteAll(Path(name), ReadAll(tone));
        TestClearMessageBoxes();
        ASSERT_TRUE(TestDropFiles(MainWindow, {Path(name)}));
        TestRunUntilIdle();
        EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
        EXPECT_EQ(std::string(CurrentFileName), Path(name));
        Command(IDM_START);
        EXPECT_TRUE(TestRunUntil([] { return !Running; }, 5000));
        EXPECT_EQ(TestSimHeardPcm().size(), 8820u * 4);
        EXPECT_FALSE(fs::exists(Path("ran")));
    }
}

// A name that does not fit the program's path buffer is refused with its box
// and leaves the current file as it was; one byte less is taken.
TEST_F(ProgramTest, OverlongDroppedNamesAreRefused)
{
    Start();
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", tone.c_str());
    const std::string tooLong = "/" + std::string(KELDAP_PATH_MAX - 1, 'x');  // 4096 bytes and the NUL
    const std::string fits = "/" + std::string(KELDAP_PATH_MAX - 2, 'x');
    TestClearMessageBoxes();
    ASSERT_TRUE(TestDropFiles(MainWindow, {tooLong}));
    TestRunUntilIdle();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"File name too long"});
    EXPECT_EQ(std::string(CurrentFileName), tone);
    TestClearMessageBoxes();
    ASSERT_TRUE(TestDropFiles(MainWindow, {fits}));
    TestRunUntilIdle();
    EXPECT_EQ(std::string(CurrentFileName), fits);
    EXPECT_EQ(Boxes(), std::vector<std::string>{MessageText(MSG_CANT_OPEN_FILE)});
    EXPECT_EQ(CurrentMmio, nullptr);
}

// On the command line: a name longer than a path can be is refused with the
// same box, and a list longer than the program keeps is cut, not overrun.
TEST_F(ProgramTest, OverlongCommandLines)
{
    {
        robust::Automated a = StartAutomated({"-e", "-p", std::string(20000, 'n') + ".wav"});
        const std::string box = robust::WaitForLine(a, "\"event\":\"messagebox\"");
        EXPECT_NE(box.find("\"text\":\"File name too long\""), std::string::npos) << box << Log();
        EXPECT_TRUE(robust::Send(a, "answer 1"));
        const int status = robust::Finish(a);
        EXPECT_GE(status, 0) << Log();
        EXPECT_LT(status, 128) << Log();
    }
    // 400 arguments after the file: the file plays, the rest past what is
    // kept is dropped, and the program ends as usual.
    std::vector<std::string> args{"-e", "-p", "tone.wav"};
    for (int i = 0; i < 400; i++)
        args.push_back(i % 2 ? "-s" : "-0");
    EXPECT_EQ(robust::Run(args, env, dir.string(), Path("keldap.log"), 20000), 0) << Log();
}

// A scripted recording that cannot start says why and ends with a failure
// status by itself: a script is not left waiting on a program with nothing to do.
TEST_F(ProgramTest, ScriptedRecordingThatCannotStartEndsWithAFailure)
{
    const int status =
        robust::Run({"-e", "-r", "-t0.05", "gone/take.wav"}, env, dir.string(), Path("keldap.log"), 20000);
    EXPECT_EQ(status, 1) << Log();
    EXPECT_NE(Log().find(MessageText(MSG_CANT_OPEN_FILE)), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(ProgramTest, UnreadableFileIsRefusedWithItsMessage)
{
    const std::string locked = Path("locked.wav");
    WriteAll(locked, ReadAll(tone));
    chmod(locked.c_str(), 0);
    robust::Automated a = StartAutomated({"-e", "-p", "locked.wav"}, UnprivilegedUser());
    const std::string box = robust::WaitForLine(a, "\"event\":\"messagebox\"");
    EXPECT_NE(box.find("\"text\":\"" + std::string(MessageText(MSG_CANT_OPEN_FILE)) + "\""), std::string::npos)
        << box << Log();
    EXPECT_TRUE(robust::Send(a, "answer 1"));
    const int status = robust::Finish(a);
    EXPECT_GE(status, 0) << "did not end: " << Log();
    EXPECT_LT(status, 128) << Log();
    chmod(locked.c_str(), 0644);
    EXPECT_TRUE(ReadAll(locked) == ReadAll(tone));
}

// A settings folder the program may not write: it runs, plays and ends as
// usual; the settings simply stay as they were.
TEST_F(ProgramTest, ReadOnlySettingsFolder)
{
    const fs::path config = dir / "config";
    fs::create_directories(config);
    const std::string ini = "[KELDAP]\nlevelwarning=0\nfreq=22050\n";
    std::ofstream(config / "KELDAP.INI") << ini;
    chmod((config / "KELDAP.INI").c_str(), 0444);
    chmod(config.c_str(), 0555);
    Environment(config.string());
    const int status =
        robust::Run({"-e", "-p", "tone.wav"}, env, dir.string(), Path("keldap.log"), 20000, UnprivilegedUser());
    EXPECT_EQ(status, 0) << Log();
    std::ifstream in(config / "KELDAP.INI");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ini);
    EXPECT_EQ(fs::directory_iterator(config)->path().filename(), "KELDAP.INI");
    chmod(config.c_str(), 0755);
}

// Two copies record at once into their own files and both save into the
// same settings file when they end.
TEST_F(ProgramTest, TwoInstancesRecordingAtOnce)
{
    WriteAll(Path("input.wav"), WaveFile(44100, 2, 16, CounterFrames(65536 * 4)));
    std::ofstream(Path("KELDAP.INI")) << "[KELDAP]\nlevelwarning=0\nEndTime=77\n";
    robust::Child one = robust::Spawn({"-e", "-r", "-t0.05", "one.wav"}, env, dir.string(), Path("keldap.log"));
    robust::Child two = robust::Spawn({"-e", "-r", "-t0.05", "two.wav"}, env, dir.string(), Path("keldap.log"));
    EXPECT_EQ(robust::Wait(one, 30000), 0) << Log();
    EXPECT_EQ(robust::Wait(two, 30000), 0) << Log();
    for (const char *name : {"one.wav", "two.wav"}) {
        SCOPED_TRACE(name);
        TakeExpectations expect;
        expect.minFrames = 3u * 44100;  // -t0.05: three seconds
        expect.fromFirstFrame = false;
        ExpectWholeTake(Path(name), expect);
    }
    // Still one section with each key once: the two saves did not mix.
    std::ifstream in(Path("KELDAP.INI"));
    const std::string text(std::istreambuf_iterator<char>(in), {});
    for (const char *key : {"levelwarning=", "bits=", "freq=", "EndTime="}) {
        size_t count = 0;
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            if (at == 0 || text[at - 1] == '\n')
                count++;
        EXPECT_EQ(count, 1u) << key << "\n" << text;
    }
    EXPECT_NE(text.find("\nlevelwarning=0"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("[KELDAP]", 0), 0u) << text;
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// What reaches another program: Help always opens the document shipped with
// the program and Volume the desktop's volume control with fixed arguments;
// the current file's name, the working folder and relative $PATH entries
// never take part.
TEST_F(ProgramTest, HelpAndVolumeStartOnlyTheirOwnProgramsAndArguments)
{
    const std::string hostile = Path("$(touch ran) ;x.wav");
    fs::create_directories(dir / "share/doc/keldap/help");
    std::ofstream(dir / "share/doc/keldap/help/index.html") << "planted";
    std::ofstream(Path("xdg-open")) << "#!/bin/sh\ntouch ran\n";
    std::ofstream(Path("pavucontrol")) << "#!/bin/sh\ntouch ran\n";
    chmod(Path("xdg-open").c_str(), 0755);
    chmod(Path("pavucontrol").c_str(), 0755);
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (".:share:" + savedPath).c_str(), 1);
    Start();
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", hostile.c_str());
    TestClearSpawnLog();
    TestSetVolumeControl(nullptr);
    Command(IDM_HELP);
    Command(IDM_VOLUME);
    TestRunUntilIdle();
    setenv("PATH", savedPath.c_str(), 1);
    // Help starts its viewer (recorded even when none is installed); the
    // volume control only when an installed one is found.
    ASSERT_GE(TestSpawnLog().size(), 1u);
    for (const std::vector<std::string> &argv : TestSpawnLog()) {
        ASSERT_FALSE(argv.empty());
        for (const std::string &a : argv) {
            EXPECT_EQ(a.find("ran"), std::string::npos) << a;
            EXPECT_NE(a.rfind(dir.string(), 0), 0u) << a << ": taken from the working folder";
        }
        EXPECT_TRUE(argv[0] == "xdg-open" || argv[0][0] == '/') << argv[0];
        if (argv.size() == 2) {
            EXPECT_EQ(argv[1][0], '/') << argv[1];
            EXPECT_NE(argv[1].find("/help/index"), std::string::npos) << argv[1];
        } else {
            EXPECT_EQ(argv.size(), 3u);
            EXPECT_EQ(argv[1], "-t");
        }
    }
    EXPECT_FALSE(fs::exists(Path("ran")));
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// The header a recording leaves when it is cut off: RIFF size 0, data size 16.
Bytes CutOffRecording(uint32_t frames)
{
    Bytes f = WaveFile(44100, 2, 16, CounterFrames(frames));
    testsupport::PutLe32(f, 4, 0);
    testsupport::PutLe32(f, 40, 16);
    return f;
}

// An ending signal while the repair question is open ends the program without
// a yes: the file is left as it was.
TEST_F(ProgramTest, EndingSignalWhileTheRepairQuestionIsOpenChangesNothing)
{
    const Bytes cut = CutOffRecording(44100);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        WriteAll(Path("cut.wav"), cut);
        fs::remove(Path("events.jsonl"));
        robust::Automated a = StartAutomated({"-e", "-p", "cut.wav"});
        const std::string box = robust::WaitForLine(a, "\"event\":\"messagebox\"");
        EXPECT_NE(box.find("Recover"), std::string::npos) << box << Log();
        robust::Signal(a.child, sig);
        const int status = robust::Wait(a.child, 15000);
        close(a.commands);
        EXPECT_GE(status, 0) << "did not end: " << Log();
        EXPECT_LT(status, 128) << Log();
        EXPECT_TRUE(ReadAll(Path("cut.wav")) == cut) << "the file was changed without a yes";
    }
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// A second copy started on the name the first is recording into is refused
// with its message before it changes anything, and ends with a failure
// status; the first copy's take is complete from its first frame.
TEST_F(ProgramTest, SecondCopyRecordingIntoTheSameFileIsRefused)
{
    WriteAll(Path("input.wav"), WaveFile(44100, 2, 16, CounterFrames(65536 * 8)));
    robust::Child first = robust::Spawn({"-e", "-r", "-t0.08", "take.wav"}, env, dir.string(), Path("first.log"));
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::error_code error;
    while (Clock::now() < deadline && !(fs::file_size(Path("take.wav"), error) > 44 && !error))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto before = fs::file_size(Path("take.wav"));

    robust::Automated second = StartAutomated({"-e", "-r", "-t0.05", "take.wav"});
    const std::string box = robust::WaitForLine(second, "\"event\":\"messagebox\"");
    EXPECT_NE(box.find(MessageText(MSG_FILE_IN_USE)), std::string::npos) << box << Log();
    EXPECT_GE(fs::file_size(Path("take.wav")), before) << "the second copy emptied the file";
    EXPECT_TRUE(robust::Send(second, "answer 1"));
    // Refused, the scripted run ends by itself, with a failure status.
    const int refused = robust::Wait(second.child, 15000);
    close(second.commands);
    EXPECT_EQ(refused, 1) << Log();

    EXPECT_EQ(robust::Wait(first, 30000), 0) << robust::Output("cat '" + Path("first.log") + "'");
    ExpectWholeTake(Path("take.wav"), 4u * 44100);  // -t0.08: almost five seconds
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// With the end-of-run report on and someone who could answer it (the
// automation channel stands for a desktop), an ending signal still ends the
// program: the report goes to standard error instead of a box.
TEST_F(ProgramTest, EndingSignalWithTheLevelReportOnEndsTheProgram)
{
    WriteAll(Path("input.wav"), WaveFile(44100, 2, 16, CounterFrames(65536 * 4)));
    WriteAll(Path("long.wav"), WaveFile(44100, 2, 16, CounterFrames(44100 * 10)));
    std::ofstream(Path("KELDAP.INI")) << "[KELDAP]\nlevelwarning=1\n";
    const struct {
        std::vector<std::string> args;
        int sig;
    } cases[] = {
        {{"-e", "-r", "take.wav"}, SIGTERM},
        {{"-e", "-r", "take.wav"}, SIGINT},
        {{"-e", "-p", "long.wav"}, SIGHUP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1] + " " + strsignal(c.sig));
        fs::remove(Path("keldap.log"));
        fs::remove(Path("take.wav"));
        robust::Automated a = StartAutomated(c.args);
        ASSERT_TRUE(robust::Send(a, "wait 1000"));
        ASSERT_TRUE(robust::Send(a, "state"));
        EXPECT_NE(robust::WaitForLine(a, "\"running\":true"), "") << Log();
        robust::Signal(a.child, c.sig);
        const int status = robust::Wait(a.child, 15000);
        close(a.commands);
        EXPECT_GE(status, 0) << "still waiting: " << Log();
        EXPECT_LT(status, 128) << Log();
        EXPECT_NE(Log().find("Max level"), std::string::npos) << Log();
    }
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// A 3 GiB WAVE (sparse: its data reads as silence) plays; with the sizes of a
// cut-off recording, a Yes to the repair gives sizes that match, and it plays.
TEST_F(ProgramTest, ThreeGibibyteWaveFilesPlay)
{
    const uint64_t length = 3ull << 30;
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut off" : "whole");
        Bytes head = WaveFile(44100, 2, 16, Bytes());
        const uint32_t riff = cut ? 0 : (uint32_t)(length - 8), data = cut ? 16 : (uint32_t)(length - 44);
        for (int k = 0; k < 4; k++) {
            head[4 + k] = (uint8_t)(riff >> (8 * k));
            head[40 + k] = (uint8_t)(data >> (8 * k));
        }
        WriteAll(Path("big.wav"), head);
        fs::resize_file(Path("big.wav"), length);
        fs::remove(Path("events.jsonl"));
        robust::Automated a = StartAutomated({"-e", "-p", "big.wav"});
        if (cut) {
            const std::string box = robust::WaitForLine(a, "\"event\":\"messagebox\"");
            EXPECT_NE(box.find("Recover"), std::string::npos) << box << Log();
            EXPECT_TRUE(robust::Send(a, "answer 6"));
        }
        ASSERT_TRUE(robust::Send(a, "wait 500"));
        ASSERT_TRUE(robust::Send(a, "state"));
        const std::string state = robust::WaitForLine(a, "\"running\":");
        EXPECT_NE(state.find("\"running\":true"), std::string::npos) << state.substr(0, 300) << Log();
        const int status = robust::Finish(a);
        EXPECT_GE(status, 0) << Log();
        EXPECT_LT(status, 128) << Log();
        std::ifstream in(Path("big.wav"), std::ios::binary);
        unsigned char b[44];
        in.read((char *)b, sizeof b);
        const auto le = [&](int at) {
            return (uint32_t)b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
        };
        EXPECT_EQ(le(4), (uint32_t)(length - 8));
        EXPECT_EQ(le(40), (uint32_t)(length - 44));
        fs::remove(Path("big.wav"));
    }
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Over 4 GiB the RIFF sizes cannot describe the file: it is refused and left
// as it was, after a Yes to the repair question too, and with sizes that
// claim the most they can.
TEST_F(ProgramTest, WaveFilesOverFourGibibytesAreRefusedUnchanged)
{
    const uint64_t length = (4ull << 30) + (512ull << 20);
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut off" : "largest sizes");
        Bytes head = WaveFile(44100, 2, 16, Bytes());
        const uint32_t riff = cut ? 0 : 0xFFFFFFFEu, data = cut ? 16 : 0xFFFFFFFEu - 36;
        for (int k = 0; k < 4; k++) {
            head[4 + k] = (uint8_t)(riff >> (8 * k));
            head[40 + k] = (uint8_t)(data >> (8 * k));
        }
        WriteAll(Path("huge.wav"), head);
        fs::resize_file(Path("huge.wav"), length);
        fs::remove(Path("events.jsonl"));
        robust::Automated a = StartAutomated({"-e", "-p", "huge.wav"});
        if (cut) {
            const std::string box = robust::WaitForLine(a, "\"event\":\"messagebox\"");
            EXPECT_NE(box.find("Recover"), std::string::npos) << box << Log();
            EXPECT_TRUE(robust::Send(a, "answer 6"));
        }
        const std::string refusal =
            robust::WaitForLine(a, cut ? MessageText(MSG_CANT_RECOVER) : MessageText(MSG_DATA_EMPTY));
        EXPECT_NE(refusal, "") << Log();
        EXPECT_TRUE(robust::Send(a, "answer 1"));
        ASSERT_TRUE(robust::Send(a, "state"));
        const std::string state = robust::WaitForLine(a, "\"running\":");
        EXPECT_NE(state.find("\"running\":false"), std::string::npos) << state.substr(0, 300) << Log();
        const int status = robust::Finish(a);
        EXPECT_GE(status, 0) << Log();
        EXPECT_LT(status, 128) << Log();
        EXPECT_EQ(fs::file_size(Path("huge.wav")), length);
        std::ifstream in(Path("huge.wav"), std::ios::binary);
        Bytes now(44);
        in.read((char *)now.data(), 44);
        EXPECT_TRUE(now == head) << "the header was changed";
        fs::remove(Path("huge.wav"));
    }
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// A small real file system, mounted for the test (where that is not allowed it
// is skipped), that an on-memory take fills: the take's view of the file holds
// its room.  Filled by another program meanwhile, the take is whole at an
// ending signal; deleted, it is saved beside its old name (the room the take
// did not use is given back for the copy) and standard error says where, in
// the language of the desktop.
TEST_F(ProgramTest, OnMemoryTakeOnASmallFullFileSystem)
{
    const fs::path small = dir / "small";
    fs::create_directories(small);
    if (robust::Output("mount -t tmpfs -o size=2m,mode=0777 tmpfs '" + small.string() + "' 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        std::string at;
        ~Unmount() { robust::Output("umount '" + at + "'"); }
    } unmount{small.string()};

    WriteAll(Path("input.wav"), WaveFile(44100, 2, 16, CounterFrames(44100 * 10)));
    std::ofstream(Path("KELDAP.INI")) << "[KELDAP]\nlevelwarning=0\nOnMem=1\nMemSize=4\n";
    const struct {
        const char *what;
        bool fill, remove, japanese;
    } cases[] = {
        {"filled by another program", true, false, false},
        {"deleted", false, true, false},
        {"deleted, Japanese", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        robust::Output("rm -f '" + small.string() + "'/*");
        fs::remove(Path("keldap.log"));
        std::vector<std::string> e = env;
        e.push_back(c.japanese ? "LC_ALL=ja_JP.UTF-8" : "LC_ALL=C.UTF-8");
        const std::vector<std::string> args =
            c.japanese ? std::vector<std::string>{"-r", "take.wav"} : std::vector<std::string>{"-e", "-r", "take.wav"};
        robust::Child child = robust::Spawn(args, e, small.string(), Path("keldap.log"));
        const fs::path take = small / "take.wav";
        // On memory the file's room is reserved at the start, so its size says
        // nothing: wait until the take holds its first half second of frames.
        const uint16_t last = 44100 / 2 - 1;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        bool started = false;
        while (Clock::now() < deadline && !started) {
            std::ifstream in(take, std::ios::binary);
            unsigned char b[4];
            started = in.seekg((std::streamoff)(44 + 4 * last)) && in.read((char *)b, 4) &&
                      (uint16_t)(b[0] | b[1] << 8) == last && (uint16_t)(b[2] | b[3] << 8) == (uint16_t)~last;
            if (!started)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(started) << "the take never held half a second: " << Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (c.fill) {
            robust::Output("dd if=/dev/zero of='" + (small / "filler").string() + "' bs=4k 2>/dev/null");
            EXPECT_EQ(robust::Output("df --output=avail '" + small.string() + "' | tail -1 | tr -d ' '"), "0\n");
        }
        if (c.remove)
            fs::remove(take);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        robust::Signal(child, SIGTERM);
        const int status = robust::Wait(child, 15000);
        EXPECT_GE(status, 0) << Log();
        EXPECT_LT(status, 128) << Log();

        const fs::path kept = c.remove ? small / "take-1.wav" : take;
        if (c.remove) {
            JapaneseUi = c.japanese;
            const std::string saved = std::string(MessageText(MSG_TAKE_SAVED_AS)) + "\n" + kept.string();
            JapaneseUi = FALSE;
            EXPECT_NE(Log().find(saved), std::string::npos) << Log();
        }
        SCOPED_TRACE(Log());
        ExpectWholeTake(kept, 44100u * 3 / 2);  // the take up to the signal
    }
}

}  // namespace
}  // namespace enginetest
