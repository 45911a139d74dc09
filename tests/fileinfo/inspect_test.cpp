// The Detail dialog's inspection: what each control shows for each kind of file, on files
// from sox, lame, oggenc and ffmpeg and on hand-made bytes for the odd cases.
#include "support.h"

#include <cstring>

using namespace fi;

namespace {

using Texts = std::map<int, std::string>;

// The hint texts the side column starts with.
const Texts Hints = {
    {177, "PCM:1"},
    {179, " "},
    {180, "RS-fCS-20"},
    {181, "SamplePerSec"},
    {182, "1:mon  2:ste"},
    {183, "Sample*Block"},
    {184, "Ch * Bits / 8"},
    {185, " "},
    {186, "PCM:0 AD:32"},
    {187, "FileSize-8"},
    {188, " "},
};

struct Detail {
    Texts texts;  // controls 161 to 188
    // Kept apart from `report`, so that a missing window can be told from an empty one.
    bool reportWindow;
    std::string report;
    int width;  // of the dialog window, pixels
};

class Inspection : public FileInfoTest {
  protected:
    // Hands the file over through the global CurrentFileName, then gathers everything while the
    // dialog is open, because the controls and DetailEdit exist only then.
    Detail Inspect(const std::string &file)
    {
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", file.c_str());
        Detail d{};
        RunDialog("InfoDetail", INFODETAIL, [&](HWND dlg) {
            // Control 175 is left out, so looking it up with at() throws.
            for (int id = 161; id <= 188; id++)
                if (id != 175)
                    d.texts[id] = ItemText(dlg, id);
            d.reportWindow = DetailEdit != 0;
            if (DetailEdit)
                d.report = WindowText(DetailEdit);
            RECT r;
            GetWindowRect(dlg, &r);
            d.width = r.right - r.left;
        });
        // Checked after every inspection, whatever the kind of file, so each test in this fixture
        // covers it.
        EXPECT_EQ(CurrentMmio, nullptr) << "the inspection leaves the file closed";
        return d;
    }
    // Reuses one file name for all hand-made cases, so only the latest bytes can be inspected
    // again.
    Detail InspectBytes(const Bytes &bytes)
    {
        WriteFile(scratch / "in.bin", bytes);
        return Inspect(scratch / "in.bin");
    }
};

// Checks the listed controls; a control listed as "hint" must still show its hint.
void ExpectTexts(const Detail &d, const Texts &expected, const char *what)
{
    // Controls that are not listed are not checked, so each case names only what matters to it.
    for (const auto &[id, text] : expected) {
        // Hints holds the English texts for levelwarning 0, so "hint" fits only tests that run
        // with those settings. For a control without an entry, at() throws.
        std::string want = text == "hint" ? Hints.at(id) : text;
        EXPECT_EQ(d.texts.at(id), want) << what << ", control " << id;
    }
}

TEST_F(Inspection, PcmWave)
{
    Detail d = Inspect(Fixtures::Get().Path("tone.wav"));
    // The values hang together: 352844 - 8 = 352836, 44100 * 4 = 176400 bytes per second, and
    // 352800 / 176400 = 2 seconds. One sample lasts 1 / 44100 s, about 22.7 and shown as 23
    // microseconds.
    ExpectTexts(d, {{176, "352844"}, {161, "RIFF"},   {162, "352836"},     {163, "WAVE"},         {164, "fmt "},
                    {165, "16"},     {166, "1"},      {167, "2"},          {168, "44100"},        {169, "176400"},
                    {170, "4"},      {171, "16"},     {172, ""},           {173, "data"},         {174, "352800"},
                    {177, "PCM"},    {182, "stereo"}, {181, "23microSec"}, {178, "2.000000 sec"}, {179, "hint"},
                    {180, "hint"},   {183, "hint"},   {184, "hint"},       {187, "hint"},         {188, "hint"}},
                "PCM");
    EXPECT_FALSE(d.reportWindow);
}

TEST_F(Inspection, ChunksAroundTheData)
{
    Bytes tone = ReadFile(Fixtures::Get().Path("tone.wav"));
    // The body is 4 + 4 + 4 + 5 bytes and one pad byte, 18 in all, which is the size expected in
    // control 180.
    Bytes list = Chunk("LIST", "INFOINAM" + Le32(5) + Bytes("Tone\0", 5) + Bytes(1, '\0'));

    // After the data: the third chunk.
    Bytes after = tone + list;
    // The RIFF size at offset 4 has to count the appended chunk: the file length less the 8 bytes
    // of the RIFF header.
    memcpy(after.data() + 4, Le32(uint32_t(after.size() - 8)).data(), 4);
    ExpectTexts(InspectBytes(after), {{173, "data"}, {179, "LIST"}, {180, "18"}, {178, "2.000000 sec"}},
                "LIST after the data");

    // Between the format and the data, as ffmpeg writes it: the data is the third chunk.
    ExpectTexts(Inspect(Fixtures::Get().Path("tagged.wav")),
                {{173, "LIST"}, {174, "40"}, {179, "data"}, {180, "352800"}, {178, "2.000000 sec"}},
                "LIST before the data");

    // Odd-sized data is followed by its pad byte before the next chunk.
    Bytes odd = Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 8)) + Chunk("data", "abc") + Bytes(1, '\0') + list);
    // If the pad byte were not skipped, the next id would be read one byte early and would not be
    // LIST.
    ExpectTexts(InspectBytes(odd), {{174, "3"}, {179, "LIST"}, {180, "18"}}, "odd data");
}

