// The main window procedure, its commands, the enabling rules, dropped
// files, the buttons' keyboard subclass and the shutdown.
#include "shell/internal.h"
#include "engine/engine.h"
#include "engine/messages.h"
#include "display/display.h"
#include "fileinfo/fileinfo.h"

#include <cstdio>
#include <cstring>

BOOL RecordingUnpaused(void) { return Running && AppMode == ModeRecord && !Paused; }

static UINT MenuState(int on) { return MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED); }
static BOOL MainWindowActive(void) { return MainWindow && GetActiveWindow() == MainWindow; }

// Set when the session's end (a signal, a logout) starts the shutdown.
static BOOL EndOfSession;
int ExitStatus;
static BOOL FileDialogOpen;  // New, Open, Info or Option: the current file is closed under it

void ResetMainWindowState(void) {
    EndOfSession = FALSE;
    ExitStatus = 0;
    FileDialogOpen = FALSE;
}

// ------------------------------------------------------------ wave headers
void AllocateWaveHeaders(HWND hwnd) {
    SessionEnding = 0;
    EndOfSession = FALSE;
    ExitStatus = 0;
    for (int i = 0; i < 4; i++) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof(WAVEHDR));
        if (!block) {
            ShowMessageEx(nullptr, MB_ICONEXCLAMATION, MSG_HEADER_ALLOC);
            return;
        }
        LPWAVEHDR header = (LPWAVEHDR)GlobalLock(block);
        if (!header) {
            ShowMessageEx(nullptr, MB_ICONEXCLAMATION, MSG_HEADER_LOCK);
            GlobalFree(block);
            FreeWaveHeaders();
            return;
        }
        WaveHeaderBlocks[i] = block;
        WaveHeaders[i] = header;
    }
    DragAcceptFiles(hwnd, TRUE);
}

void FreeWaveHeaders(void) {
    for (int i = 0; i < 4; i++) {
        if (!WaveHeaderBlocks[i]) continue;
        GlobalUnlock(WaveHeaderBlocks[i]);
        GlobalFree(WaveHeaderBlocks[i]);
        WaveHeaderBlocks[i] = nullptr;
        WaveHeaders[i] = nullptr;
    }
}

// ------------------------------------------------------------ enabling rules
void SetPlayButtonText(void) {
    SetWindowText(PlayButton, AppMode == ModeRecord ? ShellText("録音", "Rec.") : ShellText("再生", "Play"));
}

void EnableStopControls(int on) {
    EnableWindow(StopButton, on != 0);
    EnableWindow(PauseButton, on != 0);
    EnableMenuItem(MainMenu, IDM_STOP, MenuState(on));
    EnableMenuItem(MainMenu, IDM_PAUSE, MenuState(on));
    if (on == 1 && MainWindowActive()) SetFocus(PauseButton);
}

void EnableStartControls(int on) {
    if (on == 1) {
        if (AppMode == ModePlay) {
            SetWindowText(PlayButton, ShellText("再生", "Play"));
        } else {
            EnableWindow(PauseButton, TRUE);
            EnableMenuItem(MainMenu, IDM_PAUSE, MenuState(1));
        }
    }
    EnableWindow(PlayButton, on != 0);
    if (on == 1 && MainWindowActive()) SetFocus(PlayButton);
    EnableMenuItem(MainMenu, IDM_START, MenuState(on));
    EnableMenuItem(MainMenu, IDM_OPTION, MenuState(on));
    EnableMenuItem(MainMenu, IDM_OPEN, MenuState(on));
    DragAcceptFiles(MainWindow, on != 0);
    if (!on) EnableMenuItem(MainMenu, IDM_NEW, MenuState(0));
    else if (InputDeviceCount) EnableMenuItem(MainMenu, IDM_NEW, MenuState(1));
    if (AppMode == ModePlay) EnableMenuItem(MainMenu, IDM_INFO, MenuState(on));
}

int EnterPlayMode(void) {
    AppMode = ModePlay;
    SetWindowText(PlayButton, ShellText("再生", "Play"));
    EnableWindow(PlayButton, TRUE);
    if (MainWindowActive()) SetFocus(PlayButton);
    EnableMenuItem(MainMenu, IDM_START, MenuState(1));
    EnableMenuItem(MainMenu, IDM_INFO, MenuState(1));
    return OpenPlayFile();
}

