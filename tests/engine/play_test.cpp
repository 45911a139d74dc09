// Playback on the simulated output, which keeps every byte it played.
#include <unistd.h>
#include "sim.h"

#include <cstdlib>
#include <cstring>

namespace enginetest {
namespace {

class PlayTest : public EngineTest {
  protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Start();
    }
    void OpenFile(const char *name, const Bytes &file)
    {
        WriteAll(Path(name), file);
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path(name).c_str());
        ASSERT_TRUE(EnterPlayMode());
    }
    static bool PlayToEnd(unsigned maxMs = 20000)
    {
        Command(IDM_START);
        return TestRunUntil([] { return !Running; }, maxMs);
    }
};

TEST_F(PlayTest, EveryByteReachesTheDeviceInBothBufferModes)
{
    // Sizes around the streaming buffer of 65536 bytes: one short buffer, exactly
    // two (the second carries the end mark), a partial fifth buffer, and more
    // than the four buffers queued at the start.
    const uint32_t sizes[] = {4000, 2 * 65536, 65536 + 1000, 4 * 65536 + 40, 9 * 65536 + 400};
    for (short onMem = 0; onMem <= 1; onMem++)
        for (uint32_t size : sizes) {
            Bytes data = CounterFrames(size / 4);
            OpenFile("a.wav", WaveFile(44100, 2, 16, data));
            OnMem = onMem;
            ASSERT_TRUE(PlayToEnd()) << size;
            EXPECT_EQ(BufferCount, onMem ? 1 : 4);
            EXPECT_TRUE(TestSimHeardPcm() == data) << "size " << size << " on-memory " << onMem;
            EXPECT_EQ(CurrentMmio, nullptr);
            EXPECT_EQ(WaveOut, nullptr);
            EXPECT_EQ(PlayedBytes, data.size());
            EXPECT_EQ(TestLiveGlobalBlocks(), 4);
            EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
        }
}

TEST_F(PlayTest, StopEndsThePlayAndLaterBuffersChangeNothing)
{
    Bytes data = CounterFrames(44100 * 4);
    OpenFile("a.wav", WaveFile(44100, 2, 16, data));
    Command(IDM_START);
    TestRunFor(1000);
    Command(IDM_STOP);
    EXPECT_FALSE(Running);
    EXPECT_EQ(WaveOut, nullptr);
    EXPECT_EQ(CurrentMmio, nullptr);
    const size_t heard = TestSimHeardPcm().size();
    const DWORD played = PlayedBytes;
    TestRunFor(3000);
    EXPECT_EQ(TestSimHeardPcm().size(), heard);
    EXPECT_EQ(PlayedBytes, played);
    EXPECT_FALSE(Running);
    // Start opens the file again and plays it from the beginning.
    ASSERT_TRUE(PlayToEnd());
    EXPECT_TRUE(TestSimHeardPcm() == data);
}

// The media controls' Next and Open stop a play and start the next one at
// once, before the buffers the stop took back have come home.
TEST_F(PlayTest, AStartRightAfterAStopPlaysTheWholeFile)
{
    Bytes data = CounterFrames(44100 * 3);
    for (short onMem = 0; onMem <= 1; onMem++) {
        OpenFile("a.wav", WaveFile(44100, 2, 16, data));
        OnMem = onMem;
        Command(IDM_START);
        TestRunFor(700);
        Command(IDM_STOP);
        ASSERT_TRUE(PlayToEnd()) << "on-memory " << onMem;
        EXPECT_TRUE(TestSimHeardPcm() == data) << "on-memory " << onMem;
        EXPECT_EQ(PlayedBytes, data.size()) << "on-memory " << onMem;
        EXPECT_TRUE(Boxes().empty()) << "on-memory " << onMem;
    }
}

TEST_F(PlayTest, PauseHoldsTheOutput)
{
    Bytes data = CounterFrames(44100 * 2);
    OpenFile("a.wav", WaveFile(44100, 2, 16, data));
    Command(IDM_START);
    TestRunFor(500);
    Command(IDM_PAUSE);
    const size_t heard = TestSimHeardPcm().size();
    TestRunFor(2000);
    EXPECT_EQ(TestSimHeardPcm().size(), heard);
    EXPECT_TRUE(Running);
    Command(IDM_PAUSE);
    ASSERT_TRUE(TestRunUntil([] { return !Running; }, 10000));
    EXPECT_TRUE(TestSimHeardPcm() == data);
}

