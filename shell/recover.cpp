// Recordings that a crash or a power cut interrupted, offered back at the
// next start: each one the platform's notes name whose writer is gone.  A
// file that is gone, whole, or not one of this program's recordings is
// forgotten without a word; one that was cut off is offered for repair, with
// its name and the length it holds.  Yes repairs it and makes it the file to
// open for playing; No leaves it as it is.  Either way its note is dropped.
#include "engine/engine.h"
#include "engine/messages.h"
#include "shell/internal.h"
#include "shell/shell.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// "m:ss", or "h:mm:ss" from an hour on, of `bytes` at `bytesPerSec`.
std::string RecordedLength(DWORD bytes, DWORD bytesPerSec) {
    const unsigned long seconds = bytesPerSec ? (unsigned long)(bytes / bytesPerSec) : 0;
    char text[32];
    if (seconds >= 3600)
        snprintf(text, sizeof text, "%lu:%02lu:%02lu", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else snprintf(text, sizeof text, "%lu:%02lu", seconds / 60, seconds % 60);
    return text;
}

// Asks about one cut-off recording; TRUE when it was recovered.
BOOL OfferOne(const RECORDINGNOTE &note) {
    DWORD keep = 0, rate = 0;
    if (!InspectInterrupted(note.path, (note.flags & NOTE_RESERVED) != 0, &keep, &rate)) return FALSE;
    const std::string length = RecordedLength(keep - WAVE_HEADER_BYTES, rate);
    const char *format = MessageText(MSG_RECOVER_INTERRUPTED);
    std::string text(std::strlen(format) + std::strlen(note.path) + length.size() + 1, '\0');
    snprintf(&text[0], text.size(), format, note.path, length.c_str());
    text.resize(std::strlen(text.c_str()));
    if (MessageBox(MainWindow, text.c_str(), nullptr, MB_YESNO) != IDYES) return FALSE;
    if (RecoverInterrupted(note.path, keep) != 0) {
        ShowMessage(MSG_CANT_RECOVER);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

void OfferInterruptedRecordings(void) {
    static RECORDINGNOTE notes[8];
    const int count = FindInterruptedRecordings(notes, 8);
    for (int i = 0; i < count; i++) {
        const BOOL recovered = OfferOne(notes[i]);
        ForgetInterruptedRecording(&notes[i]);
        if (recovered && std::strlen(notes[i].path) < sizeof CurrentFileName)
            std::strcpy(CurrentFileName, notes[i].path);  // opened for playing by the start action
    }
}
