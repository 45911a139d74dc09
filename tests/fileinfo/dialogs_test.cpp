// The Information dialog's values and labels, its buttons, and screenshots of both dialogs
// for a variable-rate MP3.
#include "support.h"

using namespace fi;

namespace {

// One set of values for the globals the dialog reads. Time and rate are both derived from
// bytesPerSec, as in 1764000 / 176400 = 10.0 sec.
struct Format {
    WORD khz, layout, bits, tag;
    DWORD bytesPerSec, dataSize;
};

// Writes all six globals together, so that no case inherits a field from the case before it.
void SetFormat(const Format &f)
{
    khz = f.khz;
    SampleLayout = f.layout;
    FormatBits = f.bits;
    FormatTag = f.tag;
    BytesPerSec = f.bytesPerSec;
    DataSize = f.dataSize;
}

using Texts = std::map<int, std::string>;

class InfoDialog : public FileInfoTest {
  protected:
    // Copies the texts into strings while the dialog is open, because its controls are gone once
    // RunDialog returns. The dialog closes through the button `closeId`, and its return value goes
    // to `result` if the caller passes a pointer.
    Texts Show(int closeId = IDOK, INT_PTR *result = nullptr)
    {
        Texts texts;
        INT_PTR r = RunDialog(
            "InfoBox", INFOBOX,
            [&](HWND dlg) {
                // Control 300 is the Detail button. From 301 on, an odd id is a label and the even
                // id after it holds the value.
                for (int id = 300; id <= 308; id++)
                    texts[id] = ItemText(dlg, id);
            },
            closeId);
        if (result)
            *result = r;
        return texts;
    }
};

TEST_F(InfoDialog, ValuesAndLabelsByFormat)
{
    struct Case {
        const char *what;
        Format format;
        // The padding in front of the numbers is part of the expected text. A bit rate is
        // bytesPerSec * 8 / 1000 cut to a whole number, so 124999 gives 999 kbps, while 125000
        // reaches 1000 and appears as 125000 / 1024 = 122 KB/s. Sizes are cut the same way: 33017
        // / 1024 gives 32 KB. With a byte rate of 0 the time is a plain 0 without a decimal.
        const char *khz, *channels, *rateLabel, *rate, *timeLabel, *time;
    } cases[] = {
        {"PCM 44.1 kHz 16-bit stereo, 10 s",
         {44, 3, 16, 1, 176400, 1764000},
         "44kHz",
         "2",
         "Bits",
         "   16 bit",
         "Total Time",
         "  10.0 sec"},
        {"PCM 8 kHz 8-bit mono",
         {8, 0, 8, 1, 8000, 4000},
         "8kHz",
         "1",
         "Bits",
         "    8 bit",
         "Total Time",
         "   0.5 sec"},
        {"MP3 128 kbit/s",
         {44, 2, 0, 0x55, 16000, 33017},
         "44kHz",
         "2",
         "Bit Rate",
         "  128 kbps",
         "Data Size",
         "     32 KB"},
        {"Ogg Vorbis",
         {44, 3, 0, 0x674F, 14000, 9360},
         "44kHz",
         "2",
         "Bit Rate",
         "  112 kbps",
         "Data Size",
         "      9 KB"},
        {"SBC tag 0x72", {8, 0, 0, 0x72, 1500, 3072}, "8kHz", "1", "Bit Rate", "   12 kbps", "Data Size", "      3 KB"},
        {"tag 0x32 in baud",
         {8, 0, 0, 0x32, 1625, 16250},
         "8kHz",
         "1",
         "Bit Rate",
         "13000 baud",
         "Total Time",
         "  10.0 sec"},
        {"999 kbit/s",
         {48, 2, 0, 2, 124999, 124999},
         "48kHz",
         "2",
         "Bit Rate",
         "  999 kbps",
         "Total Time",
         "   1.0 sec"},
        {"1000 kbit/s and above in KB/s",
         {48, 2, 0, 2, 125000, 250000},
         "48kHz",
         "2",
         "Bit Rate",
         "  122 KB/s",
         "Total Time",
         "   2.0 sec"},
        {"no format set", {0, 0, 0, 0, 0, 0}, "0kHz", "1", "Bit Rate", "    0 kbps", "Total Time", "     0 sec"},
    };
    for (const Case &c : cases) {
        SetFormat(c.format);
        Texts t = Show();
        EXPECT_EQ(t[302], c.khz) << c.what;
        EXPECT_EQ(t[304], c.channels) << c.what;
        EXPECT_EQ(t[305], c.rateLabel) << c.what;
        EXPECT_EQ(t[306], c.rate) << c.what;
        EXPECT_EQ(t[307], c.timeLabel) << c.what;
        EXPECT_EQ(t[308], c.time) << c.what;
        EXPECT_EQ(t[301], "Frequency") << c.what;
        EXPECT_EQ(t[300], "&Detail") << c.what;
    }
}

TEST_F(InfoDialog, JapaneseTextsAndTheWordedTime)
{
    JapaneseUi = TRUE;
    SetFormat({44, 3, 16, 1, 176400, 1764000});
    Texts t = Show();
    EXPECT_EQ(t[301], "周波数");
    EXPECT_EQ(t[303], "ﾁｬﾝﾈﾙ数");
    EXPECT_EQ(t[305], "ビット数");
    EXPECT_EQ(t[307], "時間");
    EXPECT_EQ(t[300], "詳細(&D)");
    EXPECT_EQ(t[308], "  10.0 秒");

    // This switches the time to its worded form, with 点 in place of the decimal point. A data size
    // in KB keeps its form, as the last check shows.
    levelwarning = 1;
    EXPECT_EQ(Show()[308], "  10点0 秒");

    SetFormat({44, 2, 0, 0x55, 16000, 33017});
    t = Show();
    EXPECT_EQ(t[305], "ﾋﾞｯﾄﾚｰﾄ");
    EXPECT_EQ(t[307], "ﾃﾞｰﾀ ｻｲｽﾞ");
    EXPECT_EQ(t[308], "     32 KB");
}

TEST_F(InfoDialog, DetailButtonEndsWithOneOkAndCancelWithZero)
{
    SetFormat({44, 3, 16, 1, 176400, 1764000});
    // Starts at a value that no button returns, so the first check can pass only if Show stored
    // the dialog's result.
    INT_PTR result = -1;
    Show(300, &result);
    EXPECT_EQ(result, 1);
    Show(IDOK, &result);
    EXPECT_EQ(result, 0);
    Show(IDCANCEL, &result);
    EXPECT_EQ(result, 0);
}

// Both dialogs for a variable-rate MP3 opened as for playing, in both languages, as
// pictures for the documentation; the report starts at its first line.
TEST_F(InfoDialog, ScreenshotsOfAVariableRateMp3)
{
    std::string path = Fixtures::Get().Path("vbr.mp3");
    std::filesystem::create_directories(KELDAP_TEST_OUT);
    for (BOOL japanese : {FALSE, TRUE}) {
        JapaneseUi = japanese;
        DataSize = (DWORD)std::filesystem::file_size(path);
        ProbeOutcome probe = RunMpeg(path);
        // The format is used just below, so a failed probe has to end the test here.
        ASSERT_EQ(probe.result, ProbeFound);
        SetCurrentFormat(pFormat);
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", path.c_str());

        std::string suffix = japanese ? "-ja.png" : "-en.png";
        std::string info = std::string(KELDAP_TEST_OUT) + "/fileinfo-info" + suffix;
        std::string detail = std::string(KELDAP_TEST_OUT) + "/fileinfo-detail" + suffix;
        // Pictures from an earlier run must go first, or the size checks at the end of the loop
        // could pass on old files. file_size throws if a picture was not written again.
        std::filesystem::remove(info);
        std::filesystem::remove(detail);
        RunDialog("InfoBox", INFOBOX, [&](HWND dlg) { EXPECT_TRUE(TestSaveWindowPng(dlg, info.c_str())); });
        RunDialog("InfoDetail", INFODETAIL, [&](HWND dlg) {
            // A failed ASSERT leaves only this lambda; RunDialog and the rest of the loop still
            // run.
            ASSERT_NE(DetailEdit, nullptr);
            // The report opens at its first line, its scroll bar at the top, though it is longer than the window.
            TestRunFor(50);
            // With more than 20 lines there is something to scroll, which gives the two checks for
            // the top position their meaning.
            EXPECT_GT(SendMessage(DetailEdit, EM_GETLINECOUNT, 0, 0), 20);
            EXPECT_EQ(SendMessage(DetailEdit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
            EXPECT_EQ(GetScrollPos(DetailEdit, SB_VERT), 0);
            EXPECT_TRUE(TestSaveWindowPng(dlg, detail.c_str()));
        });
        EXPECT_GT(std::filesystem::file_size(info), 0u);
        EXPECT_GT(std::filesystem::file_size(detail), 0u);
    }
}

}  // namespace