int EnterRecordMode(void) {
    AppMode = ModeRecord;
    SetWindowText(PlayButton, ShellText("録音", "Rec."));
    EnableWindow(PlayButton, TRUE);
    if (MainWindowActive()) SetFocus(PlayButton);
    EnableMenuItem(MainMenu, IDM_START, MenuState(1));
    EnableWindow(PauseButton, TRUE);
    EnableMenuItem(MainMenu, IDM_PAUSE, MenuState(1));
    EnableMenuItem(MainMenu, IDM_INFO, MenuState(0));
    return CreateRecordFile();
}

typedef void (*ANYPROC)(void);  // the neutral pointer type for casts between procedure types

// ------------------------------------------------------------ dropped files
void OnDropFiles(HDROP drop) {
    CloseCurrent();
    UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    if (count > 0) {
        UINT length = DragQueryFile(drop, 0, nullptr, 0);
        if (length >= sizeof CurrentFileName) {
            ShowTooLong();
        } else {
            DragQueryFile(drop, 0, CurrentFileName, sizeof CurrentFileName);
            RedrawFileLines();
            EnterPlayMode();
        }
    }
    DragFinish(drop);
}

// ------------------------------------------------------------ commands
// The procedure is bound to the instance for the call and released after it.
template <typename Proc>
static INT_PTR RunDialog(LPCSTR name, Proc proc) {
    FARPROC instance = MakeProcInstance((FARPROC)(ANYPROC)proc, hInstance);
    INT_PTR result = DialogBox(hInstance, name, MainWindow, (DLGPROC)(ANYPROC)instance);
    FreeProcInstance(instance);
    return result;
}

void OpenFileCommand(void) {
    // Labels and patterns, each pair terminated, the list ended by a second 0.
    bool mp3 = ProbeMp3Codec() != 0, ogg = ProbeOggCodec() != 0;
    const char *pattern = mp3 && ogg ? "*.WAV;*.MP3;*.RMP;*.OGG"
                          : mp3      ? "*.WAV;*.MP3;*.RMP"
                          : ogg      ? "*.WAV;*.OGG"
                                     : "*.WAV";
    char filter[256];
    int n = std::snprintf(filter, sizeof filter, "%s(%s)", ShellText("ｻｳﾝﾄﾞ", "Sound"), pattern) + 1;
    n += std::snprintf(filter + n, sizeof filter - n, "%s", pattern) + 1;
    n += std::snprintf(filter + n, sizeof filter - n, "%s", ShellText("全ファイル(*.*)", "All files (*.*)")) + 1;
    n += std::snprintf(filter + n, sizeof filter - n, "*.*") + 1;
    filter[n] = '\0';

    OPENFILENAME ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = MainWindow;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    CurrentFileName[0] = '\0';
    ofn.lpstrFile = CurrentFileName;
    ofn.nMaxFile = sizeof CurrentFileName;
    ofn.lpstrFileTitle = CurrentFileTitle;
    ofn.nMaxFileTitle = sizeof CurrentFileTitle;
    ofn.lpstrTitle = MessageText(MSG_PLAY_OPEN);
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    if (GetOpenFileName(&ofn)) {
        RedrawFileLines();
        EnterPlayMode();
    } else {
        std::strcpy(CurrentFileName, SavedFileName);
        RedrawFileLines();
    }
}

const char *HelpFileName(char *buf, size_t size) {
    if (WinVersion < 1024) {
        std::snprintf(buf, size, "KELDAP.hlp");
        return buf;
    }
    buf[0] = '\0';
    GetModuleFileName(hInstance, buf, (int)(size < 260 ? size : 260));
    int at = FindNoCase(buf, ".EXE");
    if (at >= 0 && (size_t)at + sizeof ".HLP" <= size) std::strcpy(buf + at, ".HLP");
    else std::snprintf(buf, size, "KELDAP.HLP");
    return buf;
}

