// Dialogs from templates: every control kind, the focus rule, navigation,
// notifications, dialog units and the modal loop.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/platform_ui/ui_fixture.h"

namespace {

// Runs each test's checks inside a live modal dialog. Run arms a callback, then DialogBox opens
// the template with TESTDLG as its procedure and blocks until the dialog ends. TESTDLG fills the
// controls and logs what it is told in Notes, which the tests read directly or through
// CommandsFrom. A dialog procedure has no access to the fixture, so the log and the settings are
// shared at file level; SetUp resets the log, InitResult and OwnerPosts before each test.
struct Note {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Note> Notes;  // WM_COMMAND and WM_HSCROLL the dialog received
BOOL InitResult = TRUE;
int InitFocusId = 0;  // with InitResult FALSE: the control the procedure focuses
// Counts the WM_USER + 1 messages dispatched to the owner; file level, so that window procedure
// and wait condition can both be lambdas without captures.
int OwnerPosts = 0;

BOOL CALLBACK TESTDLG(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        SendDlgItemMessage(dlg, IDC_T_COMBO, CB_ADDSTRING, 0, (LPARAM) "8 bit");
        SendDlgItemMessage(dlg, IDC_T_COMBO, CB_ADDSTRING, 0, (LPARAM) "16 bit");
        SendDlgItemMessage(dlg, IDC_T_COMBO, CB_SETCURSEL, 0, 0);
        // The range goes first because positions are clamped to it.
        SetScrollRange(GetDlgItem(dlg, IDC_T_SCROLL), SB_CTL, -120, 120, FALSE);
        SetScrollPos(GetDlgItem(dlg, IDC_T_SCROLL), SB_CTL, 0, FALSE);
        // Returning FALSE leaves the focus to the procedure, so it has to be set here.
        if (!InitResult) SetFocus(GetDlgItem(dlg, InitFocusId));
        return InitResult;
    case WM_COMMAND:
    case WM_HSCROLL:
        // Logged before the dialog may end, so the closing IDOK or IDCANCEL is in Notes too.
        Notes.push_back(Note{msg, wParam, lParam});
        // The msg test is needed because scroll codes share these numbers: SB_LINEDOWN is 1 like
        // IDOK and SB_PAGEUP is 2 like IDCANCEL, so scrolling would close the dialog.
        if (msg == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) EndDialog(dlg, (INT_PTR)wParam);
        return TRUE;
    }
    return FALSE;
}

struct DialogTest : UiTest {
    void SetUp() override {
        UiTest::SetUp();
        Notes.clear();
        InitResult = TRUE;
        OwnerPosts = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_USER + 1) ++OwnerPosts;
            return DefWindowProc(h, m, w, l);
        };
        wc.lpszClassName = "Owner";
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        RegisterClass(&wc);
        owner = CreateWindow("Owner", "Owner", WS_OVERLAPPED | WS_CAPTION, 50, 50, 400, 300, nullptr, nullptr,
                             TestInstance(), nullptr);
        ShowWindow(owner, SW_SHOW);
    }
    // Runs the dialog; `inside` runs in its modal loop (it need not end the dialog).
    INT_PTR Run(const char *name, std::function<void(HWND)> inside) {
        // Has to come before DialogBox, which does not return until the dialog is over.
        TestOnNextDialog(std::move(inside));
        return DialogBox(TestInstance(), name, owner, TESTDLG);
    }
    // Picks the logged commands with this control id in wParam and this code in the high word of
    // lParam. Notes spans all the dialogs a test has run, not just the last one.
    std::vector<Note> CommandsFrom(int id, UINT code) {
        std::vector<Note> out;
        for (const Note &n : Notes)
            if (n.msg == WM_COMMAND && (int)n.wParam == id && HIWORD(n.lParam) == code) out.push_back(n);
        return out;
    }
    HWND owner = nullptr;
};

