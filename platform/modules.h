// Run-time modules.
//
// There are no loadable libraries here: LoadLibrary knows two pseudo-modules,
// "mmsystem.DLL" (the mixer functions at ordinals 802, 803, 805, 807, 808)
// and "MSACM.DLL" (acmFormatTagDetails at ordinal 30), matched without regard
// to case, with or without a folder in front.  As on the 16-bit system a
// handle below 32 is an error code: LoadLibrary answers 2 (file not found)
// for any other name.  GetProcAddress takes an ordinal (MAKEINTRESOURCE(n))
// or the function's name and answers NULL for anything the module lacks.
// A pseudo-module stays usable however often it is loaded and freed.
#pragma once

#include "types.h"

HINSTANCE WINAPI LoadLibrary(LPCSTR lpLibFileName);
BOOL WINAPI FreeLibrary(HINSTANCE hLibModule);
FARPROC WINAPI GetProcAddress(HINSTANCE hModule, LPCSTR lpProcName);