void HelpCommand(void) {
    char file[260];
    if (!WinHelp(MainWindow, HelpFileName(file, sizeof file), HELP_INDEX, 0))
        MessageBox(MainWindow,
                   ShellText("ヘルプを表示できません。\nヘルプ ビューア (xdg-open) またはヘルプ "
                             "ファイルがインストールされていません。",
                             "Help cannot be shown.\nThe help viewer (xdg-open) or the help file is not installed."),
                   "KELDAP", MB_OK | MB_ICONINFORMATION);
}

const char *VolumeCommandLine(void) {
    bool play = AppMode == ModePlay;
    if (WinVersion >= 1536) return play ? "sndvol" : "rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,1";
    if (WinVersion >= 863) return play ? "sndvol32" : "sndvol32 /r";
    return "mixer";
}

void VolumeCommand(void) {
    if (WinExec(VolumeCommandLine(), SW_SHOWNORMAL) < 32)
        MessageBox(
            MainWindow,
            ShellText(
                "音量調節を開けません。\n音量調節プログラム (pavucontrol) がインストールされていません。",
                "The volume control cannot be opened.\nThe volume control program (pavucontrol) is not installed."),
            "KELDAP", MB_OK | MB_ICONINFORMATION);
}

void PauseOrContinue(void) {
    if (!Running && AppMode == ModeRecord) {
        HoldLevelLeft = HoldLevelRight = 0;
        StartPaused = 1;
        StartRecording();
        return;
    }
    DWORD now = timeGetTime();
    if (Paused) {
        // The device first: if it refuses to run again, everything stays
        // paused (the button still reads "Cont"), so the user can try again
        // or stop, and the clock does not run on over a silent device.
        if (AppMode == ModePlay) {
            MMRESULT r = waveOutRestart(WaveOut);
            if (r != 0) {
                ReportOutputRefusal(r, MSGV_ALLOCATED_PLAY);
                return;
            }
        } else if (AppMode == ModeRecord) {
            waveInReset(WaveIn);
            if (waveInStart(WaveIn) != 0) {
                ShowMessage(MSG_REC_FAILED);
                return;
            }
        }
        if (BufferCount == 1) {
            SetTimer(MainWindow, 1, TimerInterval, nullptr);
            if (AppMode == ModePlay) {
                StartTime += now - PauseTime;
                if (WinVersion < 863) StartTime -= 280;
            } else if (AppMode == ModeRecord) {
                AnalysedEnd = 0;
                // A format the input accepted never has a zero byte rate;
                // without one the elapsed time cannot be known, so it restarts.
                double elapsed = BytesPerSec ? (double)(DWORD)(DataSize - BufferSize) / BytesPerSec * 1000.0 : 0.0;
                StartTime = now - (DWORD)elapsed;
            }
        }
        SetWindowText(PauseButton, "Pause");
        Paused = 0;
        return;
    }
    if (BufferCount == 1) {
        KillTimer(MainWindow, 1);
        PauseTime = now;
    }
    SetWindowText(PauseButton, "Cont");
    if (AppMode == ModePlay) {
        waveOutPause(WaveOut);
    } else if (AppMode == ModeRecord) {
        waveInReset(WaveIn);
        waveInStart(WaveIn);
    }
    Paused = 1;
    SetFocus(MainWindow);
    SetFocus(PauseButton);
}

// A command whose menu item is greyed does nothing, whoever sends it (a posted
// message, a stray button message, the keyboard): the item is greyed because
// the state does not allow it, e.g. Info or Open while recording.  Once the
// shutdown has begun only Exit is still taken.
static BOOL CommandAllowed(WORD id) {
    if (SessionEnding) return id == IDM_EXIT;
    // Behind those dialogs the main window is disabled: nothing may start or
    // open another file until they are answered.
    if (FileDialogOpen && (id == IDM_NEW || id == IDM_OPEN || id == IDM_INFO || id == IDM_OPTION || id == IDM_START ||
                           id == IDM_PAUSE || id == IDM_STOP))
        return FALSE;
    UINT state = MainMenu ? GetMenuState(MainMenu, id, MF_BYCOMMAND) : (UINT)-1;
    return state == (UINT)-1 || !(state & (MF_GRAYED | MF_DISABLED));
}

