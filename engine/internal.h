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

