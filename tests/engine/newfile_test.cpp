// The New-file dialog, driven as a user would drive it.
#include "sim.h"

#include <cstring>

namespace enginetest {
namespace {

// Opens the real RECOPEN dialog through Run, which feeds a callback into its modal loop, and then
// checks the controls, the recording globals, the message boxes and the files left in the test
// folder. The dialog and the tests share globals such as rec_freq, rec_bits, EndTime and
// CurrentFileName, so a test sets these before Run. Values that Cancel puts back must be read
// inside the callback; what OK leaves behind is read after Run returns.
class NewFileTest : public EngineTest {
  protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Start();
        // The dialog tests count on this free space: 1048576 bytes is 1024.0 KB, and at 44100 * 2
        // * 2 = 176400 bytes a second it lasts 5.9 seconds.
        TestSetDiskSpace(1048576, 100000000, 4096);
    }

    // Runs the dialog; `act` runs inside its loop.  A dialog still open after
    // `act` is cancelled (stillOpen tells).  Returns the dialog's result.
    INT_PTR Run(const std::function<void(HWND)> &act, bool *stillOpen = nullptr)
    {
        // Static because the window procedure below is a lambda without captures, as a plain
        // function pointer must be. The registered class also outlives this call, so later calls
        // reach their own callback through the same variables.
        static std::function<void(HWND)> *pending;
        static bool open;
        static const char *className = "EngineTestDriver";
        WNDCLASS wc = {};
        if (!GetClassInfo(TestInstance(), className, &wc)) {
            wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
                if (msg == WM_USER && pending) {
                    std::function<void(HWND)> *next = pending;
                    // Cleared before the callback runs, so that a second message cannot run it
                    // again and the check after DialogBox can tell that the message was handled.
                    pending = nullptr;
                    if (HWND dlg = TestActiveDialog())
                        (*next)(dlg);
                    // Seen only while the dialog's loop still runs.
                    PostMessage(hwnd, WM_USER + 1, 0, 0);
                    return 0;
                }
                // When the callback has already closed the dialog there is nothing to cancel and
                // `open` stays false. Otherwise this click ends the modal loop, without which
                // DialogBox would not return.
                if (msg == WM_USER + 1 && TestActiveDialog()) {
                    open = true;
                    TestClickDlgItem(IDCANCEL);
                    return 0;
                }
                return DefWindowProc(hwnd, msg, wParam, lParam);
            };
            wc.hInstance = TestInstance();
            wc.lpszClassName = className;
            RegisterClass(&wc);
        }
        HWND driver = CreateWindow(className, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, TestInstance(), nullptr);
        // `pending` points at this local copy, which stays alive until DialogBox has returned.
        std::function<void(HWND)> copy = act;
        pending = &copy;
        open = false;
        // Posted rather than sent: the message waits in the queue until the dialog's own loop
        // dispatches it, when the dialog exists. A sent message would run the procedure at once,
        // with no dialog to act on.
        PostMessage(driver, WM_USER, 0, 0);
        INT_PTR result = DialogBox(TestInstance(), "RECOPEN", MainWindow, NEWFILE);
        EXPECT_EQ(pending, nullptr) << "the dialog never ran its loop";
        pending = nullptr;
        DestroyWindow(driver);
        if (stillOpen)
            *stillOpen = open;
        return result;
    }
    static std::string Item(HWND dlg, int id) { return Text(GetDlgItem(dlg, id)); }
    static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != 0; }
    static bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
    static void Type(HWND dlg, int id, const char *text) { TestTypeText(GetDlgItem(dlg, id), text); }
};

