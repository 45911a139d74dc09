// File information: what the Info command shows about the current file.
//
//   probes.cpp      ProbeMpeg: recognises MPEG audio (after an ID3v2 tag, with a Xing
//                   header) at the current read position of CurrentMmio and builds the
//                   format record the codecs need; optionally writes a report
//   oggprobe.cpp    ProbeOgg: the same for an Ogg file's Vorbis or Opus stream, with the
//                   length from the granule position of the stream's last page
//   tagnames.cpp    FormatTagName: the name of a WAVE format tag (built-in table, then the
//                   compression manager)
//   inspect.cpp     InspectCurrentFile, FillTotalTime: the Detail dialog's field-by-field
//                   account of CurrentFileName (RIFF pass, then stream pass)
//   infobox.cpp     INFOBOX, INFODETAIL: the Information and Detail dialogs
//
// Everything runs on the UI thread.  The probes are also used by OpenPlayFile (engine/)
// without a report window.  Both probes replace the engine's format block through
// AllocFormat; after a result of 1 CurrentMmio has been closed by AllocFormat.
#pragma once

#include "platform/platform.h"

#include <sys/stat.h>

// What the RIFF pass found; the stream pass runs for the non-zero kinds.
enum {
    FileKindNone = 0,      // RIFF file needing no stream pass, or the file cannot be opened
    FileKindNotRiff = 1,   // first four bytes are not "RIFF" (raw MPEG or Ogg)
    FileKindRmp3 = 2,      // RIFF form type "RMP3"
    FileKindMpegWave = 3,  // RIFF file whose format chunk has tag 0x55
};
extern int FileKind;

// Results of ProbeMpeg and ProbeOgg.
enum {
    ProbeFound = 0,     // recognised; pFormat and pCodecFormat point to the new record
    ProbeNoMemory = 1,  // the record could not be allocated (reported; CurrentMmio closed)
    ProbeNotMine = 2,   // not this kind of stream
    ProbeNoAudio = 3,   // the stream's headers are there but no audio follows them
};

// The read-only report window of the Detail dialog's stream pass, 0 when none.
extern HWND DetailEdit;

// The record that the last successful probe built (the same block as the engine's pFormat):
// an MPEGLAYER3WAVEFORMAT (30 bytes) or the Vorbis record (26 bytes).
extern LPWAVEFORMATEX pCodecFormat;

// Reads from CurrentMmio at its current position.  `report` is a window that receives
// the report lines through EM_REPLACESEL, or 0 for none.  Returns a Probe* result.
WORD ProbeMpeg(HWND report);
// Reads from CurrentMmio at `offset` (widened to 32 bits).  Returns a Probe* result.
// The stream played is the first Vorbis or Opus stream among those the file begins
// (a video stream may come first); nAvgBytesPerSec is the file's bytes from `offset`
// over the stream's length, read from the granule position of its last page.
WORD ProbeOgg(HWND report, short offset);

// Size of the buffer FormatTagName may fill: the compression manager's name field.
#define FORMAT_TAG_NAME_SIZE ACMFORMATTAGDETAILS_FORMATTAG_CHARS
// The name shown for a WAVE format tag: the built-in table's entry, else the compression
// manager's name for it (written into `buffer`, FORMAT_TAG_NAME_SIZE bytes), else "unknown".
LPCSTR FormatTagName(WORD tag, LPSTR buffer);

// Fills the Detail dialog from CurrentFileName (both passes); leaves CurrentMmio closed and 0.
void InspectCurrentFile(HWND hDlg);
// Total-time fallback of the stream pass: control 178 from the probe's byte rate when the
// RIFF pass left no time there.
void FillTotalTime(HWND hDlg, int kind, const struct stat *status);

// Creates DetailEdit, the report window, to the right of the Detail dialog's fields and
// widens the dialog by it; the stream pass calls it once the file is open for the probes.
void AddReportWindow(HWND hDlg);

// The Information dialog ("InfoBox"): ends with 0 (OK, Cancel) or 1 (Detail).
BOOL CALLBACK INFOBOX(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// The Detail dialog ("InfoDetail"): ends with 1.
BOOL CALLBACK INFODETAIL(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
