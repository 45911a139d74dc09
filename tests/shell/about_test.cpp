// The About box, the 3-D look of every dialog, the string table and the
// pictures of the main window.
#include "fixture.h"
#include "engine/messages.h"

#include <cstring>

namespace shelltest {
namespace {

// The box is opened modeless, so the caller gets its window back at once, can read it and send it
// messages, and has to destroy it itself.
HWND OpenAbout() { return CreateDialog(TestInstance(), "ABOUT", MainWindow, ABOUTBOX); }

// The buffer starts empty, so an item that gives no text reads as "". At most 255 characters come
// back.
std::string ItemText(HWND dlg, int id) {
    char t[256] = "";
    GetDlgItemText(dlg, id, t, (int)sizeof t);
    return t;
}

// The result points into a static vector that the next call replaces, so it must be used before
// SysItem is called again. It is null when the menu has no such item; callers that dereference it
// at once rely on the item being there.
const TestMenuItem *SysItem(HWND dlg, UINT id) {
    static std::vector<TestMenuItem> items;
    // FALSE asks for the window's own system menu as it stands. TRUE would put the default menu
    // back and lose any added item.
    items = TestMenuItems(GetSystemMenu(dlg, FALSE));
    for (const TestMenuItem &i : items)
        if (i.id == id && !i.separator) return &i;
    return nullptr;
}

TEST_F(ShellProgram, AboutBoxEnglishTextsAndDeviceLine) {
    // The two counts differ so that a mix-up of input and output would show in item 204, which
    // must read 2 for recording and 1 for playing.
    TestSimSetDeviceCount(TEST_AUDIO_IN, 2);
    TestSimSetDeviceCount(TEST_AUDIO_OUT, 1);
    ASSERT_TRUE(Start("-e"));
    HWND dlg = OpenAbout();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg), "About KELDAP");
    EXPECT_EQ(ItemText(dlg, 201), "KELDAP Version 0.17");
    EXPECT_EQ(ItemText(dlg, 205), "the KELDAP developers");
    EXPECT_EQ(ItemText(dlg, 203), "16 bits");
    // A search from the end that starts at position 0 can match only there, so this is a test for
    // a prefix. What follows the prefix is left open; the next line only requires that something
    // does.
    EXPECT_EQ(ItemText(dlg, 202).rfind("built with ", 0), 0u);
    EXPECT_GT(ItemText(dlg, 202).size(), std::strlen("built with "));
    EXPECT_EQ(ItemText(dlg, 206), "This is free software");
    EXPECT_EQ(ItemText(dlg, 204), "record device= 2  play device= 1");
    const TestMenuItem *item = SysItem(dlg, IDM_3DLOOK);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "&Three dimension");
    EXPECT_TRUE(item->checked);
    EXPECT_TRUE(GetWindowLong(dlg, GWL_STYLE) & DS_3DLOOK);
    EXPECT_TRUE(TestSaveWindowPng(dlg, OutPath("about-en.png").c_str()));
    DestroyWindow(dlg);
}

TEST_F(ShellProgram, AboutBoxJapaneseTexts) {
    // Start gets no switch here, so character set 128, chosen beforehand, is what brings up the
    // Japanese texts.
    TestSetOemCharSet(128);
    ASSERT_TRUE(Start());
    HWND dlg = OpenAbout();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(ItemText(dlg, 205), "KELDAP 開発チーム");
    EXPECT_EQ(ItemText(dlg, 203), "16 bit 版");
    EXPECT_NE(ItemText(dlg, 202).find(" でビルド"), std::string::npos);
    EXPECT_EQ(ItemText(dlg, 206), "これはフリーソフトです");
    EXPECT_EQ(ItemText(dlg, 204), "録音ﾃﾞﾊﾞｲｽ= 1個  再生ﾃﾞﾊﾞｲｽ= 1個");
    EXPECT_EQ(SysItem(dlg, IDM_3DLOOK)->text, "３Ｄ表示(\x1ET\x1Fｻ)");
    EXPECT_TRUE(TestSaveWindowPng(dlg, OutPath("about-ja.png").c_str()));
    DestroyWindow(dlg);
}