TEST_F(Inspection, CompressedWaveWithFactChunk)
{
    Detail d = Inspect(Fixtures::Get().Path("adpcm.wav"));
    // Two times are shown. The fact chunk gives 88200 samples / 44100 = 2.000000 sec, while the
    // data gives 90112 / 44360 = 2.031380 sec, since it fills 44 whole blocks of 2048 bytes. The
    // format chunk is 18 bytes plus the 32 extra ones, hence 50.
    ExpectTexts(d,
                {{165, "50"},
                 {166, "2"},
                 {177, "MS-ADPCM"},
                 {167, "2"},
                 {168, "44100"},
                 {169, "44360"},
                 {170, "2048"},
                 {171, "4"},
                 {172, "32"},
                 {173, "fact"},
                 {174, "4"},
                 {187, "fact=88200"},
                 {188, "2.000000 sec"},
                 {179, "data"},
                 {180, "90112"},
                 {178, "2.031380 sec"}},
                "ADPCM");
    EXPECT_FALSE(d.reportWindow);
}

TEST_F(Inspection, MpegLayer3Wave)
{
    std::string path = Fixtures::Get().Path("mpeg.wav");
    Detail d = Inspect(path);
    // The record's own fields from the file; the rate and byte rate beside them from the probe.
    ExpectTexts(d,
                {{163, "WAVE"},
                 {165, "30"},
                 {166, "85"},
                 {177, "ID=1"},
                 {182, "flags=0002"},
                 {184, "blksiz=1152"},
                 {185, "frames=1"},
                 {186, "delay=1393"},
                 {172, "12"},
                 {173, "fact"},
                 {174, "4"},
                 {179, "LIST"},
                 {180, "26"},
                 {181, "44100"},
                 {183, "16000"}},
                "MPEG WAVE");
    // No data chunk among the first three chunks: no time from the RIFF pass, so the
    // fallback takes the file size over the probe's byte rate.
    char time[64];
    // Divides by 16000.0 to get a fraction, and prints six decimals like the dialog, so the texts
    // can be compared exactly.
    snprintf(time, sizeof time, "%f sec", std::filesystem::file_size(path) / 16000.0);
    EXPECT_EQ(d.texts[178], time);
    ASSERT_TRUE(d.reportWindow);
    // Position 0 means the report begins with this line, not merely that it contains it.
    EXPECT_EQ(d.report.find("SyncHead=fff\r\n"), 0u) << d.report;

    // A hand-made one: wID shows whatever it holds.
    Bytes mpeg = Le16(0x55) + Le16(2) + Le32(44100) + Le32(16000) + Le16(1) + Le16(0) + Le16(12) + Le16(7) +
                 Le32(0x1F) + Le16(417) + Le16(1) + Le16(1393);
    // Two frames make 834 bytes, and 834 / 16000 is the 0.052125 sec expected below.
    Bytes frames = Frame(0xFFFB9064, 417) + Frame(0xFFFB9064, 417);
    d = InspectBytes(Riff("WAVE", Chunk("fmt ", mpeg) + Chunk("data", frames)));
    ExpectTexts(d, {{177, "ID=7"}, {182, "flags=001f"}, {184, "blksiz=417"}, {173, "data"}, {178, "0.052125 sec"}},
                "tag 0x55, cbSize 12");
}

