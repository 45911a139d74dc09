// The Info command of the main window, end to end: the program opens a file for playing
// (on the simulated devices), Info shows the format summary and, after Detail, the
// inspection of the file.
#include "support.h"

#include "platform/test_audio.h"

#include <unistd.h>

using namespace fi;

namespace {

// One dialog the script expects: its template, what to check, the button to press.
struct Step {
    // Matched without regard to case against the template of the dialog that opened.
    std::string templ;
    std::function<void(HWND)> inspect;
    // Control id of the button, such as 300 for Detail or IDOK.
    int press;
};

// Plays `steps` against the dialogs that `action` opens, one after the other.  A helper
// window keeps posting itself a message; when it is dispatched inside a dialog's loop it
// takes the next step there.  Returns the templates of every dialog met.
std::vector<std::string> RunScript(std::vector<Step> steps, const std::function<void()> &action)
{
    // Lives on the stack of RunScript and is reached by the window procedure through the static
    // pointer below.
    struct Script {
        std::vector<Step> steps;
        size_t next = 0;
        // Limits how often the helper reposts its message, so that a dialog that never opens ends
        // in a failed check and not in an endless loop.
        int budget = 20000;
        std::vector<std::string> seen;
        // The message keeps arriving while a dialog stays open; remembering the dialog keeps it
        // from using up a second step.
        HWND lastDialog = nullptr;
    };
    // Static because a lambda can serve as a window procedure only if it captures nothing.
    static Script *script;
    static const char *className = "FileInfoTestScript";
    WNDCLASS wc{};
    // The class stays registered for the life of the process, so only the first call registers it.
    if (!GetClassInfo(TestInstance(), className, &wc)) {
        wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // Without a script, messages get the default handling. That covers those sent while
            // the helper is being created and any that arrive after the run.
            if (msg != WM_USER || !script)
                return DefWindowProc(hwnd, msg, wParam, lParam);
            HWND dlg = TestActiveDialog();
            if (dlg && dlg != script->lastDialog) {
                script->lastDialog = dlg;
                script->seen.push_back(TestDialogTemplate(dlg));
                if (script->next < script->steps.size()) {
                    // The index moves on before the step runs, and the message is reposted only
                    // after it, so a step cannot be entered twice.
                    Step &step = script->steps[script->next++];
                    EXPECT_STRCASEEQ(script->seen.back().c_str(), step.templ.c_str());
                    step.inspect(dlg);
                    // The click is posted, not sent, so the dialog handles it in its own loop
                    // after this procedure has returned.
                    PostMessage(GetDlgItem(dlg, step.press), BM_CLICK, 0, 0);
                } else {
                    // Cancelling lets `action` return. The dialog is already in `seen`, where the
                    // caller can notice it.
                    PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);  // not in the script
                }
            }
            // Keeps going while steps remain or a dialog is still open, within the budget.
            if (--script->budget > 0 && (script->next < script->steps.size() || TestActiveDialog()))
                PostMessage(hwnd, WM_USER, 0, 0);
            return 0;
        };
        wc.hInstance = TestInstance();
        wc.lpszClassName = className;
        RegisterClass(&wc);
    }
    HWND helper = CreateWindow(className, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, TestInstance(), nullptr);
    Script s;
    s.steps = std::move(steps);
    script = &s;
    // Queued before `action` runs, because a modal dialog holds up `action` until it closes and
    // its loop must find the message waiting.
    PostMessage(helper, WM_USER, 0, 0);
    action();
    TestRunUntilIdle();
    // Cleared before `s` goes out of scope, so the window procedure cannot follow a dangling
    // pointer.
    script = nullptr;
    DestroyWindow(helper);
    EXPECT_EQ(s.next, s.steps.size()) << "not every expected dialog opened";
    return s.seen;
}

// Runs the real program start for each test, and puts back by hand the globals that start leaves
// set.
class InfoCommand : public FileInfoTest {
  protected:
    void SetUp() override
    {
        // The base class goes first, since `scratch` is used below.
        FileInfoTest::SetUp();
        TestAudioReset();
        // Chosen before InitInstance runs, so that opening a file for playing uses the simulated
        // devices.
        TestAudioUseBackend(TEST_AUDIO_SIM);
        setenv("USERPROFILE", scratch.path.c_str(), 1);
        WNDCLASS wc;
        // Window classes outlast a test, so a later test finds this one registered and must not
        // register it again.
        if (!GetClassInfo(TestInstance(), "KELDAP", &wc)) {
            ASSERT_TRUE(RegisterMainClass(TestInstance()));
        }
    }
    void TearDown() override
    {
        FileInfoTest::TearDown();
        TestAudioReset();
        // Without this the next test would begin in play mode with this test's file name.
        AppMode = ModeNone;
        CurrentFileName[0] = '\0';
    }
    // Starts the program on `file`, which it opens for playing.
    void StartOn(const std::string &file)
    {
        // The quotes keep a path with spaces together as one argument.
        std::string line = "\"" + file + "\"";
        ASSERT_TRUE(InitInstance(TestInstance(), SW_SHOWNORMAL, line.data()));
        TestRunUntilIdle();
        // A failed ASSERT returns from StartOn only; the calling test carries on.
        ASSERT_EQ(AppMode, ModePlay);
        ASSERT_NE(CurrentMmio, nullptr) << "the file is open for playing";
    }
};