// The look is held in the global dialog3d and not in one box. Each toggle has to change the
// global, the window style and the check mark together, and a box opened later has to take the
// value over.
TEST_F(ShellProgram, ToggleThreeDimensionTwiceAndAcrossDialogs) {
    ASSERT_TRUE(Start());
    HWND dlg = OpenAbout();
    ASSERT_NE(dlg, nullptr);
    SendMessage(dlg, WM_SYSCOMMAND, IDM_3DLOOK, 0);
    EXPECT_EQ(dialog3d, 0);
    EXPECT_FALSE(GetWindowLong(dlg, GWL_STYLE) & DS_3DLOOK);
    EXPECT_FALSE(SysItem(dlg, IDM_3DLOOK)->checked);
    DestroyWindow(dlg);

    dlg = OpenAbout();  // the next dialog opens with the new look
    EXPECT_FALSE(GetWindowLong(dlg, GWL_STYLE) & DS_3DLOOK);
    EXPECT_FALSE(SysItem(dlg, IDM_3DLOOK)->checked);
    SendMessage(dlg, WM_SYSCOMMAND, IDM_3DLOOK, 0);
    EXPECT_EQ(dialog3d, 1);
    EXPECT_TRUE(GetWindowLong(dlg, GWL_STYLE) & DS_3DLOOK);
    EXPECT_TRUE(SysItem(dlg, IDM_3DLOOK)->checked);
    DestroyWindow(dlg);
}

TEST_F(ShellProgram, NoThreeDimensionItemBefore395) {
    TestSetVersion(Version310);
    ASSERT_TRUE(Start());
    // Set after Start, so whatever value the start-up left there does not matter.
    dialog3d = 0;
    HWND dlg = OpenAbout();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(SysItem(dlg, IDM_3DLOOK), nullptr);
    DestroyWindow(dlg);
}

// The counter lives outside the test because the hook is a plain function with no state of its
// own. The test sets it to 0 after opening the box, so only calls made by the toggle count.
static int HookCalls;
static void CountHook(HWND) { HookCalls++; }

TEST_F(ShellProgram, ApplyDialog3dRunsTheRegisteredRelayout) {
    ASSERT_TRUE(Start());
    HWND dlg = OpenAbout();
    HookCalls = 0;
    Dialog3dHook = CountHook;
    ToggleDialog3d(dlg);
    EXPECT_EQ(HookCalls, 1);
    // The hook is a global that outlives the test. It is cleared before the window goes, so that
    // no later dialog calls CountHook.
    Dialog3dHook = nullptr;
    DestroyWindow(dlg);
}