TEST_F(Inspection, RiffWrappedMpeg)
{
    Bytes mp3 = ReadFile(Fixtures::Get().Path("cbr.mp3"));
    // An even size would need no pad byte, and the byte added by hand below would then put the
    // LIST chunk out of place.
    ASSERT_EQ(mp3.size() % 2, 1u) << "the pad byte is part of the case";
    Bytes list = Chunk("LIST", "INFO");
    // There is no format chunk here, so the controls for its fields stay empty and the format
    // values beside them come from probing the stream.
    Detail d = InspectBytes(Riff("RMP3", Chunk("data", mp3) + Bytes(1, '\0') + list));
    char time[64];
    snprintf(time, sizeof time, "%f sec", mp3.size() / 16000.0);
    ExpectTexts(d,
                {{161, "RIFF"},
                 {163, "RMP3"},
                 {164, "data"},
                 {165, std::to_string(mp3.size())},
                 {166, ""},
                 {172, ""},
                 {177, "85"},
                 {182, "2"},
                 {181, "44100"},
                 {183, "16000"},
                 {184, "1"},
                 {185, "0"},
                 {186, "12"},
                 {173, "LIST"},
                 {174, "4"},
                 {178, time}},
                "RMP3");
    ASSERT_TRUE(d.reportWindow);
    EXPECT_EQ(d.report.find("SyncHead=fff\r\n"), 0u);
    EXPECT_NE(d.report.find("CBR\r\n"), std::string::npos);
}

TEST_F(Inspection, RawMpegAndOggStreams)
{
    Fixtures &f = Fixtures::Get();
    for (const char *name : {"cbr.mp3", "vbr.mp3"}) {
        std::string path = f.Path(name);
        DataSize = (DWORD)std::filesystem::file_size(path);  // as opening the file for playing left it
        Detail d = Inspect(path);
        // The byte rate depends on the encoder, so it is read back from the dialog and the time is
        // checked against it. A text that is not a number gives 0, which the next line stops
        // before it is used as a divisor.
        DWORD avg = (DWORD)atol(d.texts[183].c_str());
        ASSERT_GT(avg, 0u) << name;
        char time[64];
        snprintf(time, sizeof time, "%f sec", std::filesystem::file_size(path) / double(avg));
        ExpectTexts(d,
                    {{161, "FFF"},
                     {162, ""},
                     {163, ""},
                     {164, ""},
                     {174, ""},
                     {177, "85"},
                     {182, "2"},
                     {181, "44100"},
                     {184, "1"},
                     {185, "0"},
                     {186, "12"},
                     {178, time}},
                    name);
        ASSERT_TRUE(d.reportWindow) << name;
        EXPECT_EQ(d.report.find("SyncHead=fff\r\n"), 0u);
    }

    Detail tagged = Inspect(f.Path("vbr_id3.mp3"));
    // The first four bytes as they stand: the tag's three letters and its version byte, 3. The
    // probe still has to get past the tag to find the format.
    EXPECT_EQ(tagged.texts[161], "ID3\x03");
    EXPECT_EQ(tagged.texts[177], "85");

    std::string ogg = f.Path("tone.ogg");
    Bytes bytes = ReadFile(ogg);
    // The nominal bit rate in the Vorbis identification header is little-endian and starts at byte
    // 48. Its top byte is left out, which is fine below 16777216. The casts keep bytes of 0x80 and
    // above from turning negative.
    uint32_t nominal = uint8_t(bytes[48]) | uint8_t(bytes[49]) << 8 | uint8_t(bytes[50]) << 16;
    Detail d = Inspect(ogg);
    char time[64];
    // The byte rate comes from the stream's length (2 s), so the time is the real one.
    snprintf(time, sizeof time, "%f sec", bytes.size() / double(uint32_t(bytes.size() / 2.0 + 0.5)));
    // The Ogg probe's values go to the report only; the side column keeps its hints.
    ExpectTexts(d, {{161, "OggS"}, {177, "hint"}, {181, "hint"}, {182, "hint"}, {183, "hint"}, {178, time}}, "Ogg");
    ASSERT_TRUE(d.reportWindow);
    // Compared as a whole, so an extra line in the report fails too.
    EXPECT_EQ(d.report, "freq=44100\r\nrate=" + std::to_string(nominal) + "\r\nchannel=2\r\n");

    // Opus: its OpusHead described, and a time from the stream's length.
    std::string opus = f.Path("tone.opus");
    Detail o = Inspect(opus);
    EXPECT_EQ(o.texts[161], "OggS");
    // strtod stops at the " sec" after the number. The tolerance allows for a byte rate rounded to
    // a whole number.
    EXPECT_NEAR(strtod(o.texts[178].c_str(), nullptr), 2.0, 0.01) << o.texts[178];
    // The first 40 characters end right after "preskip=", so the value itself, which is up to the
    // encoder, is not compared.
    EXPECT_EQ(o.report.substr(0, 40), "OpusHead\r\nversion=1\r\nchannel=2\r\npreskip=");
    EXPECT_NE(o.report.find("\r\ninput=44100\r\n"), std::string::npos) << o.report;
}

