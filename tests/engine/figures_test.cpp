// The figures shown for files other programs make: the total, the position
// while playing and the buffers must follow the sound's real length, whatever
// rate the file's header claims.  Fixtures come from real encoders at test time.
#include "sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace enginetest {
namespace {

bool Encode(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The seconds of the status line that starts with `label` ("Total:", "Pos:"), -1 when none.
double LineSeconds(const char *label)
{
    for (const TestTextLine &l : TestTextLines(MainWindow)) {
        if (l.text.compare(0, strlen(label), label) != 0)
            continue;
        double kb = 0, sec = -1;
        if (sscanf(l.text.c_str() + strlen(label), "%lf KB %lf sec", &kb, &sec) == 2)
            return sec;
    }
    return -1;
}

// The kilobytes of the status line that starts with `label`, -1 when none: finer
// than its whole seconds.
double LineKilobytes(const char *label)
{
    for (const TestTextLine &l : TestTextLines(MainWindow)) {
        double kb = -1;
        if (l.text.compare(0, strlen(label), label) == 0 && sscanf(l.text.c_str() + strlen(label), "%lf KB", &kb) == 1)
            return kb;
    }
    return -1;
}

class FiguresTest : public EngineTest {
  protected:
    std::string tone;
    void SetUp() override
    {
        EngineTest::SetUp();
        Start();
        tone = Path("tone.wav");
        if (!Encode("sox -n -r 44100 -c 2 -b 16 " + tone + " synth 6 sine 1000 vol 0.5"))
            GTEST_SKIP() << "sox is not installed";
    }
    bool OpenMade(const std::string &name, const std::string &command)
    {
        if (!Encode(command)) {
            ADD_FAILURE() << "cannot make " << name;
            return false;
        }
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path(name.c_str()).c_str());
        return EnterPlayMode() != 0;
    }
};

TEST_F(FiguresTest, TotalPositionAndBuffersFollowTheRealLength)
{
    struct {
        const char *name;
        std::string make;
        double seconds = 6.0;
    } cases[] = {
        // ffmpeg stores 16000 bytes/s in every ADPCM header, a third of the rate of these blocks.
        {"ima.wav", "ffmpeg -y -i " + tone + " -c:a adpcm_ima_wav " + Path("ima.wav")},
        {"ima8k.wav", "ffmpeg -y -i " + tone + " -ar 8000 -ac 1 -c:a adpcm_ima_wav " + Path("ima8k.wav")},
        {"ms.wav", "ffmpeg -y -i " + tone + " -c:a adpcm_ms " + Path("ms.wav")},
        // sox writes the true rate: left as it is.
        {"sox-ima.wav", "sox " + tone + " -e ima-adpcm " + Path("sox-ima.wav")},
        // A Vorbis header's nominal rate is far from what a tone needs.
        {"tone.ogg", "oggenc -Q -o " + Path("tone.ogg") + " " + tone},
        {"tone.opus", "opusenc --quiet " + tone + " " + Path("tone.opus")},
        // The sound first and a video stream after it, then the other way round.
        {"sound-video.ogg", "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=10 -i " + tone +
                                " -map 1:a -map 0:v -c:v libtheora -c:a libvorbis -shortest " +
                                Path("sound-video.ogg")},
        {"video.ogg", "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=10 -i " + tone +
                          " -map 0:v -map 1:a -c:v libtheora -c:a libvorbis -shortest " + Path("video.ogg")},
        // Two files one after the other, each with its own serial number: the total is both.
        {"chained.ogg",
         "oggenc -Q -o " + Path("a.ogg") + " " + tone + " && oggenc -Q -o " + Path("c.ogg") + " " + tone + " && cat " +
             Path("a.ogg") + " " + Path("c.ogg") + " >" + Path("chained.ogg") + " && true",
         12.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenMade(c.name, c.make)) << (Boxes().empty() ? "" : Boxes()[0]);
        const double total = (double)DataSize / BytesPerSec;
        EXPECT_NEAR(LineSeconds("Total:"), total, 0.5);

        Command(IDM_START);
        ASSERT_TRUE(Running);
        // A streaming buffer holds about deltatime samples at the base rate, in whole blocks.
        const double block = (double)blockalign / BytesPerSec;
        EXPECT_NEAR((double)BufferSize / BytesPerSec, 4096.0 / (khz % 11 == 0 ? 11025 : 8000), block);
        TestRunFor(3000);
        // The Pos line counts the bytes of the buffers heard: within a buffer of the time
        // played, or of an Ogg page (whose sound comes out when the page is whole).
        EXPECT_NEAR(LineSeconds("Pos:"), 3.0, 1.0);
        EXPECT_NEAR((double)PlayedBytes / BytesPerSec, 3.0, 1.0);
        ASSERT_TRUE(TestRunUntil([] { return !Running; }, 20000));
        const double heard =
            TestSimHeardPcm().size() / ((double)TestSimHeardFormat().nBlockAlign * TestSimHeardFormat().nSamplesPerSec);
        // Encoders pad the last block: a little more than the tone is heard, and the total says so.
        EXPECT_NEAR(heard, c.seconds, 0.3);
        EXPECT_NEAR(total, heard, heard * 0.01);
        EXPECT_TRUE(Boxes().empty());
    }
}

// The offset of the first Ogg page that ends a packet of sound (granule above 0).
size_t FirstAudioPage(const Bytes &ogg)
{
    for (size_t at = 0; at + 27 <= ogg.size();) {
        uint64_t granule = Le32(ogg, at + 6) | (uint64_t)Le32(ogg, at + 10) << 32;
        if (granule != ~(uint64_t)0 && granule > 0)
            return at;
        size_t body = 0;
        for (size_t i = 0; i < ogg[at + 26]; i++)
            body += ogg[at + 27 + i];
        at += 27 + ogg[at + 26] + body;
    }
    return ogg.size();
}

// The granule position of the last page that lies wholly in the first `n` bytes.
uint64_t LastWholeGranule(const Bytes &ogg, size_t n)
{
    uint64_t granule = 0;
    for (size_t at = 0; at + 27 <= n;) {
        size_t body = 0;
        for (size_t i = 0; i < ogg[at + 26]; i++)
            body += ogg[at + 27 + i];
        const size_t end = at + 27 + ogg[at + 26] + body;
        if (end > n)
            break;
        const uint64_t g = Le32(ogg, at + 6) | (uint64_t)Le32(ogg, at + 10) << 32;
        if (g != ~(uint64_t)0)
            granule = g;
        at = end;
    }
    return granule;
}

// An Ogg page holds more sound than a streaming buffer and comes out whole, so
// several buffers bring no sound and then one brings a page.  The play must
// still start at once, last as long as its sound, end where the last page's
// granule position says (no encoder padding) and show on its Pos line what has
// been heard.  Timed on the virtual clock.
TEST_F(FiguresTest, AnOggPlaysAtOnceForTheLengthOfItsSoundAndShowsWhatIsHeard)
{
    // A file cut inside a page plays the sound of every whole page before the cut.
    ASSERT_TRUE(Encode("oggenc -Q -o " + Path("whole.ogg") + " " + tone));
    const Bytes whole = ReadAll(Path("whole.ogg"));
    const size_t cut = whole.size() * 3 / 5;
    ASSERT_EQ(LastWholeGranule(whole, cut - 1), LastWholeGranule(whole, cut));  // not at a page's end
    WriteAll(Path("cut.ogg"), Bytes(whole.begin(), whole.begin() + (ptrdiff_t)cut));
    struct {
        const char *name;
        std::string make;
        size_t frames;  // the tone's length at the stream's rate
        unsigned rate;
    } cases[] = {
        {"tone.ogg", "oggenc -Q -o " + Path("tone.ogg") + " " + tone, 6 * 44100, 44100},
        // Opus runs at 48 kHz; its last page ends the 6 s exactly, short of the last 20 ms frame.
        {"tone.opus", "opusenc --quiet " + tone + " " + Path("tone.opus"), 6 * 48000, 48000},
        {"cut.ogg", "true", (size_t)LastWholeGranule(whole, cut), 44100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenMade(c.name, c.make));
        Command(IDM_START);
        ASSERT_TRUE(Running);
        const DWORD t0 = timeGetTime();
        ASSERT_TRUE(TestRunUntil(
            [] {
                const std::vector<uint8_t> &pcm = TestSimHeardPcm();
                for (size_t i = 0; i + 1 < pcm.size(); i += 2)
                    if (std::abs((int16_t)(pcm[i] | pcm[i + 1] << 8)) > 1000)
                        return true;
                return false;
            },
            5000));
        EXPECT_LT(timeGetTime() - t0, 150u) << "time to the first sound, ms";

        // The Pos line shows what has been heard, though a page is decoded at once (and the
        // header pages hold no sound): ahead of it by no more than a buffer, and behind it by
        // no more than the time between two of its updates, which come at least twice a
        // second however far apart the pages' buffers come back.  Its kilobytes are finer
        // than its whole seconds.
        double lead = -1e9, lag = -1e9;
        for (int step = 0; Running && step < 300; step++) {
            TestRunFor(100);
            if (!Running)
                break;
            const double heard = TestSimHeardPcm().size() /
                                 ((double)TestSimHeardFormat().nBlockAlign * TestSimHeardFormat().nSamplesPerSec);
            const double pos = LineKilobytes("Pos:") * 1024 / BytesPerSec;
            lead = std::max(lead, pos - heard);
            lag = std::max(lag, heard - pos);
        }
        EXPECT_LE(lead, (double)BufferSize / BytesPerSec + 0.05) << "the Pos line ahead of the sound, s";
        EXPECT_LE(lag, 0.6) << "the Pos line behind the sound, s";
        ASSERT_FALSE(Running);

        EXPECT_NEAR((timeGetTime() - t0) / 1000.0, (double)c.frames / c.rate, 0.25) << "the play's length";
        EXPECT_EQ(TestSimHeardPcm().size() / TestSimHeardFormat().nBlockAlign, c.frames);
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(FiguresTest, StreamsWithHeadersButNoSoundSayNoData)
{
    ASSERT_TRUE(Encode("oggenc -Q -o " + Path("whole.ogg") + " " + tone));
    ASSERT_TRUE(Encode("lame --quiet -b 128 " + tone + " " + Path("whole.mp3")));
    const Bytes ogg = ReadAll(Path("whole.ogg"));
    const Bytes mp3 = ReadAll(Path("whole.mp3"));
    ASSERT_EQ(mp3[0], 0xFF);  // lame's first frame: the Info frame of 417 bytes
    struct {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"headers.ogg", Bytes(ogg.begin(), ogg.begin() + FirstAudioPage(ogg))},
        {"60.ogg", Bytes(ogg.begin(), ogg.begin() + 60)},
        {"cut.mp3", Bytes(mp3.begin(), mp3.begin() + 200)},
        {"info.mp3", Bytes(mp3.begin(), mp3.begin() + 417)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Path(c.name), c.bytes);
        TestClearMessageBoxes();
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path(c.name).c_str());
        EXPECT_EQ(EnterPlayMode(), 0);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"no data"});
        EXPECT_EQ(CurrentMmio, nullptr);
        EXPECT_FALSE(Running);
        EXPECT_TRUE(ReadAll(Path(c.name)) == c.bytes) << "a file only played was changed";
    }
}

TEST_F(FiguresTest, AnMp3WithADamagedFirstFramePlaysFromTheFirstGoodOne)
{
    ASSERT_TRUE(Encode("lame --quiet -b 128 " + tone + " " + Path("whole.mp3")));
    Bytes mp3 = ReadAll(Path("whole.mp3"));
    // The first frame's header and the start of its body are overwritten.
    for (size_t i = 0; i < 64; i++)
        mp3[i] = (uint8_t)(0x5A ^ i);
    WriteAll(Path("damaged.mp3"), mp3);
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("damaged.mp3").c_str());
    ASSERT_TRUE(EnterPlayMode());
    EXPECT_EQ(FormatTag, WAVE_FORMAT_MPEGLAYER3);
    EXPECT_EQ(BytesPerSec, 16000u);
    Command(IDM_START);
    ASSERT_TRUE(TestRunUntil([] { return !Running; }, 20000));
    const double heard =
        TestSimHeardPcm().size() / ((double)TestSimHeardFormat().nBlockAlign * TestSimHeardFormat().nSamplesPerSec);
    EXPECT_NEAR(heard, 6.0, 0.2);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(ReadAll(Path("damaged.mp3")) == mp3) << "a file only played was changed";
}

}  // namespace
}  // namespace enginetest
