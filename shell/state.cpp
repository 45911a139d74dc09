// The shell's process-wide state, with its start values.
#include "shell/internal.h"

#include <cstring>

// Defines the shell's shared variables and a function that puts them back for another start in the
// same process. Each start value therefore stands twice, in the definition and in ResetShellState,
// and the two must change together. LoadSettings and InitInstance later overwrite many of them.
HINSTANCE hInstance;
WORD WinVersion;
double LimitSlack;
BOOL JapaneseUi;
BOOL ForceEnglish, PlayAtStart, RecordAtStart;

char *ArgList[MAX_ARGS + 1];
// With no arguments both are 1, so a scan from NextArg up to ArgCount finds nothing.
WORD ArgCount = 1;
WORD NextArg = 1;

WORD CharUnit = 8, LineUnit = 8;
WORD AscentUnit = 6;
WORD OutputDeviceCount, InputDeviceCount;
DWORD InputFormats;

// Not the user's defaults: LoadSettings falls back to its own, such as 1 for PeakHold and 4096 for
// deltatime.
short smooth, monochrome, PeakHold;
WORD deltatime;
short OnMem, MemSize;
// LoadSettings reads this key only when WinVersion is above 862; otherwise this 1 stays in force.
short dialog3d = 1;
short rec_bits = 16, rec_channel = 2;
DWORD rec_freq = 44100;
short display;
short AutoExtention;
LONG EndTime = 3600;
LONG TimeLimit;
short levelwarning;

WORD AppMode = ModeNone;
BOOL Running, Paused, StartPaused;
char CurrentFileName[KELDAP_PATH_MAX];
char CurrentFileTitle[KELDAP_PATH_MAX];
char SavedFileName[KELDAP_PATH_MAX];
HWND MainWindow, PlayButton, StopButton, PauseButton;
HMENU MainMenu, MainSystemMenu;
BOOL SessionEnding;
HGLOBAL WaveHeaderBlocks[4];
LPWAVEHDR WaveHeaders[4];
WNDPROCTYPE ButtonProcs[3];

WORD scale = 1;
BOOL DarkBackground;
HFONT ButtonFont;
char TextBuffer[256];
DWORD ClusterBytes, DriveBytes, FreeBytes;
unsigned long long FreeSpaceBytes;

DIALOG3DHOOK Dialog3dHook;

void ResetShellState(void) {
    // The argument variables get no assignment below; they are left to this call.
    FreeArguments();
    hInstance = nullptr;
    WinVersion = 0;
    LimitSlack = 0.0;
    JapaneseUi = ForceEnglish = PlayAtStart = RecordAtStart = FALSE;

    CharUnit = LineUnit = 8;
    AscentUnit = 6;
    OutputDeviceCount = InputDeviceCount = 0;
    InputFormats = 0;

    smooth = monochrome = PeakHold = 0;
    deltatime = 0;
    OnMem = MemSize = 0;
    dialog3d = 1;
    rec_bits = 16;
    rec_channel = 2;
    rec_freq = 44100;
    display = 0;
    AutoExtention = 0;
    EndTime = 3600;
    TimeLimit = 0;
    levelwarning = 0;

    AppMode = ModeNone;
    Running = Paused = StartPaused = FALSE;
    // An empty first byte is enough: StartAction takes it to mean that no file is named.
    CurrentFileName[0] = CurrentFileTitle[0] = SavedFileName[0] = '\0';
    MainWindow = PlayButton = StopButton = PauseButton = nullptr;
    MainMenu = MainSystemMenu = nullptr;
    SessionEnding = FALSE;
    for (int i = 0; i < 4; i++) {
        WaveHeaderBlocks[i] = nullptr;
        WaveHeaders[i] = nullptr;
    }
    for (WNDPROCTYPE &proc : ButtonProcs) proc = nullptr;

    scale = 1;
    DarkBackground = FALSE;
    ButtonFont = nullptr;
    std::memset(TextBuffer, 0, sizeof TextBuffer);
    ClusterBytes = DriveBytes = FreeBytes = 0;
    FreeSpaceBytes = 0;

    Dialog3dHook = nullptr;

    ResetMainWindowState();
    ResetAboutBoxState();
    // The jump count is local to its own source file, so it can only be cleared through this call.
    ResetMediaKeyState();
}
