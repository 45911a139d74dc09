// Notes of recordings under way, an addition of this stand-in: the next start
// of the program finds a recording that a crash or a power cut interrupted.
//
// Each recording process keeps one entry of its own, a small file in
// $XDG_STATE_HOME/keldap/ (by default ~/.local/state/keldap/), written
// atomically (a locked temporary file renamed into place) and locked for as
// long as the process holds it.  A lock that can be taken means its writer is
// gone.  Several copies of the program recording at once each have their own
// entry.
//
// Contract: UI thread only.  Nothing here ever shows anything; a folder that
// cannot be made or written only means that no entry is kept.
#pragma once

#include "types.h"

// Flags of an entry.
#define NOTE_RESERVED 0x0001  // the file was reserved ahead: its end may be unwritten silence

typedef struct tagRECORDINGNOTE {
    char path[KELDAP_PATH_MAX];   // the file being recorded, as given
    DWORD started;                // seconds since 1970 (UTC) at the start
    DWORD flags;                  // NOTE_*
    char entry[KELDAP_PATH_MAX];  // the entry's own file
} RECORDINGNOTE;

// Makes this process's entry for the recording of `path` (replacing an entry
// it held), and drops the abandoned entries that name the same file, which
// this recording now replaces.  FALSE when no entry could be kept.
BOOL NoteRecordingBegin(LPCSTR path, DWORD flags);
// Removes this process's entry (nothing when it holds none).
void NoteRecordingEnd(void);
// The abandoned entries (their writers are gone), oldest first, at most max
// of them; never one naming a file that a live entry names.  Returns how
// many were stored.
int FindInterruptedRecordings(RECORDINGNOTE *notes, int max);
// Removes an abandoned entry.
void ForgetInterruptedRecording(const RECORDINGNOTE *note);