void DoCommand(WORD id, WORD code, HWND hwnd) {
    if (!CommandAllowed(id)) return;
    switch (id) {
    case IDM_NEW:
        CloseCurrent();
        std::strcpy(SavedFileName, CurrentFileName);
        {
            FileDialogOpen = 1;
            INT_PTR accepted = RunDialog("RecOpen", NEWFILE);
            FileDialogOpen = 0;
            if (!accepted) std::strcpy(CurrentFileName, SavedFileName);
            RedrawFileLines();
            if (accepted) EnterRecordMode();
        }
        break;
    case IDM_OPEN:
        CloseCurrent();
        std::strcpy(SavedFileName, CurrentFileName);
        FileDialogOpen = 1;
        OpenFileCommand();
        FileDialogOpen = 0;
        break;
    case IDM_INFO:
        CloseCurrent();
        FileDialogOpen = 1;
        if (RunDialog("InfoBox", INFOBOX)) RunDialog("InfoDetail", INFODETAIL);
        FileDialogOpen = 0;
        break;
    case IDM_EXIT: DestroyWindow(hwnd); break;
    case IDM_ABOUT: RunDialog("ABOUT", ABOUTBOX); break;
    case IDM_HELP: HelpCommand(); break;
    case IDM_OPTION:
        FileDialogOpen = 1;
        if (RunDialog("Option", OPTION)) CloseCurrent();
        FileDialogOpen = 0;
        break;
    case IDM_START:
        if (code != 0) break;
        HoldLevelLeft = HoldLevelRight = 0;
        StartPaused = 0;
        if (AppMode == ModePlay) StartPlaying();
        else if (AppMode == ModeRecord) StartRecording();
        break;
    case IDM_STOP:
        if (code != 0) break;
        if (Paused) {
            SetWindowText(PauseButton, "Pause");
            Paused = 0;
        }
        if (AppMode == ModePlay) stopbutton();
        else if (AppMode == ModeRecord) recordstop();
        break;
    case IDM_PAUSE: PauseOrContinue(); break;
    case IDM_VOLUME: VolumeCommand(); break;
    default: break;
    }
}

// ------------------------------------------------------------ shutdown
// The end-of-run report.  At the end of the session nobody may be there to
// answer it, and the program must end: it goes to standard error instead.
static void ReportAtShutdown(HWND owner) {
    if (!levelwarning) return;
    if (!EndOfSession) {
        ReportLevelWarning(owner);
        return;
    }
    char text[256];
    const char *caption = "";
    UINT flags = 0;
    if (FormatLevelWarning(text, sizeof text, &caption, &flags))
        std::fprintf(stderr, "keldap: %s: %s\n", caption, text);
}

static void StopPlayForShutdown(void) {
    if (BufferCount == 1) KillTimer(MainWindow, 1);
    DeviceState = 1;
    waveOutReset(WaveOut);
    for (int i = 0; i < BufferCount && i < 4; i++)
        if (WaveHeaders[i] && WaveHeaders[i]->lpData) waveOutUnprepareHeader(WaveOut, WaveHeaders[i], sizeof(WAVEHDR));
    waveOutClose(WaveOut);
    WaveOut = 0;
    if (CurrentMmio) {
        mmioClose(CurrentMmio, 0);
        CurrentMmio = 0;
    }
    Running = 0;
    ReportAtShutdown(nullptr);
    FreeBuffers();
}

static void Unprepare(int i) {
    if (WaveHeaders[i]) waveInUnprepareHeader(WaveIn, WaveHeaders[i], sizeof(WAVEHDR));
}

