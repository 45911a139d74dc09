// Helpers shared by the engine's own files (not part of its interface).
#pragma once

#include "platform/platform.h"

// Selects the status font and colours on `dc` for the Pos line and the meter:
// the stock OEM fixed font, or in the double-size layout a font made for the
// call; white on black on a dark background; opaque text.
struct StatusFontState {
    HGDIOBJ previousFont;
    HFONT created;
};
StatusFontState SelectStatusFont(HDC dc);
// Puts the previous font back and deletes a created one.
void RestoreStatusFont(HDC dc, const StatusFontState &state);

// The message for the output device's refusal of a format or an open; `allocated` is the
// variant for a device in use (opening a file and starting a play word it differently).
void ReportOutputRefusal(MMRESULT result, int allocated);
