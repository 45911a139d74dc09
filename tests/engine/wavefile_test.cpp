// Opening files for playing, creating and finishing recordings.
#include "sim.h"

#include <cstring>

namespace enginetest {
namespace {

// Runs the program before each test and opens files through the same globals the program uses.
// After a successful Open the file stays open in CurrentMmio, so tests that go no further end with
// CloseCurrent.
class WaveFileTest : public EngineTest {
  protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Start();
    }
    // Opens `bytes` written as `name` for playing, in play mode.
    int Open(const char *name, const Bytes &bytes)
    {
        WriteAll(Path(name), bytes);
        // OpenPlayFile takes no arguments; the path reaches it through CurrentFileName, which
        // therefore has to be set before the call.
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path(name).c_str());
        AppMode = ModePlay;
        return OpenPlayFile();
    }
};

using testsupport::PcmFormat;
using testsupport::Riff;

TEST_F(WaveFileTest, OpensPcmWaveAtItsData)
{
    // 1000 frames of 4 bytes (two 16-bit channels) make 4000 data bytes, and 44100 * 4 gives the
    // 176400 bytes per second expected below.
    Bytes data = CounterFrames(1000);
    ASSERT_EQ(Open("a.wav", WaveFile(44100, 2, 16, data)), 1);
    EXPECT_NE(CurrentMmio, nullptr);
    EXPECT_EQ(DataSize, data.size());
    EXPECT_EQ(RecordedBytes, data.size());
    EXPECT_EQ(BytesPerSec, 176400u);
    EXPECT_EQ(blockalign, 4);
    char first[4];
    ASSERT_EQ(mmioRead(CurrentMmio, first, 4), 4);
    EXPECT_EQ(memcmp(first, data.data(), 4), 0);  // positioned at the first audio byte
    EXPECT_TRUE(Boxes().empty());
    CloseCurrent();
}

TEST_F(WaveFileTest, RefusesDamagedAndForeignFilesWithTheirMessage)
{
    // Offsets here count from the start of the format chunk's body: tag at 0, channels at 2, rate
    // at 4, byte rate at 8, block size at 12.
    Bytes zeroBlock = PcmFormat(44100, 2, 16);
    zeroBlock[12] = zeroBlock[13] = 0;  // nBlockAlign 0: later steps would divide by it
    Bytes zeroRate = PcmFormat(44100, 2, 16);
    memset(&zeroRate[8], 0, 4);  // nAvgBytesPerSec 0
    Bytes junk(3000);
    // The bytes run 3, 10, 17, 24 and on in steps of 7 modulo 256, so they start with no known
    // signature. An 0xFF is followed by 0x06, which rules out the eleven set bits that open an
    // MPEG frame.
    for (size_t k = 0; k < junk.size(); k++)
        junk[k] = (uint8_t)(k * 7 + 3);
    const Bytes samples(400, 0x80);
    // Chunk order counts as well as presence: a data chunk standing before the format chunk is
    // reported as "no data", while a file with no format chunk at all is "File destroyed".
    struct {
        const char *what;
        Bytes file;
        const char *message;
    } cases[] = {
        {"neither RIFF, MPEG nor Ogg", junk, "This file is not WAVE file"},
        {"RIFF of another form without MPEG", Riff("ABCD", {{"data", Bytes(2000, 0)}}), "This file is not WAVE file"},
        {"RIFF of another form without data", Riff("ABCD", {{"LIST", Bytes(8, 0)}}), "no data"},
        {"no format chunk", Riff("WAVE", {{"data", samples}}), "File destroyed"},
        {"data before format", Riff("WAVE", {{"data", samples}, {"fmt ", PcmFormat(8000, 1, 8)}}), "no data"},
        {"format chunk too short", Riff("WAVE", {{"fmt ", Bytes(6, 1)}, {"data", samples}}), "File destroyed"},
        {"block size 0", Riff("WAVE", {{"fmt ", zeroBlock}, {"data", samples}}), "File destroyed"},
        {"byte rate 0", Riff("WAVE", {{"fmt ", zeroRate}, {"data", samples}}), "File destroyed"},
        {"empty data chunk", Riff("WAVE", {{"fmt ", PcmFormat(8000, 1, 8)}, {"data", {}}}), "data empty"},
    };
    for (const auto &c : cases) {
        // Cleared on each pass because the whole list is compared, which also proves that a
        // refusal shows exactly one box.
        TestClearMessageBoxes();
        EXPECT_EQ(Open("bad.wav", c.file), 0) << c.what;
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message}) << c.what;
        // A refusal has to leave both globals null, including the cases that fail after a format
        // chunk has been found.
        EXPECT_EQ(CurrentMmio, nullptr) << c.what;
        EXPECT_EQ(FormatMemory, nullptr) << c.what;
    }
    TestClearMessageBoxes();
    // The name is set by hand here, since Open would first create the file.
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("missing.wav").c_str());
    EXPECT_EQ(OpenPlayFile(), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"cant open file"});
}

