// The main window: menu, buttons, layout, language, title, enabling rules,
// keyboard, meter click, dropped files, device probe and start actions.
#include "fixture.h"

#include <cstring>
#include <unistd.h>

namespace shelltest {
namespace {

// Starts the program through the ShellProgram fixture and checks its main window from the outside:
// texts in both languages, layout, title, enabling by mode, keys, mouse, drops, dialogs, device
// probe and command channel. Character set, Windows version and audio devices are simulated and
// set before Start, so that they are in force when the window is built. Tests then send messages
// or call shell routines directly, and read the result from controls, menus and shell globals. A
// MenuRow is one expected menu item: its popup's index in the menu bar, its command id, its text
// and whether it is enabled.
struct MenuRow {
    int popup;
    UINT id;
    const char *text;
    bool enabled;
};

TEST_F(ShellProgram, EnglishMenuButtonsAndSize) {
    // 255 is OEM_CHARSET and gives the English interface; 128, SHIFTJIS_CHARSET, is what the
    // Japanese tests set.
    TestSetOemCharSet(255);
    ASSERT_TRUE(Start());
    // No file is loaded, so Info, Start, Stop and Pause are expected to be disabled.
    const MenuRow rows[] = {
        {0, 101, "&New...", true},          {0, 102, "&Open...", true},  {0, 103, "&Info...", false},
        {0, 104, "Exit(&X)", true},         {1, 108, "&Start", false},   {1, 109, "Stop(&T)", false},
        {1, 110, "&Pause", false},          {1, 995, "&Volume", true},   {1, 107, "&Option...", true},
        {2, 106, "&Help...      F1", true}, {2, 105, "&About...", true},
    };
    for (const MenuRow &r : rows) {
        auto item = FindItem(MenuOf(MainMenu, r.popup), r.id);
        // An assertion rather than an expectation, because the item is dereferenced on the next
        // lines.
        ASSERT_TRUE(item) << r.id;
        EXPECT_EQ(item->text, r.text);
        EXPECT_EQ(item->enabled, r.enabled) << r.id;
    }
    auto bar = TestMenuItems(MainMenu);
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_EQ(bar[0].text, "&File");
    EXPECT_EQ(bar[1].text, "&Operation");
    EXPECT_EQ(bar[2].text, "&Help");
    // Two more than the four File commands listed above; the Operation popup is likewise two above
    // its five.
    EXPECT_EQ(MenuOf(MainMenu, 0).size(), 6u);  // separators included
    EXPECT_EQ(MenuOf(MainMenu, 1).size(), 7u);

    EXPECT_EQ(Text(PlayButton), "Play");
    EXPECT_EQ(Text(StopButton), "Stop");
    EXPECT_EQ(Text(PauseButton), "Pause");
    for (HWND b : {PlayButton, StopButton, PauseButton}) EXPECT_FALSE(IsWindowEnabled(b));
    // The Play button and the Start menu item share id 108, so both stand for the same command.
    EXPECT_EQ(GetDlgCtrlID(PlayButton), 108);
    EXPECT_EQ(Text(MainWindow), "KELDAP");

    RECT outer, client, button;
    GetWindowRect(MainWindow, &outer);
    GetClientRect(MainWindow, &client);
    // The width is measured over the whole window but the height over the client area, so the
    // caption and menu bar are not part of the 24 lines.
    EXPECT_EQ(outer.right - outer.left, 37 * CharUnit);
    EXPECT_EQ(client.bottom, 24 * LineUnit);
    GetWindowRect(StopButton, &button);
    POINT p{button.left, button.top};
    // GetWindowRect gives screen coordinates, while the layout is defined relative to the client
    // area.
    ScreenToClient(MainWindow, &p);
    EXPECT_EQ(p.x, 13 * CharUnit);
    EXPECT_EQ(p.y, 19 * LineUnit);
    EXPECT_EQ(button.right - button.left, 11 * CharUnit);
    EXPECT_EQ(button.bottom - button.top, 4 * LineUnit);
}

TEST_F(ShellProgram, WindowsVersionFromTheVersionQuery) {
    // The query has the major version in the lowest byte and the minor in the next; the result
    // swaps them so that versions compare as plain numbers. 0x06005F03 has major 3 and minor 0x5F,
    // giving 0x035F = 863.
    struct {
        DWORD version;
        WORD expected;
    } cases[] = {{Version310, 778},  {Version311, 779},  {Version395, 866}, {0x06005F03, 863},
                 {Version400, 1024}, {Version600, 1536}, {Version100, 2560}};
    for (auto &c : cases) EXPECT_EQ(ComputeWinVersion(c.version), c.expected) << std::hex << c.version;
}

TEST_F(ShellProgram, JapaneseMenuModernForm) {
    TestSetOemCharSet(128);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(JapaneseUi);
    auto bar = TestMenuItems(MainMenu);
    EXPECT_EQ(bar[0].text, "ファイル(&F)");
    EXPECT_EQ(bar[1].text, "操作(&O)");
    EXPECT_EQ(bar[2].text, "ヘルプ(&H)");
    // In this form a tab sets off the F1 of the help item; the form used before 3.95 has two
    // blanks there.
    const MenuRow rows[] = {
        {0, 101, "新規(&N)...", true},
        {0, 103, "情報(&I)...", false},
        {1, 108, "演奏(&L)", false},
        {1, 110, "ポーズ(&P)", false},
        {1, 995, "ボリューム(&V)...", true},
        {2, 106, "ヘルプの表示(&H)...\tF1", true},
        {2, 105, "バージョン情報(&A)...", true},
    };
    for (const MenuRow &r : rows) {
        auto item = FindItem(MenuOf(MainMenu, r.popup), r.id);
        ASSERT_TRUE(item) << r.id;
        EXPECT_EQ(item->text, r.text);
        EXPECT_EQ(item->enabled, r.enabled) << r.id;
    }
    EXPECT_EQ(Text(PlayButton), "再生");
    EXPECT_EQ(Text(StopButton), "停止");
    // The button keeps its English text although the menu item for the same command is translated.
    EXPECT_EQ(Text(PauseButton), "Pause");
}

TEST_F(ShellProgram, JapaneseMenuDoubleMnemonicBefore395) {
    TestSetOemCharSet(128);
    // The version has to be in place before Start, which builds the menu in the form that suits
    // it.
    TestSetVersion(Version310);
    ASSERT_TRUE(Start());
    // Each item carries two mnemonics, a Latin letter after 0x1E and a kana after 0x1F. The
    // literal is split because the F would otherwise be taken as another digit of the hex escape.
    EXPECT_EQ(TestMenuItems(MainMenu)[0].text, "ﾌｧｲﾙ(\x1E"
                                               "F\x1Fﾌ)");
    EXPECT_EQ(FindItem(MenuOf(MainMenu, 0), 102)->text, "開く(\x1E"
                                                        "O\x1Fﾋ)...");
    EXPECT_EQ(FindItem(MenuOf(MainMenu, 2), 106)->text, "ﾍﾙﾌﾟの表示(\x1E"
                                                        "H\x1Fﾍ)...  F1");
    EXPECT_EQ(FindItem(MenuOf(MainMenu, 1), 110)->text, "ﾎﾟｰｽﾞ(\x1E"
                                                        "P\x1Fﾎ)");
}

TEST_F(ShellProgram, EnglishSwitchWinsOverJapaneseSystem) {
    TestSetOemCharSet(128);
    // The character set alone would select Japanese; the switch overrules it for both menu and
    // buttons.
    ASSERT_TRUE(Start("-e"));
    EXPECT_FALSE(JapaneseUi);
    EXPECT_EQ(TestMenuItems(MainMenu)[0].text, "&File");
    EXPECT_EQ(Text(PlayButton), "Play");
}

TEST_F(ShellProgram, FileLinesAndTitleBothForms) {
    fs::path file = dir / "NAME.WAV";
    WriteWave(file);
    // Quoted so that a folder name with blanks still arrives as one argument.
    std::string line = "\"" + file.string() + "\"";
    ASSERT_TRUE(Start(line.c_str()));
    EXPECT_EQ(AppMode, ModePlay);
    EXPECT_EQ(Text(MainWindow), "NAME.WAV - KELDAP");
    EXPECT_STREQ(CurrentFileTitle, "NAME.WAV");
    std::string dirLine, nameLine;
    for (const TestTextLine &l : TestTextLines(MainWindow)) {
        // Drawn lines are told apart by position only: the directory sits at line unit 1 and the
        // name at line unit 4, both one character unit from the left.
        if (l.x == CharUnit && l.y == LineUnit) dirLine = l.text;
        if (l.x == CharUnit && l.y == 4 * LineUnit) nameLine = l.text;
    }
    std::string dirText = dir.string() + "/";
    // Pads a short path and cuts a long one, since the length of the scratch folder's path is not
    // known in advance.
    dirText.resize(35, ' ');
    EXPECT_EQ(dirLine, dirText.substr(0, 35));
    // 8 characters and 27 blanks fill the fixed width of 35.
    EXPECT_EQ(nameLine, std::string("NAME.WAV").append(27, ' '));
    EXPECT_TRUE(IsWindowEnabled(PlayButton));
    EXPECT_EQ(ItemEnabled(108), 1);
    EXPECT_EQ(ItemEnabled(103), 1);

    // Older versions put the program name first. The title changes only once the file lines are
    // redrawn.
    WinVersion = 778;
    RedrawFileLines();
    EXPECT_EQ(Text(MainWindow), "KELDAP - NAME.WAV");

    // A bare name: an empty directory line and the name in the second line.
    std::strcpy(CurrentFileName, "録音.wav");
    RedrawFileLines();
    for (const TestTextLine &l : TestTextLines(MainWindow)) {
        if (l.x == CharUnit && l.y == LineUnit) {
            // An empty directory is still expected as 35 blanks, not as an empty text.
            EXPECT_EQ(l.text, std::string(35, ' '));
        }
        if (l.x == CharUnit && l.y == 4 * LineUnit) {
            // The width counts characters, not bytes: the name has 6 characters in 10 bytes, so 29
            // blanks are needed to reach 35.
            EXPECT_EQ(l.text, std::string("録音.wav").append(29, ' '));
        }
    }
}

TEST_F(ShellProgram, LongDirectoryShowsItsFirst35Characters) {
    ASSERT_TRUE(Start());
    // 1 + 38 + 1 = 40 characters, so the last five must be dropped.
    std::string forty = "/" + std::string(38, 'd') + "/";
    std::strcpy(CurrentFileName, (forty + "x.wav").c_str());
    RedrawFileLines();
    // Without this flag the test would pass when no line is drawn at the directory's position.
    bool seen = false;
    for (const TestTextLine &l : TestTextLines(MainWindow))
        if (l.x == CharUnit && l.y == LineUnit) {
            EXPECT_EQ(l.text, forty.substr(0, 35));
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST_F(ShellProgram, DeviceProbeFitsTheRecordingFormat) {
    // Each hex digit of formats covers one rate, with 11.025 kHz in the lowest; its bits are mono
    // 8, stereo 8, mono 16 and stereo 16. So 0x555 has mono at all rates and brings the channels
    // down to 1, and 0x333 has 8-bit sound only. A rate the device supports is kept: 11025 stays
    // 11025 with 0x0FF, while 44100 drops to 22050.
    struct {
        UINT inputs;
        DWORD formats;
        DWORD freqBefore;
        short channels, bits;
        DWORD freq;
    } cases[] = {
        {1, 0xFFF, 44100, 2, 16, 44100}, {1, 0x0FF, 44100, 2, 16, 22050},  // 22.05 kHz but no 44.1 kHz
        {1, 0x0FF, 11025, 2, 16, 11025}, {1, 0x555, 44100, 1, 16, 44100},  // mono only
        {1, 0x333, 44100, 2, 8, 44100},                                    // 8-bit only
        {1, 0x00F, 44100, 2, 16, 11025},                                   // 11.025 kHz only
        {0, 0xFFF, 44100, 2, 16, 44100},                                   // no input device at all: nothing to fit to
        {0, 0xFFF, 22050, 2, 16, 22050},
    };
    for (auto &c : cases) {
        // Every row is a complete program run, from reset to DestroyWindow, because the probe
        // happens during start-up.
        ResetUi();
        TestSimSetDeviceCount(TEST_AUDIO_IN, c.inputs);
        TestSimSetFormats(TEST_AUDIO_IN, c.formats);
        std::string ini = "[KELDAP]\nfreq=" + std::to_string(c.freqBefore) + "\n";
        FILE *f = std::fopen((dir / "KELDAP.INI").c_str(), "w");
        std::fputs(ini.c_str(), f);
        // Closing flushes the file, so Start finds the rate in it before the probe fits that rate
        // to the device.
        std::fclose(f);
        ASSERT_TRUE(Start());
        EXPECT_EQ(rec_channel, c.channels) << std::hex << c.formats;
        EXPECT_EQ(rec_bits, c.bits) << std::hex << c.formats;
        EXPECT_EQ(rec_freq, c.freq) << std::hex << c.formats;
        EXPECT_EQ(InputDeviceCount, c.inputs);
        EXPECT_EQ(ItemEnabled(101), c.inputs ? 1 : 0);
        // With no input device the mask stays 0, although the simulated device was given 0xFFF.
        EXPECT_EQ(InputFormats, c.inputs ? c.formats : 0u);
        DestroyWindow(MainWindow);
    }
}

TEST_F(ShellProgram, NoOutputDeviceGreysOpen) {
    // Only the output side is removed, so it is Open that goes grey; New depends on the input
    // devices.
    TestSimSetDeviceCount(TEST_AUDIO_OUT, 0);
    ASSERT_TRUE(Start());
    EXPECT_EQ(OutputDeviceCount, 0);
    EXPECT_EQ(ItemEnabled(102), 0);
    WriteWave(dir / "a.wav");
    TestDropFiles(MainWindow, {(dir / "a.wav").string()});
    EXPECT_EQ(AppMode, ModeNone);  // drops refused
}

TEST_F(ShellProgram, EnablingRulesByMode) {
    ASSERT_TRUE(Start());
    // The mode is set directly, without a file or a running device, because the two enabling
    // routines are what is under test.
    AppMode = ModePlay;
    EnableStartControls(0);
    EnableStopControls(1);
    EXPECT_FALSE(IsWindowEnabled(PlayButton));
    EXPECT_TRUE(IsWindowEnabled(StopButton));
    EXPECT_TRUE(IsWindowEnabled(PauseButton));
    for (UINT id : {108u, 107u, 102u, 101u, 103u}) EXPECT_EQ(ItemEnabled(id), 0) << id;
    for (UINT id : {109u, 110u}) EXPECT_EQ(ItemEnabled(id), 1) << id;

    // The state after a stop: the start group comes back, and in play mode Pause goes off together
    // with Stop.
    EnableStopControls(0);
    EnableStartControls(1);
    EXPECT_TRUE(IsWindowEnabled(PlayButton));
    EXPECT_FALSE(IsWindowEnabled(StopButton));
    EXPECT_FALSE(IsWindowEnabled(PauseButton));
    EXPECT_EQ(Text(PlayButton), "Play");
    for (UINT id : {108u, 107u, 102u, 101u, 103u}) EXPECT_EQ(ItemEnabled(id), 1) << id;

    // The same pair of calls as for play mode, but here Pause ends up enabled.
    AppMode = ModeRecord;
    EnableStopControls(0);
    EnableStartControls(1);
    EXPECT_TRUE(IsWindowEnabled(PauseButton));  // a recording can start paused
    EXPECT_EQ(ItemEnabled(110), 1);

    InputDeviceCount = 0;
    // Changing the count alone does not touch the menu; the controls have to be switched off and
    // on again for it to take effect.
    EnableStartControls(0);
    EnableStartControls(1);
    EXPECT_EQ(ItemEnabled(101), 0);  // New follows the input devices
}

// Records the commands the keyboard filter sends.
static std::vector<WPARAM> SentCommands;
// Window procedure of the sink window: it notes each WM_COMMAND and passes every message on to
// DefWindowProc.
static LRESULT CALLBACK CommandSink(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The whole wParam is kept, so a command with anything in its high word would not equal the
    // plain id expected.
    if (msg == WM_COMMAND) SentCommands.push_back(wParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(ShellProgram, KeyboardFilterShortcuts) {
    WNDCLASS wc{};
    wc.lpfnWndProc = CommandSink;
    wc.hInstance = TestInstance();
    wc.lpszClassName = "ShellCommandSink";
    RegisterClass(&wc);
    // The sink takes the place of the main window, so the commands are recorded without being
    // carried out.
    HWND sink = CreateWindow("ShellCommandSink", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, TestInstance(), nullptr);
    ASSERT_NE(sink, nullptr);
    // Ctrl+P depends on both mode and state: it pauses while playing, starts a stopped playback,
    // and sends Pause in record mode even before recording runs. Ctrl+R starts only a stopped
    // recording, and F1 is taken with or without Ctrl.
    struct {
        WORD mode;
        BOOL running;
        UINT key;
        bool ctrl;
        WPARAM command;  // 0: not taken
    } cases[] = {
        {ModeNone, 0, VK_F1, false, 106}, {ModePlay, 1, VK_F1, true, 106}, {ModeRecord, 0, 'R', true, 108},
        {ModeRecord, 1, 'R', true, 0},    {ModePlay, 0, 'R', true, 0},     {ModeRecord, 0, 'R', false, 0},
        {ModeRecord, 0, 'P', true, 110},  {ModePlay, 1, 'P', true, 110},   {ModePlay, 0, 'P', true, 108},
        {ModeNone, 0, 'P', true, 0},      {ModePlay, 1, 'S', true, 109},   {ModePlay, 0, 'S', true, 0},
        {ModePlay, 1, 'S', false, 0},     {ModePlay, 1, 'X', true, 0},
    };
    for (auto &c : cases) {
        AppMode = c.mode;
        Running = c.running;
        SentCommands.clear();
        MSG msg{};
        msg.hwnd = sink;
        msg.message = WM_KEYDOWN;
        msg.wParam = c.key;
        // Ctrl is passed as an argument, so the rows do not depend on the real state of the
        // keyboard.
        int taken = KeyboardFilterWith(sink, &msg, c.ctrl);
        EXPECT_EQ(taken, c.command ? 1 : 0) << c.key << " mode " << c.mode;
        // No message loop runs before this check, so the command must be sent directly; a posted
        // one would not have arrived yet.
        EXPECT_EQ(SentCommands, c.command ? std::vector<WPARAM>{c.command} : std::vector<WPARAM>{});
    }
    // Undoes the values forced by the last row, since both are shell globals.
    Running = 0;
    AppMode = ModeNone;
}

TEST_F(ShellProgram, ButtonKeysF1AndTab) {
    WriteWave(dir / "a.wav");
    std::string line = "\"" + (dir / "a.wav").string() + "\"";
    ASSERT_TRUE(Start(line.c_str()));
    SetFocus(PlayButton);
    TestKey(VK_TAB, false, false, PlayButton);
    EXPECT_EQ(GetFocus(), PlayButton);  // Pause disabled: the focus stays
    // Enabled by hand, since Pause is off while a loaded file is not playing and Tab would find
    // nowhere to go.
    EnableWindow(PauseButton, TRUE);
    TestKey(VK_TAB, false, false, PlayButton);
    EXPECT_EQ(GetFocus(), PauseButton);
    // The third argument reverses the direction, taking the focus from Pause back to Play.
    TestKey(VK_TAB, false, true, PauseButton);
    EXPECT_EQ(GetFocus(), PlayButton);
    // With Play out of reach, Tab from Pause goes to Stop, and from Stop to Pause again.
    EnableWindow(PlayButton, FALSE);
    TestKey(VK_TAB, false, false, PauseButton);
    EXPECT_EQ(GetFocus(), StopButton);
    TestKey(VK_TAB, false, false, StopButton);
    EXPECT_EQ(GetFocus(), PauseButton);

    // Empties the log so that the single entry expected below can come only from the F1 key.
    TestClearSpawnLog();
    TestKey(VK_F1, false, false, PauseButton);
    EXPECT_EQ(TestSpawnLog().size(), 1u);  // the help viewer
}

TEST_F(ShellProgram, MeterClickStrictlyInsideResetsHolds) {
    ASSERT_TRUE(Start());
    int c = CharUnit, l = LineUnit;
    // The meter spans c to 36 * c across and 13 * l to 18 * l down. The first two points lie one
    // pixel inside opposite corners; the other four each sit exactly on one edge and must not
    // count.
    struct {
        int x, y;
        bool resets;
    } cases[] = {
        {c + 1, 13 * l + 1, true}, {36 * c - 1, 18 * l - 1, true}, {c, 15 * l, false},
        {10 * c, 13 * l, false},   {36 * c, 15 * l, false},        {10 * c, 18 * l, false},
    };
    for (auto &k : cases) {
        // Any value other than 0 would do; it makes a reset visible and is set anew for each
        // click.
        HoldLevelLeft = HoldLevelRight = 77;
        SendMessage(MainWindow, WM_LBUTTONDOWN, 0, MAKELPARAM(k.x, k.y));
        EXPECT_EQ(HoldLevelLeft == 0 && HoldLevelRight == 0, k.resets) << k.x << "," << k.y;
    }
}

TEST_F(ShellProgram, DroppedFilesLoadTheFirstIntoPlayMode) {
    ASSERT_TRUE(Start());
    for (const char *n : {"a.wav", "b.wav", "c.wav"}) WriteWave(dir / n);
    ASSERT_TRUE(
        TestDropFiles(MainWindow, {(dir / "a.wav").string(), (dir / "b.wav").string(), (dir / "c.wav").string()}));
    // Only the first of the three dropped files is taken.
    EXPECT_EQ(std::string(CurrentFileName), (dir / "a.wav").string());
    EXPECT_EQ(AppMode, ModePlay);
    // A drop loads the file and enters play mode, but does not start playback.
    EXPECT_FALSE(Running);
    EXPECT_EQ(Text(MainWindow), "a.wav - KELDAP");
}

TEST_F(ShellProgram, OpenCancelledRestoresTheName) {
    WriteWave(dir / "first.wav");
    std::string line = "\"" + (dir / "first.wav").string() + "\"";
    ASSERT_TRUE(Start(line.c_str()));
    // The answer is queued before the command, so that it is ready when the dialog opens.
    TestNextFileDialogCancel();
    SendMessage(MainWindow, WM_COMMAND, IDM_OPEN, 0);
    TestRunUntilIdle();
    EXPECT_EQ(std::string(CurrentFileName), (dir / "first.wav").string());
    EXPECT_EQ(Text(MainWindow), "first.wav - KELDAP");
    // Must hold before back() is called, which is undefined on an empty list.
    ASSERT_FALSE(TestFileDialogs().empty());
    const TestFileDialogRecord &d = TestFileDialogs().back();
    EXPECT_EQ(d.title, "Play Open");
    // 0x1000 is OFN_FILEMUSTEXIST and 0x4 is OFN_HIDEREADONLY. Other flags may be set too, so only
    // these two are masked out and compared.
    EXPECT_EQ(d.flags & 0x1004u, 0x1004u);
    // Descriptions and patterns alternate, so four strings make two filters.
    ASSERT_EQ(d.filters.size(), 4u);
    EXPECT_EQ(d.filters[0].rfind("Sound(*.WAV", 0), 0u);
    EXPECT_EQ(d.filters[2], "All files (*.*)");
    EXPECT_EQ(d.filters[3], "*.*");

    WriteWave(dir / "second.wav");
    TestNextFileDialog((dir / "second.wav").c_str());
    SendMessage(MainWindow, WM_COMMAND, IDM_OPEN, 0);
    TestRunUntilIdle();
    EXPECT_EQ(std::string(CurrentFileName), (dir / "second.wav").string());
    EXPECT_EQ(AppMode, ModePlay);
}

TEST_F(ShellProgram, VolumeAndHelpCommandLines) {
    // From 0x600 on, playback gets sndvol and other modes the sound control panel. The 0x35F and
    // 0x400 rows use sndvol32, with /r when not playing, and 0x30A uses mixer whatever the mode.
    // ModeNone is treated like recording.
    struct {
        WORD version, mode;
        const char *line;
    } cases[] = {
        {0x600, ModePlay, "sndvol"},
        {0x600, ModeRecord, "rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,1"},
        {0x600, ModeNone, "rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,1"},
        {0x35F, ModePlay, "sndvol32"},
        {0x35F, ModeRecord, "sndvol32 /r"},
        {0x35F, ModeNone, "sndvol32 /r"},
        {0x400, ModePlay, "sndvol32"},
        {0x30A, ModePlay, "mixer"},
        {0x30A, ModeRecord, "mixer"},
    };
    for (auto &c : cases) {
        WinVersion = c.version;
        AppMode = c.mode;
        EXPECT_STREQ(VolumeCommandLine(), c.line) << c.version << " " << c.mode;
    }
    // Puts the mode back before the help names are checked, which vary with WinVersion here.
    AppMode = ModeNone;
    char help[260];
    WinVersion = 0x35F;
    EXPECT_STREQ(HelpFileName(help, sizeof help), "KELDAP.hlp");
    WinVersion = 0xA00;
    EXPECT_STREQ(HelpFileName(help, sizeof help), "KELDAP.HLP");  // a Linux program has no ".exe"
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

TEST_F(ShellProgram, RegistrationFailureIsReported) {
    EXPECT_EQ(RegisterMainClass(TestInstance()), 0);  // the class exists already
    // Exactly one box is required, which also makes index 0 valid in the checks below.
    ASSERT_EQ(TestMessageBoxes().size(), 1u);
    EXPECT_EQ(TestMessageBoxes()[0].text, "RegisterClass failed");
    EXPECT_EQ(TestMessageBoxes()[0].caption, "KELDAP");
    // The class is registered before a main window can be created, so there is no window to own
    // the box.
    EXPECT_EQ(TestMessageBoxes()[0].owner, nullptr);
    EXPECT_EQ(TestMessageBoxes()[0].flags, (UINT)MB_OK);
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

TEST_F(ShellProgram, AutomationStateReportsTheProgram) {
    WriteWave(dir / "a.wav");
    std::string line = "-e \"" + (dir / "a.wav").string() + "\"";
    ASSERT_TRUE(Start(line.c_str()));
    fs::path commands = dir / "commands", out = dir / "replies";
    FILE *f = std::fopen(commands.c_str(), "w");
    std::fputs("state\n", f);
    // Closed before the channel starts, so the whole command line is already in the file.
    std::fclose(f);
    ASSERT_TRUE(AutomationStart(commands.c_str(), out.c_str()));
    // The channel reads its commands on a thread of its own: wait in real time.
    for (int i = 0; i < 200 && !(fs::exists(out) && fs::file_size(out) > 0); i++) {
        TestRunUntilIdle();
        usleep(10000);
    }
    // The loop ends as soon as the reply file has any bytes, so the channel is stopped before the
    // file is read.
    AutomationStop(0);
    auto bytes = ReadAll(out);
    std::string reply(bytes.begin(), bytes.end());
    EXPECT_NE(reply.find("\"title\":\"a.wav - KELDAP\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"mode\":\"play\""), std::string::npos);
    EXPECT_NE(reply.find("\"running\":false"), std::string::npos);
    EXPECT_NE(reply.find("\"file\":\"" + (dir / "a.wav").string() + "\""), std::string::npos);
    // Id 108 appears twice in the reply, as a menu item and as a button; the "class" key in the
    // next check tells the button apart.
    EXPECT_NE(reply.find("{\"id\":108,\"text\":\"&Start\",\"enabled\":true"), std::string::npos);
    EXPECT_NE(reply.find("{\"id\":108,\"class\":\"BUTTON\",\"text\":\"Play\",\"enabled\":true"), std::string::npos);
}

}  // namespace
}  // namespace shelltest
