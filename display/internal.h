// Pieces shared by the display's own files; not for other folders.
#pragma once

#include "display/display.h"
#include "engine/engine.h"
#include "shell/shell.h"

// The status font: a created fixed-pitch font of two rows in the
// double-size layout, else the stock OEM fixed font; with the dark scheme,
// white on black.  StatusFontEnd restores the previous font and deletes a
// created one.
struct STATUSFONT {
    HFONT previous;
    HFONT created;
};
STATUSFONT StatusFontBegin(HDC dc);
void StatusFontEnd(HDC dc, STATUSFONT font);

// Draws `text` with one TextOut at (x, y) in pixels.
void DrawTextAt(HDC dc, int x, int y, const char *text);

// Windows version thresholds of the program (major * 256 + minor).
#define WINVER_312 0x30C
#define WINVER_395 0x35F
