// The entry point and the start-up sequence: version, settings, command
// line, language and units, the main window with its buttons, the device
// probe, the start action; then the message loop with the keyboard
// shortcuts, and the settings written after a normal end.
#include "shell/internal.h"
#include "engine/engine.h"
#include "platform/test_ui.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

WORD ComputeWinVersion(DWORD version) {
    WORD v = (WORD)(LOBYTE(version) * 256 + HIBYTE(LOWORD(version)));
    WORD dos = HIWORD(version);               // major in the high byte
    if (v == 0x35F && dos >= 0x070A) v += 3;  // 3.95 on DOS 7.10 or later reads as 3.98
    return v;
}

void DecideLanguageAndUnits(void) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
    TEXTMETRIC tm;
    std::memset(&tm, 0, sizeof tm);
    GetTextMetrics(dc, &tm);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    JapaneseUi = tm.tmCharSet == SHIFTJIS_CHARSET;
    if (ForceEnglish) JapaneseUi = 0;
    // The system's own texts (box buttons, file dialogs) speak the same language.
    SetThreadUILanguage(JapaneseUi ? MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)
                                   : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    LineUnit = (WORD)((JapaneseUi ? tm.tmAscent : tm.tmHeight) / 2);
    CharUnit = (WORD)tm.tmAveCharWidth;
    AscentUnit = (WORD)(tm.tmAscent / 2);
}

void ProbeDevices(void) {
    OutputDeviceCount = (WORD)waveOutGetNumDevs();
    if (!OutputDeviceCount) {
        EnableMenuItem(MainMenu, IDM_OPEN, MF_BYCOMMAND | MF_GRAYED);
        DragAcceptFiles(MainWindow, FALSE);
    } else {
        WAVEOUTCAPS out;
        std::memset(&out, 0, sizeof out);
        if (waveOutGetDevCaps(WAVE_MAPPER, &out, sizeof out) != 0) waveOutGetDevCaps(0, &out, sizeof out);
    }
    InputDeviceCount = (WORD)waveInGetNumDevs();
    InputFormats = 0;
    if (!InputDeviceCount) {
        EnableMenuItem(MainMenu, IDM_NEW, MF_BYCOMMAND | MF_GRAYED);
    } else {
        WAVEINCAPS in;
        std::memset(&in, 0, sizeof in);
        if (waveInGetDevCaps(WAVE_MAPPER, &in, sizeof in) != 0) {
            std::memset(&in, 0, sizeof in);
            waveInGetDevCaps(0, &in, sizeof in);
        }
        InputFormats = in.dwFormats;
    }
}

// The standard-format bits: 0xAAA the stereo ones, 0xCCC the 16-bit ones,
// 0xFF0 22.05 and 44.1 kHz, 0xF00 44.1 kHz.  Without an input device there
// is nothing to fit to: the format saved for later runs stays as it is.
void FitRecordingFormat(void) {
    if (!InputDeviceCount) return;
    if (!(InputFormats & 0xAAA)) rec_channel = 1;
    if (!(InputFormats & 0xCCC)) rec_bits = 8;
    if (!(InputFormats & 0xFF0)) rec_freq = 11025;
    else if (!(InputFormats & 0xF00) && rec_freq == 44100) rec_freq = 22050;
}

BOOL MakeAbsolute(char *name) {
    std::string path;
    if (name[0] != '/') {
        std::vector<char> cwd(KELDAP_PATH_MAX);
        if (!getcwd(cwd.data(), cwd.size())) return FALSE;
        path = cwd.data();
        path += '/';
    }
    path += name;
    // Resolve "." and ".." lexically: the file need not exist yet.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string &p : parts) result += "/" + p;
    if (result.empty()) result = "/";
    if (result.size() >= KELDAP_PATH_MAX) return FALSE;
    std::strcpy(name, result.c_str());
    return TRUE;
}

void StartAction(void) {
    if (RecordAtStart) {
        if (!CurrentFileName[0]) AutoFileName(CurrentFileName);
        MakeAbsolute(CurrentFileName);
        RedrawFileLines();
        // A scripted recording that cannot start has said why in its box; the
        // program then ends with a failure status, as a script expects, instead
        // of staying open with nothing to do.
        if (!(EnterRecordMode() && StartRecording())) {
            ExitStatus = 1;
            PostMessage(MainWindow, WM_COMMAND, IDM_EXIT, 0);
        }
    } else if (CurrentFileName[0]) {
        RedrawFileLines();
        if (EnterPlayMode() && PlayAtStart) StartPlaying();
    }
}

