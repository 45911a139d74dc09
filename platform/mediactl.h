// The desktop's player controls, an addition of this stand-in: the MPRIS
// interfaces (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at
// /org/mpris/MediaPlayer2) under the name org.mpris.MediaPlayer2.keldap on the
// session bus, through which media keys, the desktop's media widgets and
// playerctl drive a player.  A second copy takes
// org.mpris.MediaPlayer2.keldap.instance<pid>.
//
// MediaControlStart(window) registers them for that window; without a session
// bus (DBUS_SESSION_BUS_ADDRESS unset or unreachable) nothing is registered
// and nothing is said.  From then on the stand-in sends the window
// WM_MEDIACONTROL on the UI thread:
//   wParam MC_QUERY, lParam a MEDIASTATE to fill: when a client reads a
//     property, and each time the UI thread is about to wait after doing
//     something (at most 250 ms apart while it runs without waiting), to
//     notice changes, which are then announced (PropertiesChanged);
//   wParam MC_PLAY ... MC_PREVIOUS, lParam 0: a client's command; what it does
//     is the window's to decide (a command the window would grey does nothing);
//   wParam MC_SETPOSITION, lParam the position in ms to go on from (only sent
//     while canSeek, already within the current file's length);
//   wParam MC_OPEN, lParam a local file's path (const char *, valid until the
//     next MC_OPEN): a client asks for that file to be played.
// Raise is the stand-in's own: the window is shown, raised and activated.
#pragma once

#include "types.h"

#define WM_MEDIACONTROL (WM_USER + 0x3C00)

// wParam of WM_MEDIACONTROL.
#define MC_QUERY 0
#define MC_PLAY 1
#define MC_PAUSE 2
#define MC_PLAYPAUSE 3
#define MC_STOP 4
#define MC_NEXT 5
#define MC_QUIT 6
#define MC_PREVIOUS 7  // to the start of the current file
#define MC_SETPOSITION 8
#define MC_OPEN 9

// MEDIASTATE.status
#define MEDIA_STOPPED 0
#define MEDIA_PLAYING 1  // playing or recording
#define MEDIA_PAUSED 2

typedef struct tagMEDIASTATE {
    UINT status;
    char path[KELDAP_PATH_MAX];  // the current file (absolute or not), "" when none
    DWORD lengthMs;              // its total time (recording: what is recorded)
    DWORD positionMs;
    BOOL canPlay, canPause, canNext;
    BOOL canSeek;  // the play can move to another position (and back to its start)
    DWORD jumps;   // counts the moves: a change tells that the position jumped
} MEDIASTATE;

// TRUE when the interfaces are registered on the session bus.
BOOL MediaControlStart(HWND window);
// Unregisters them (window destruction); nothing when not registered.
void MediaControlStop(void);