TEST_F(WaveFileTest, OffersTheRepairOfACutOffRecording)
{
    // The file is 44 header bytes plus 1000 frames of 4 bytes, 4044 in all. Its sizes are then set
    // back to the values a recording carries until it is finished.
    Bytes cut = WaveFile(44100, 2, 16, CounterFrames(1000));
    memset(&cut[4], 0, 4);  // provisional RIFF size
    cut[40] = 16;           // provisional data size
    cut[41] = cut[42] = cut[43] = 0;

    // The answer is queued before the call because the question is asked inside OpenPlayFile,
    // which does not return until it has one.
    TestQueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(Open("cut.wav", cut), 0);
    ASSERT_EQ(TestMessageBoxes().size(), 1u);
    EXPECT_EQ(TestMessageBoxes()[0].text, "File destroyed. Recover?");
    // The low four bits of the flags hold the button set; the mask drops the icon and
    // default-button bits.
    EXPECT_EQ(TestMessageBoxes()[0].flags & 0xF, (UINT)MB_YESNO);
    EXPECT_TRUE(ReadAll(Path("cut.wav")) == cut);
    EXPECT_EQ(CurrentMmio, nullptr);

    TestQueueMessageBoxAnswer(IDYES);
    // With Yes, one call both repairs and opens. The 4000 sample bytes are whole 4-byte blocks, so
    // none are cut, and the RIFF size becomes 4044 - 8 = 4036.
    EXPECT_EQ(Open("cut.wav", cut), 1);
    EXPECT_EQ(DataSize, 4000u);
    Bytes repaired = ReadAll(Path("cut.wav"));
    EXPECT_EQ(Le32(repaired, 4), repaired.size() - 8);
    CloseCurrent();

    // A cut-off file too short to hold audio cannot be repaired.
    TestClearMessageBoxes();
    TestQueueMessageBoxAnswer(IDYES);
    // The first 44 bytes are the header alone with its provisional sizes, so the question still
    // comes up before the repair fails.
    Bytes empty(cut.begin(), cut.begin() + 44);
    EXPECT_EQ(Open("empty.wav", empty), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"File destroyed. Recover?", "cant recover"}));
}

TEST_F(WaveFileTest, A48kFileOnADeviceWithout48kKeepsItsRate)
{
    // Just output at 48000 is refused, which leaves the device open to another rate. The file's
    // own format must stay at 48000 while the device is given 44100.
    TestSimSetRefusal(
        [](TestAudioDir d, const WAVEFORMATEX *f) { return d == TEST_AUDIO_OUT && f->nSamplesPerSec == 48000; });
    ASSERT_EQ(Open("48k.wav", WaveFile(48000, 2, 16, CounterFrames(48000))), 1);
    EXPECT_EQ(pFormat->nSamplesPerSec, 48000u);
    StartPlaying();  // opened without the window's Play mode, whose Start item stays greyed
    // Waits until playing has ended by itself, within a limit, so a player that never stops fails
    // the test instead of hanging it.
    EXPECT_TRUE(TestRunUntil([] { return !Running; }, 5000));
    EXPECT_EQ(TestSimHeardFormat().nSamplesPerSec, 44100u);
}