int RegisterMainClass(HINSTANCE hInst) {
    WNDCLASS wc;
    std::memset(&wc, 0, sizeof wc);
    wc.style = 0;
    wc.lpfnWndProc = WNDPROC;
    wc.hInstance = hInst;
    wc.hIcon = LoadIcon(hInst, "icon0");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(UINT_PTR)(COLOR_BTNFACE + 1);
    wc.lpszMenuName = "KeldapMenu";
    wc.lpszClassName = "KELDAP";
    if (!RegisterClass(&wc)) {
        MessageBox(nullptr, "RegisterClass failed", "KELDAP", MB_OK);
        return 0;
    }
    return 1;
}

static HWND CreateButton(int id, int column, const char *text, const char *caption) {
    HWND b =
        CreateWindow("BUTTON", text, WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, column * CharUnit,
                     19 * LineUnit, 11 * CharUnit, 4 * LineUnit, MainWindow, (HMENU)(UINT_PTR)id, hInstance, nullptr);
    if (!b) MessageBox(nullptr, "CreateWindow failed", caption, MB_OK);
    return b;
}

// What the automation channel reports as the program's state.
static void AutomationState(AUTOMATIONSTATE *state) {
    state->mode = AppMode;
    state->running = Running;
    state->paused = Paused;
    state->file = CurrentFileName;
}

int InitInstance(HINSTANCE hInst, int nCmdShow, LPSTR lpCmdLine) {
    hInstance = hInst;
    AutomationSetStateProc(AutomationState);
    WinVersion = ComputeWinVersion(GetVersion());
    LimitSlack = WinVersion < 863 ? 0.1 : 0.0;
    LoadSettings();
    SplitCommandLine(lpCmdLine);
    ApplySwitches(SWITCH_CHAR);
    TakeFileName(SWITCH_CHAR);
    DecideLanguageAndUnits();

    MainWindow = CreateWindow(
        "KELDAP", "KELDAP", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT, 37 * CharUnit,
        GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) + 24 * LineUnit, nullptr, nullptr, hInst, nullptr);
    if (!MainWindow) {
        MessageBox(nullptr, "CreateWindow failed", "KELDAP", MB_OK);
        return 0;
    }
    ShowWindow(MainWindow, nCmdShow);

    if (!(PlayButton = CreateButton(IDM_START, 1, ShellText("再生", "Play"), "play"))) return 0;
    if (!(StopButton = CreateButton(IDM_STOP, 13, ShellText("停止", "Stop"), "stop"))) return 0;
    if (!(PauseButton = CreateButton(IDM_PAUSE, 25, "Pause", "pause"))) return 0;
    SubclassButtons();
    ComputeLayout();
    UpdateWindow(MainWindow);

    ProbeDevices();
    FitRecordingFormat();
    MediaControlStart(MainWindow);
    // A scripted start (-r, -p) is not held up by a question.
    if (!RecordAtStart && !PlayAtStart) OfferInterruptedRecordings();
    StartAction();
    return 1;
}

int KeyboardFilter(HWND hwnd, const MSG *msg) { return KeyboardFilterWith(hwnd, msg, GetKeyState(VK_CONTROL) < 0); }

int KeyboardFilterWith(HWND hwnd, const MSG *msg, bool ctrl) {
    WORD command = 0;
    switch (msg->wParam) {
    case VK_F1: command = IDM_HELP; break;
    case 'R':
        if (ctrl && AppMode == ModeRecord && !Running) command = IDM_START;
        break;
    case 'P':
        if (ctrl && (AppMode == ModeRecord || Running)) command = IDM_PAUSE;
        else if (ctrl && AppMode == ModePlay) command = IDM_START;
        break;
    case 'S':
        if (ctrl && Running) command = IDM_STOP;
        break;
    default: break;
    }
    if (!command) return 0;
    SendMessage(hwnd, WM_COMMAND, command, 0);
    return 1;
}

int WINAPI WinMain(HINSTANCE hInst, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    SetErrorMode(SEM_NOOPENFILEERRORBOX);
    if (timeBeginPeriod(1) != 0) MessageBox(nullptr, "time", nullptr, MB_OK);
    if (!hPrevInstance && !RegisterMainClass(hInst)) return 0;
    if (!InitInstance(hInst, nCmdShow, lpCmdLine)) return 0;
    MSG msg;
    std::memset(&msg, 0, sizeof msg);
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_KEYDOWN && KeyboardFilter(MainWindow, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    timeEndPeriod(1);
    SaveSettings();
    return (int)msg.wParam;
}
