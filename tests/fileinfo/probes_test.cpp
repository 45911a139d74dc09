// The MPEG and Ogg probes on hand-made frames (where a field or a fault is the point) and
// on files made by lame and oggenc.
#include "support.h"

#include <random>

using namespace fi;

namespace {

// FF FB 90 64: MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo, 417 bytes a frame.
const uint32_t H128 = 0xFFFB9064;
// 0x9264 differs from 0x9064 in the padding bit alone, so the frame is one byte longer: 144 *
// 128000 / 44100 is 417.96, cut to 417, plus 1 for padding.
const uint32_t H128Padded = 0xFFFB9264;
const uint32_t H112 = 0xFFFB8064;  // the same at 112 kbit/s: 365 bytes

// The report lines for H128. The values are the raw header fields, not decoded ones: BitRate=9 is
// the table index for 128 kbit/s and SampleRate=0 the index for 44100 Hz. Tests that expect
// another first header cannot reuse it as it stands.
const char *FirstBlock =
    "SyncHead=fff\r\nID=1\r\nLayer=3\r\nErrorProtect=1\r\nBitRate=9\r\nSampleRate=0\r\nPadding=0\r\n"
    "Extension=0\r\nChannel=1\r\nModExtension=2\r\nCopyright=0\r\nOriginal=1\r\nEmphasis=0\r\n";
// What the report says of the format record after the first header's fields. Block is the frame
// length, so this text fits an unpadded 417-byte first frame.
const char *RecordBlock = "ID=1\r\nFlags=0\r\nBlock=417\r\nFrame=1\r\nDelay=1393\r\n";

// A first frame whose body holds a Xing header at offset 32 (MPEG-1, two channels).
Bytes XingFrame(uint32_t header, uint32_t flags, uint32_t frames)
{
    // Counting the four header bytes, "Xing" lands at byte 36 of the frame. What follows the frame
    // count is zeros up to 417 bytes whatever the header says, so the header passed in must be one
    // whose frame length is 417, or the next frame will not be where the probe looks.
    return Frame(header, 417, Bytes(32, '\0') + "Xing" + Be32(flags) + Be32(frames));
}

class MpegProbe : public FileInfoTest {
  protected:
    ProbeOutcome Probe(const Bytes &bytes)
    {
        // The same scratch file is truncated and rewritten on every call. DataSize is not touched
        // here: a test that needs it sets it before the call, and it keeps its value for later
        // calls in that test.
        WriteFile(scratch / "in.mp3", bytes);
        return RunMpeg(scratch / "in.mp3");
    }
};

TEST_F(MpegProbe, ConstantRateStreamReportsBothBlocksAndBuildsTheRecord)
{
    // The middle frame has its padding bit set and is 418 bytes long, as encoders do to hold the
    // average rate; the stream must still count as constant.
    ProbeOutcome out = Probe(Frame(H128, 417) + Frame(H128Padded, 418) + Frame(H128, 417));
    ASSERT_EQ(out.result, ProbeFound);
    EXPECT_EQ(out.report, std::string(FirstBlock) + RecordBlock + "CBR\r\n");
    EXPECT_TRUE(out.boxes.empty());
    const MPEGLAYER3WAVEFORMAT &r = out.mpeg;
    EXPECT_EQ(r.wfx.wFormatTag, 0x55);
    EXPECT_EQ(r.wfx.nChannels, 2);
    EXPECT_EQ(r.wfx.nSamplesPerSec, 44100u);
    // 128000 bits per second / 8.
    EXPECT_EQ(r.wfx.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(r.wfx.nBlockAlign, 1);
    EXPECT_EQ(r.wfx.wBitsPerSample, 0);
    // 18 bytes of WAVEFORMATEX plus these 12 make the 30-byte record. RunProbe fills out.mpeg only
    // when tag and size both match, so a wrong cbSize would leave the fields checked here at zero.
    EXPECT_EQ(r.wfx.cbSize, 12);
    EXPECT_EQ(r.wID, 1);
    EXPECT_EQ(r.fdwFlags, 0u);
    EXPECT_EQ(r.nBlockSize, 417);
    EXPECT_EQ(r.nFramesPerBlock, 1);
    EXPECT_EQ(r.nCodecDelay, 1393);
    // RunProbe leaves the record's own block out of this count, so zero means that nothing besides
    // the record is still allocated.
    EXPECT_EQ(out.liveLocalBlocks, 0) << "frame buffer not freed";
}

// Version class, layer number, rate and bit-rate tables, frame length, channels: each row
// a first header followed by an identical second one.
TEST_F(MpegProbe, RecordFollowsTheFirstHeader)
{
    struct Case {
        uint32_t header;
        const char *what;
        // Mode bits 11 (0xC0 in the last byte) mean one channel; the other modes give two.
        WORD channels;
        // avg is in bytes per second, the bit rate / 8: 160 kbit/s gives 20000. Padding does not
        // change it, as the first row shows.
        DWORD rate, avg;
        WORD block;
        DWORD flags;
    } cases[] = {
        {0xFFFB9264, "padding bit set", 2, 44100, 16000, 418, 1},
        {0xFFFB90C4, "single channel", 1, 44100, 16000, 417, 0},
        {0xFFFB9464, "48000 Hz", 2, 48000, 16000, 384, 0},
        {0xFFFB9864, "32000 Hz", 2, 32000, 16000, 576, 0},
        {0xFFFD9000, "MPEG-1 Layer II 160 kbit/s", 2, 44100, 20000, 522, 0},
        {0xFFFF9000, "MPEG-1 Layer I 288 kbit/s", 2, 44100, 36000, 312, 0},
        {0xFFF390C4, "MPEG-2 Layer III 80 kbit/s mono", 1, 22050, 10000, 261, 0},
        {0xFFF79000, "MPEG-2 Layer I 144 kbit/s", 2, 22050, 18000, 312, 0},
        {0xFFE39000, "MPEG-2.5 Layer III 80 kbit/s", 2, 11025, 10000, 522, 0},
        {0xFFE79000, "MPEG-2.5 Layer I uses the Layer II/III row", 2, 11025, 10000, 348, 0},
        {0xFFEB9064, "reserved version code counts as MPEG-1", 2, 44100, 16000, 417, 0},
        {0xFFFBE064, "MPEG-1 Layer III 320 kbit/s", 2, 44100, 40000, 1044, 0},
    };
    for (const Case &c : cases) {
        // The expected block size is also the real spacing of the two headers. A frame length
        // computed wrongly would therefore miss the second header and fail the CBR and box checks
        // too.
        ProbeOutcome out = Probe(Frame(c.header, c.block) + Frame(c.header, c.block));
        ASSERT_EQ(out.result, ProbeFound) << c.what;
        EXPECT_EQ(out.mpeg.wfx.nChannels, c.channels) << c.what;
        EXPECT_EQ(out.mpeg.wfx.nSamplesPerSec, c.rate) << c.what;
        EXPECT_EQ(out.mpeg.wfx.nAvgBytesPerSec, c.avg) << c.what;
        EXPECT_EQ(out.mpeg.nBlockSize, c.block) << c.what;
        EXPECT_EQ(out.mpeg.fdwFlags, c.flags) << c.what;
        EXPECT_NE(out.report.find("CBR\r\n"), std::string::npos) << c.what << ": " << out.report;
        EXPECT_TRUE(out.boxes.empty()) << c.what;
    }
}

TEST_F(MpegProbe, StreamsThatAreNotMpegGiveTwo)
{
    // The explicit length is needed because the tag holds zero bytes, at which a plain C string
    // would end. The four size bytes are left for each row to add.
    Bytes id3 = Bytes("ID3\x03\x00\x00", 6);
    // Each row breaks one condition. Tag sizes have seven bits to a byte, so 00 00 10 00 is 2048
    // and points past the 427 bytes of that file, while 00 00 00 10 is 16 and leaves a search
    // through 0xFF bytes that never form a valid header.
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"empty file", ""},
        {"zeros, no search without a tag", Bytes(4, '\0') + Frame(H128, 417) + Frame(H128, 417)},
        {"layer code 00", Frame(0xFFF99064, 417) + Frame(H128, 417)},
        {"sampling index 3", Frame(0xFFFB9C64, 417) + Frame(H128, 417)},
        {"tag cut before its size", id3.substr(0, 5)},
        {"tag larger than the file", id3 + Bytes("\x00\x00\x10\x00", 4) + Frame(H128, 417)},
        {"tag followed by 0xFF bytes only", id3 + Bytes("\x00\x00\x00\x10", 4) + Bytes(300, '\xFF')},
    };
    for (const Case &c : cases) {
        ProbeOutcome out = Probe(c.bytes);
        EXPECT_EQ(out.result, ProbeNotMine) << c.what;
        // Refusal has to come before anything is written to the report window.
        EXPECT_EQ(out.report, "") << c.what;
        EXPECT_EQ(out.liveLocalBlocks, 0) << c.what;
    }
}

