// The application shell: start-up, command line, settings, the main window
// and its commands, layout and language, shared text routines, the About box
// and the dialogs' 3-D look.
//
// Everything here is process-wide state on the one UI thread; the other
// folders read and write it directly, as the program is designed.  Values
// are set at start-up (InitInstance) before the main window exists, except
// the layout units, which ComputeLayout refines at every repaint.
//
// Paths: every path buffer holds KELDAP_PATH_MAX bytes (UTF-8, "/" only).
// A name that does not fit is refused with a message, never cut.
#pragma once

#include "platform/platform.h"

// ---------------------------------------------------------------- start-up
extern HINSTANCE hInstance;
extern WORD WinVersion;    // major * 256 + minor; 3.95 with DOS 7.10+ counts as 866
extern double LimitSlack;  // tolerance on the time limit: 0.1 below 3.95, else 0.0
extern BOOL JapaneseUi;    // fixed before the main window exists
extern BOOL ForceEnglish, PlayAtStart, RecordAtStart;

#define MAX_ARGS 254
// Arguments are numbered 1 .. ArgCount - 1 (ArgCount is 1 when there are none);
// each is a separately allocated copy that lives until the process ends.
extern char *ArgList[MAX_ARGS + 1];
extern WORD ArgCount;
extern WORD NextArg;  // first argument not yet used as a file name

extern WORD CharUnit, LineUnit;  // layout units in pixels
extern WORD AscentUnit;          // half the OEM font's ascent, for the dialogs
extern WORD OutputDeviceCount, InputDeviceCount;
extern DWORD InputFormats;  // dwFormats of the wave input, 0 without one