TEST_F(InfoCommand, VariableRateMp3ShowsTheSummaryThenTheDetail)
{
    std::string path = Fixtures::Get().Path("vbr.mp3");
    StartOn(path);
    std::map<int, std::string> info, detail;
    std::string report;
    auto seen = RunScript(
        {
            {"InfoBox",
             [&](HWND dlg) {
                 for (int id = 301; id <= 308; id++)
                     info[id] = ItemText(dlg, id);
             },
             300},
            {"InfoDetail",
             [&](HWND dlg) {
                 for (int id : {161, 176, 177, 178, 181, 183})
                     detail[id] = ItemText(dlg, id);
                 // With no report window `report` stays empty, and the searches in it below fail
                 // with a message.
                 if (DetailEdit)
                     report = WindowText(DetailEdit);
             },
             IDOK},
        },
        [] { TestChooseMenuItem(MainWindow, IDM_INFO); });
    ASSERT_EQ(seen.size(), 2u);

    // The summary comes from the format the engine opened the file with.
    long size = (long)std::filesystem::file_size(path);
    char dataSize[32];
    // Whole kilobytes, rounded down and right-aligned in seven places, the same form the dialog
    // uses.
    snprintf(dataSize, sizeof dataSize, "%7ld KB", size / 1024);
    EXPECT_EQ(info[302], "44kHz");
    EXPECT_EQ(info[304], "2");
    EXPECT_EQ(info[305], "Bit Rate");
    // The average rate depends on how the file was encoded, so only the unit is checked.
    EXPECT_NE(info[306].find(" kbps"), std::string::npos) << info[306];
    EXPECT_EQ(info[307], "Data Size");
    EXPECT_EQ(info[308], dataSize);

    EXPECT_EQ(detail[161], "FFF");
    EXPECT_EQ(detail[176], std::to_string(size));
    // The format tag in decimal: 85 is 0x55, MPEG Layer 3.
    EXPECT_EQ(detail[177], "85");
    EXPECT_EQ(detail[181], "44100");
    EXPECT_NE(report.find("VBR\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Xing\r\ntime="), std::string::npos) << report;
    EXPECT_NE(detail[178].find(" sec"), std::string::npos) << detail[178];
    // StartOn has checked that the file was open, so this shows that Info itself closed it.
    EXPECT_EQ(CurrentMmio, nullptr) << "Info closes the current file";
}

TEST_F(InfoCommand, OkEndsAfterTheSummary)
{
    StartOn(Fixtures::Get().Path("tone.wav"));
    std::map<int, std::string> info;
    auto seen = RunScript({{"InfoBox",
                            [&](HWND dlg) {
                                for (int id : {302, 304, 305, 306, 308})
                                    info[id] = ItemText(dlg, id);
                            },
                            IDOK}},
                          [] { TestChooseMenuItem(MainWindow, IDM_INFO); });
    EXPECT_EQ(seen.size(), 1u) << "OK opens nothing more";
    EXPECT_EQ(info[302], "44kHz");
    EXPECT_EQ(info[304], "2");
    EXPECT_EQ(info[305], "Bits");
    EXPECT_EQ(info[306], "   16 bit");
    EXPECT_EQ(info[308], "   2.0 sec");
}

TEST_F(InfoCommand, ThreeDimensionItemTogglesTheLook)
{
    StartOn(Fixtures::Get().Path("tone.wav"));
    dialog3d = 1;
    // SendMessage returns after the toggle is done, so it takes effect before the button click is
    // handled. The first dialog turns 1 into 0 and the second turns it back to 1.
    RunScript({{"InfoBox", [&](HWND dlg) { SendMessage(dlg, WM_SYSCOMMAND, IDM_3DLOOK, 0); }, 300},
               {"InfoDetail", [&](HWND dlg) { SendMessage(dlg, WM_SYSCOMMAND, IDM_3DLOOK, 0); }, IDOK}},
              [] { TestChooseMenuItem(MainWindow, IDM_INFO); });
    EXPECT_EQ(dialog3d, 1) << "toggled twice";
    // A single toggle this time, which shows that the 1 above did not come from the command doing
    // nothing.
    RunScript({{"InfoBox", [&](HWND dlg) { SendMessage(dlg, WM_SYSCOMMAND, IDM_3DLOOK, 0); }, IDOK}},
              [] { TestChooseMenuItem(MainWindow, IDM_INFO); });
    EXPECT_EQ(dialog3d, 0);
}

}  // namespace