TEST_F(PlayTest, PlayingRateChangesTheDeviceRate)
{
    struct {
        DWORD rate;
        short playRate;
        DWORD heardRate;
    } cases[] = {{22050, 120, 44100}, {22050, -120, 11025}, {44100, 10, 46722}};
    for (const auto &c : cases) {
        OpenFile("r.wav", WaveFile(c.rate, 1, 16, Bytes(c.rate, 0)));  // half a second
        PlayRate = c.playRate;
        ASSERT_TRUE(PlayToEnd());
        EXPECT_EQ(TestSimHeardFormat().nSamplesPerSec, c.heardRate) << c.playRate;
        EXPECT_EQ(BytesPerSec, c.rate * 2);  // positions stay in file time
    }
    PlayRate = 0;
}

TEST_F(PlayTest, DeviceFailuresAfterTheFirstBufferTakeTheQueueBack)
{
    struct {
        const char *what;
        std::function<void()> fault;
        const char *message;
    } cases[] = {
        {"write", [] { TestSimFailQueue(TEST_AUDIO_OUT, 2, MMSYSERR_NOMEM); }, "failed WaveOutWrite"},
        {"prepare", [] { TestSimFailPrepare(TEST_AUDIO_OUT, 2, MMSYSERR_NOMEM); }, "header failed"},
        {"open", [] { TestSimFailOpen(TEST_AUDIO_OUT, MMSYSERR_ALLOCATED); }, "can't open WaveOut device"},
        {"memory", [] { TestFailGlobalAlloc(3); }, "not enough memory"},
    };
    for (const auto &c : cases) {
        OpenFile("a.wav", WaveFile(44100, 2, 16, CounterFrames(44100 * 3)));
        TestClearMessageBoxes();
        c.fault();
        Command(IDM_START);
        TestRunFor(2000);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_FALSE(Running) << c.what;
        EXPECT_EQ(WaveOut, nullptr) << c.what;
        EXPECT_EQ(CurrentMmio, nullptr) << c.what;
        EXPECT_EQ(FormatMemory, nullptr) << c.what;
        EXPECT_EQ(TestLiveGlobalBlocks(), 4) << c.what;
        TestSimFailQueue(TEST_AUDIO_OUT, 0, 0);
        TestSimFailPrepare(TEST_AUDIO_OUT, 0, 0);
        TestSimFailOpen(TEST_AUDIO_OUT, 0);
        TestFailGlobalAlloc(0);
    }
}

TEST_F(PlayTest, ShortFileReportsTheFailedRead)
{
    // The file is cut short after it was opened: the first read comes back empty. (A data size
    // larger than the file from the start is taken no larger than the file.)
    OpenFile("short.wav", WaveFile(44100, 2, 16, CounterFrames(75000)));
    ASSERT_EQ(truncate(Path("short.wav").c_str(), 44), 0);
    Command(IDM_START);
    ASSERT_EQ(TestMessageBoxes().size(), 1u);
    EXPECT_EQ(TestMessageBoxes()[0].text.rfind("can't read data. 0 ", 0), 0u);
    EXPECT_FALSE(Running);
    EXPECT_EQ(WaveOut, nullptr);
    EXPECT_EQ(TestLiveGlobalBlocks(), 4);
}

// Fixtures from real encoders, made at test time.
bool Encode(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(PlayTest, CompressedFilesPlayThroughTheCodecsWithTheMixerMeter)
{
    const std::string tone = Path("tone.wav");
    if (!Encode("sox -n -r 44100 -c 2 -b 16 " + tone + " synth 1.5 sine 440 vol 0.5"))
        GTEST_SKIP() << "sox is not installed";
    struct {
        const char *name;
        std::string encode;
    } cases[] = {
        {"tone.mp3", "lame --quiet -b 128 " + tone + " " + Path("tone.mp3")},
        {"tone.ogg", "oggenc -Q -o " + Path("tone.ogg") + " " + tone},
    };
    for (const auto &c : cases) {
        if (!Encode(c.encode)) {
            ADD_FAILURE() << "cannot make " << c.name;
            continue;
        }
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path(c.name).c_str());
        ASSERT_TRUE(EnterPlayMode()) << c.name;
        EXPECT_NE(FormatTag, WAVE_FORMAT_PCM);
        ASSERT_TRUE(PlayToEnd()) << c.name;
        EXPECT_NE(MixerHandle, nullptr) << c.name;
        // About 1.5 s of 44.1 kHz stereo came out of the decoder.
        const double seconds = TestSimHeardPcm().size() / (4.0 * TestSimHeardFormat().nSamplesPerSec);
        EXPECT_NEAR(seconds, 1.5, 0.2) << c.name;
        EXPECT_TRUE(Boxes().empty()) << c.name;
    }
}