// RecreateControl puts a control with the same id, text and size in place of the old one, and
// dialog3d decides its frame: 1 gives WS_EX_CLIENTEDGE without WS_BORDER, 0 gives the reverse.
// After each call the handle it returned is the one to use.
TEST_F(ShellProgram, RecreateControlSwapsBorderForClientEdge) {
    ASSERT_TRUE(Start());
    HWND dlg = OpenAbout();
    // For a child window the menu argument carries the control's id. This is the 300 that
    // GetDlgItem and RecreateControl look up below.
    HWND edit = CreateWindowEx(0, "EDIT", "typed", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 20, 60, 14, dlg,
                               (HMENU)(UINT_PTR)300, TestInstance(), nullptr);
    ASSERT_NE(edit, nullptr);
    RECT before;
    // Measured before the call, because afterwards id 300 answers with the new handle.
    GetWindowRect(edit, &before);
    // dialog3d is written directly instead of through ToggleDialog3d, so that only this one
    // control is rebuilt.
    dialog3d = 1;
    HWND fresh = RecreateControl(dlg, 300, "edit");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetDlgItem(dlg, 300), fresh);
    EXPECT_TRUE(GetWindowLong(fresh, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(GetWindowLong(fresh, GWL_STYLE) & WS_BORDER);
    EXPECT_EQ(Text(fresh), "typed");
    RECT after;
    GetWindowRect(fresh, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    dialog3d = 0;
    fresh = RecreateControl(dlg, 300, "edit");
    EXPECT_FALSE(GetWindowLong(fresh, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(GetWindowLong(fresh, GWL_STYLE) & WS_BORDER);
    DestroyWindow(dlg);
}

TEST_F(ShellProgram, AboutBoxCannotMoveDuringAnUnpausedRecording) {
    ASSERT_TRUE(Start("-r -m -8000"));
    ASSERT_TRUE(Running);
    HWND dlg = OpenAbout();
    // The dialog procedure is called directly because its return value is what counts: 1 means it
    // has dealt with the message, so the move goes no further, and 0 leaves the message to the
    // default handling.
    EXPECT_EQ(ABOUTBOX(dlg, WM_SYSCOMMAND, SC_MOVE, 0), 1);
    EXPECT_EQ(ABOUTBOX(dlg, WM_GETMINMAXINFO, 0, 0), 1);
    ABOUTBOX(dlg, WM_INITMENU, 0, 0);
    EXPECT_FALSE(SysItem(dlg, SC_MOVE)->enabled);
    // Only the flag changes; the recording itself goes on. WM_INITMENU is sent again below because
    // the Move item is brought up to date when the menu is about to open. The flag goes back to 0
    // before the box is destroyed.
    Paused = 1;
    EXPECT_EQ(ABOUTBOX(dlg, WM_SYSCOMMAND, SC_MOVE, 0), 0);
    EXPECT_EQ(ABOUTBOX(dlg, WM_GETMINMAXINFO, 0, 0), 0);
    ABOUTBOX(dlg, WM_INITMENU, 0, 0);
    EXPECT_TRUE(SysItem(dlg, SC_MOVE)->enabled);
    Paused = 0;
    DestroyWindow(dlg);
}

// The About command runs the box modally; a timer inside its loop closes it.
static std::string SeenTemplate;
// The timer is killed first so that it fires only once. The template name is taken before the
// click, since the dialog may be gone after it. With no dialog open the name stays empty and the
// test's comparison fails.
static void CALLBACK CloseActiveDialog(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    HWND dlg = TestActiveDialog();
    SeenTemplate = dlg ? TestDialogTemplate(dlg) : "";
    if (dlg) TestClickDlgItem(IDOK);
}

TEST_F(ShellProgram, AboutCommandRunsTheModalBox) {
    ASSERT_TRUE(Start());
    SeenTemplate.clear();
    // The timer has to be set before the command is sent: SendMessage does not return until the
    // box has closed, so nothing after it could close the box.
    SetTimer(MainWindow, 77, 10, CloseActiveDialog);
    SendMessage(MainWindow, WM_COMMAND, IDM_ABOUT, 0);
    EXPECT_EQ(SeenTemplate, "ABOUT");
    EXPECT_EQ(TestActiveDialog(), nullptr);
}

TEST_F(ShellProgram, StringTableHasTheNumberedEntries) {
    ASSERT_TRUE(Start());
    // The ids come in groups that start at multiples of 16, with gaps between them. They add up to
    // 6 + 5 * 5 + 4 + 4 = 39, which must equal StringTableCount, so an entry added to the table
    // without being listed here fails the test.
    const UINT ids[] = {0, 1, 2, 3, 4, 5, 16, 17, 18, 19, 20, 32, 33, 34, 35, 36, 48, 49, 50, 51, 52, 64, 65, 66, 67,
                        68, 80, 81, 82, 83, 84, 96, 97, 98, 99,
                        // the additions' texts
                        100, 101, 102, 103};
    EXPECT_EQ(StringTableCount, 39);
    for (UINT id : ids) {
        EXPECT_STRNE(LoadText(id), "") << id;
        EXPECT_NE(JapaneseText((int)id), nullptr) << id;
    }
    EXPECT_STREQ(LoadText(0), "Disk Full or I/O Error!\nRecording Stop.");
    EXPECT_STREQ(LoadText(99), "Play Open");
    // Id 6 lies in the gap between 5 and 16. An unknown id gives an empty string and not null.
    EXPECT_STREQ(LoadText(6), "");
}

// The boxes are recorded in the order of the five calls, so each index below belongs to one call.
// The size is asserted first because reading past the end of the list would be undefined.
TEST_F(ShellProgram, MessageBoxConventions) {
    ASSERT_TRUE(Start("-e"));
    ShowMessage(MSG_NO_SUPPORT, MSGV_INPUT);
    ShowMessageNumbers(MSG_CANT_READ_DATA, 2, 4096L);
    ShowDiagnostic("waveInAddBuffer", MainWindow);
    // The language is switched by the flag alone, between two calls with the same message number,
    // so the text must be chosen when the box is shown and not at start-up.
    JapaneseUi = 1;
    ShowMessage(MSG_NO_SUPPORT, MSGV_OUTPUT);
    ShowMessage(MSG_CANT_OPEN_WAVEOUT, MSGV_ALLOCATED_OPEN);
    JapaneseUi = 0;
    const auto &boxes = TestMessageBoxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, "No support this format");
    EXPECT_EQ(boxes[0].owner, MainWindow);
    EXPECT_EQ(boxes[0].caption, "KELDAP");
    EXPECT_EQ(boxes[0].flags, (UINT)MB_ICONEXCLAMATION);
    // The two numbers are appended to the message text, each after a blank.
    EXPECT_EQ(boxes[1].text, "can't read data. 2 4096");
    EXPECT_EQ(boxes[2].text, "waveInAddBuffer");
    EXPECT_EQ(boxes[2].flags, (UINT)MB_OK);
    EXPECT_EQ(boxes[3].text, "この形式を再生できるドライバがありません。");
    EXPECT_EQ(boxes[4].text, "他のソフトが再生回路を使っています。");
}

// The pictures of the main window: English and Japanese, light and dark.
TEST_F(ShellProgram, Screenshots) {
    WriteWave(dir / "interview.wav", 22050, 2, 16, 500);
    struct {
        const char *name;
        int charSet;
        bool dark;
    } shots[] = {{"main-en-light.png", 255, false},
                 {"main-en-dark.png", 255, true},
                 {"main-ja-light.png", 128, false},
                 {"main-ja-dark.png", 128, true}};
    for (auto &s : shots) {
        // The third round sets no colours and still expects the light scheme, so this reset also
        // has to drop the dark colours of the second. Character set and colours are therefore set
        // after it, and before Start.
        ResetUi();
        TestSetOemCharSet(s.charSet);
        if (s.dark) {
            TestSetSysColor(COLOR_WINDOW, RGB(30, 30, 30));
            TestSetSysColor(COLOR_WINDOWTEXT, RGB(230, 230, 230));
            TestSetSysColor(COLOR_BTNFACE, RGB(50, 50, 50));
            TestSetSysColor(COLOR_BTNTEXT, RGB(230, 230, 230));
        }
        // The quotes keep the path one argument even if the folder's name contains " -".
        std::string line = "\"" + (dir / "interview.wav").string() + "\"";
        ASSERT_TRUE(Start(line.c_str()));
        // The whole window is repainted and the queue emptied before a pixel is read or the
        // picture saved.
        InvalidateRect(MainWindow, nullptr, TRUE);
        TestRunUntilIdle();
        EXPECT_EQ(DarkBackground, s.dark) << s.name;
        // The text area is white in the light scheme and black in the dark one; the meter black.
        COLORREF text = TestGetPixel(MainWindow, 30 * CharUnit, 6 * LineUnit + LineUnit / 2);
        EXPECT_EQ(text, s.dark ? RGB(0, 0, 0) : RGB(255, 255, 255)) << s.name;
        EXPECT_TRUE(TestSaveWindowPng(MainWindow, OutPath(s.name).c_str())) << s.name;
        DestroyWindow(MainWindow);
    }
}

// The background counts as light only when the window colour is brighter than the text colour: 128
// against 128 is dark, 255 against 0 is light. DecideColours reads the system colours when called,
// so it has to be called again after each change.
TEST_F(ShellProgram, EqualBrightnessCountsAsDark) {
    ASSERT_TRUE(Start());
    TestSetSysColor(COLOR_WINDOW, RGB(128, 128, 128));
    TestSetSysColor(COLOR_WINDOWTEXT, RGB(128, 128, 128));
    DecideColours();
    EXPECT_TRUE(DarkBackground);
    TestSetSysColor(COLOR_WINDOWTEXT, RGB(0, 0, 0));
    TestSetSysColor(COLOR_WINDOW, RGB(255, 255, 255));
    DecideColours();
    EXPECT_FALSE(DarkBackground);
}

TEST_F(ShellProgram, LargeSystemFontsGiveTheDoubleLayout) {
    ASSERT_TRUE(Start("-e"));
    WORD normalLine = LineUnit, normalChar = CharUnit;
    EXPECT_EQ(scale, 1);
    NONCLIENTMETRICS ncm{};
    // SystemParametersInfo needs the structure's size filled in before the call.
    ncm.cbSize = sizeof ncm;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    // A negative height gives the character height in pixels. The menu font stays small, so the
    // 200-pixel caption font is what calls for the double layout.
    ncm.lfCaptionFont.lfHeight = -200;
    ncm.lfMenuFont.lfHeight = -12;
    TestSetNonClientMetrics(&ncm);
    // No layout function is called here: the broadcast and the idle run have to bring the new
    // metrics to the window that is already open.
    TestBroadcastSettingChange();
    TestRunUntilIdle();
    EXPECT_EQ(scale, 2);
    EXPECT_GE(LineUnit, 2 * normalLine);
    // Fonts do not grow exactly in step, so the doubled line may be one pixel higher: a line of 16
    // may become 32 or 33. The character width has to double exactly.
    EXPECT_LE(LineUnit, 2 * normalLine + 1);
    EXPECT_EQ(CharUnit, 2 * normalChar);
    RECT client;
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(client.bottom, 24 * LineUnit);
    TestSetNonClientMetrics(nullptr);
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// Closes the modal dialog that the command opened, from a timer inside its loop.
static std::string ClosedTemplate;
static int CloseWith;
// Works like CloseActiveDialog, but the button comes from CloseWith, because a timer callback has
// no parameter for it.
static void CALLBACK CloseDialogWith(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    HWND dlg = TestActiveDialog();
    ClosedTemplate = dlg ? TestDialogTemplate(dlg) : "";
    if (dlg) TestClickDlgItem(CloseWith);
}

// The name, the button and the timer are set before the command, since SendMessage returns only
// when the dialog has closed. The idle run then lets messages posted by the command take effect
// before the caller checks.
static void RunCommandClosingDialog(UINT command, int button) {
    ClosedTemplate.clear();
    CloseWith = button;
    SetTimer(MainWindow, 78, 10, CloseDialogWith);
    SendMessage(MainWindow, WM_COMMAND, command, 0);
    TestRunUntilIdle();
}

TEST_F(ShellProgram, DialogCommandsAndTheirCancel) {
    WriteWave(dir / "a.wav");
    std::string line = "\"" + (dir / "a.wav").string() + "\"";
    ASSERT_TRUE(Start(line.c_str()));
    ASSERT_NE(CurrentMmio, nullptr);

    RunCommandClosingDialog(IDM_OPTION, IDCANCEL);
    EXPECT_EQ(ClosedTemplate, "OPTION");
    EXPECT_NE(CurrentMmio, nullptr);  // a cancelled Option keeps the file open

    RunCommandClosingDialog(IDM_OPTION, IDOK);
    EXPECT_EQ(CurrentMmio, nullptr);  // accepted: the file is closed, Start reopens it

    // The file was closed by the accepted Option dialog, yet cancelling New must still leave its
    // name, the play mode and the window title as they were.
    RunCommandClosingDialog(IDM_NEW, IDCANCEL);
    EXPECT_EQ(ClosedTemplate, "RECOPEN");
    EXPECT_EQ(std::string(CurrentFileName), (dir / "a.wav").string());
    EXPECT_EQ(AppMode, ModePlay);
    EXPECT_EQ(Text(MainWindow), "a.wav - KELDAP");

    RunCommandClosingDialog(IDM_INFO, IDCANCEL);
    EXPECT_EQ(ClosedTemplate, "INFOBOX");
    EXPECT_EQ(TestActiveDialog(), nullptr);
}

}  // namespace
}  // namespace shelltest
