// The mixer's peak meter on the wave output line, for the formats whose level
// the meter cannot read from the buffers (everything but PCM).  The mixer
// functions are looked up by ordinal in the multimedia library at run time.
// Failures are drawn as text into the main window; playback goes on.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/messages.h"
#include "shell/shell.h"

#include <cstring>

HINSTANCE MixerLibrary;
MIXEROPENPROC pmixerOpen;
MIXERGETLINEINFOPROC pmixerGetLineInfo;
MIXERGETLINECONTROLSPROC pmixerGetLineControls;
MIXERGETCONTROLDETAILSPROC pmixerGetControlDetails;
MIXERCLOSEPROC pmixerClose;
HMIXER MixerHandle;
MIXERCONTROL PeakControl;
DWORD PeakControlId;

void ResetMixerState(void)
{
    MixerLibrary = 0;
    pmixerOpen = nullptr;
    pmixerGetLineInfo = nullptr;
    pmixerGetLineControls = nullptr;
    pmixerGetControlDetails = nullptr;
    pmixerClose = nullptr;
    MixerHandle = 0;
    PeakControl = MIXERCONTROL{};
    PeakControlId = 0;
}

namespace {

// Handles below 32 are error codes, as on the 16-bit system.
bool LoadedModule(HINSTANCE module)
{
    return (UINT_PTR)module >= 32;
}

void DrawAt(HDC dc, int x, int y, const char *text)
{
    TextOut(dc, x, y, text, (int)strlen(text));
}

struct MixerEntry {
    WORD ordinal;
    const char *label;  // drawn when the library lacks the function
};
const MixerEntry MixerEntries[5] = {
    {802, "mixerfunc1"},  // mixerOpen
    {805, "mixerfunc2"},  // mixerGetLineInfo
    {807, "mixerfunc3"},  // mixerGetLineControls
    {808, "mixerfunc4"},  // mixerGetControlDetails
    {803, "mixerfunc5"},  // mixerClose
};

void CloseOpenMixer()
{
    if (MixerHandle && pmixerClose)
        pmixerClose(MixerHandle);
    MixerHandle = 0;
}

}  // namespace

void CloseMixer(void)
{
    if (LoadedModule(MixerLibrary)) {
        CloseOpenMixer();
        FreeLibrary(MixerLibrary);
    }
    MixerLibrary = 0;
    MixerHandle = 0;
    pmixerOpen = nullptr;
    pmixerGetLineInfo = nullptr;
    pmixerGetLineControls = nullptr;
    pmixerGetControlDetails = nullptr;
    pmixerClose = nullptr;
}

void OpenPeakMeter(void)
{
    // One mixer and one library reference at a time: an earlier play's are released first.
    CloseMixer();

    MixerLibrary = LoadLibrary("mmsystem.DLL");
    if (!LoadedModule(MixerLibrary)) {
        HDC dc = GetDC(MainWindow);
        DrawAt(dc, 0, 0, "LoadLibrary Error");
        ReleaseDC(MainWindow, dc);
        MixerLibrary = 0;
        return;
    }
    FARPROC found[5];
    for (int k = 0; k < 5; k++)
        found[k] = GetProcAddress(MixerLibrary, MAKEINTRESOURCE(MixerEntries[k].ordinal));
    pmixerOpen = (MIXEROPENPROC)(void (*)(void))found[0];
    pmixerGetLineInfo = (MIXERGETLINEINFOPROC)(void (*)(void))found[1];
    pmixerGetLineControls = (MIXERGETLINECONTROLSPROC)(void (*)(void))found[2];
    pmixerGetControlDetails = (MIXERGETCONTROLDETAILSPROC)(void (*)(void))found[3];
    pmixerClose = (MIXERCLOSEPROC)(void (*)(void))found[4];

    HDC dc = GetDC(MainWindow);
    bool missing = false;
    for (int k = 0; k < 5; k++)
        if (!found[k]) {
            DrawAt(dc, 0, 0, MixerEntries[k].label);  // each over the previous one
            missing = true;
        }
    if (missing) {
        ReleaseDC(MainWindow, dc);
        MixerHandle = 0;
        return;
    }
    if (pmixerOpen(&MixerHandle, 0, 0, 0, 0) != 0) {
        DrawAt(dc, 0, 0, MessageText(MSG_CANT_OPEN_MIXER));
        ReleaseDC(MainWindow, dc);
        MixerHandle = 0;
        return;
    }
    MIXERLINE line;
    memset(&line, 0, sizeof line);
    line.cbStruct = sizeof(MIXERLINE);
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    if (pmixerGetLineInfo(MixerHandle, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != 0) {
        DrawAt(dc, 0, 0, MessageText(MSG_CANT_GET_MIXER));
        ReleaseDC(MainWindow, dc);
        CloseOpenMixer();
        return;
    }
    MIXERLINECONTROLS controls;
    memset(&controls, 0, sizeof controls);
    memset(&PeakControl, 0, sizeof PeakControl);
    PeakControl.cbStruct = sizeof(MIXERCONTROL);
    controls.cbStruct = 24;  // the record's published size
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_PEAKMETER;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof(MIXERCONTROL);
    controls.pamxctrl = &PeakControl;
    const MMRESULT result = pmixerGetLineControls(MixerHandle, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE);
    if (result == 0) {
        PeakControlId = PeakControl.dwControlID;
        ReleaseDC(MainWindow, dc);
        return;
    }
    DrawAt(dc, CharUnit, LineUnit, MessageText(MSG_CANT_GET_CONTROL));
    DrawAt(dc, CharUnit, 4 * LineUnit, MmErrorText(result));
    ReleaseDC(MainWindow, dc);
    CloseOpenMixer();
}