TEST_F(MpegProbe, Id3TagIsSkippedAndTheSearchStartsAfterIt)
{
    // Size bytes 00 00 02 01 decode to 257: the search starts at 267.  A valid header
    // inside the tag must not be taken; stray 0xFF bytes after it are stepped over.
    Bytes tag = Bytes("ID3\x03\x00\x00", 6) + Bytes("\x00\x00\x02\x01", 4);
    tag += Be32(0xFFFB5064);  // 64 kbit/s, inside the tag
    // Ten bytes of tag header plus 2 * 128 + 1 = 257 bytes of content. The decoy header sits at
    // offset 10, where a search that ignored the size would find it at once.
    tag.resize(267, '\0');
    // FF FF 00 together with the FF of the real frame has the sync bits set but a bit-rate index
    // of 0; the search has to go past it to reach the frame at offset 274.
    Bytes junk = Bytes("\x00\xFF\x00\x12\xFF\xFF\x00", 7);
    ProbeOutcome out = Probe(tag + junk + Frame(H128, 417) + Frame(H128, 417));
    ASSERT_EQ(out.result, ProbeFound);
    EXPECT_EQ(out.report, std::string(FirstBlock) + RecordBlock + "CBR\r\n");
    // The decoy inside the tag would have given 8000.
    EXPECT_EQ(out.mpeg.wfx.nAvgBytesPerSec, 16000u);
}

