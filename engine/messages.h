// The texts of every failure box and meter message, in Japanese and English,
// and the conventions of the engine's message boxes.
//
// A message is named by its string-table number (MSG_*).  The English text is
// the string-table entry (LoadText); the Japanese one is built in here.  A few
// numbers have more than one Japanese text, told apart by `variant` (the
// MSGV_* values next to them); English has one text per number.  The two
// texts that are not table entries have numbers of their own above 255.
//
// Engine boxes: owner MainWindow (the New-file dialog passes itself), no
// caption (the platform's default shows), MB_ICONEXCLAMATION, one OK button.
// Diagnostic boxes naming a failed platform call: MB_OK, no icon, the same
// text in both languages.
#pragma once

#include "platform/platform.h"

enum {
    MSG_DISK_FULL = 0,  // "Disk Full or I/O Error!\nRecording Stop."
    MSG_FILE_DESTROYED = 1,
    MSG_CANT_WRITE_FMT = 2,
    MSG_DATA_LOCK_FAILED = 3,  // "%d %ld": block index, BufferSize
    MSG_HEADER_ALLOC = 4,
    MSG_RECOVER_QUESTION = 5,  // shown with MB_YESNO, no icon
    MSG_NO_MEMORY = 16,        // variants: MSGV_FORMAT_BLOCK, MSGV_DEVICE_NOMEM
    MSG_CANT_READ_FMT = 17,
    MSG_CANT_CREATE_DATA = 18,
    MSG_CANT_READ_DATA = 19,  // "%d %ld": buffer index, byte count
    MSG_HEADER_LOCK = 20,
    MSG_NOT_ENOUGH_MEMORY = 32,
    MSG_NO_SUPPORT = 33,         // variants: MSGV_OUTPUT, MSGV_INPUT
    MSG_CANT_OPEN_WAVEOUT = 34,  // variants: MSGV_BADDEVICEID, MSGV_ALLOCATED_OPEN, MSGV_ALLOCATED_PLAY, MSGV_OTHER
    MSG_HEADER_FAILED = 35,
    MSG_CANT_GET_LEVEL = 36,
    MSG_MEMORY_LOCK = 48,
    MSG_NO_DATA = 49,  // variants: MSGV_RIFF, MSGV_WAVE
    MSG_CANT_OPEN_WAVEIN = 50,
    MSG_WAVEOUTWRITE = 51,
    MSG_CANT_OPEN_MIXER = 52,
    MSG_FILE_NAME = 64,
    MSG_DATA_EMPTY = 65,
    MSG_READING_FILE = 66,
    MSG_ADDBUFFER = 67,
    MSG_CANT_GET_MIXER = 68,
    MSG_CANT_OPEN_FILE = 80,
    MSG_CANT_CREATE_RIFF = 81,
    MSG_ALLOCATING = 82,
    MSG_REC_FAILED = 83,
    MSG_CANT_GET_CONTROL = 84,
    MSG_NOT_WAVE = 96,  // variants: MSGV_NOT_RIFF, MSGV_RIFF_NOT_WAVE
    MSG_CANT_CREATE_FMT = 97,
    MSG_CANT_DISPLAY_LEVEL = 98,
    MSG_PLAY_OPEN = 99,  // title of the Open dialog
    // Texts of the additions, from 100 on.
    MSG_RECOVER_INTERRUPTED = 100,  // "%s %s": the file, its recorded length; MB_YESNO, no icon
    MSG_METER_NAME = 101,           // the meter's accessible name
    MSG_METER_LEVELS = 102,         // "%s %s": the left and right peaks, for a screen reader
    MSG_METER_SILENT = 103,         // a peak of zero
    // Not in the string table: English literals.
    MSG_CANT_RECOVER = 1000,   // "cant recover" / "修復失敗"
    MSG_RECORDING = 1001,      // "Recording..." / "録音中"
    MSG_FILE_IN_USE = 1002,    // the file is being recorded by another copy of the program
    MSG_TAKE_SAVED_AS = 1003,  // the file was deleted while recording; the new name follows
};

enum {
    MSGV_DEFAULT = 0,
    MSGV_FORMAT_BLOCK = 0,
    MSGV_DEVICE_NOMEM = 1,  // 16
    MSGV_OUTPUT = 0,
    MSGV_INPUT = 1,  // 33
    MSGV_BADDEVICEID = 0,
    MSGV_ALLOCATED_OPEN = 1,  // 34
    MSGV_ALLOCATED_PLAY = 2,
    MSGV_OTHER = 3,
    MSGV_RIFF = 0,
    MSGV_WAVE = 1,
    MSGV_STREAM = 2,  // 49
    MSGV_NOT_RIFF = 0,
    MSGV_RIFF_NOT_WAVE = 1,  // 96
};

// The built-in Japanese text of a message (nullptr for an unknown number).
const char *JapaneseText(int id, int variant = MSGV_DEFAULT);
// The English text: the string-table entry, or the literal for the numbers
// above 255.  Returned in TextBuffer for table entries (the next load
// overwrites it).
const char *EnglishText(int id);
// The text for the current language (JapaneseUi).
const char *MessageText(int id, int variant = MSGV_DEFAULT);

// An engine box: owner MainWindow, no caption, MB_ICONEXCLAMATION.
int ShowMessage(int id, int variant = MSGV_DEFAULT);
// The same with another owner and flags (New-file dialog; the MB_YESNO repair question).
int ShowMessageEx(HWND owner, UINT flags, int id, int variant = MSGV_DEFAULT);
// A text with "%d %ld" formatted with a and b first.
int ShowMessageNumbers(int id, int a, long b, int variant = MSGV_DEFAULT);
// The message for the output device's refusal of a format, an open or a
// restart; `allocated` is the variant for a device in use (opening a file and
// starting a play word it differently).
void ReportOutputRefusal(MMRESULT result, int allocated);
// A box naming a failed platform call ("GlobalUnlock", "waveInAddBuffer",
// "再入" ...): MB_OK, no icon, same text in both languages.
int ShowDiagnostic(const char *text, HWND owner);

// The fixed-width English text of a multimedia error code (MMSYSERR_ 1..20,
// else "error=%u" padded); the result lives until the next call.
const char *MmErrorText(UINT code);
