// Dropped files.
//
// A window with WS_EX_ACCEPTFILES, or one given DragAcceptFiles(hwnd, TRUE),
// receives WM_DROPFILES with an HDROP in wParam when files are dropped on
// it (from the desktop, or from the test interface).  The HDROP stays valid
// until DragFinish; every path is absolute and POSIX.
#pragma once

#include "types.h"

void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFF (or 0xFFFFFFFF): the number of files.  Otherwise copies path
// `index` (cut at size - 1 bytes, never half a character) and returns its
// length; buffer NULL returns the length needed without the terminator.
UINT WINAPI DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
// The drop point in the window's client coordinates; TRUE inside the client area.
BOOL WINAPI DragQueryPoint(HDROP drop, POINT *point);
void WINAPI DragFinish(HDROP drop);