TEST_F(DialogTest, EveryControlKindIsCreatedFromTheTemplate) {
    // The name is in lower case so that the lookup must ignore case; the template name checked
    // below keeps the resource's spelling.
    Run("testdlg", [](HWND dlg) {
        struct Expect {
            int id;
            const char *cls;
            const char *text;
        } const kControls[] = {
            {IDC_T_LABEL, "STATIC", "&Name:"},     {IDC_T_ICON, "STATIC", "testicon"},
            {IDC_T_EDIT, "EDIT", "first"},         {IDC_T_MEMO, "EDIT", "line one\r\nline two"},
            {IDC_T_COMBO, "COMBOBOX", "8 bit"},    {IDC_T_SCROLL, "SCROLLBAR", ""},
            {IDC_T_GROUP, "BUTTON", "Channels"},   {IDC_T_RADIO1, "BUTTON", "&Mono"},
            {IDC_T_CHECK, "BUTTON", "&Peak hold"}, {IDOK, "BUTTON", "OK"},
        };
        char text[64], cls[32];
        for (const Expect &e : kControls) {
            HWND c = GetDlgItem(dlg, e.id);
            // A fatal failure leaves only this lambda, skipping EndDialog; the dialog then ends as
            // an unanswered one does, with IDCANCEL.
            ASSERT_TRUE(c) << e.id;
            GetClassName(c, cls, sizeof cls);
            EXPECT_STREQ(cls, e.cls) << e.id;
            GetWindowText(c, text, sizeof text);
            EXPECT_STREQ(text, e.text) << e.id;
        }
        EXPECT_EQ(TestDialogTemplate(dlg), "TESTDLG") << "the resource's own name";
        // Dialog units become pixels with the dialog font's base units.
        RECT du{50, 6, 150, 18};
        // Converts in place. The edit is expected at (50, 6) and 100 by 12 units in size, hence
        // the corner (150, 18).
        MapDialogRect(dlg, &du);
        RECT r;
        GetWindowRect(GetDlgItem(dlg, IDC_T_EDIT), &r);
        POINT p{r.left, r.top};
        // GetWindowRect answers in screen coordinates, while a template places its controls
        // relative to the dialog's client area.
        ScreenToClient(dlg, &p);
        EXPECT_EQ(p.x, du.left);
        EXPECT_EQ(p.y, du.top);
        // The size is mapped from the origin, as subtracting two mapped edges can round
        // differently: at 13 pixels to 8 units, rounding to nearest, 18 and 6 give 29 - 10 = 19,
        // but 12 gives 20.
        RECT size{0, 0, 100, 12};
        MapDialogRect(dlg, &size);
        EXPECT_EQ(r.right - r.left, size.right);
        EXPECT_EQ(r.bottom - r.top, size.bottom);
        EXPECT_FALSE(IsWindowEnabled(GetParent(dlg))) << "the owner is disabled while the dialog runs";
        EndDialog(dlg, 42);
    });
    // Checked after Run, since the owner is still disabled while the callback runs.
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, ResultComesFromEndDialogAndAMissingTemplateGivesMinusOne) {
    EXPECT_EQ(Run("TESTDLG", [](HWND dlg) { EndDialog(dlg, 42); }), 42);
    // Called directly rather than through Run, because no dialog appears in which an armed
    // callback could run.
    EXPECT_EQ(DialogBox(TestInstance(), "NOSUCH", owner, TESTDLG), -1);
}

TEST_F(DialogTest, FocusRuleOfInitDialog) {
    HWND focused = nullptr;
    Run("TESTDLG", [&](HWND dlg) {
        focused = GetFocus();
        EXPECT_EQ(focused, GetDlgItem(dlg, IDC_T_EDIT)) << "TRUE: the first tab stop";
        EndDialog(dlg, 0);
    });
    // Both settings are read during WM_INITDIALOG, so they must be in place before Run opens the
    // dialog.
    InitResult = FALSE;
    InitFocusId = IDC_T_CHECK;
    Run("TESTDLG", [&](HWND dlg) {
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_T_CHECK)) << "FALSE: the procedure's choice stays";
        EndDialog(dlg, 0);
    });
}

TEST_F(DialogTest, TabArrowsEnterAndEscapeNavigateAsADialogManagerDoes) {
    INT_PTR r = Run("TESTDLG", [](HWND dlg) {
        TestKey(VK_TAB);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_T_MEMO));
        // With the last argument true, Tab goes backwards, from the memo to the edit.
        TestKey(VK_TAB, false, true);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_T_EDIT));
        // Moving a control in z-order moves it in the tab order.
        SetWindowPos(GetDlgItem(dlg, IDCANCEL), GetDlgItem(dlg, IDC_T_EDIT), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        TestKey(VK_TAB);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
        // Arrows move within a group and choose the radio button they land on.
        SetFocus(GetDlgItem(dlg, IDC_T_RADIO1));
        TestKey(VK_DOWN);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_T_RADIO2));
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_T_RADIO2), (UINT)BST_CHECKED);
        SetFocus(GetDlgItem(dlg, IDC_T_EDIT));
        // No EndDialog is needed here: the key presses the default button, and TESTDLG ends the
        // dialog on the IDOK it receives.
        TestKey(VK_RETURN);  // the default button, from an edit
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(Run("TESTDLG", [](HWND) { TestKey(VK_ESCAPE); }), IDCANCEL);
    // Notes holds both runs. The first one only moved the focus to Cancel, so the single command
    // comes from Escape.
    EXPECT_EQ(CommandsFrom(IDCANCEL, BN_CLICKED).size(), 1u);
}