// Completes a recording under way: the buffers the input has handed back are
// written and the chunk sizes are fixed, without a question, so an end of
// session loses nothing that was recorded.
static void StopRecordForShutdown(void) {
    // A program busy for longer than its buffers last has them all back, and
    // the input holds what came since: the reset would drop it.
    BOOL heldLost = !WriteHeldInput();
    Paused = 0;
    if (BufferCount == 1 && CurrentBuffer == 0) KillTimer(MainWindow, 1);
    RecordAtStart = 0;
    waveInReset(WaveIn);
    DeviceState = 1;
    // Every buffer back from the input, the ones still waiting in the queue
    // for the handler included, goes to the file.  The disk may have filled
    // since the take began (an on-memory take held in plain memory is written
    // only now): what fits is kept, and the loss is told.
    if (!heldLost) heldLost = !WriteReturnedInput();
    for (int i = 0; i < 4; i++) Unprepare(i);
    if (BufferCount == 1) CurrentBuffer = 0;
    // The take is in the file now.  An on-memory take's view of the file ends
    // here, before a copy of a deleted file needs the room it reserved.
    FreeBuffers();
    int rescue = RescueNone;
    if (CurrentMmio) {
        mmioAscend(CurrentMmio, &SubChunk, 0);
        mmioAscend(CurrentMmio, &RiffChunk, 0);
        rescue = RescueDeletedTake(TRUE);
    }
    if (ScreenSaverSaved) {
        SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, (UINT)ScreenSaverFlag, nullptr, 0);
        ScreenSaverSaved = 0;
    }
    waveInClose(WaveIn);
    WaveIn = 0;
    DeviceState = 2;
    Running = 0;
    // What became of the take is told once the device is closed: on standard
    // error at the end of the session (nobody may be there to answer a box),
    // else in a box.
    ReportRescue(rescue, EndOfSession);
    if (heldLost && rescue != RescueLost) {
        if (EndOfSession) std::fprintf(stderr, "keldap: %s\n", MessageText(MSG_DISK_FULL));
        else ShowMessage(MSG_DISK_FULL);
    }
    if (!RecordReportGiven) ReportAtShutdown(MainWindow);
}

void Shutdown(void) {
    SessionEnding = 1;
    DragAcceptFiles(MainWindow, FALSE);
    if (WaveOut && AppMode == ModePlay && Running) StopPlayForShutdown();
    else if (WaveIn && AppMode == ModeRecord && Running) StopRecordForShutdown();
    CloseCurrent();
    FreeWaveHeaders();
    if (ButtonFont) {
        DeleteObject(ButtonFont);
        ButtonFont = nullptr;
    }
    if (MixerLibrary && MixerHandle) CloseMixer();
    PostQuitMessage(ExitStatus);
}

// ------------------------------------------------------------ painting
// The text area is 11 units tall, which holds the last status line (row 10)
// when a line of the status font is 2 units tall.  The Japanese units come
// from the font's ascent, so its cells are taller by the descent: the area
// then reaches down to the last line's bottom, short of the meter (row 13).
// `dc` has the status font selected.
static int TextAreaHeight(HDC dc) {
    TEXTMETRIC tm;
    std::memset(&tm, 0, sizeof tm);
    GetTextMetrics(dc, &tm);
    int height = 9 * LineUnit + tm.tmHeight;
    if (height < 11 * LineUnit) height = 11 * LineUnit;
    if (height > 12 * LineUnit - 1) height = 12 * LineUnit - 1;
    return height;
}

void Repaint(HWND hwnd) {
    DecideColours();
    ComputeLayout();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    STATUSFONT font = SelectStatusFont(dc);
    PatBlt(dc, CharUnit, 13 * LineUnit, 35 * CharUnit, 5 * LineUnit, BLACKNESS);
    PatBlt(dc, CharUnit, LineUnit, 35 * CharUnit, TextAreaHeight(dc), DarkBackground ? BLACKNESS : WHITENESS);
    RestoreStatusFont(dc, font);
    SetTextAreaColours(dc);
    DrawFileLines(dc);
    font = SelectStatusFont(dc);
    DrawFormatLines(dc);
    DrawTotalLine(dc);
    DrawPosLine(dc);
    RestoreStatusFont(dc, font);
    DrawChannelLabels(dc);
    EndPaint(hwnd, &ps);
}

static void TimerTick(HWND hwnd, WPARAM id) {
    if (SessionEnding) return;
    if (id == PlayPositionTimer) {
        RedrawPlayPosition();
        return;
    }
    HDC dc = GetDC(hwnd);
    SetTextAreaColours(dc);
    STATUSFONT font = SelectStatusFont(dc);
    TrackPosition(timeGetTime(), dc);
    RestoreStatusFont(dc, font);
    ReleaseDC(hwnd, dc);
}