TEST_F(MpegProbe, SecondFrameAtAnotherRateReportsTheVariableRateBlock)
{
    ProbeOutcome out = Probe(Frame(H128, 417) + Frame(H112, 365) + Frame(H128, 417));
    ASSERT_EQ(out.result, ProbeFound);
    std::string vbr = std::string("VBR\r\n") + FirstBlock;
    // H112 differs from H128 in the bit-rate index alone, so one replaced field turns the first
    // block into the second frame's block.
    vbr.replace(vbr.find("BitRate=9"), 9, "BitRate=8");
    // 0x9064 XOR 0x8064 is 0x1000, printed in hex, right-aligned in eight columns. avg is the
    // second frame's rate, 112000 / 8 = 14000.
    EXPECT_EQ(out.report, std::string(FirstBlock) + RecordBlock + vbr + "    1000\r\n" + "avg=14000\r\n");
    EXPECT_EQ(out.mpeg.wfx.nAvgBytesPerSec, 16000u) << "the higher first rate stays";

    // The other way round the record takes the second frame's higher rate.
    out = Probe(Frame(H112, 365) + Frame(H128, 417));
    ASSERT_EQ(out.result, ProbeFound);
    EXPECT_EQ(out.mpeg.wfx.nAvgBytesPerSec, 16000u);
    // This line follows the second frame, here 128 kbit/s, and not the first one's 14000.
    EXPECT_NE(out.report.find("avg=16000\r\n"), std::string::npos) << out.report;
}

// Only the padding bit and the upper mode-extension bit may differ for a constant rate;
// the XOR line shows the difference unmasked.
TEST_F(MpegProbe, HeaderComparisonMask)
{
    // The bits that may differ are 0x0200 (padding) and 0x0020 (upper mode-extension bit). 0x9054
    // XOR 0x9064 is 0x30: bit 5 is ignored, but bit 4 remains, so the XOR line appears, and it
    // shows 30 and not 10.
    struct Case {
        uint32_t second;
        const char *line;  // after the record block
    } cases[] = {
        {0xFFFB9264, "CBR\r\n"},       // padding
        {0xFFFB9044, "CBR\r\n"},       // mode extension 10 -> 00
        {0xFFFB9054, "      30\r\n"},  // mode extension 10 -> 01: bit 4 counts
        {0xFFFB9060, "       4\r\n"},  // original bit
        {0xFFFB8264, "    1200\r\n"},  // rate and padding: shown unmasked
    };
    for (const Case &c : cases) {
        // The second frame's length is of no matter here, as the comparison looks at its header.
        ProbeOutcome out = Probe(Frame(H128, 417) + Frame(c.second, 417));
        ASSERT_EQ(out.result, ProbeFound);
        EXPECT_NE(out.report.find(c.line), std::string::npos) << std::hex << c.second << ": " << out.report;
    }
}

