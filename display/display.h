// The level meter and status display: the values derived from the current
// format, the level analysis with its adaptive sampling stride, the meter
// drawing, the status lines, the position tracking of on-memory runs, the
// end-of-run level warning and the Option dialog.
//
//   format.cpp    SetCurrentFormat, the base-rate family
//   level.cpp     ShowBufferLevel, PaceMeter, AdaptStep, the hold update
//   meter.cpp     DrawMeterBar (four styles, two palettes), labels, messages
//   status.cpp    the rate, size, Pos and Total/Free lines, the status font
//   track.cpp     TrackPosition
//   warning.cpp   ReportLevelWarning
//   option.cpp    OPTION, UpdateRateDisplay, the capacity line
//
// Everything runs on the UI thread.  Positions on the main window are given
// in the layout units CharUnit (x) and LineUnit (rows) of shell/shell.h.
// Levels are unsigned 16-bit magnitudes: 0..128 for 8-bit PCM, 0..32768 for
// 16-bit PCM and mixer values; `delta` (8 or 2048) is 1/16 of full scale.
#pragma once

#include "platform/platform.h"

// ------------------------------------------------- current format values
// Set by SetCurrentFormat; they keep their values after the file is closed.
extern WORD SampleLayout;  // bit 0: 16-bit samples, bit 1: two channels
extern WORD blockalign;    // nBlockAlign (the engine may put the MPEG block size here)
extern DWORD BytesPerSec;  // nAvgBytesPerSec
extern WORD khz;           // (nSamplesPerSec + 500) / 1000
extern WORD FormatTag;     // wFormatTag
extern WORD FormatBits;    // wBitsPerSample; 0 for the three Ogg Vorbis modes
// Byte length of deltatime samples at the base rate (defined by the engine,
// which computes it with DeltaBytesFor when it sizes its buffers).
extern DWORD DeltaBytes;

// Sets the six values from the record's WAVEFORMAT part, clears the meter
// and redraws the format lines and the Pos line.
// Only the 16-byte WAVEFORMAT part is read (a recording's PCMWAVEFORMAT does).
void SetCurrentFormat(const WAVEFORMATEX *format);
// The six values alone, without drawing.
void StoreFormatValues(const WAVEFORMATEX *format);
// 1 for the 11025 Hz family (khz % 11 == 0), 0 for the 8000 Hz family.
int Family11k(WORD rateKhz);
// khz / 11 or khz / 8: the rate as a multiple of its family's base rate.
WORD BaseRateMultiple(WORD rateKhz);

// ------------------------------------------------------- level analysis
extern WORD ScanStep;  // stride in sample frames
extern WORD HoldLevelLeft, HoldLevelRight;
extern WORD MaxLevel;          // largest level drawn since the run started
extern LONG OverCount;         // analysed regions that reached full scale
extern DWORD LastMeterTime;    // end of the previous PaceMeter wait, ms
extern DWORD PrevUpdateStart;  // start of the previous update, ms

// Peaks of the first `bytes` bytes of Buffers[index], drawn as the meter;
// returns the clock right after the scan (0 on the mixer and message paths).
DWORD ShowBufferLevel(WORD index, HDC dc, DWORD bytes);
// Peak search alone: left (or mono) and right levels of `bytes` bytes of
// `data` in `layout`, every `step`-th frame.  Right is 0 for mono.
void ScanLevels(const BYTE *data, DWORD bytes, WORD layout, WORD step, WORD *left, WORD *right);
// Tunes ScanStep from the update that started at `start` (clock ms).
void AdaptStep(DWORD start);
// Waits until `ms` milliseconds have passed since the previous wait ended,
// yielding the processor without dispatching the program's messages.
void PaceMeter(DWORD ms);
// Hold and maximum update of one bar; returns the new hold.
WORD UpdateHold(WORD level, WORD hold, WORD delta);

// ---------------------------------------------------------- meter drawing
// Row (LineUnit) of the left or only bar and of the right bar.
#define METER_ROW_LEFT 14
#define METER_ROW_RIGHT 16

// Draws one bar (updating its hold first) in the style of `display`/`smooth`.
void DrawMeterBar(WORD level, int row, HDC dc, WORD delta, int height);
// The meter's value for a screen reader (DrawMeterBar gives it while one listens).
void DescribeMeter(WORD level, int row, WORD delta, bool mono);
// Threshold of dB segment n (2, 4, ..., 48) for a `delta` of 8 or 2048.
WORD DbThreshold(int n, WORD delta);
void DrawChannelLabels(HDC dc);
// Clears the meter area of the main window and draws `text` there (none: only clear).
void ShowMeterMessage(const char *text);
// Clears the meter area to black on `dc`.
void ClearMeterArea(HDC dc);

// ----------------------------------------------------------- status lines
// Each text is formatted into `text` (at least 32 bytes) by the Format*
// routines and drawn by the Draw* ones with one TextOut.
#define STATUS_TEXT_BYTES 40
void FormatRateLine(char *text);
void FormatSizeLine(char *text);
void FormatPosLine(char *text);
void FormatTotalLine(char *text);
// Variant drawn while an on-memory run is tracked (and by TrackPosition).
void FormatTrackedPos(char *text, double positionMs);
void DrawFormatLines(HDC dc);
void DrawPosLine(HDC dc);
void DrawTotalLine(HDC dc);
void DrawTrackedPosLine(HDC dc, double positionMs);
// Gets a DC of MainWindow, draws the Total / Free line and the channel labels.
void RedrawTotalLine(void);

// ------------------------------------------------------ position tracking
extern double PositionMs;  // position of the current on-memory run, ms
extern DWORD StartTime;    // clock at the start of the run (moved by pauses)
extern DWORD PauseTime;    // clock at the start or the last pause
extern LONG AnalysedEnd;   // end of the analysed region of the big buffer, bytes

// Timer-1 tick of an on-memory run (and the first reading of an on-memory play).
void TrackPosition(DWORD now, HDC dc);

// --------------------------------------------------------- level warning
// Report of MaxLevel and OverCount at the end of a run (nothing when MaxLevel is 0).
void ReportLevelWarning(HWND owner);
// The report's text (UTF-8), caption and message-box flags; 0 when MaxLevel is 0.
int FormatLevelWarning(char *text, size_t size, const char **caption, UINT *flags);

// ---------------------------------------------------------- Option dialog
BOOL CALLBACK OPTION(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Rate and pitch texts of statics 127 and 129 for `rate` (tenths of a semitone).
void FormatRateDisplay(short rate, char *percent, size_t percentSize, char *pitch, size_t pitchSize);
void UpdateRateDisplay(HWND dlg);
// Capacity line for `memText` (the edit's text); empty for a zero format value.
void FormatCapacityLine(const char *memText, char *text, size_t size);

// ---------------------------------------------------------- start values
// Puts every process-wide variable of the display back to the value a fresh
// process starts with, so that the program can be started again in the same
// process.  Handles are forgotten, not released: the fonts they name must be
// gone already.
void ResetDisplayState(void);
