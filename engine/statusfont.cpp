// The status font and colours that the buffer-done handlers draw with.
#include "engine/internal.h"
#include "shell/shell.h"

#include <cstring>

// Selects the status font into the DC and returns the state that RestoreStatusFont needs to put
// the old font back on that same DC; text colours and background mode stay changed.
StatusFontState SelectStatusFont(HDC dc)
{
    StatusFontState state = {nullptr, 0};
    if (scale == 2) {
        LOGFONT font;
        memset(&font, 0, sizeof font);
        // Negative asks for character height, not cell height: a LineUnit of 16 gives -32.
        font.lfHeight = -2 * (LONG)LineUnit;
        font.lfCharSet = SHIFTJIS_CHARSET;
        font.lfPitchAndFamily = FIXED_PITCH;
        state.created = CreateFontIndirect(&font);
    }
    // The stock font also serves when CreateFontIndirect fails.
    state.previousFont = SelectObject(dc, state.created ? (HGDIOBJ)state.created : GetStockObject(OEM_FIXED_FONT));
    if (DarkBackground) {
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
    }
    SetBkMode(dc, OPAQUE);
    return state;
}

void RestoreStatusFont(HDC dc, const StatusFontState &state)
{
    if (state.previousFont)
        SelectObject(dc, state.previousFont);
    // Deleted only after deselection; the stock font leaves this null.
    if (state.created)
        DeleteObject(state.created);
}