TEST_F(MpegProbe, XingHeaderGivesTimeAndAverageAsTheLastLine)
{
    // The average is this size over the Xing time. It has to be set before the probe runs, since
    // SetUp leaves it at 0.
    DataSize = 2000000;
    ProbeOutcome out = Probe(XingFrame(H128, 0x0F, 0x000012A0) + Frame(H112, 365) + Frame(H128, 417));
    ASSERT_EQ(out.result, ProbeFound);
    std::string vbr = std::string("VBR\r\n") + FirstBlock;
    vbr.replace(vbr.find("BitRate=9"), 9, "BitRate=8");
    // 4768 frames of 365 bytes at 14000 bytes per second.
    EXPECT_EQ(out.report, std::string(FirstBlock) + RecordBlock + vbr + "    1000\r\n" + "avg=14000\r\n" +
                              "Xing\r\ntime=124.308571\r\n" + "avg=16088 data=2000000 time=124.308571");
    // 2000000 / 124.308571 is about 16088.99; the fraction is dropped, not rounded. This value
    // replaces the 16000 that the first header gave.
    EXPECT_EQ(out.mpeg.wfx.nAvgBytesPerSec, 16088u);
    EXPECT_TRUE(out.boxes.empty());
    EXPECT_EQ(out.liveLocalBlocks, 0);
}

TEST_F(MpegProbe, XingTimeWithoutSecondsPerFrameKeepsTheRecordsRate)
{
    DataSize = 2000000;
    // Three ways to a time of zero: equal headers give no seconds per frame, a bit-rate index of 0
    // gives no rate to divide by, and a frame count of 0 makes the product zero. Dividing DataSize
    // by that time would be meaningless, so the record has to keep 16000.
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"constant rate", XingFrame(H128, 0x0F, 4768) + Frame(H128, 417)},
        {"second frame of free format", XingFrame(H128, 0x0F, 4768) + Frame(0xFFFB0064, 417)},
        {"no frames counted", XingFrame(H128, 0x0F, 0) + Frame(H112, 365)},
    };
    for (const Case &c : cases) {
        ProbeOutcome out = Probe(c.bytes);
        ASSERT_EQ(out.result, ProbeFound) << c.what;
        EXPECT_NE(out.report.find("Xing\r\ntime=0.000000\r\n"), std::string::npos) << c.what << ": " << out.report;
        // The final line has no line break after it, so the last "\r\n" in the report is the one
        // just before it.
        std::string last = out.report.substr(out.report.rfind("\r\n") + 2);
        EXPECT_EQ(last, "avg=16000 data=2000000 time=0.000000") << c.what;
        EXPECT_EQ(out.mpeg.wfx.nAvgBytesPerSec, 16000u) << c.what;
    }
}

TEST_F(MpegProbe, XingFlagsWithoutCountsShowABoxForEachAndGoOn)
{
    // Flag 0x01 announces the frame count and 0x02 the byte count; each one missing costs one box,
    // hence two boxes for 0x00.
    struct Case {
        uint32_t flags;
        size_t boxes;
    } cases[] = {{0x0F, 0}, {0x02, 1}, {0x01, 1}, {0x00, 2}};
    DataSize = 100000;
    for (const Case &c : cases) {
        ProbeOutcome out = Probe(XingFrame(H128, c.flags, 100) + Frame(H112, 365));
        ASSERT_EQ(out.result, ProbeFound);
        ASSERT_EQ(out.boxes.size(), c.boxes) << "flags " << c.flags;
        for (const TestMessageBoxRecord &box : out.boxes) {
            EXPECT_EQ(box.text, "FLAG ERROR");
            EXPECT_EQ(box.caption, "Xing");
            // These boxes have no owner, unlike those for a bad second header, which belong to
            // MainWindow.
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.flags, (UINT)MB_OK);
        }
        EXPECT_NE(out.report.find("avg="), std::string::npos);
        EXPECT_NE(out.report.find("Xing\r\ntime="), std::string::npos) << "the count is read whatever the flags";
    }
}