bool EndsWith(const std::string &text, const std::string &tail)
{
    // The size test comes first because the subtraction is unsigned: with a shorter text it would
    // wrap, and compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(NewFileTest, ShowsTheFormatTheLimitAndTheFreeSpace)
{
    // EndTime is in seconds and the dialog shows minutes, so 5400 appears as 90. With TimeLimit 0
    // the limit is off and its field is greyed until 147 is clicked.
    EndTime = 5400;
    TimeLimit = 0;
    Run([](HWND dlg) {
        EXPECT_EQ(Text(dlg), "New file for recording");
        EXPECT_EQ(Item(dlg, 152), "Auto &Extention");
        EXPECT_TRUE(Checked(dlg, 136));  // 44 kHz
        EXPECT_TRUE(Checked(dlg, 140));  // stereo
        EXPECT_TRUE(Checked(dlg, 143));  // 16 bit
        EXPECT_EQ(Item(dlg, 150), "90");
        EXPECT_TRUE(Checked(dlg, 148));
        EXPECT_FALSE(Enabled(dlg, 150));
        EXPECT_FALSE(Enabled(dlg, 149));
        const std::string line = Item(dlg, 145);
        const std::string tail = " Drive free space 1024.0 KB (5.9 sec)";
        // A fatal check leaves only this callback, and Run then cancels the dialog. It has to stop
        // here because the substr below relies on the line being at least as long as the tail.
        ASSERT_TRUE(EndsWith(line, tail)) << line;
        // Named by the mount point of the folder's file system, as df names it.
        const std::string mount = line.substr(0, line.size() - tail.size());
        EXPECT_EQ(mount[0], '/') << line;
        EXPECT_TRUE(fs::is_directory(mount)) << line;
        TestClickDlgItem(144);  // 8 bit: twice the seconds
        EXPECT_TRUE(EndsWith(Item(dlg, 145), "1024.0 KB (11.9 sec)")) << Item(dlg, 145);
        TestClickDlgItem(147);
        EXPECT_TRUE(Enabled(dlg, 150));
    });
    EXPECT_EQ(rec_bits, 16);  // Cancel puts the format back
}

TEST_F(NewFileTest, FreeSpaceBeyondFourGigabytesIsShownWhole)
{
    // More than 32 bits can hold: 78000000000 / 1024 = 76171875.0 KB, and / 176400 = 442176.9
    // seconds.
    TestSetDiskSpace(78000000000ull, 250000000000ull, 4096);
    Run([](HWND dlg) {
        const std::string line = Item(dlg, 145);
        EXPECT_TRUE(EndsWith(line, " Drive free space 76171875.0 KB (442176.9 sec)")) << line;
    });
}

TEST_F(NewFileTest, FitsTheChoicesToTheInputDevice)
{
    // Each hex digit of `formats` is one rate, 11.025 kHz lowest and 44.1 kHz highest; its bits
    // from the lowest are mono 8, stereo 8, mono 16 and stereo 16. So 0x555 is mono only (1 + 4),
    // 0x333 is 8-bit only (1 + 2), and 0x0FF has nothing at 44.1 kHz.
    struct {
        DWORD formats;
        DWORD freqBefore, freqAfter;
        short channels, bits;
        int disabled;  // one control that must be greyed
    } cases[] = {
        {0x555, 44100, 44100, 1, 16, 140},  // no stereo format
        {0x333, 44100, 44100, 2, 8, 143},   // no 16-bit format
        {0x0FF, 44100, 22050, 2, 16, 136},  // nothing at 44.1 kHz
        {0x00F, 22050, 11025, 2, 16, 137},  // only 11.025 kHz
        {0xFFF, 48000, 48000, 2, 16, 138},  // a rate from the command line
    };
    for (const auto &c : cases) {
        InputFormats = c.formats;
        rec_freq = c.freqBefore;
        rec_channel = 2;
        rec_bits = 16;
        DWORD seen = 0;
        short channels = 0, bits = 0;
        Run([&](HWND dlg) {
            // Copied while the dialog is open, since the cancel that follows restores the format
            // from before it.
            seen = rec_freq;
            channels = rec_channel;
            bits = rec_bits;
            EXPECT_FALSE(Enabled(dlg, c.disabled)) << c.formats;
            // 48000 has no button of its own, so none of the three may be checked, and the rate
            // must stay as it was.
            if (c.freqAfter == 48000) {
                EXPECT_FALSE(Checked(dlg, 136) || Checked(dlg, 137) || Checked(dlg, 138));
            }
        });
        EXPECT_EQ(seen, c.freqAfter) << c.formats;
        EXPECT_EQ(channels, c.channels) << c.formats;
        EXPECT_EQ(bits, c.bits) << c.formats;
    }
}

TEST_F(NewFileTest, OkMakesTheNameAndTheLimit)
{
    // T0 and T1 are taken, so the automatic name must be T2. The typed 1.5 minutes become 90
    // seconds.
    WriteAll(Path("T0.WAV"), {});
    WriteAll(Path("T1.WAV"), {});
    EXPECT_EQ(Run([](HWND dlg) {
                  TestClickDlgItem(147);
                  Type(dlg, 150, "1.5");
                  TestClickDlgItem(IDOK);
              }),
              1)
        << (TestMessageBoxes().empty() ? std::string("no box") : TestMessageBoxes().back().text);
    EXPECT_EQ(std::string(CurrentFileName), Path("T2.WAV"));
    EXPECT_EQ(EndTime, 90);
    EXPECT_EQ(TimeLimit, 90);
    EXPECT_TRUE(fs::exists(Path("T2.WAV")));  // created empty by the check

    struct {
        short autoExtension;
        const char *typed;
        const char *expected;
    } names[] = {{1, "take1", "take1.WAV"}, {0, "take2", "take2"}, {1, "sub.dir/take3", "sub.dir/take3"}};
    fs::create_directories(dir / "sub.dir");
    for (const auto &n : names) {
        AutoExtention = n.autoExtension;
        EXPECT_EQ(Run([&](HWND dlg) {
                      Type(dlg, 134, n.typed);
                      TestClickDlgItem(IDOK);
                  }),
                  1)
            << n.typed;
        EXPECT_EQ(std::string(CurrentFileName), Path(n.expected));
    }
    // A folder gets a free automatic name inside it.
    AutoExtention = 1;
    // Numbering starts afresh in each folder: T0 to T2 exist one level up, yet the name here is
    // T0.
    Run([&](HWND dlg) {
        Type(dlg, 134, "sub.dir/");
        TestClickDlgItem(IDOK);
    });
    EXPECT_EQ(std::string(CurrentFileName), Path("sub.dir/T0.WAV"));
}

TEST_F(NewFileTest, OkAsksBeforeOverwritingAndChecksTheFormat)
{
    WriteAll(Path("old.wav"), Bytes(100, 1));
    bool open = false;
    // The answer must be queued before Run, because the question comes up inside the dialog's
    // loop. No keeps the dialog open and the 100 bytes untouched.
    TestQueueMessageBoxAnswer(IDNO);
    Run(
        [](HWND dlg) {
            Type(dlg, 134, "old.wav");
            TestClickDlgItem(IDOK);
        },
        &open);
    EXPECT_TRUE(open);
    ASSERT_EQ(TestMessageBoxes().size(), 1u);
    EXPECT_EQ(TestMessageBoxes()[0].text, "old.wav\nThis file is exist.\n\nOverwrite?");
    EXPECT_EQ(TestMessageBoxes()[0].caption, "RecOpen");
    EXPECT_EQ(fs::file_size(Path("old.wav")), 100u);

    TestClearMessageBoxes();
    // Only the input refuses the format. The overwrite question still comes first, and after Yes
    // the format error keeps the dialog open.
    TestSimSetRefusal([](TestAudioDir d, const WAVEFORMATEX *) { return d == TEST_AUDIO_IN; });
    TestQueueMessageBoxAnswer(IDYES);
    Run(
        [](HWND dlg) {
            Type(dlg, 134, "old.wav");
            TestClickDlgItem(IDOK);
        },
        &open);
    EXPECT_TRUE(open);
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"old.wav\nThis file is exist.\n\nOverwrite?", "No support this format"}));
}

