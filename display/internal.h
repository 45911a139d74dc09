// Pieces shared by the display's own files; not for other folders.
#pragma once

#include "display/display.h"
#include "engine/engine.h"
#include "shell/shell.h"

// Draws `text` with one TextOut at (x, y) in pixels.
void DrawTextAt(HDC dc, int x, int y, const char *text);

// The start values of each file's state, for ResetDisplayState.
void ResetLevelState(void);
void ResetTrackState(void);
void ResetOptionState(void);

// Windows version thresholds of the program (major * 256 + minor).
#define WINVER_312 0x30C
#define WINVER_395 0x35F