TEST_F(MpegProbe, BadSecondHeaderShowsItsBoxAndKeepsTheFirstRecord)
{
    // The box text names the step that failed: reading four bytes, the sync bits, the layer code
    // or the sampling index. In the first row the file ends exactly after 417 bytes, so the read
    // itself fails.
    struct Case {
        const char *box;
        Bytes first;
        Bytes second;
    } cases[] = {
        // A frame of sound and nothing after it (after a Xing frame: no sound at all, below).
        {"read", Frame(H128, 417), ""},
        {"fff", XingFrame(H128, 0x0F, 100), Bytes(4, '\0')},
        {"layer", XingFrame(H128, 0x0F, 100), Be32(0xFFF99064)},
        {"rate", XingFrame(H128, 0x0F, 100), Be32(0xFFFB9C64)},
    };
    // A real window, so that the owner check below can tell it from a null owner.
    MainWindow = HostWindow();
    for (const Case &c : cases) {
        ProbeOutcome out = Probe(c.first + c.second);
        ASSERT_EQ(out.result, ProbeFound) << c.box;
        // ASSERT and not EXPECT, because boxes[0] is read next.
        ASSERT_EQ(out.boxes.size(), 1u) << c.box;
        EXPECT_EQ(out.boxes[0].text, c.box);
        EXPECT_EQ(out.boxes[0].owner, MainWindow);
        EXPECT_EQ(out.boxes[0].flags, (UINT)MB_OK);
        // The Xing frames carry the H128 header too, so one expected text serves all rows.
        EXPECT_EQ(out.report, std::string(FirstBlock) + RecordBlock) << "no comparison, no Xing";
        EXPECT_EQ(out.mpeg.wfx.nAvgBytesPerSec, 16000u);
        EXPECT_EQ(out.liveLocalBlocks, 0) << c.box << ": frame buffer not freed";
    }
    // No sound: a first frame cut short, or a Xing frame that nothing follows.
    for (const Bytes &silent : {XingFrame(H128, 0x0F, 100), Frame(H128, 417).substr(0, 200)}) {
        ProbeOutcome out = Probe(silent);
        // Unlike the rows above, no box is shown and the probe does not count as successful.
        EXPECT_EQ(out.result, ProbeNoAudio);
        EXPECT_TRUE(out.boxes.empty());
        EXPECT_EQ(out.liveLocalBlocks, 0);
    }
    MainWindow = 0;
}

TEST_F(MpegProbe, MemoryFailures)
{
    // One file serves both failures; its second header differs from the first, so the VBR block
    // can prove that the comparison took place.
    WriteFile(scratch / "in.mp3", XingFrame(H128, 0x0F, 100) + Frame(H112, 365));

    // The frame body (the second local allocation, after the record's): a box, and the
    // headers are still compared; with no body there is no Xing header to read.
    TestFailLocalAlloc(2);
    ProbeOutcome out = RunMpeg(scratch / "in.mp3");
    ASSERT_EQ(out.result, ProbeFound);
    ASSERT_EQ(out.boxes.size(), 1u);
    // The body is the 417-byte frame less the four header bytes already read.
    EXPECT_EQ(out.boxes[0].text, "memerr size=413");
    EXPECT_NE(out.report.find("VBR\r\n"), std::string::npos) << out.report;
    EXPECT_EQ(out.report.find("Xing"), std::string::npos) << out.report;

    // The record itself: result 1 and the file closed.
    TestFailLocalAlloc(1);
    out = RunMpeg(scratch / "in.mp3");
    EXPECT_EQ(out.result, ProbeNoMemory);
    // RunProbe notes this before its own clean-up, so it shows that the probe itself closed the
    // file and cleared CurrentMmio.
    EXPECT_FALSE(out.mmioOpen);
    EXPECT_EQ(out.liveLocalBlocks, 0);
}