TEST_F(DialogTest, ButtonsCheckAndGroupAutomatically) {
    Run("TESTDLG", [this](HWND dlg) {
        TestClickDlgItem(IDC_T_RADIO1);
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_T_RADIO1), 1u);
        TestClickDlgItem(IDC_T_RADIO2);
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_T_RADIO1), 0u) << "auto radio buttons of a group exclude each other";
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_T_RADIO2), 1u);
        TestClickDlgItem(IDC_T_CHECK);
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_T_CHECK), 1u);
        TestClickDlgItem(IDC_T_CHECK);
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_T_CHECK), 0u);
        // Taken after the clicks, so that only messages caused by the two calls below could change
        // the count.
        size_t before = Notes.size();
        CheckDlgButton(dlg, IDC_T_CHECK, BST_CHECKED);
        // Checks the last id and clears the others in the range, which is why the second radio
        // button is off afterwards.
        CheckRadioButton(dlg, IDC_T_RADIO1, IDC_T_RADIO2, IDC_T_RADIO1);
        EXPECT_EQ(Notes.size(), before) << "setting a check sends no notification";
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_T_RADIO2), 0u);
        // The two clicks above; CheckDlgButton added none.
        EXPECT_EQ(CommandsFrom(IDC_T_CHECK, BN_CLICKED).size(), 2u);
        EndDialog(dlg, 0);
    });
}

TEST_F(DialogTest, EditAndComboNotifyTheUsersChangesOnly) {
    Run("TESTDLG", [this](HWND dlg) {
        HWND edit = GetDlgItem(dlg, IDC_T_EDIT);
        SendMessage(edit, EM_LIMITTEXT, 5, 0);
        TestTypeText(edit, "abcdefgh");
        char buf[16];
        EXPECT_EQ(GetDlgItemText(dlg, IDC_T_EDIT, buf, sizeof buf), 5u) << "EM_LIMITTEXT holds typing back";
        EXPECT_STREQ(buf, "abcde");
        // A buffer of 3 holds two characters and the terminator.
        EXPECT_EQ(GetDlgItemText(dlg, IDC_T_EDIT, buf, 3), 2u) << "cut to the buffer";
        EXPECT_STREQ(buf, "ab");
        // Asks only for at least one notification, so it does not matter whether typing reports
        // each character or the whole text.
        EXPECT_FALSE(CommandsFrom(IDC_T_EDIT, EN_CHANGE).empty());

        HWND memo = GetDlgItem(dlg, IDC_T_MEMO);
        // Both ends lie far past the text, which puts an empty selection at its end, so the
        // replacement below is appended.
        SendMessage(memo, EM_SETSEL, 0x7FFF, 0x7FFF);
        SendMessage(memo, EM_REPLACESEL, 0, (LPARAM) "\r\nthree");
        GetWindowText(memo, buf, sizeof buf);
        // The 16 byte buffer leaves 15 for text: 8 for the first line, 2 for CR LF and 5 for "line
        // ".
        EXPECT_STREQ(buf, "line one\r\nline ") << "multiline text keeps CR LF, cut at 15 bytes";
        // The length is that of the whole text, 8 + 2 + 8 + 2 + 5 = 25, whatever the buffer held.
        EXPECT_EQ(GetWindowTextLength(memo), (int)strlen("line one\r\nline two\r\nthree"));

        HWND combo = GetDlgItem(dlg, IDC_T_COMBO);
        EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
        // TESTDLG has already set the selection this way during WM_INITDIALOG, so a notification
        // would be in the log by now.
        EXPECT_TRUE(CommandsFrom(IDC_T_COMBO, CBN_SELCHANGE).empty()) << "CB_SETCURSEL is silent";
        TestSelectCombo(combo, 1);
        EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(CommandsFrom(IDC_T_COMBO, CBN_SELCHANGE).size(), 1u);
        // The list has two entries, so index 5 is refused, and the refusal also clears the
        // selection, as the next line shows.
        EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 5, 0), CB_ERR);
        EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
        EndDialog(dlg, 0);
    });
}

TEST_F(DialogTest, ScrollBarReportsActionsAndShowsOnlyWhatTheProgramSets) {
    Run("TESTDLG", [](HWND dlg) {
        HWND sb = GetDlgItem(dlg, IDC_T_SCROLL);
        TestScroll(sb, SB_LINEDOWN);
        TestScroll(sb, SB_PAGEUP);
        TestScroll(sb, SB_THUMBTRACK, 30);
        TestScroll(sb, SB_THUMBPOSITION, 40);
        std::vector<std::pair<int, int>> got;  // (code, position) of each WM_HSCROLL
        for (const Note &n : Notes) {
            // End-of-scroll messages are left out, so the count below does not depend on how many
            // accompany the actions.
            if (n.msg != WM_HSCROLL || n.wParam == SB_ENDSCROLL) continue;
            EXPECT_EQ(HIWORD(n.lParam), (WORD)(uintptr_t)sb) << "the scroll bar's handle in the high word";
            // The cast to SHORT restores the sign: the range starts at -120, and a position of -5
            // would otherwise read as 65531.
            got.push_back({(int)n.wParam, (int)(SHORT)LOWORD(n.lParam)});
        }
        // Fatal, because the lines below index four entries.
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0].first, SB_LINEDOWN);
        EXPECT_EQ(got[1].first, SB_PAGEUP);
        EXPECT_EQ(got[2], std::make_pair((int)SB_THUMBTRACK, 30));
        EXPECT_EQ(got[3], std::make_pair((int)SB_THUMBPOSITION, 40));
        EXPECT_EQ(GetScrollPos(sb, SB_CTL), 0) << "the program never moved it";
        SetScrollPos(sb, SB_CTL, 500, TRUE);
        EXPECT_EQ(GetScrollPos(sb, SB_CTL), 120) << "clamped to the range";
        EndDialog(dlg, 0);
    });
}