TEST_F(WaveFileTest, RefusedOutputFormatIsReported)
{
    // Every output format is refused here, so no substitute rate can help, unlike in the 48 kHz
    // test, and opening itself must fail.
    TestSimSetRefusal([](TestAudioDir d, const WAVEFORMATEX *) { return d == TEST_AUDIO_OUT; });
    EXPECT_EQ(Open("a.wav", WaveFile(8000, 1, 8, Bytes(800, 0x80))), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No support this format"});
    EXPECT_EQ(FormatMemory, nullptr);
}

// ---------------------------------------------------------------- recording files

class RecordFileTest : public EngineTest {
  protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Start();
    }
    // Creates the named file in whatever format rec_freq, rec_channel and rec_bits hold at the
    // call, so a test that wants a certain format sets them first.
    int Create(const char *name)
    {
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path(name).c_str());
        AppMode = ModeRecord;
        return CreateRecordFile();
    }
};

TEST_F(RecordFileTest, WritesTheHeaderForEveryFormat)
{
    // The block is channels * bits / 8 and the byte rate is rate * block: 11025 Hz with two 8-bit
    // channels gives 2 and 22050.
    struct {
        DWORD rate;
        short channels, bits;
        uint16_t block;
        uint32_t bytesPerSec;
    } cases[] = {
        {44100, 2, 16, 4, 176400},
        {22050, 1, 16, 2, 44100},
        {11025, 2, 8, 2, 22050},
        {11025, 1, 8, 1, 11025},
    };
    for (const auto &c : cases) {
        rec_freq = c.rate;
        rec_channel = c.channels;
        rec_bits = c.bits;
        ASSERT_EQ(Create("h.wav"), 1) << c.rate;
        // The header may still sit in the mmio buffer; without the flush, reading the file by its
        // path while it is open could find it short.
        mmioFlush(CurrentMmio, 0);
        Bytes h = ReadAll(Path("h.wav"));
        ASSERT_EQ(h.size(), 44u);
        EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
        EXPECT_EQ(Le32(h, 4), 0u);  // provisional: a cut-off recording is offered the repair
        EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(Le32(h, 16), 16u);
        EXPECT_EQ(Le16(h, 20), 1);
        EXPECT_EQ(Le16(h, 22), c.channels);
        EXPECT_EQ(Le32(h, 24), c.rate);
        EXPECT_EQ(Le32(h, 28), c.bytesPerSec);
        EXPECT_EQ(Le16(h, 32), c.block);
        EXPECT_EQ(Le16(h, 34), c.bits);
        EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
        EXPECT_EQ(Le32(h, 40), 16u);
        EXPECT_EQ(RecordedBytes, 0u);
        CloseCurrent();  // nothing recorded: the file goes
        EXPECT_FALSE(fs::exists(Path("h.wav")));
    }
}

TEST_F(RecordFileTest, RoomForSamplesComesFromTheDrive)
{
    // 305 free clusters of 32 KB: the free space plus the header's cluster, less the header.
    TestSetDiskSpace(305 * 32768, 1000000000, 32768);
    ASSERT_EQ(Create("r.wav"), 1);
    EXPECT_EQ(ClusterBytes, 32768u);
    // 305 * 32768 = 9994240 bytes are free. The header's cluster adds 32768 - 44 = 32724 more,
    // giving 10026964.
    EXPECT_EQ(DataSize, 305u * 32768 + 32768 - 44);
    CloseCurrent();
}