TEST_F(MpegProbe, LameFilesConstantAndVariableWithAndWithoutTag)
{
    Fixtures &f = Fixtures::Get();
    ProbeOutcome cbr = RunMpeg(f.Path("cbr.mp3"));
    ASSERT_EQ(cbr.result, ProbeFound);
    // The report ends at CBR although lame writes an information frame here as well: in
    // constant-rate files it is marked "Info", not "Xing".
    EXPECT_EQ(cbr.report, std::string(FirstBlock) + RecordBlock + "CBR\r\n");
    EXPECT_EQ(cbr.mpeg.wfx.nAvgBytesPerSec, 16000u);

    ProbeOutcome cbrTagged = RunMpeg(f.Path("cbr_id3.mp3"));
    ASSERT_EQ(cbrTagged.result, ProbeFound);
    // A tag in front must leave no trace in the report.
    EXPECT_EQ(cbrTagged.report, cbr.report);

    // lame's variable-rate stream: its first frame holds the Xing header; the time from
    // the frame count is about the tone's 2 seconds.
    DataSize = (DWORD)std::filesystem::file_size(f.Path("vbr.mp3"));
    ProbeOutcome vbr = RunMpeg(f.Path("vbr.mp3"));
    ASSERT_EQ(vbr.result, ProbeFound);
    // find() returning 0 means that the report begins with this text.
    EXPECT_EQ(vbr.report.find(std::string(FirstBlock) + RecordBlock + "VBR\r\n"), 0u) << vbr.report;
    size_t xing = vbr.report.find("Xing\r\ntime=");
    ASSERT_NE(xing, std::string::npos) << vbr.report;
    // 11 is the length of "Xing\r\ntime=", so atof starts at the first digit.
    double time = atof(vbr.report.c_str() + xing + 11);
    // The limits are loose because the stream consists of whole frames with encoder padding, and
    // the probe takes its seconds per frame from the second frame alone.
    EXPECT_GT(time, 1.9);
    EXPECT_LT(time, 2.2);
    EXPECT_NE(vbr.report.substr(vbr.report.size() - 2), "\r\n");
    EXPECT_EQ(vbr.mpeg.wfx.nAvgBytesPerSec, (DWORD)(DataSize / time));

    ProbeOutcome vbrTagged = RunMpeg(f.Path("vbr_id3.mp3"));
    ASSERT_EQ(vbrTagged.result, ProbeFound);
    // Only the part ahead of the Xing block is compared with the untagged file's report.
    EXPECT_EQ(vbrTagged.report.substr(0, xing), vbr.report.substr(0, xing));
}

// Every cut of a real stream, and random damage to it, ends the probe with a defined
// result (the sanitizer build checks that no read goes out of bounds).
TEST_F(MpegProbe, CutAndDamagedStreamsEndTheProbe)
{
    Bytes whole = ReadFile(Fixtures::Get().Path("vbr_id3.mp3"));
    // Makes sure that each cut below really shortens the stream.
    ASSERT_GT(whole.size(), 1500u);
    // Steps of 7 give 215 lengths, from the empty file up to 1498 bytes, ending in the tag, in
    // headers and in frame bodies.
    for (size_t cut = 0; cut < 1500; cut += 7) {
        ProbeOutcome out = Probe(whole.substr(0, cut));
        // ProbeNoAudio serves as the upper bound of the result codes; which one comes out depends
        // on the cut and is not checked.
        EXPECT_LE(out.result, ProbeNoAudio);
        EXPECT_EQ(out.liveLocalBlocks, 0) << cut;
    }
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 60; round++) {
        Bytes damaged = whole.substr(0, 2000);
        for (int i = 0; i < 8; i++)
            damaged[random() % damaged.size()] = char(random());
        ProbeOutcome out = Probe(damaged);
        EXPECT_LE(out.result, ProbeNoAudio);
        EXPECT_EQ(out.liveLocalBlocks, 0) << round;
    }
}

class OggProbe : public FileInfoTest {};

