// The desktop's player controls (media keys, the desktop's media widgets,
// playerctl) as the platform hands them to the main window: WM_MEDIACONTROL.
// Every command becomes the program's own command under its enabling rules,
// as the buttons and keyboard shortcuts are: what is greyed does nothing.
// While recording the program counts as playing the file it records.
#include "display/display.h"
#include "engine/engine.h"
#include "shell/internal.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool Enabled(HWND button) { return button && IsWindowEnabled(button); }

bool CanStart() { return !Running && Enabled(PlayButton); }
bool CanContinue() { return Running && Paused && Enabled(PauseButton); }
bool CanPause() { return Running && !Paused && Enabled(PauseButton); }

// A -p play list has another file to go.
bool CanGoNext() {
    if (!PlayAtStart || AppMode != ModePlay) return false;
    for (WORD i = NextArg; i < ArgCount; i++)
        if (ArgList[i] && ArgList[i][0] && ArgList[i][0] != SWITCH_CHAR) return true;
    return false;
}

DWORD Milliseconds(double bytes) { return BytesPerSec ? (DWORD)(bytes * 1000.0 / BytesPerSec) : 0; }

DWORD Jumps;

}  // namespace

void ResetMediaKeyState(void) { Jumps = 0; }

namespace {

// Moves the play; a failure the engine has reported ends it as Stop does.
void JumpTo(double ms) {
    const int done = PlayJump((DWORD)std::min(ms * BytesPerSec / 1000.0, (double)DataSize));
    if (done > 0) Jumps++;
    else if (done < 0) SendMessage(MainWindow, WM_COMMAND, IDM_STOP, 0);
}

void Describe(MEDIASTATE *state) {
    std::memset(state, 0, sizeof *state);
    state->status = !Running ? MEDIA_STOPPED : Paused ? MEDIA_PAUSED : MEDIA_PLAYING;
    if (AppMode != ModeNone) std::snprintf(state->path, sizeof state->path, "%s", CurrentFileName);
    const bool onMemory = BufferCount == 1;
    if (AppMode == ModeRecord) {
        const DWORD recorded = Running && onMemory ? (DWORD)PositionMs : Milliseconds(RecordedBytes);
        state->lengthMs = state->positionMs = recorded;
    } else if (AppMode == ModePlay) {
        state->lengthMs = Milliseconds(DataSize);
        if (Running) state->positionMs = onMemory ? (DWORD)PositionMs : Milliseconds(PlayedBytes);
    }
    // There is something to play (clients take this as "a current track": playerctl asks it before Stop).
    state->canPlay = CanStart() || Running;
    state->canPause = CanPause();
    state->canNext = CanGoNext();
    state->canSeek = PlayCanJump() && Enabled(StopButton);
    state->jumps = Jumps;
}

void Send(WORD command) { SendMessage(MainWindow, WM_COMMAND, command, 0); }

bool MenuEnabled(UINT id) {
    const UINT state = MainMenu ? GetMenuState(MainMenu, id, MF_BYCOMMAND) : (UINT)-1;
    return state == (UINT)-1 || !(state & (MF_GRAYED | MF_DISABLED));
}

// A file the desktop hands over: a play under way stops first (a recording
// never does), then the file is opened as a dropped one is, and played.
// Nothing while a dialog or a box is open.
void OpenFromOutside(const char *path) {
    if (!path || !path[0] || std::strlen(path) >= sizeof CurrentFileName) return;
    if (!IsWindowEnabled(MainWindow) || (AppMode == ModeRecord && Running)) return;
    if (Running) {
        if (!Enabled(StopButton)) return;
        Send(IDM_STOP);
    }
    if (Running || !MenuEnabled(IDM_OPEN)) return;
    CloseCurrent();
    std::strcpy(CurrentFileName, path);
    RedrawFileLines();
    if (EnterPlayMode() && CanStart()) Send(IDM_START);
}

}  // namespace

LRESULT MediaControl(WPARAM what, LPARAM lParam) {
    switch (what) {
    case MC_QUERY:
        if (lParam) Describe((MEDIASTATE *)lParam);
        return 1;
    case MC_PLAY:
        if (CanContinue()) Send(IDM_PAUSE);
        else if (CanStart()) Send(IDM_START);
        break;
    case MC_PAUSE:
        if (CanPause()) Send(IDM_PAUSE);
        break;
    case MC_PLAYPAUSE:
        if (Running) {
            if (Enabled(PauseButton)) Send(IDM_PAUSE);
        } else if (CanStart()) {
            Send(IDM_START);
        }
        break;
    case MC_STOP:
        if (Running && Enabled(StopButton)) Send(IDM_STOP);
        break;
    case MC_NEXT:
        if (CanGoNext()) {
            // Stop ends a play list; here the list goes on with its next file.
            if (Running && Enabled(StopButton)) Send(IDM_STOP);
            if (!Running) {
                PlayAtStart = 1;
                NextPlayListFile();
            }
        }
        break;
    case MC_PREVIOUS:
        if (PlayCanJump() && Enabled(StopButton)) JumpTo(0);
        break;
    case MC_SETPOSITION:
        if (PlayCanJump() && Enabled(StopButton)) JumpTo((double)lParam);
        break;
    case MC_OPEN: OpenFromOutside((const char *)lParam); break;
    case MC_QUIT: Send(IDM_EXIT); break;
    default: break;
    }
    return 0;
}