TEST_F(DialogTest, ModalLoopKeepsDispatchingPostedAndDeviceMessages) {
    HWND o = owner;
    Run("TESTDLG", [o](HWND dlg) {
        PostMessage(o, WM_USER + 1, 0, 0);
        std::thread device([o] { PostMessage(o, WM_USER + 1, 0, 0); });
        // Joined before waiting, so both messages are already posted when the loop is given its
        // chance to dispatch them.
        device.join();
        // The count rises only when the owner's window procedure runs, so this waits for delivery,
        // not merely for the posting.
        EXPECT_TRUE(TestRunUntil([] { return OwnerPosts == 2; }, 1000));
        EndDialog(dlg, 0);
    });
    EXPECT_EQ(OwnerPosts, 2);
}

TEST_F(DialogTest, AnUnansweredDialogIsCancelledInsteadOfHanging) {
    // Capturing must start before the dialog runs, as the message is written while it is being
    // cancelled.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run("TESTDLG", [](HWND) {}), IDCANCEL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cancelled"), std::string::npos);
}

TEST_F(DialogTest, ScreenshotsOfBothLooks) {
    std::filesystem::create_directories(UI_TEST_OUT_DIR);
    for (const char *name : {"TESTDLG", "TESTDLG3D"}) {
        // "TESTDLG" has seven characters, so name[7] is its terminator and selects "plain"; in
        // "TESTDLG3D" it is '3' and selects "3d". The background check below uses the same test.
        std::string path = std::string(UI_TEST_OUT_DIR) + "/dialog-" + (name[7] ? "3d" : "plain") + ".png";
        // Removes the picture of an earlier run, which could otherwise pass the size check when
        // saving fails.
        std::filesystem::remove(path);
        Run(name, [&](HWND dlg) {
            // Lets pending painting finish before the window is saved and its pixel read.
            TestRunUntilIdle();
            EXPECT_TRUE(TestSaveWindowPng(dlg, path.c_str()));
            // The looks differ in the dialog's background.
            COLORREF bg = TestGetPixel(dlg, 1, 1);
            EXPECT_EQ(bg, GetSysColor(name[7] ? COLOR_BTNFACE : COLOR_WINDOW));
            EndDialog(dlg, 0);
        });
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
    }
}

}  // namespace

namespace {

// Returns the file's bytes unchanged, or an empty string if it cannot be opened; two missing
// pictures would therefore compare equal and fail the tests for difference.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A static's mnemonic is underlined as a button's is: "&Name:" does not look
// like "Name:", while "&&" is a plain ampersand and SS_NOPREFIX shows the text
// as it is.
TEST_F(DialogTest, StaticLabelsUnderlineTheirMnemonic) {
    std::filesystem::create_directories(UI_TEST_OUT_DIR);
    const std::string dir = std::string(UI_TEST_OUT_DIR) + "/";
    Run("TESTDLG", [&](HWND dlg) {
        // All three pictures are taken of this one control, so that the text is what differs
        // between them.
        HWND label = GetDlgItem(dlg, IDC_T_LABEL);
        struct {
            const char *text;
            const char *file;
        } const kShots[] = {
            {"&Name:", "label-mnemonic.png"}, {"Name:", "label-plain.png"}, {"N&&ame:", "label-amp.png"}};
        for (auto &s : kShots) {
            SetWindowText(label, s.text);
            // The new text has to be painted before the picture is taken, or it could still show
            // the previous one.
            TestRunUntilIdle();
            EXPECT_TRUE(TestSaveWindowPng(label, (dir + s.file).c_str()));
        }
        EndDialog(dlg, 0);
    });
    EXPECT_NE(ReadFile(dir + "label-mnemonic.png"), ReadFile(dir + "label-plain.png")) << "no underline under N";
    EXPECT_NE(ReadFile(dir + "label-amp.png"), ReadFile(dir + "label-plain.png")) << "&& shows an ampersand";
}

}  // namespace