// An Ogg page (RFC 3533) holding whole packets, with its checksum.
Bytes OggPage(uint8_t flags, uint64_t granule, uint32_t serial, uint32_t sequence, const std::vector<Bytes> &packets)
{
    Bytes lacing, body;
    for (const Bytes &p : packets) {
        // A packet is laced as 255s followed by one value below 255, which marks its end: 900
        // bytes become 255 255 255 135, exactly 255 become 255 0, and an empty packet a single 0.
        // The loop has no condition of its own because that last value must always be written;
        // leaving before the subtraction keeps n from wrapping.
        for (size_t n = p.size();; n -= 255) {
            lacing += char(n >= 255 ? 255 : n);
            if (n < 255)
                break;
        }
        body += p;
    }
    // The Le32(0) holds the place of the checksum. The lacing count is a single byte, so the
    // packets given may need at most 255 lacing values between them.
    Bytes page = "OggS" + Bytes(1, '\0') + Bytes(1, char(flags)) + Le32(uint32_t(granule)) +
                 Le32(uint32_t(granule >> 32)) + Le32(serial) + Le32(sequence) + Le32(0) +
                 Bytes(1, char(lacing.size())) + lacing + body;
    // Ogg's CRC-32 starts at 0, takes the high bit first and has no final inversion, so a common
    // zlib-style CRC would not match. It runs over the page with the checksum field still zero.
    uint32_t crc = 0;
    // unsigned char matters: a signed byte above 0x7F would be sign-extended before the shift.
    for (unsigned char c : page) {
        crc ^= uint32_t(c) << 24;
        for (int k = 0; k < 8; k++)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    // The field starts at 22: 4 for "OggS", 1 version, 1 flags, 8 granule, 4 serial and 4
    // sequence.
    return page.replace(22, 4, Le32(crc));
}

Bytes VorbisId(uint8_t channels, uint32_t rate, uint32_t nominal)
{
    // The zeros are the version and the maximum and minimum bit rates; the nominal rate stands
    // between those two. The last bytes are the block sizes and the framing bit.
    return "\x01vorbis" + Le32(0) + Bytes(1, char(channels)) + Le32(rate) + Le32(0) + Le32(nominal) + Le32(0) +
           "\xB8\x01";
}

Bytes OpusHead(uint8_t channels, uint16_t preSkip, uint32_t inputRate)
{
    // Version 1, no gain, mapping 0. The input rate is information only: Opus granules count at
    // 48000 Hz whatever it says.
    return "OpusHead" + Bytes(1, '\x01') + Bytes(1, char(channels)) + Le16(preSkip) + Le32(inputRate) + Le16(0) +
           Bytes(1, '\0');
}

// The record is compared byte by byte: 18 bytes of WAVEFORMATEX, whose cbSize is 8, and four more
// words, 26 in all. The byte rate is rounded to the nearest whole number, hence the 0.5.
TEST_F(OggProbe, OggencFileGivesTheVorbisRecordWithTheRateOfItsLength)
{
    std::string path = Fixtures::Get().Path("tone.ogg");
    Bytes bytes = ReadFile(path);
    // The encoder chooses the nominal rate, so it is read from the file. It lies at byte 48: 27
    // bytes of page header, 1 lacing value and 20 bytes into the packet. The top byte is widened
    // to unsigned first so that the shift cannot overflow int.
    uint32_t nominal =
        uint8_t(bytes[48]) | uint8_t(bytes[49]) << 8 | uint8_t(bytes[50]) << 16 | uint32_t(uint8_t(bytes[51])) << 24;
    ASSERT_GT(nominal, 0u);

    ProbeOutcome out = RunOgg(path);
    ASSERT_EQ(out.result, ProbeFound);
    EXPECT_EQ(out.report, "freq=44100\r\nrate=" + std::to_string(nominal) + "\r\nchannel=2\r\n");
    // The tone lasts 2 s: the file's bytes over 2 s, not the nominal rate.
    EXPECT_EQ(out.record, Le16(0x674F) + Le16(2) + Le32(44100) + Le32(uint32_t(bytes.size() / 2.0 + 0.5)) + Le16(4) +
                              Le16(16) + Le16(8) + Le16(0x1214) + Le16(0x2000) + Le16(0x1031) + Le16(0x2000));
}

TEST_F(OggProbe, FindsTheAudioStreamAndItsLengthOrRefuses)
{
    // Flag 2 marks a stream's first page, and 7 is the serial number that ties the sound's pages
    // together.
    const Bytes vorbisFirst = OggPage(2, 0, 7, 0, {VorbisId(1, 22050, 64000)});
    // Both remaining headers share one page with granule 0, so a file that stops here has no
    // length to offer.
    const Bytes vorbisHeaders = OggPage(0, 0, 7, 1, {"\x03vorbis" + Bytes(20, 'c'), "\x05vorbis" + Bytes(300, 's')});
    // The last granule sets the length: 44100 samples at 22050 Hz are 2 s. Flag 4 marks the end of
    // the stream.
    const Bytes vorbisAudio = OggPage(0, 22050, 7, 2, {Bytes(900, 'a')}) + OggPage(4, 44100, 7, 3, {Bytes(900, 'a')});
    const Bytes theoraFirst = OggPage(2, 0, 9, 0, {"\x80theora" + Bytes(34, 't')});
    // Serial 9 and granule 5: when such a page ends the file, its granule must not be taken for
    // the sound's.
    const Bytes video = OggPage(0, 5, 9, 1, {Bytes(4000, 'v')});
    // In the opus row, (144312 - 312) / 48000 is 3 s. In the damaged row, byte 40 lies in the page
    // body, after 27 header bytes and 4 lacing values, so the checksum no longer fits and the only
    // granule with a length is lost.
    struct Case {
        const char *what;
        Bytes bytes;
        short offset;
        WORD result;
        const char *report;
        DWORD seconds;  // the length the record's byte rate gives
    } cases[] = {
        {"vorbis", vorbisFirst + vorbisHeaders + vorbisAudio, 0, ProbeFound,
         "freq=22050\r\nrate=64000\r\nchannel=1\r\n", 2},
        {"at an offset", Bytes(100, 'x') + vorbisFirst + vorbisHeaders + vorbisAudio, 100, ProbeFound,
         "freq=22050\r\nrate=64000\r\nchannel=1\r\n", 2},
        // Video first, the sound second; a video page ends the file.
        {"video first", theoraFirst + vorbisFirst + vorbisHeaders + video + vorbisAudio + video, 0, ProbeFound,
         "freq=22050\r\nrate=64000\r\nchannel=1\r\n", 2},
        // 48000 x 3 s after a pre-skip of 312.
        {"opus",
         OggPage(2, 0, 3, 0, {OpusHead(2, 312, 44100)}) + OggPage(0, 0, 3, 1, {"OpusTags" + Bytes(20, 't')}) +
             OggPage(4, 144312, 3, 2, {Bytes(2000, 'o')}),
         0, ProbeFound, "OpusHead\r\nversion=1\r\nchannel=2\r\npreskip=312\r\ninput=44100\r\ngain=0\r\nmapping=0\r\n",
         3},
        {"cut after the headers", vorbisFirst + vorbisHeaders, 0, ProbeNoAudio, nullptr, 0},
        {"only the first page", vorbisFirst, 0, ProbeNoAudio, nullptr, 0},
        {"last page damaged",
         vorbisFirst + vorbisHeaders + OggPage(4, 44100, 7, 2, {Bytes(900, 'a')}).replace(40, 1, "!"), 0, ProbeNoAudio,
         nullptr, 0},
        {"video alone", theoraFirst + video, 0, ProbeNotMine, nullptr, 0},
        {"empty", "", 0, ProbeNotMine, nullptr, 0},
        {"not OggS", "OggT" + vorbisFirst.substr(4), 0, ProbeNotMine, nullptr, 0},
        {"cut inside the first page", vorbisFirst.substr(0, 20), 0, ProbeNotMine, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(scratch / "a.ogg", c.bytes);
        ProbeOutcome out = RunOgg(scratch / "a.ogg", c.offset);
        ASSERT_EQ(out.result, c.result);
        // Rows that are refused have a null report and 0 seconds, so the checks below must not be
        // reached with them.
        if (c.result != ProbeFound)
            continue;
        EXPECT_EQ(out.report, c.report);
        EXPECT_EQ(out.wfx.wFormatTag, 0x674F);
        // Bytes ahead of the offset do not count, but pages of other streams do: the rate is that
        // of the whole Ogg data over the sound's length.
        EXPECT_EQ(out.wfx.nAvgBytesPerSec, uint32_t((c.bytes.size() - c.offset) / double(c.seconds) + 0.5));
        EXPECT_EQ(out.wfx.nBlockAlign, 2 * out.wfx.nChannels);
    }

    // The first local allocation is the record's.
    TestFailLocalAlloc(1);
    WriteFile(scratch / "a.ogg", vorbisFirst + vorbisHeaders + vorbisAudio);
    ProbeOutcome out = RunOgg(scratch / "a.ogg");
    EXPECT_EQ(out.result, ProbeNoMemory);
    EXPECT_FALSE(out.mmioOpen);
}

}  // namespace