TEST_F(Inspection, FirstBytesOfStreams)
{
    struct Case {
        // Built with explicit lengths, because a plain literal would end at its first zero byte.
        Bytes bytes;
        // After a first byte of FF, the high digit of the second decides: FB gives FFF, E3 gives
        // FFE, and 12 gives a question mark. Other bytes are shown as text up to the first zero,
        // so "AB\0D" is AB.
        const char *shown;
    } cases[] = {
        {Bytes("\xFF\xFB\x90\x64", 4) + Bytes(20, '\0'), "FFF"},
        {Bytes("\xFF\xE3\x90\x64", 4) + Bytes(20, '\0'), "FFE"},
        {Bytes("\xFF\x12\x00\x00", 4) + Bytes(20, '\0'), "FF?"},
        {Bytes("AB\0D", 4) + Bytes(20, '\0'), "AB"},
        {"RI", "RI"},  // fewer than four bytes: those that were read
    };
    for (const Case &c : cases)
        EXPECT_EQ(InspectBytes(c.bytes).texts[161], c.shown);
}

TEST_F(Inspection, OddFirstChunkAndShortFormatChunks)
{
    // A first chunk of odd size 13 is skipped with its pad byte; no format was read.
    Bytes list13 = "LIST" + Le32(13) + Bytes(13, 'x') + Bytes(1, '\0');
    // Only a first chunk is read as the format. Here "fmt " comes second, so it is listed by name
    // and size but not interpreted, and without a byte rate the time is unknown.
    Detail d = InspectBytes(Riff("WAVE", list13 + Chunk("fmt ", PcmFormat(2, 44100, 16)) + Chunk("data", "1234")));
    ExpectTexts(d, {{164, "LIST"}, {165, "13"}, {166, ""}, {173, "fmt "}, {174, "16"}, {178, "unknown sec"}},
                "LIST 13");

    // An 18-byte format chunk with cbSize 0.
    d = InspectBytes(Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 8) + Le16(0)) + Chunk("data", Bytes(8000, '\x80'))));
    // The two bytes of cbSize make the chunk 16 + 2 = 18 long, and control 172 shows 0 where a
    // 16-byte chunk leaves it empty. 8000 bytes at 8000 per second last one second.
    ExpectTexts(
        d, {{165, "18"}, {172, "0"}, {182, "monaural"}, {181, "125microSec"}, {173, "data"}, {178, "1.000000 sec"}},
        "fmt 18");

    // Rates of 0: no division, the "Inf" and "unknown" texts.
    Bytes zero = Le16(2) + Le16(1) + Le32(0) + Le32(0) + Le16(0) + Le16(4) + Le16(0);
    // Both the sample rate and the byte rate are 0. The first would divide the fact count of 500,
    // the second the data size, and each has its own text.
    d = InspectBytes(Riff("WAVE", Chunk("fmt ", zero) + Chunk("fact", Le32(500)) + Chunk("data", "12")));
    ExpectTexts(d, {{181, "Inf sec"}, {187, "fact=500"}, {188, "Inf sec"}, {178, "unknown sec"}}, "zero rates");

    // A file that ends inside the format chunk: the fields past the end stay cleared.
    Bytes cut = Riff("WAVE", Chunk("fmt ", PcmFormat(2, 44100, 16))).substr(0, 26);
    // The 26 bytes are 12 of RIFF header, 8 of chunk header and 6 of format. Tag and channels are
    // complete, but only two of the sample rate's four bytes are there, so the rate counts as not
    // read.
    d = InspectBytes(cut);
    ExpectTexts(d,
                {{166, "1"},
                 {167, "2"},
                 {168, ""},
                 {169, ""},
                 {172, ""},
                 {173, ""},
                 {181, "hint"},
                 {179, "hint"},
                 {178, "unknown sec"}},
                "cut in the format");
}