int WINAPI WinMain(HINSTANCE hInst, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
int InitInstance(HINSTANCE hInst, int nCmdShow, LPSTR lpCmdLine);
int RegisterMainClass(HINSTANCE hInst);
void SplitCommandLine(LPCSTR line);
void CopyArgument(char *dst, const char *src, int len);
int KeyboardFilter(HWND hwnd, const MSG *msg);
void NextPlayListFile(void);

// ---------------------------------------------------------------- settings
// Read once before the command line is interpreted, written once after a
// normal end of the message loop; the dialogs change them directly.
extern short smooth, monochrome, PeakHold;
extern WORD deltatime;        // samples at the base rate
extern short OnMem, MemSize;  // MemSize in MB (0: 512 KB)
extern short dialog3d;
extern short rec_bits, rec_channel;
extern DWORD rec_freq;  // Hz
extern short display;
extern short AutoExtention;
extern LONG EndTime;    // seconds
extern LONG TimeLimit;  // active limit in seconds, 0 for none (key "seigen")
extern short levelwarning;

void LoadSettings(void);
void SaveSettings(void);
void ClampMemSize(void);
// Fills buf (KELDAP_PATH_MAX bytes) with the settings file's path.
void SettingsPath(char *buf);

// ---------------------------------------------------------- main window
enum { ModeNone = 0, ModePlay = 1, ModeRecord = 2 };
extern WORD AppMode;
extern BOOL Running, Paused, StartPaused;
extern char CurrentFileName[KELDAP_PATH_MAX];
extern char CurrentFileTitle[KELDAP_PATH_MAX];  // name part, rederived at every redraw
extern char SavedFileName[KELDAP_PATH_MAX];
extern HWND MainWindow, PlayButton, StopButton, PauseButton;
extern HMENU MainMenu, MainSystemMenu;
// Set when the main window's shutdown has begun (the end of the session, a
// signal, or its destruction); from then on the buffers and headers are
// gone, and device messages, timer ticks and commands are ignored.
extern BOOL SessionEnding;

// Four WAVEHDR-sized global blocks, locked from window creation to its
// destruction; WaveHeaders[i] is the locked pointer of WaveHeaderBlocks[i]
// (nullptr when allocation failed).  The engine uses them as its headers.
extern HGLOBAL WaveHeaderBlocks[4];
extern LPWAVEHDR WaveHeaders[4];
extern WNDPROCTYPE ButtonProcs[3];  // indexed by id - 108

#define IDM_NEW 101
#define IDM_OPEN 102
#define IDM_INFO 103
#define IDM_EXIT 104
#define IDM_ABOUT 105
#define IDM_HELP 106
#define IDM_OPTION 107
#define IDM_START 108
#define IDM_STOP 109
#define IDM_PAUSE 110
#define IDM_VOLUME 995
#define IDM_3DLOOK 100  // system-menu item of every dialog

LRESULT CALLBACK WNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK CONTROLPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void SubclassButtons(void);
void DoCommand(WORD id, WORD code, HWND hwnd);
int EnterPlayMode(void);
int EnterRecordMode(void);
void EnableStartControls(int on);
void EnableStopControls(int on);
void OnDropFiles(HDROP drop);

// ------------------------------------------------------- layout, language
extern WORD scale;  // 1 normal, 2 double-size layout
extern BOOL DarkBackground;
extern HFONT ButtonFont;
extern char TextBuffer[256];
extern DWORD ClusterBytes, DriveBytes, FreeBytes;  // of DriveSpace's file system
// The same free space uncapped, for showing it: FreeBytes stays within what a
// recording can use (below 2 GiB).
extern unsigned long long FreeSpaceBytes;

void ComputeLayout(void);
void DecideColours(void);
// The status font: the stock OEM fixed font, or in the double-size layout a
// fixed-pitch font of two line units made for the call.  RestoreStatusFont
// puts the previous font back and deletes a created one.
struct STATUSFONT {
    HFONT previous;
    HFONT created;
};
STATUSFONT SelectStatusFont(HDC dc);
void RestoreStatusFont(HDC dc, STATUSFONT font);
// The text area's colours: white on black on a dark background.
void SetTextAreaColours(HDC dc);
// The status font with the text area's colours and opaque text, as the
// status lines and the meter's labels are drawn.
STATUSFONT SelectStatusText(HDC dc);
void DrawFileLines(HDC dc);
void RedrawFileLines(void);
void SetJapaneseMenu(HWND hwnd);
char *LoadText(UINT id);
void SplitPath(const char *path, char *dir, char *name);
const char *LastSeparator(const char *text, const char *set);
void PadText(char *text, int width);
// Returns 0, leaving buf unchanged, when no candidate fits KELDAP_PATH_MAX.
int AutoFileName(char *buf);
int PathKind(const char *path);  // 0 none or error, 1 directory, 2 other file
void DriveSpace(const char *path);
BOOL IsLeadByteAt(const char *text, int i);
int ShiftJisByteType(int i, const char *text);          // 0 single, 1 lead, 2 trail, -1 invalid
int FindNoCase(const char *text, const char *pattern);  // position or -1

// ------------------------------------------------ About box and 3-D look
typedef void (*DIALOG3DHOOK)(HWND dlg);
extern DIALOG3DHOOK Dialog3dHook;  // re-layout of the open dialog, or none

BOOL CALLBACK ABOUTBOX(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void ApplyDialog3d(HWND dlg);
void AddDialog3dItem(HWND dlg);
void ToggleDialog3d(HWND dlg);
// A dialog's WM_SYSCOMMAND: the 3-D look item toggles the look (any other
// command is left to the default handling); returns what the dialog
// procedure returns.
BOOL Dialog3dSysCommand(HWND dlg, WPARAM command);
HWND RecreateControl(HWND dlg, int id, LPCSTR cls);

// ---------------------------------------------------------- start values
// Puts every process-wide variable of the shell back to the value a fresh
// process starts with (the argument copies are freed), so that the program
// can be started again in the same process.  Handles are forgotten, not
// released: the windows, menus and fonts they name must be gone already.
void ResetShellState(void);

// ---------------------------------------------------------- assertions
// Internal invariants (divisors the program's own values keep non-zero):
// shows "Assertion failed: %s, file %s, line %d" and ends the program.
[[noreturn]] void AssertFailed(const char *expr, const char *file, int line);
#define KELDAP_ASSERT(e) ((e) ? (void)0 : AssertFailed(#e, __FILE__, __LINE__))
