// The shell's process-wide state, with its start values.
#include "shell/shell.h"

HINSTANCE hInstance;
WORD WinVersion;
double LimitSlack;
BOOL JapaneseUi;
BOOL ForceEnglish, PlayAtStart, RecordAtStart;

char *ArgList[MAX_ARGS + 1];
WORD ArgCount = 1;
WORD NextArg = 1;

WORD CharUnit = 8, LineUnit = 8;
WORD AscentUnit = 6;
WORD OutputDeviceCount, InputDeviceCount;
DWORD InputFormats;

short smooth, monochrome, PeakHold;
WORD deltatime;
short OnMem, MemSize;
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