TEST_F(Inspection, TotalTimeForms)
{
    Bytes half = Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 8)) + Chunk("data", Bytes(4000, '\x80')));
    // The data is the fourth chunk, beyond the three that are looked at. With a known byte rate
    // the time is then 0, not "unknown".
    Bytes none = Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 8)) + Chunk("LIST", "INFO") + Chunk("LIST", "INFO") +
                                  Chunk("data", Bytes(4000, '\x80')));
    struct Case {
        const Bytes *file;
        bool japanese;
        // A value of 1 changes seconds to milliseconds, so 4000 / 8000 = 0.5 sec becomes 500.000
        // msec. The Japanese unit appears only together with it.
        short levelwarning;
        const char *time;
    } cases[] = {
        {&half, false, 0, "0.500000 sec"}, {&half, false, 1, "500.000 msec"}, {&half, true, 1, "500.000ミリ秒"},
        {&half, true, 0, "0.500000 sec"},  {&none, false, 0, "0.000000 sec"}, {&none, false, 1, "0.000 msec"},
    };
    for (const Case &c : cases) {
        JapaneseUi = c.japanese;
        levelwarning = c.levelwarning;
        EXPECT_EQ(InspectBytes(*c.file).texts[178], c.time) << c.japanese << c.levelwarning;
    }
}

TEST_F(Inspection, JapaneseTexts)
{
    JapaneseUi = TRUE;
    Detail d = Inspect(Fixtures::Get().Path("tone.wav"));
    ExpectTexts(d, {{182, "ステレオ"}, {181, "23 ﾏｲｸﾛ秒"}, {183, "Sample×Block"}, {184, "ﾁｬﾈﾙ×Bits/8"}}, "Japanese");
    // A sample rate of 0 brings out the Japanese forms of "Inf" and "unknown"; the unit after the
    // latter stays "sec".
    d = InspectBytes(Riff("WAVE", Chunk("fmt ", PcmFormat(1, 0, 8)) + Chunk("data", "12")));
    ExpectTexts(d, {{182, "モノラル"}, {181, "∞ 秒"}, {178, "不明 sec"}}, "Japanese zero rate");
    // A file that cannot be opened overwrites no hint, which makes it the way to see the hint for
    // control 182.
    EXPECT_EQ(Inspect(scratch / "absent.wav").texts[182], "1:ﾓﾉ  2:ｽﾃﾚｵ") << "the Japanese hint";

    JapaneseUi = FALSE;
    // With levelwarning 1 the hint for control 187 is worded, without a minus sign, in both
    // languages.
    levelwarning = 1;
    EXPECT_EQ(Inspect(Fixtures::Get().Path("tone.wav")).texts[187], "FileSize minus 8");
    JapaneseUi = TRUE;
    EXPECT_EQ(Inspect(Fixtures::Get().Path("tone.wav")).texts[187], "FileSizeﾏｲﾅｽ8");
}

TEST_F(Inspection, MissingFileShowsSizeZeroAndHints)
{
    Detail d = Inspect(scratch / "absent.wav");
    // Control 161 falls back to a label of its own, and the time stays empty, unlike the "unknown
    // sec" of a file that was read but has no byte rate.
    ExpectTexts(d, {{176, "0"}, {161, "Riff ID"}, {162, ""}, {178, ""}, {177, "hint"}, {182, "hint"}}, "missing");
    EXPECT_FALSE(d.reportWindow);
}

TEST_F(Inspection, ReportWindowWidensTheDialogOnlyForStreams)
{
    Detail pcm = Inspect(Fixtures::Get().Path("tone.wav"));
    Detail mp3 = Inspect(Fixtures::Get().Path("vbr.mp3"));
    EXPECT_FALSE(pcm.reportWindow);
    ASSERT_TRUE(mp3.reportWindow);
    // Compares two dialogs opened in the same run, so the check does not depend on the absolute
    // width. The margin of 150 pixels rules out a small difference in layout.
    EXPECT_GT(mp3.width, pcm.width + 150);
}

}  // namespace