// An Ogg page can hold a second and more of sound, and its buffers come back
// only once all of it is out; the first ones (the header pages) come back
// before anything is heard.  The meter still reads the sound as it is heard.
TEST_F(PlayTest, TheMeterOfAnOggPlayFollowsItsSoundFromTheStart)
{
    const std::string tone = Path("tones.wav");
    if (!Encode("sox -n -r 44100 -c 2 -b 16 " + tone + " synth 3 sine 440 sine 660 vol 0.5"))
        GTEST_SKIP() << "sox is not installed";
    struct {
        const char *name;
        std::string encode;
    } cases[] = {
        {"oggenc.ogg", "oggenc -Q -q3 -o " + Path("oggenc.ogg") + " " + tone},
        {"opusenc.opus", "opusenc --quiet " + tone + " " + Path("opusenc.opus")},
        {"ffmpeg.ogg", "ffmpeg -v quiet -i " + tone + " -c:a libvorbis " + Path("ffmpeg.ogg")},
    };
    for (const auto &c : cases) {
        if (!Encode(c.encode)) {
            ADD_FAILURE() << "cannot make " << c.name;
            continue;
        }
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path(c.name).c_str());
        ASSERT_TRUE(EnterPlayMode()) << c.name;
        Command(IDM_START);
        ASSERT_TRUE(Running) << c.name;
        // Each stretch of the first page's sound brings a reading of the tone
        // (about half of full scale): the holds are cleared before each, as a
        // click on the meter does.
        for (int ms = 300; ms <= 1500; ms += 300) {
            HoldLevelLeft = HoldLevelRight = 0;
            TestRunFor(300);
            EXPECT_GT(HoldLevelLeft, 12000) << c.name << " by " << ms << " ms";
            EXPECT_GT(HoldLevelRight, 12000) << c.name << " by " << ms << " ms";
        }
        Command(IDM_STOP);
        EXPECT_FALSE(Running) << c.name;
        EXPECT_TRUE(Boxes().empty()) << c.name;
    }
}

TEST_F(PlayTest, CodecProbesAnswerForMpegAndOgg)
{
    EXPECT_EQ(ProbeMp3Codec(), 1);
    EXPECT_EQ(ProbeOggCodec(), 1);
    TestSimFailOpen(TEST_AUDIO_OUT, WAVERR_BADFORMAT);
    EXPECT_EQ(ProbeMp3Codec(), 0);
    EXPECT_EQ(ProbeOggCodec(), 0);
    TestSimFailOpen(TEST_AUDIO_OUT, 0);
}

TEST_F(PlayTest, APcmFileCutInsideAFramePlaysToItsEnd)
{
    Bytes data = CounterFrames(5000);
    data.resize(data.size() - 3);  // the last frame is incomplete
    OpenFile("cut.wav", WaveFile(44100, 2, 16, data));
    EXPECT_EQ(DataSize, 4999u * 4);
    ASSERT_TRUE(PlayToEnd());
    EXPECT_EQ(TestSimHeardPcm().size(), 4999u * 4);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

class MixerTest : public PlayTest {
  protected:
    void PlayMp3()
    {
        const std::string tone = Path("m.wav");
        if (!Encode("sox -n -r 44100 -c 2 -b 16 " + tone + " synth 0.5 sine 440") ||
            !Encode("lame --quiet " + tone + " " + Path("m.mp3")))
            GTEST_SKIP() << "sox or lame is not installed";
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("m.mp3").c_str());
        ASSERT_TRUE(EnterPlayMode());
        ASSERT_TRUE(PlayToEnd());
    }
};

TEST_F(MixerTest, OnlyCompressedPlaysOnNewerSystemsOpenThePeakMeter)
{
    OpenFile("pcm.wav", WaveFile(44100, 2, 16, CounterFrames(4000)));
    ASSERT_TRUE(PlayToEnd());
    EXPECT_EQ(MixerHandle, nullptr);  // PCM is measured from the buffers

    WinVersion = 0x35E;  // before 3.95 there is no mixer
    PlayMp3();
    EXPECT_EQ(MixerHandle, nullptr);
    EXPECT_EQ(MixerLibrary, nullptr);

    WinVersion = 0x0A00;
    PlayMp3();
    EXPECT_NE(MixerHandle, nullptr);
    EXPECT_EQ(PeakControlId, PeakControl.dwControlID);
    // The next play opens the mixer again after closing the earlier one.
    PlayMp3();
    EXPECT_NE(MixerHandle, nullptr);
    CloseMixer();
    EXPECT_EQ(MixerHandle, nullptr);
    EXPECT_EQ(MixerLibrary, nullptr);
}

}  // namespace
}  // namespace enginetest
