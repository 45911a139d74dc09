// Pure routines of the engine: repair of cut-off files, window and buffer
// sizes, the buffer-mode rule, the playing-rate scaling, the minutes field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/display.h"
#include "engine/engine.h"
#include "shell/shell.h"
#include "support/bytes.h"
#include "support/wave.h"

namespace {

using testsupport::Bytes;
using testsupport::Le32;
using testsupport::PutLe32;

void PutId(Bytes &b, size_t at, const char *id)
{
    memcpy(&b[at], id, 4);
}

// A recording as the recorder leaves it when cut off: provisional RIFF size 0
// and data size 16, then `samples` bytes.
Bytes CutOffRecording(WORD tag, WORD channels, WORD bits, WORD blockAlign, size_t samples)
{
    testsupport::WaveFormat format;
    format.tag = tag;
    format.channels = channels;
    format.bits = bits;
    format.blockAlign = blockAlign;
    Bytes b = testsupport::WaveFile(format, {});
    b.resize(44 + samples, 0x11);
    PutLe32(b, 4, 0);
    PutLe32(b, 40, 16);
    return b;
}

class TempFile {
  public:
    explicit TempFile(const Bytes &content)
    {
        char name[] = "/tmp/keldap-repair-XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path_ = name;
        std::ofstream(path_, std::ios::binary).write((const char *)content.data(), (std::streamsize)content.size());
    }
    ~TempFile() { remove(path_.c_str()); }
    const char *path() const { return path_.c_str(); }
    Bytes Read() const
    {
        std::ifstream in(path_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::string path_;
};

struct RepairCase {
    const char *what;
    Bytes file;
    uint32_t dataSize;  // expected at 40 (or after the fact chunk)
    uint32_t riffSize;  // expected at 4
    size_t dataSizeAt;
};

TEST(RepairWave, RewritesTheSizesFromTheFileLength)
{
    // 16-bit stereo cut after 1 000 003 sample bytes: whole blocks only.
    Bytes stereo = CutOffRecording(1, 2, 16, 4, 1000003);
    // 8-bit mono with the pad byte after 11025 samples, and without it.
    Bytes padded = CutOffRecording(1, 1, 8, 1, 11026);
    Bytes unpadded = CutOffRecording(1, 1, 8, 1, 11025);
    // MS ADPCM keeps a data size that is not a multiple of its block.
    Bytes adpcm = CutOffRecording(2, 1, 4, 256, 1000);
    // A fact chunk of 4 bytes between the format and the data chunks.
    Bytes fact(20 + 16 + 8 + 4 + 8 + 5000, 0x22);
    Bytes head = CutOffRecording(1, 1, 8, 1, 0);
    memcpy(fact.data(), head.data(), 36);
    PutId(fact, 36, "fact");
    PutLe32(fact, 40, 4);
    PutId(fact, 48, "data");
    PutLe32(fact, 52, 16);

    const RepairCase cases[] = {
        {"16-bit stereo", stereo, 1000000, 1000036, 40},    {"8-bit with pad", padded, 11026, 11062, 40},
        {"8-bit odd, no pad", unpadded, 11025, 11061, 40},  {"MS ADPCM", adpcm, 1000, 1036, 40},
        {"fact chunk", fact, 5000, 5000 + 4 + 16 + 28, 52},
    };
    for (const RepairCase &c : cases) {
        TempFile file(c.file);
        EXPECT_EQ(RepairWaveFile(file.path()), 0) << c.what;
        Bytes after = file.Read();
        ASSERT_EQ(after.size(), c.file.size()) << c.what;
        EXPECT_EQ(Le32(after, c.dataSizeAt), c.dataSize) << c.what;
        EXPECT_EQ(Le32(after, 4), c.riffSize) << c.what;
        // Nothing but the two size fields changes.
        PutLe32(after, c.dataSizeAt, Le32(c.file, c.dataSizeAt));
        PutLe32(after, 4, Le32(c.file, 4));
        EXPECT_TRUE(after == c.file) << c.what;
    }
}

TEST(RepairWave, LeavesFilesItCannotDescribeUntouched)
{
    Bytes shortFile = CutOffRecording(1, 2, 16, 4, 0);
    Bytes notRiff = CutOffRecording(1, 2, 16, 4, 100);
    PutId(notRiff, 0, "RIFX");
    Bytes fmtElsewhere = CutOffRecording(1, 2, 16, 4, 100);
    PutId(fmtElsewhere, 12, "JUNK");
    Bytes unknownChunk = CutOffRecording(1, 2, 16, 4, 100);
    PutId(unknownChunk, 36, "LIST");
    // A format size pointing past the end: the chunk id read there is refused.
    Bytes hugeFormat = CutOffRecording(1, 2, 16, 4, 100);
    PutLe32(hugeFormat, 16, 0x7FFFFFF0);
    // A fact chunk whose size puts the data size field past the end.
    Bytes hugeFact = CutOffRecording(1, 1, 8, 1, 100);
    PutId(hugeFact, 36, "fact");
    PutLe32(hugeFact, 40, 0xFFFFFF00u);

    const std::pair<const char *, Bytes> cases[] = {
        {"44 bytes", shortFile},         {"not RIFF", notRiff},       {"no fmt at 12", fmtElsewhere},
        {"unknown chunk", unknownChunk}, {"huge format", hugeFormat}, {"huge fact", hugeFact},
    };
    for (const auto &c : cases) {
        TempFile file(c.second);
        EXPECT_EQ(RepairWaveFile(file.path()), 1) << c.first;
        EXPECT_TRUE(file.Read() == c.second) << c.first;
    }
    EXPECT_EQ(RepairWaveFile("/nonexistent/keldap.wav"), 1);
}

TEST(BufferSizes, DeltaBytesFollowsTheFamilyRules)
{
    struct {
        DWORD avg, rate, expected;
    } cases[] = {
        {176400, 44100, 65536},  // 44.1 kHz 16-bit stereo
        {44100, 22050, 16384},   // 22.05 kHz 16-bit mono
        {8000, 8000, 4096},      // 8 kHz 8-bit mono
        {24000, 12000, 12288},   // 12 kHz
        {16000, 32000, 8192},    // MPEG, divisible by 8000
        {20000, 44100, 7430},    // MPEG at 44.1 kHz, last rule
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeltaBytesFor(c.avg, c.rate, 4096), c.expected) << c.avg << " " << c.rate;
}

WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits)
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = (WORD)(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

TEST(BufferSizes, StreamingAndOnMemory)
{
    deltatime = 4096;
    WinVersion = 0x0A00;

    // MPEG Layer-3 streaming: 8192 bytes cut to whole blocks of 417, then to an even count.
    MPEGLAYER3WAVEFORMAT mp3 = {};
    mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3.wfx.nChannels = 2;
    mp3.wfx.nSamplesPerSec = 32000;
    mp3.wfx.nAvgBytesPerSec = 16000;
    mp3.wfx.nBlockAlign = 1;
    mp3.nBlockSize = 417;
    BufferCount = 4;
    SetBufferSizes(&mp3.wfx);
    EXPECT_EQ(DeltaBytes, 8192u);
    EXPECT_EQ(blockalign, 417);
    EXPECT_EQ(BufferSize, 8340u);

    WAVEFORMATEX mono8 = Pcm(8000, 1, 8);
    blockalign = 1;
    SetBufferSizes(&mono8);
    EXPECT_EQ(BufferSize, 4096u);

    // On-memory: the memory limit, and before 3.12 one block less at a 64 KB multiple.
    WAVEFORMATEX stereo16 = Pcm(44100, 2, 16);
    BufferCount = 1;
    DataSize = 100u << 20;
    struct {
        short memSize;
        WORD version;
        DWORD expected;
    } cases[] = {
        {15, 0x0A00, 15728640},
        {0, 0x0A00, 524288},
        {15, 0x030A, 15728636},
        {0, 0x030A, 524284},
    };
    for (const auto &c : cases) {
        MemSize = c.memSize;
        WinVersion = c.version;
        SetBufferSizes(&stereo16);
        EXPECT_EQ(BufferSize, c.expected) << c.memSize << " " << c.version;
    }
    DataSize = 1000;
    MemSize = 15;
    WinVersion = 0x0A00;
    SetBufferSizes(&stereo16);
    EXPECT_EQ(BufferSize, 1000u);  // never more than the data
    MemSize = 0;
    BufferCount = 4;
}

TEST(BufferSizes, ModeFollowsTheDriveAndTheSetting)
{
    struct {
        short onMem;
        DWORD drive;
        WORD count;
    } cases[] = {{0, 1457664, 1}, {0, 1457665, 4}, {1, 100000000, 1}, {0, 100000000, 4}};
    for (const auto &c : cases) {
        OnMem = c.onMem;
        DriveBytes = c.drive;
        ChooseBufferMode();
        EXPECT_EQ(BufferCount, c.count) << c.onMem << " " << c.drive;
    }
    OnMem = 0;
}

TEST(PlayingRate, ScalesTheRecordSentToTheDevice)
{
    struct {
        WAVEFORMATEX format;
        short rate;
        DWORD samples, bytes;
    } cases[] = {
        {Pcm(22050, 1, 16), 120, 44100, 88200},
        {Pcm(22050, 1, 16), -120, 11025, 22050},
        {Pcm(44100, 2, 16), 10, 46722, 46722 * 4},
        {Pcm(44100, 2, 16), 0, 44100, 176400},
    };
    for (auto &c : cases) {
        EXPECT_EQ(ScaleFormatRate(&c.format, c.format.wFormatTag, c.rate), 1);
        EXPECT_EQ(c.format.nSamplesPerSec, c.samples) << c.rate;
        EXPECT_EQ(c.format.nAvgBytesPerSec, c.bytes) << c.rate;
    }
    // MPEG: both rates multiplied and rounded on their own.
    WAVEFORMATEX mp3 = {WAVE_FORMAT_MPEGLAYER3, 2, 44100, 16000, 1, 0, 0};
    ScaleFormatRate(&mp3, mp3.wFormatTag, 10);
    EXPECT_EQ(mp3.nSamplesPerSec, 46722u);
    EXPECT_EQ(mp3.nAvgBytesPerSec, 16951u);  // trunc(16000 * 2^(1/12) + 0.5)
    // Whole blocks per second; a block size of 0 cannot be scaled.
    WAVEFORMATEX blocks = {0x71, 1, 8000, 1000, 100, 0, 0};
    EXPECT_EQ(ScaleFormatRate(&blocks, 0x71, 120), 1);
    EXPECT_EQ(blocks.nAvgBytesPerSec, 2000u);
    WAVEFORMATEX noBlock = {0x72, 1, 8000, 1000, 0, 0, 0};
    EXPECT_EQ(ScaleFormatRate(&noBlock, 0x72, 120), 0);
}

TEST(NewFileDialog, MinutesFieldDropsTrailingZeros)
{
    struct {
        LONG seconds;
        const char *text;
    } cases[] = {{3600, "60"}, {90, "1.5"}, {5400, "90"}, {0, "0"}, {20, "0.333"}, {3, "0.05"}};
    for (const auto &c : cases) {
        char text[32];
        FormatMinutes(c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

}  // namespace
