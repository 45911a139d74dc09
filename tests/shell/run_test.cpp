// Start actions, the play list, pause and stop, the recording protection
// and the shutdown, on the simulated devices.
#include "fixture.h"

#include <cstring>

namespace shelltest {
namespace {

// The RIFF and data sizes of a finished recording agree with its length.
void ExpectCompleteWave(const fs::path &path) {
    auto b = ReadAll(path);
    // Asserted, because the reads up to offset 43 below need the bytes to exist. More than 44 also
    // means that some sound follows the header.
    ASSERT_GT(b.size(), 44u) << path;
    // The RIFF size leaves out the chunk's own id and size field, 8 bytes in all: a file of 1044
    // bytes holds 1036.
    EXPECT_EQ(Le32(b, 4), b.size() - 8) << path;
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    uint32_t data = Le32(b, 40);
    EXPECT_GE(b.size(), 44 + (size_t)data);
    // A RIFF chunk of odd length is followed by a padding byte that its size does not count, so
    // 1001 bytes of data may give a file of 1045 or 1046 bytes.
    EXPECT_LE(b.size(), 44 + (size_t)data + 1);
}

TEST_F(ShellProgram, RecordSwitchWithoutFileTakesFirstFreeName) {
    WriteWave(dir / "T0.WAV");
    // T0.WAV is taken, so the next number is used. The limit is given in minutes: 0.05 * 60 = 3
    // seconds, the value both time variables must hold at the end.
    ASSERT_TRUE(Start("-r -t0.05 -m -8000"));
    EXPECT_EQ(std::string(CurrentFileName), (dir / "T1.WAV").string());
    EXPECT_EQ(AppMode, ModeRecord);
    EXPECT_TRUE(Running);
    EXPECT_EQ(Text(PlayButton), "Rec.");
    // The limit of 3 s ends the recording and, with -r, the program.
    EXPECT_TRUE(TestRunUntil([] { return TestQuitPosted(); }, 20000));
    ExpectCompleteWave(dir / "T1.WAV");
    EXPECT_EQ(EndTime, 3);
    EXPECT_EQ(TimeLimit, 3);
}

TEST_F(ShellProgram, RecordSwitchWithPlayNamesFileAndDoesNotPlay) {
    // With both switches recording wins, and the name after -p becomes the name of the file to
    // record.
    ASSERT_TRUE(Start("-r -p \"x.wav\""));
    EXPECT_EQ(std::string(CurrentFileName), (dir / "x.wav").string());  // made absolute
    EXPECT_EQ(AppMode, ModeRecord);
    EXPECT_TRUE(Running);
    TestRunFor(500);
    SendMessage(MainWindow, WM_COMMAND, IDM_STOP, 0);
    TestRunUntilIdle();
    EXPECT_FALSE(Running);
    EXPECT_EQ(AppMode, ModePlay);  // the recorded file becomes the file to play
    // A recording stopped by hand leaves the program open even with -r, unlike one that reaches
    // its time limit.
    EXPECT_FALSE(TestQuitPosted());
    ExpectCompleteWave(dir / "x.wav");
}

TEST_F(ShellProgram, PlayListPlaysEachFileThenCloses) {
    WriteWave(dir / "a b.wav");
    WriteWave(dir / "c.wav");
    // What the platform makes of: keldap -p "<dir>/a b.wav" <dir>/c.wav
    std::string line = "-p \"" + (dir / "a b.wav").string() + "\" - \"" + (dir / "c.wav").string() + "\"";
    ASSERT_TRUE(Start(line.c_str()));
    EXPECT_TRUE(Running);
    EXPECT_EQ(std::string(CurrentFileName), (dir / "a b.wav").string());
    // No command is sent between the files: the end of the first has to start the second, and the
    // end of the last has to close the program.
    EXPECT_TRUE(TestRunUntil([&] { return std::string(CurrentFileName) == (dir / "c.wav").string(); }, 20000));
    EXPECT_TRUE(TestRunUntil([] { return TestQuitPosted(); }, 20000));
}

TEST_F(ShellProgram, StopEndsThePlayListAndTheProgramStays) {
    // At 3000 ms the first file is long enough for the Stop after 300 ms to fall in the middle of
    // it. The 5000 ms that follow would be enough for the rest of it and all of b.wav, so an
    // unchanged file name shows that the list really ended.
    WriteWave(dir / "a.wav", 8000, 1, 16, 3000);
    WriteWave(dir / "b.wav");
    std::string line = "-p \"" + (dir / "a.wav").string() + "\" - \"" + (dir / "b.wav").string() + "\"";
    ASSERT_TRUE(Start(line.c_str()));
    TestRunFor(300);
    SendMessage(MainWindow, WM_COMMAND, IDM_STOP, 0);
    TestRunFor(5000);
    EXPECT_FALSE(TestQuitPosted());
    EXPECT_EQ(std::string(CurrentFileName), (dir / "a.wav").string());
}

TEST_F(ShellProgram, CtrlPInPlayModeStartsThenPauses) {
    WriteWave(dir / "a.wav", 8000, 1, 16, 5000);
    std::string line = "\"" + (dir / "a.wav").string() + "\"";
    ASSERT_TRUE(Start(line.c_str()));
    // Without -p the file is opened but not played, so the first Ctrl+P has something to start.
    ASSERT_FALSE(Running);
    MSG msg{};
    msg.message = WM_KEYDOWN;
    msg.wParam = 'P';
    // The filter is called directly with a message made by hand and the Ctrl state passed as true,
    // so no real key state is needed. It returns 1 when it has used the key. The same message
    // starts the play the first time and pauses it the second.
    EXPECT_EQ(KeyboardFilterWith(MainWindow, &msg, true), 1);
    TestRunUntilIdle();
    EXPECT_TRUE(Running);
    EXPECT_EQ(KeyboardFilterWith(MainWindow, &msg, true), 1);
    EXPECT_TRUE(Paused);
    EXPECT_EQ(Text(PauseButton), "Cont");
    // Stop while paused: the Pause button reads "Pause" again and the run stops.
    SendMessage(MainWindow, WM_COMMAND, IDM_STOP, 0);
    TestRunUntilIdle();
    EXPECT_FALSE(Paused);
    EXPECT_FALSE(Running);
    EXPECT_EQ(Text(PauseButton), "Pause");
}

TEST_F(ShellProgram, PauseBeforeStartRecordsPausedThenContinues) {
    ASSERT_TRUE(Start("-m -8000"));
    // The name is written directly and the mode entered by a call, which leaves the New dialog out
    // of this test.
    std::strcpy(CurrentFileName, (dir / "standby.wav").c_str());
    ASSERT_TRUE(EnterRecordMode());
    // With nothing running, Pause starts the recording and holds it at once. StartPaused marks
    // this case, and the next Pause command lets the recording go on.
    SendMessage(MainWindow, WM_COMMAND, IDM_PAUSE, 0);
    TestRunUntilIdle();
    EXPECT_TRUE(Running);
    EXPECT_TRUE(Paused);
    EXPECT_TRUE(StartPaused);
    EXPECT_EQ(Text(PauseButton), "Cont");
    TestRunFor(300);
    SendMessage(MainWindow, WM_COMMAND, IDM_PAUSE, 0);
    TestRunUntilIdle();
    EXPECT_FALSE(Paused);
    EXPECT_EQ(Text(PauseButton), "Pause");
    TestRunFor(500);
    SendMessage(MainWindow, WM_COMMAND, IDM_STOP, 0);
    TestRunUntilIdle();
    ExpectCompleteWave(dir / "standby.wav");
}

TEST_F(ShellProgram, RecordingUnpausedCannotMoveAndRefusesScreenSaver) {
    ASSERT_TRUE(Start("-r -m -8000"));
    ASSERT_TRUE(Running);
    // The result 1 keeps the screen saver from starting while sound is being recorded.
    EXPECT_EQ(SendMessage(MainWindow, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    // The Move item is brought up to date when the menu is about to open, so the message is sent
    // before each look at the item, and again once Paused has changed.
    SendMessage(MainWindow, WM_INITMENU, (WPARAM)MainSystemMenu, 0);
    auto move = FindItem(TestMenuItems(MainSystemMenu), SC_MOVE);
    ASSERT_TRUE(move);
    EXPECT_FALSE(move->enabled);
    EXPECT_EQ(SendMessage(MainWindow, WM_GETMINMAXINFO, 0, 0), 0);

    SendMessage(MainWindow, WM_COMMAND, IDM_PAUSE, 0);
    TestRunUntilIdle();
    ASSERT_TRUE(Paused);
    SendMessage(MainWindow, WM_INITMENU, (WPARAM)MainSystemMenu, 0);
    EXPECT_TRUE(FindItem(TestMenuItems(MainSystemMenu), SC_MOVE)->enabled);
}

TEST_F(ShellProgram, EndOfSessionWhileRecordingCompletesTheFile) {
    ASSERT_TRUE(Start("-r -m -8000 \"session.wav\""));
    ASSERT_TRUE(Running);
    TestRunFor(1500);
    // The session ends with no Stop before it, so the shutdown itself has to finish the file,
    // close the input device and free the header blocks, all of which is checked below.
    TestEndSession();
    TestRunUntilIdle();
    // Starts at -1 so that the 0 expected below must have come from the quit message.
    int code = -1;
    EXPECT_TRUE(TestQuitPosted(&code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(RecordAtStart);
    EXPECT_EQ(WaveIn, nullptr);
    ExpectCompleteWave(dir / "session.wav");
    // Even with 8 bits, 1.5 seconds of mono at 8000 Hz make 12000 bytes, so the bound of 8000
    // leaves room for sound not yet delivered when the session ends.
    EXPECT_GE(ReadAll(dir / "session.wav").size(), 44u + 8000);  // the last buffer is written too
    for (HGLOBAL h : WaveHeaderBlocks) EXPECT_EQ(h, nullptr);
}

TEST_F(ShellProgram, ClosingTheWindowWhileRecordingGoesThroughShutdown) {
    ASSERT_TRUE(Start("-r -m -8000 \"closed.wav\""));
    TestRunFor(700);
    // No Stop is sent here either: closing the window has to complete the file before the program
    // quits.
    SendMessage(MainWindow, WM_CLOSE, 0, 0);
    TestRunUntilIdle();
    EXPECT_TRUE(TestQuitPosted());
    ExpectCompleteWave(dir / "closed.wav");
}

TEST_F(ShellProgram, ExitWritesACompleteSettingsFile) {
    ASSERT_TRUE(Start("-t1.5 -96"));
    SendMessage(MainWindow, WM_COMMAND, IDM_EXIT, 0);
    TestRunUntilIdle();
    ASSERT_TRUE(TestQuitPosted());
    SaveSettings();  // what WinMain does after the loop
    char v[32];
    std::string path = (dir / "KELDAP.INI").string();
    for (const char *key : {"levelwarning", "OnMem", "MemSize", "smooth", "monochrome", "PeakHold", "deltatime",
                            "dialog3d", "bits", "channel", "display", "AutoExtention", "EndTime", "seigen"}) {
        // The call returns the number of characters copied and the default is empty, so a count
        // above 0 means that the key is there and has a value.
        EXPECT_GT(GetPrivateProfileString("KELDAP", key, "", v, sizeof v, path.c_str()), 0) << key;
    }
    GetPrivateProfileString("KELDAP", "EndTime", "", v, sizeof v, path.c_str());
    // The limit was given as 1.5 minutes and is stored in seconds.
    EXPECT_STREQ(v, "90");
    GetPrivateProfileString("KELDAP", "seigen", "", v, sizeof v, path.c_str());
    EXPECT_STREQ(v, "1");
    EXPECT_EQ(GetPrivateProfileString("KELDAP", "freq", "", v, sizeof v, path.c_str()), 0);  // 96000 is not written
}

TEST_F(ShellProgram, HeaderBlockFailureIsReportedAndWindowStillOpens) {
    // The third allocation fails, so blocks 0 and 1 exist and block 2 stays null. The failure
    // brings one message box, and the start still succeeds.
    TestFailGlobalAlloc(3);
    ASSERT_TRUE(Start());
    ASSERT_EQ(TestMessageBoxes().size(), 1u);
    EXPECT_EQ(TestMessageBoxes()[0].text, "header alloc failed");
    EXPECT_EQ(TestMessageBoxes()[0].flags & MB_ICONEXCLAMATION, (UINT)MB_ICONEXCLAMATION);
    EXPECT_NE(WaveHeaderBlocks[1], nullptr);
    EXPECT_EQ(WaveHeaderBlocks[2], nullptr);
}

TEST_F(ShellProgram, HeaderLockFailureFreesEveryBlock) {
    // The second lock fails when blocks have already been allocated. Unlike after a failed
    // allocation, all of them are given back, and the count taken before Start has to be reached
    // again.
    TestFailGlobalLock(2);
    int before = TestLiveGlobalBlocks();
    ASSERT_TRUE(Start());
    ASSERT_EQ(TestMessageBoxes().size(), 1u);
    EXPECT_EQ(TestMessageBoxes()[0].text, "header lock failed");
    for (HGLOBAL h : WaveHeaderBlocks) EXPECT_EQ(h, nullptr);
    EXPECT_EQ(TestLiveGlobalBlocks(), before);
}

TEST_F(ShellProgram, PadTextOnAFullWidthTextWarnsAndCuts) {
    ASSERT_TRUE(Start());
    char t[16] = "12345678";
    // The width includes the terminator: eight characters do not fit into 8, so the text is cut to
    // seven and a box gives notice.
    PadText(t, 8);
    EXPECT_STREQ(t, "1234567");
    ASSERT_EQ(TestMessageBoxes().size(), 1u);
    EXPECT_EQ(TestMessageBoxes()[0].text, "bugbug!!");
    EXPECT_EQ(TestMessageBoxes()[0].owner, MainWindow);
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// Continuing moves StartTime on by the length of the pause, so that the paused time does not count
// as played. After a pause of 1000 ms that is 1000 under Version100 but 720 under Version310.
TEST_F(ShellProgram, ContinueOfOnMemoryPlayBefore395Takes280msLess) {
    for (DWORD version : {Version310, Version100}) {
        ResetUi();
        TestSetVersion(version);
        // Written before Start, which reads the settings. With OnMem=1 the whole sound is in one
        // buffer, as the check of BufferCount confirms.
        FILE *f = std::fopen((dir / "KELDAP.INI").c_str(), "w");
        std::fputs("[KELDAP]\nOnMem=1\n", f);
        std::fclose(f);
        WriteWave(dir / "long.wav", 8000, 1, 16, 5000);
        std::string line = "\"" + (dir / "long.wav").string() + "\"";
        ASSERT_TRUE(Start(line.c_str()));
        SendMessage(MainWindow, WM_COMMAND, IDM_START, 0);
        TestRunFor(200);
        ASSERT_TRUE(Running);
        ASSERT_EQ(BufferCount, 1);
        SendMessage(MainWindow, WM_COMMAND, IDM_PAUSE, 0);
        ASSERT_TRUE(Paused);
        // Both values are kept while paused, because continuing changes StartTime.
        DWORD pausedAt = PauseTime, started = StartTime;
        TestRunFor(1000);
        DWORD now = timeGetTime();
        SendMessage(MainWindow, WM_COMMAND, IDM_PAUSE, 0);
        EXPECT_FALSE(Paused);
        EXPECT_EQ(StartTime, started + (now - pausedAt) - (version == Version310 ? 280u : 0u)) << std::hex << version;
        DestroyWindow(MainWindow);
    }
}

TEST_F(ShellProgram, VolumeCommandStartsTheDesktopVolumeControl) {
    // Any program that exists will do, since only the number of launches is checked.
    TestSetVolumeControl("/bin/true");
    ASSERT_TRUE(Start());
    // Cleared after Start, so that only launches made by the two commands count.
    TestClearSpawnLog();
    SendMessage(MainWindow, WM_COMMAND, IDM_VOLUME, 0);
    EXPECT_EQ(TestSpawnLog().size(), 1u);
    SendMessage(MainWindow, WM_COMMAND, IDM_HELP, 0);
    EXPECT_EQ(TestSpawnLog().size(), 2u);
}

// Without a volume control or help viewer installed, a box says what is missing, in the interface's language.
TEST_F(ShellProgram, VolumeAndHelpSayWhatIsMissing) {
    for (bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        TestSetOemCharSet(japanese ? SHIFTJIS_CHARSET : OEM_CHARSET);
        // This path and the PATH set below both lead nowhere, so neither the volume control nor
        // the help viewer can be found.
        TestSetVolumeControl("/nonexistent/volume-control");
        TestRecordSpawns(false);
        // Copied before setenv, which may invalidate the pointer that getenv returned. A missing
        // PATH becomes "", because a string cannot be built from null.
        std::string path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", "/nonexistent", 1);
        ASSERT_TRUE(Start());
        TestClearMessageBoxes();
        SendMessage(MainWindow, WM_COMMAND, IDM_VOLUME, 0);
        SendMessage(MainWindow, WM_COMMAND, IDM_HELP, 0);
        // The real PATH is put back before the boxes are checked, so a failing check cannot leave
        // the later tests without it.
        setenv("PATH", path.c_str(), 1);
        TestRecordSpawns(true);
        TestSetVolumeControl(nullptr);
        const auto &boxes = TestMessageBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_NE(boxes[0].text.find("pavucontrol"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[1].text.find("xdg-open"), std::string::npos) << boxes[1].text;
        // The search must fail exactly when the interface is Japanese, so this one line checks
        // that the English text has the word and the Japanese text does not.
        EXPECT_EQ(boxes[0].text.find("volume") == std::string::npos, japanese) << boxes[0].text;
        EXPECT_EQ(boxes[1].text.find("help") == std::string::npos, japanese) << boxes[1].text;
        DestroyWindow(MainWindow);
        TestSetOemCharSet(-1);
    }
}

}  // namespace
}  // namespace shelltest
