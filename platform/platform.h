// Every declaration of the stand-in, for programs written against the 16-bit desktop API.
//
//   user.h      windows, messages, the queue, controls, dialogs, menus, message boxes, timers, keys
//   gdi.h       device contexts, fonts, brushes, text and fills
//   commdlg.h   the open and save dialogs
//   shellapi.h  dropped files
//   kernel.h    version, memory, profile (INI) functions, plain file I/O, modules, WinExec, WinHelp
//   mmio.h      buffered RIFF file I/O
//   mmsystem.h  wave devices, time, the mixer
//   msacm.h     format-tag names of the compression manager
//   journal.h   notes of recordings under way, for the next start (an addition)
//   mediactl.h  the desktop's player controls on the session bus (an addition)
//   access.h    what a screen reader reads of a window that draws itself (an addition)
//
// PlatformMain starts the stand-in and runs the program's WinMain:
//   int main(int c, char **v) { return PlatformMain(c, v, WinMain); }
#pragma once

#include "types.h"
#include "resource.h"
#include "user.h"
#include "gdi.h"
#include "commdlg.h"
#include "shellapi.h"
#include "kernel.h"
#include "mmio.h"
#include "mmsystem.h"
#include "msacm.h"
#include "journal.h"
#include "mediactl.h"
#include "access.h"

typedef int(WINAPI *WINMAINPROC)(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

// Starts Qt and the stand-in's services, makes the command-line string from
// argv (see platform/system/cmdline.h), hands `resources` to the resource
// lookups, calls winMain and returns its result as the exit status.
int PlatformMain(int argc, char **argv, WINMAINPROC winMain, const RESOURCEMODULE *resources = nullptr);