TEST_F(NewFileTest, WildcardsOpenTheBrowser)
{
    fs::create_directories(dir / "rec");
    // The chosen file is set up beforehand. The typed text is split into the folder `rec` and the
    // pattern `*.WAV` for the browser, and the choice only fills the name field: the dialog stays
    // open.
    TestNextFileDialog(Path("rec/chosen.wav").c_str());
    bool open = false;
    Run(
        [](HWND dlg) {
            Type(dlg, 134, "rec/*.WAV");
            TestClickDlgItem(IDOK);
            EXPECT_EQ(Item(dlg, 134), CurrentFileName);
        },
        &open);
    EXPECT_TRUE(open);
    ASSERT_EQ(TestFileDialogs().size(), 1u);
    const TestFileDialogRecord &r = TestFileDialogs()[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.title, "Browse");
    EXPECT_EQ(r.initialDir, "rec");
    EXPECT_EQ(r.initialFile, "*.WAV");
}

TEST_F(NewFileTest, CancelKeepsTheAutoExtensionChoice)
{
    AutoExtention = 1;
    rec_freq = 44100;
    EXPECT_EQ(Run([](HWND) {
                  // Clicking 152 turns the extension choice from 1 to 0, which outlives Cancel,
                  // while the rate picked with 138 is dropped.
                  TestClickDlgItem(152);
                  TestClickDlgItem(138);
                  TestClickDlgItem(IDCANCEL);
              }),
              0);
    EXPECT_EQ(AutoExtention, 0);
    EXPECT_EQ(rec_freq, 44100u);
}

TEST_F(NewFileTest, JapaneseTexts)
{
    JapaneseUi = 1;
    levelwarning = 1;
    Run([](HWND dlg) {
        EXPECT_EQ(Text(dlg), "録音用ファイルの新規作成");
        EXPECT_EQ(Item(dlg, 140), "ｽﾃﾚｵ");
        EXPECT_EQ(Item(dlg, 147), "有");
        const std::string line = Item(dlg, 145);
        // The worded form reads the decimal point as 点.
        EXPECT_TRUE(EndsWith(line, " ドライブの残り容量 1024点0 KB (約5点9秒ぶん)")) << line;
    });
    // Put back by hand at the end; the checks above are all non-fatal, so a failed one does not
    // skip these lines.
    JapaneseUi = 0;
    levelwarning = 0;
}

}  // namespace
}  // namespace enginetest