TEST_F(RecordFileTest, FinishingWritesTheSizesAndThePadByte)
{
    // An odd data size shows the pad byte: 44 + 11025 + 1 = 11070. The RIFF size counts the pad
    // (11062), but the data size stays 11025. The even 1000000 gets none.
    struct {
        DWORD rate;
        short channels, bits;
        uint32_t bytes;
        size_t fileSize;
    } cases[] = {{44100, 2, 16, 1000000, 1000044}, {11025, 1, 8, 11025, 11070}};
    for (const auto &c : cases) {
        rec_freq = c.rate;
        rec_channel = c.channels;
        rec_bits = c.bits;
        ASSERT_EQ(Create("f.wav"), 1);
        Bytes samples(c.bytes, 0x80);
        ASSERT_EQ(mmioWrite(CurrentMmio, (const char *)samples.data(), (LONG)samples.size()), (LONG)c.bytes);
        // The samples were written straight to the file and not through the input, so the count
        // has to be set by hand before FinishFile.
        RecordedBytes = c.bytes;
        FinishFile();
        Bytes f = ReadAll(Path("f.wav"));
        EXPECT_EQ(f.size(), c.fileSize);
        EXPECT_EQ(Le32(f, 40), c.bytes);
        EXPECT_EQ(Le32(f, 4), c.fileSize - 8);
        EXPECT_EQ(AppMode, ModePlay);  // the new file is the one to play
        EXPECT_EQ(DataSize, c.bytes);
        AppMode = ModeRecord;
    }
}

TEST_F(RecordFileTest, InputRefusalsAreReportedAndTheFileRemoved)
{
    struct {
        MMRESULT result;
        const char *message;
    } cases[] = {{MMSYSERR_BADDEVICEID, "bad id"},
                 {MMSYSERR_ALLOCATED, "allocated"},
                 {MMSYSERR_NODRIVER, "no driver"},
                 {MMSYSERR_NOMEM, "nomem"},
                 {WAVERR_BADFORMAT, "No support this format"},
                 {WAVERR_SYNC, "err_sync"},
                 {MMSYSERR_ERROR, "? error ?"}};
    for (const auto &c : cases) {
        TestClearMessageBoxes();
        // The failure is injected at the opening of the input, so Create must undo what it has set
        // up: no handle, no format memory and no file may remain.
        TestSimFailOpen(TEST_AUDIO_IN, c.result);
        EXPECT_EQ(Create("q.wav"), 0);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message}) << c.result;
        EXPECT_EQ(CurrentMmio, nullptr);
        EXPECT_EQ(FormatMemory, nullptr);
        EXPECT_FALSE(fs::exists(Path("q.wav")));
    }
    // Zero is MMSYSERR_NOERROR, which lets the simulated input open again.
    TestSimFailOpen(TEST_AUDIO_IN, 0);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// The English texts answer both junk and a RIFF file of another form with "This file is not WAVE
// file"; the Japanese ones have a text for each, so this test can tell the two paths apart.
TEST_F(WaveFileTest, JapaneseTextsTellTheRefusalsApart)
{
    JapaneseUi = 1;
    Bytes junk(3000, 0x5A);
    struct {
        const char *what;
        Bytes file;
        const char *message;
    } cases[] = {
        {"not RIFF", junk, "指定したファイルは、RIFFファイルではありません。"},
        {"RIFF of another form", Riff("ABCD", {{"data", Bytes(2000, 0)}}),
         "指定したファイルは、WAVEファイルではありません。"},
        {"WAVE without data", Riff("WAVE", {{"fmt ", PcmFormat(8000, 1, 8)}}),
         "WAVEファイルにデータ チャンクがありません。"},
    };
    for (const auto &c : cases) {
        TestClearMessageBoxes();
        EXPECT_EQ(Open("j.wav", c.file), 0) << c.what;
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message}) << c.what;
    }
    TestClearMessageBoxes();
    // The predicate ignores direction and format, so it serves both the playing refusal and the
    // recording refusal that follows.
    TestSimSetRefusal([](TestAudioDir, const WAVEFORMATEX *) { return true; });
    EXPECT_EQ(Open("j.wav", WaveFile(8000, 1, 8, Bytes(800, 0x80))), 0);
    AppMode = ModeRecord;
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("r.wav").c_str());
    EXPECT_EQ(CreateRecordFile(), 0);
    // The boxes were not cleared between the two calls, so the list holds the playing text first
    // and the recording text second.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"この形式を再生できるドライバがありません。",
                                                 "サウンドドライバは、この形式を録音できません。"}));
    // JapaneseUi is a global of the test process, so it is set back for the tests that expect
    // English.
    JapaneseUi = 0;
}

}  // namespace
}  // namespace enginetest
