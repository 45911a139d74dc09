// Bad input from outside: files that are not what they claim, dropped on the
// main window as a user would, and damaged settings files.  Each gives its
// message, leaves nothing open and leaves the file as it was.
#include "sim.h"
#include "engine/messages.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace enginetest {
namespace {

using testsupport::Ascii;
using testsupport::PutLe32;

// A valid one-second file, then one field changed.
Bytes WaveWith(size_t at, uint32_t value)
{
    Bytes b = WaveFile(44100, 2, 16, CounterFrames(44100));
    PutLe32(b, at, value);
    return b;
}

// A chunk of another kind between the format and the data chunk.
Bytes ChunkBeforeData(uint32_t size, size_t bytes)
{
    Bytes wave = WaveFile(44100, 2, 16, CounterFrames(44100));
    Bytes chunk = Ascii("junk");
    chunk.resize(8 + bytes, 0);
    PutLe32(chunk, 4, size);
    wave.insert(wave.begin() + 36, chunk.begin(), chunk.end());
    PutLe32(wave, 4, (uint32_t)wave.size() - 8);
    return wave;
}

// An MPEG file's ID3v2 tag whose syncsafe size points far past the end.
Bytes Id3PastTheEnd()
{
    Bytes b = Ascii("ID3");
    b.insert(b.end(), {4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F});
    b.insert(b.end(), 200, 0);
    return b;
}

// An Ogg page header that stops inside its segment table.
Bytes OggCutShort()
{
    Bytes b = Ascii("OggS");
    b.insert(b.end(), {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    return b;
}

class BadInputTest : public EngineTest {
  protected:
    int localBaseline = 0;

    void SetUp() override
    {
        EngineTest::SetUp();
        Start();
        localBaseline = TestLiveLocalBlocks();
    }
    void ExpectNothingOpen(const std::string &what)
    {
        EXPECT_FALSE(Running) << what;
        EXPECT_EQ(WaveOut, nullptr) << what;
        EXPECT_EQ(CurrentMmio, nullptr) << what;
        EXPECT_EQ(pFormat, nullptr) << what;
        EXPECT_EQ(TestLiveGlobalBlocks(), 4) << what;
        EXPECT_EQ(TestLiveLocalBlocks(), localBaseline) << what;
    }
};

struct BadFile {
    const char *what;
    Bytes bytes;
    std::vector<std::string> boxes;  // when it is dropped
    bool opens;
    std::vector<std::string> startBoxes;  // after Start, for a file that opens
};

TEST_F(BadInputTest, DamagedFilesDroppedOnTheWindow)
{
    const std::string notRiff = MessageText(MSG_NOT_WAVE, MSGV_NOT_RIFF);
    const std::string noData = MessageText(MSG_NO_DATA, MSGV_WAVE);
    const BadFile cases[] = {
        {"0-byte file", {}, {notRiff}, false, {}},
        {"text", Ascii("hello, this is not sound\n"), {notRiff}, false, {}},
        {"RIFF size past the end", WaveWith(4, 100000000), {}, true, {}},
        {"RIFF size 0xFFFFFFFF", WaveWith(4, 0xFFFFFFFF), {}, true, {}},
        // The format chunk then swallows the data chunk.
        {"fmt size past the end", WaveWith(16, 100000000), {noData}, false, {}},
        {"fmt size 0xFFFFFFFF", WaveWith(16, 0xFFFFFFFF), {noData}, false, {}},
        // The data size is taken no larger than the file: what it holds plays, without a box.
        {"data size past the end", WaveWith(40, 100000000), {}, true, {}},
        {"data size 0xFFFFFFFF", WaveWith(40, 0xFFFFFFFF), {}, true, {}},
        {"chunk before the data sized 0xFFFFFFFF", ChunkBeforeData(0xFFFFFFFF, 4), {noData}, false, {}},
        {"chunk before the data sized to wrap onto itself", ChunkBeforeData(0xFFFFFFF8, 4), {noData}, false, {}},
        {"odd chunk before the data, padded", ChunkBeforeData(3, 4), {}, true, {}},
        {"header only", WaveFile(44100, 2, 16, {}), {MessageText(MSG_DATA_EMPTY)}, false, {}},
        {"ID3v2 size past the end", Id3PastTheEnd(), {notRiff}, false, {}},
        {"Ogg header cut short", OggCutShort(), {notRiff}, false, {}},
    };
    for (const BadFile &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("bad file.wav");
        WriteAll(path, c.bytes);
        TestClearMessageBoxes();
        ASSERT_TRUE(TestDropFiles(MainWindow, {path}));
        TestRunUntilIdle();
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_STREQ(CurrentFileName, path.c_str());
        EXPECT_EQ(CurrentMmio != nullptr, c.opens);
        if (c.opens) {
            TestClearMessageBoxes();
            Command(IDM_START);
            EXPECT_TRUE(TestRunUntil([] { return !Running; }, 20000)) << "the play never ends";
            EXPECT_LE(TestSimHeardPcm().size(), c.bytes.size() - 44);
            EXPECT_EQ(Boxes(), c.startBoxes);
        }
        CloseCurrent();
        ExpectNothingOpen(c.what);
        EXPECT_TRUE(ReadAll(path) == c.bytes) << "the file was changed";
    }
}

// A data size larger than the file (0xFFFFFFFF is what streaming writers leave) plays what
// the file holds and ends there, instead of replaying old buffers for as long as the size claims.
TEST_F(BadInputTest, DataSizePastTheEndStopsAtTheFilesEnd)
{
    for (uint32_t size : {100000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        Bytes data = CounterFrames(44100 * 4);  // ten streaming buffers and a bit
        Bytes file = WaveFile(44100, 2, 16, data);
        PutLe32(file, 40, size);
        WriteAll(Path("long.wav"), file);
        TestClearMessageBoxes();
        ASSERT_TRUE(TestDropFiles(MainWindow, {Path("long.wav")}));
        TestRunUntilIdle();
        Command(IDM_START);
        EXPECT_TRUE(TestRunUntil([] { return !Running; }, 20000)) << "the play runs past the end of the file";
        if (Running)
            Command(IDM_STOP);
        EXPECT_LE(TestSimHeardPcm().size(), data.size());
        CloseCurrent();
        ExpectNothingOpen("long.wav");
    }
}

// Paths that are no regular file; a FIFO must not block the program waiting
// for a writer (a watchdog opens its other end to unblock a hang, so the test
// fails instead of hanging).
TEST_F(BadInputTest, PathsThatAreNoRegularFile)
{
    const std::string fifo = Path("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directories(Path("folder.wav"));
    const std::string cantOpen = MessageText(MSG_CANT_OPEN_FILE);
    const struct {
        std::string path;
        std::vector<std::string> boxes;
    } cases[] = {
        {Path("folder.wav"), {cantOpen}},  {fifo, {cantOpen}}, {"/dev/zero", {cantOpen}}, {"/dev/urandom", {cantOpen}},
        {Path("missing.wav"), {cantOpen}},
    };
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !done; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        TestClearMessageBoxes();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(TestDropFiles(MainWindow, {c.path}));
        TestRunUntilIdle();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "opening blocked";
        EXPECT_EQ(Boxes(), c.boxes);
        ExpectNothingOpen(c.path);
    }
    done = true;
    watchdog.join();
}

// The same paths as the target of a recording (as -r names it): refused at
// once, nothing created, nothing written to the device, no wait for a reader.
TEST_F(BadInputTest, RecordingIntoPathsThatAreNoRegularFile)
{
    const std::string fifo = Path("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directories(Path("folder.wav"));
    for (const std::string &path : {Path("folder.wav"), fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        TestClearMessageBoxes();
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", path.c_str());
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(EnterRecordMode(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "opening blocked";
        EXPECT_EQ(Boxes(), std::vector<std::string>{MessageText(MSG_CANT_OPEN_FILE)});
        ExpectNothingOpen(path);
    }
    EXPECT_TRUE(fs::is_directory(Path("folder.wav")));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Settings that are garbage, out of range or absurd: the program starts,
// records with a usable format and saves sane values again.
TEST_F(BadInputTest, DamagedSettingsFile)
{
    // Whether a recording can be made: bit depths and channel counts that
    // make no format are refused by the device's format query.
    const struct {
        const char *ini;
        bool recording;
    } inis[] = {
        {"\x01\x02garbage\xff\xfe\n[KELDAP\nbits=\n=\n", true},
        {"[KELDAP]\ndeltatime=0\n", true},
        {"[KELDAP]\ndeltatime=65535\nEndTime=-5\nseigen=1\nMemSize=-7\n", true},
        {"[KELDAP]\ndeltatime=99999999999\nOnMem=1\nMemSize=99999\n", true},
        {"[KELDAP]\nbits=99999999999999999999\nchannel=-3\nfreq=-44100\ndeltatime=-1\nMemSize=4294967296\n"
         "EndTime=-99999999999\nseigen=7\nlevelwarning=-1\nOnMem=99999\n",
         false},
        {"[KELDAP]\nbits=7\nchannel=0\nfreq=12345678901234567890\ndeltatime=0\nEndTime=0x10\n", false},
        {"[KELDAP]\nbits=-16\nchannel=65538\n", false},
    };
    for (const auto &[ini, expectRecording] : inis) {
        SCOPED_TRACE(ini);
        TestUiReset();
        ASSERT_NE(RegisterMainClass(TestInstance()), 0);
        std::ofstream(Path("KELDAP.INI"), std::ios::binary) << ini;
        std::vector<char> line{'-', 'e', '\0'};
        ASSERT_NE(InitInstance(TestInstance(), SW_SHOWNORMAL, line.data()), 0);
        TestRunUntilIdle();
        levelwarning = 0;
        TestClearMessageBoxes();
        // A recording still either works or is refused with a message; it
        // never writes a header the next open cannot read.
        fs::remove(Path("take.wav"));
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
        if (EnterRecordMode()) {
            Command(IDM_START);
            TestRunFor(500);
            if (Running) {
                Command(IDM_STOP);
                TestRunUntil([] { return !Running; }, 5000);
            }
        }
        TestRunUntilIdle();
        EXPECT_FALSE(Running);
        EXPECT_EQ(WaveIn, nullptr);
        EXPECT_EQ(CurrentMmio, nullptr);
        const bool recorded = fs::exists(Path("take.wav")) && fs::file_size(Path("take.wav")) > 44;
        if (recorded) {
            Bytes f = ReadAll(Path("take.wav"));
            EXPECT_EQ(Le32(f, 4), f.size() - 8 - (f.size() & 1));
            EXPECT_EQ(Le32(f, 40), f.size() - 44 - (f.size() & 1));
            EXPECT_NE(Le16(f, 32), 0) << "block align";
        }
        EXPECT_TRUE(recorded || !Boxes().empty()) << "refused without a word";
        EXPECT_EQ(recorded, expectRecording);
        TestClearMessageBoxes();
        SendMessage(MainWindow, WM_CLOSE, 0, 0);
        TestRunUntilIdle();
    }
}

}  // namespace
}  // namespace enginetest