static void FocusFirstButton(void) {
    if (PlayButton && IsWindowEnabled(PlayButton)) SetFocus(PlayButton);
    else if (PauseButton && IsWindowEnabled(PauseButton)) SetFocus(PauseButton);
}

LRESULT CALLBACK WNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE:
        MainMenu = GetMenu(hwnd);
        MainSystemMenu = GetSystemMenu(hwnd, FALSE);
        if (JapaneseUi) SetJapaneseMenu(hwnd);
        break;
    case WM_CREATE: AllocateWaveHeaders(hwnd); break;
    case WM_DESTROY: Shutdown(); break;
    case WM_QUERYENDSESSION:
        EndOfSession = TRUE;
        Shutdown();
        break;
    case WM_SETFOCUS: FocusFirstButton(); return 0;
    case WM_PAINT: Repaint(hwnd); return 0;
    case WM_WININICHANGE: ComputeLayout(); return 0;
    case WM_GETMINMAXINFO:
        if (RecordingUnpaused()) return 0;
        break;
    case WM_KEYDOWN:
        if (wParam == VK_F1) SendMessage(hwnd, WM_COMMAND, IDM_HELP, 0);
        return 0;
    case WM_COMMAND: DoCommand(LOWORD(wParam), HIWORD(lParam), hwnd); return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_SCREENSAVE && Running) return 1;
        if ((wParam & 0xFFF0) == SC_MOVE && RecordingUnpaused()) return 0;
        break;
    case WM_TIMER: TimerTick(hwnd, wParam); return 0;
    case WM_INITMENU: EnableMenuItem(MainSystemMenu, SC_MOVE, MenuState(!RecordingUnpaused())); return 0;
    case WM_LBUTTONDOWN: {
        unsigned x = LOWORD(lParam), y = HIWORD(lParam);
        if (CharUnit < x && x < 36u * CharUnit && 13u * LineUnit < y && y < 18u * LineUnit)
            HoldLevelLeft = HoldLevelRight = 0;
        break;
    }
    case WM_DROPFILES: OnDropFiles((HDROP)wParam); break;
    case MM_WOM_DONE: onwaveoutdone((LPWAVEHDR)lParam); return 0;
    case MM_WIM_DATA: onwaveindone((LPWAVEHDR)lParam); return 0;
    case WM_MEDIACONTROL: return MediaControl(wParam, lParam);
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// ------------------------------------------------------------ buttons
static void TabFrom(int id) {
    switch (id) {
    case IDM_START:
        if (IsWindowEnabled(PauseButton)) SetFocus(PauseButton);
        break;
    case IDM_STOP: SetFocus(PauseButton); break;
    case IDM_PAUSE: SetFocus(IsWindowEnabled(PlayButton) ? PlayButton : StopButton); break;
    default: break;
    }
}

LRESULT CALLBACK CONTROLPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    int id = GetDlgCtrlID(hwnd);
    if (msg == WM_KEYDOWN && wParam == VK_F1) {
        SendMessage(MainWindow, WM_COMMAND, IDM_HELP, 0);
        return 0;
    }
    if (msg == WM_KEYDOWN && wParam == VK_TAB) {
        TabFrom(id);
        return 0;
    }
    WNDPROCTYPE own = (id >= 108 && id <= 110) ? ButtonProcs[id - 108] : nullptr;
    return own ? CallWindowProc(own, hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

void SubclassButtons(void) {
    FARPROC instance = MakeProcInstance((FARPROC)(ANYPROC)CONTROLPROC, hInstance);
    HWND buttons[3] = {PlayButton, StopButton, PauseButton};
    for (int i = 0; i < 3; i++) {
        if (!buttons[i]) continue;
        ButtonProcs[i] = (WNDPROCTYPE)GetWindowLong(buttons[i], GWL_WNDPROC);
        SetWindowLong(buttons[i], GWL_WNDPROC, (LONG_PTR)(ANYPROC)instance);
    }
}
