// The shell's own routines shared between its files (not for other folders).
//
// The command-line routines take the switch character as a parameter: the
// program passes the platform's SWITCH_CHAR ('-', since an absolute path
// begins with '/'); the tests also run them with '/'.
#pragma once

#include "shell/shell.h"

#include <cstddef>

#ifndef SWITCH_CHAR
#define SWITCH_CHAR '-'
#endif

#define PATH_SEPARATORS "/"

// Command line.
void SplitCommandLineWith(const char *line, char sw);
void FreeArguments(void);  // for tests: back to no arguments
void ApplySwitch(const char *arg, char sw);
void ApplySwitches(char sw);
int TakeFileName(char sw);            // 1 when CurrentFileName was set
int NextPlayListFileWith(char sw);    // 1 when a next file was taken
BOOL CopyFileName(const char *name);  // into CurrentFileName; refuses (with a box) a name too long

// Language texts of the shell.
const char *ShellText(const char *japanese, const char *english);
void ShowTooLong(void);

// UTF-8 helpers: the byte length of the first `chars` characters; the
// largest character boundary at or below n.
size_t Utf8Prefix(const char *text, int chars);
size_t Utf8Boundary(const char *text, size_t n);

// Start-up pieces run in order by InitInstance.
WORD ComputeWinVersion(DWORD version);
void DecideLanguageAndUnits(void);
void ProbeDevices(void);
void FitRecordingFormat(void);
void StartAction(void);
// Offers back the recordings a crash interrupted (not with -r or -p).
void OfferInterruptedRecordings(void);
// WM_MEDIACONTROL: the desktop's player controls, under the enabling rules.
LRESULT MediaControl(WPARAM what, LPARAM lParam);
// The keyboard filter with the Control key's state given.
int KeyboardFilterWith(HWND hwnd, const MSG *msg, bool ctrl);

// Main window pieces.
void AllocateWaveHeaders(HWND hwnd);
void FreeWaveHeaders(void);
void Shutdown(void);
// The program's exit status: 1 once a scripted recording (-r) could not
// start; the shutdown ends the message loop with it.  Reset when the main
// window is created.
extern int ExitStatus;
void Repaint(HWND hwnd);
void PauseOrContinue(void);
void OpenFileCommand(void);
void HelpCommand(void);
void VolumeCommand(void);
BOOL RecordingUnpaused(void);
const char *HelpFileName(char *buf, size_t size);
const char *VolumeCommandLine(void);
void SetPlayButtonText(void);

// "label(" 0x1E latin 0x1F kana ")" trailing: the double mnemonic of the
// half-width Japanese menus.
void DoubleMnemonic(char *out, size_t size, const char *label, char latin, const char *kana, const char *trailing);
// Makes a relative name absolute against the current folder ("." and ".."
// resolved); FALSE, leaving it as it was, when the result would not fit.
BOOL MakeAbsolute(char *name);

// The start values of the state the shell's files keep to themselves, for
// ResetShellState.
void ResetMainWindowState(void);
void ResetAboutBoxState(void);
void ResetMediaKeyState(void);
