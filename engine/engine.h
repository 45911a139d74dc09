// The recording and playback engine: the current file and its WAVE layout,
// the engine's buffers, recording through the wave input, playback through
// the wave output, the New-file dialog, the repair of damaged files and the
// mixer's peak meter.  (The message texts live in engine/messages.h.)
//
//   wavefile.cpp   the current file: OpenPlayFile, CreateRecordFile, FinishFile,
//                  CloseCurrent, AllocFormat, DeleteIfEmpty
//   blockrate.cpp  FitBlockByteRate, the byte rate of ADPCM blocks
//   buffers.cpp    buffer mode, sizes, allocation and release, HeaderFailed
//   record.cpp     StartRecording, onwaveindone, recordstop
//   play.cpp       StartPlaying, onwaveoutdone, stopbutton, the codec probes
//   newfile.cpp    NEWFILE, the New-file dialog
//   repair.cpp     RepairWave
//   mixer.cpp      OpenPeakMeter, CloseMixer
//
// Everything runs on the UI thread.  Devices are opened with MainWindow as
// callback window; finished buffers arrive as MM_WOM_DONE / MM_WIM_DATA and
// the main window procedure hands them to onwaveoutdone / onwaveindone.
//
// Contract kept by every routine that can fail: it reports the failure in a
// message box itself, releases what it acquired, and returns 0; its caller
// only stops.  Units: audio sizes and positions are unsigned 32-bit byte
// counts of the stored format; times are timeGetTime milliseconds.
#pragma once

#include "platform/platform.h"

// ------------------------------------------------------- the current file
// Layout of every recording: a 44-byte header (RIFF, "fmt " of 16 bytes,
// "data") followed by the samples and a zero pad byte after odd-sized data.
#define WAVE_HEADER_BYTES 44

extern HMMIO CurrentMmio;       // 0: no file open
extern MMCKINFO RiffChunk;      // the RIFF chunk of the current file
extern MMCKINFO SubChunk;       // the "fmt " chunk, then the "data" chunk
extern HLOCAL FormatMemory;     // block of the format record, 0 when none
extern LPWAVEFORMATEX pFormat;  // locked record in FormatMemory, nullptr when none
                                // (a 16-byte PCMWAVEFORMAT when recording: no cbSize)
// Playing: bytes of audio data (data chunk, or the whole raw MPEG/Ogg file).
// Recording: room for samples on the drive, then BufferSize at the start.
extern DWORD DataSize;
// Recording: bytes written to the data chunk.  Playing: bytes not yet read.
extern DWORD RecordedBytes;
// ClusterBytes, DriveBytes, FreeBytes: shell/shell.h (measured by DriveSpace).

// 1 when the file is open, its format known and positioned at the audio.
int OpenPlayFile(void);
// 1 when the file is created with its header and an open data chunk.
int CreateRecordFile(void);
// Replaces the format block by a new one of `size` bytes (low 16 bits count);
// returns the size, or 0 after a reported failure (CurrentMmio then closed).
WORD AllocFormat(DWORD size);
// Unlocks and frees the format record (nothing when there is none).
void ReleaseFormat(void);
// An ADPCM record (MS or IMA) whose nAvgBytesPerSec disagrees with its block
// layout gets the byte rate its blocks give: every buffer size, total and
// position is worked out from that rate.  Other records are left as they are.
void FitBlockByteRate(LPWAVEFORMATEX format);
// Ends a play or a recording: buffers freed, sizes fixed, file closed.
void FinishFile(void);
// Closes the current file and the device of the mode without finishing it.
void CloseCurrent(void);
// Removes CurrentFileName when it is 44 bytes or shorter.
void DeleteIfEmpty(void);
// A recording whose file was deleted (or its folder removed) while it was
// open still has its data in the open file: RescueDeletedTake saves it beside
// the old name (CurrentMmio still open, positioned at the file's end; the copy
// becomes CurrentFileName unless keepName) and names it in RescuedFileName.
enum { RescueNone, RescueSaved, RescueLost };
extern char RescuedFileName[KELDAP_PATH_MAX];
int RescueDeletedTake(BOOL keepName);
// Says where the take went (or the disk-error message when it is lost), in a
// box or on standard error.
void ReportRescue(int rescue, BOOL toStandardError);

// ------------------------------------------------------------- recording
extern short ReentryCount;     // 1 while onwaveindone is idle
extern short ScreenSaverFlag;  // screen-saver-active state saved at the start
extern BOOL ScreenSaverSaved;  // this recording has saved (and switched off) it
extern double EstimateBase;    // on-memory: PositionMs already accounted, ms
extern HWAVEIN WaveIn;         // 0: closed
// Data bytes at which a time limit, once reached, ends the take (0: none
// reached): no write passes it until the pause or stop it asked for is done.
extern DWORD LimitEndBytes;
// The stop has given this recording's level report already; a shutdown
// that catches the recording before its last buffer is back does not repeat it.
extern BOOL RecordReportGiven;
// The shutdown's part of a recording under way (after its waveInReset):
// writes every buffer the input has given back and the handler has not yet
// written, in the order the input filled them, with the handler's rules (none
// of a streaming buffer queued while paused, nothing past a reached time
// limit, the file within 2^31 - 1 bytes), and counts it in RecordedBytes.
// FALSE when the disk took only part of it (the file keeps what fitted).
BOOL WriteReturnedInput(void);
// Before a shutdown's reset, when every streaming buffer is back: what the
// input captured since (it had no buffer to go to) is written too, by the
// buffers written and queued again, as often as they come back full.  FALSE
// when the disk took only part of it.
BOOL WriteHeldInput(void);
// TimeLimit, EndTime, RecordAtStart, StartPaused: shell/shell.h.

// 1 when recording runs; 0 after a reported failure and after a paused standby start.
int StartRecording(void);
void onwaveindone(LPWAVEHDR header);
void recordstop(void);

// -------------------------------------------------------------- playback
// Bit of a header's dwUser marking the buffer that holds the end of the data;
// the low 16 bits of dwUser hold the buffer index.
#define LastBufferMark 0x10000000UL

extern HWAVEOUT WaveOut;        // 0: closed
extern DWORD BufferBytes[4];    // bytes read into buffer i; 0 when it holds nothing
extern DWORD PlayedBytes;       // bytes of buffers the device has finished
extern DWORD DeviceStartBytes;  // where in the data the device's own position counts from
// The timer that redraws the Pos line of a play whose buffers come back
// unevenly (Ogg: page by page); it stops itself once the play has ended.
#define PlayPositionTimer 2
#define PlayPositionMs 250
void RedrawPlayPosition(void);
extern short PlayRate;  // tenths of a semitone, -120..120; factor 2^(PlayRate/120)

void StartPlaying(void);
void onwaveoutdone(LPWAVEHDR header);
void stopbutton(void);
void ReadFailed(WORD index, DWORD bytes);
// A streaming play of a PCM, A-law or mu-law file can go on from any block of
// its data (the player controls' seek): 1 when the current play can.
BOOL PlayCanJump(void);
// Takes the queued buffers back from the device, moves the file to `bytes`
// into the data (rounded down to a block; at most the last block) and queues
// the buffers again from there; a paused play stays paused.  1 when done,
// 0 when the play cannot jump, -1 after a reported read or queue failure
// (the caller then stops the play).
int PlayJump(DWORD bytes);
// 1 when the wave output accepts an MPEG Layer-3 / Ogg Vorbis stream.
int ProbeMp3Codec(void);
int ProbeOggCodec(void);
// The playing rate applied to a format record that goes to the device;
// returns 0 for a record that cannot be scaled (tags 0x71-0x73, nBlockAlign 0).
int ScaleFormatRate(LPWAVEFORMATEX format, WORD tag, short rate);

// ------------------------------------------------- the New-file dialog
// Dialog procedure of "RECOPEN": ends with 1 (file and format ready) or 0.
BOOL CALLBACK NEWFILE(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// "%.3f" of minutes without trailing zeros or a trailing point (5400 s: "90").
void FormatMinutes(LONG seconds, char *text, size_t size);

// ---------------------------------------------------------------- repair
// Rewrites the RIFF and data sizes of CurrentFileName from its length.
// 0 repaired, 1 not (the file is then untouched).  Not with CurrentMmio open.
int RepairWave(void);
// The same on any path (RepairWave uses CurrentFileName).
int RepairWaveFile(const char *path);
// 1 when `path` is a recording of this program that was never finished (its
// sizes disagree with its length) and holds audio; *keepLength is then the
// file length a recovery keeps and *bytesPerSec the format's byte rate.
// `reserved`: the file was reserved ahead, so its end may be silence the
// device never reached, which is not kept.  Reads only.
int InspectInterrupted(const char *path, BOOL reserved, DWORD *keepLength, DWORD *bytesPerSec);
// Cuts the file to keepLength and repairs its sizes: 0 recovered, 1 not.
int RecoverInterrupted(const char *path, DWORD keepLength);

// ----------------------------------------------------------------- mixer
extern HINSTANCE MixerLibrary;  // "mmsystem.DLL", 0 when not loaded
extern MIXEROPENPROC pmixerOpen;
extern MIXERGETLINEINFOPROC pmixerGetLineInfo;
extern MIXERGETLINECONTROLSPROC pmixerGetLineControls;
extern MIXERGETCONTROLDETAILSPROC pmixerGetControlDetails;
extern MIXERCLOSEPROC pmixerClose;
extern HMIXER MixerHandle;        // 0 when no mixer is open
extern MIXERCONTROL PeakControl;  // the wave output line's peak meter
extern DWORD PeakControlId;       // PeakControl.dwControlID

// Finds the wave output's peak meter; the outcome is MixerHandle / PeakControlId.
void OpenPeakMeter(void);
// Closes the mixer and releases the library (window destruction).
void CloseMixer(void);

// ---------------------------------------------------------- start values
// Puts every process-wide variable of the engine back to the value a fresh
// process starts with, so that the program can be started again in the same
// process.  Handles are forgotten, not released: the devices, files, memory
// blocks and fonts they name must be gone already.
void ResetEngineState(void);

// --------------------------------------------------------------- buffers
// One audio block: streaming uses 0-3 (BufferSize bytes each); on-memory uses
// 0 (BufferSize) and 1 (DeltaBytes).  `data` may be pointed elsewhere for a
// moment (TrackPosition aims slot 1 into block 0) and must be put back.
struct ENGINEBUFFER {
    HGLOBAL handle;
    BYTE *data;
};
extern ENGINEBUFFER Buffers[4];
// Recording on-memory: block 0 is a shared view of the file's bytes from the
// write position on (no handle), so what the device stores in it is in the
// file even when the process dies.  0 when block 0 is plain memory.
extern BOOL BigBufferIsView;
extern WORD BufferCount;    // 1 on-memory, 4 streaming
extern DWORD BufferSize;    // bytes of each streaming buffer, or of the big one
extern DWORD DeltaBytes;    // bytes of deltatime samples at the base rate
extern WORD CurrentBuffer;  // buffer expected back (or playing) next
extern WORD DeviceState;    // 0 running, 1 stop requested, 2+ closing
extern WORD TimerInterval;  // ms, period of timer 1 in on-memory mode

// Largest drive that is treated like a diskette (always on-memory).
#define DISKETTE_BYTES 1457664UL

// BufferCount from OnMem and DriveBytes.
void ChooseBufferMode(void);
// DeltaBytes for a byte rate and a sample rate, with deltatime.
DWORD DeltaBytesFor(DWORD avgBytesPerSec, DWORD samplesPerSec, WORD delta);
// DeltaBytes and BufferSize for the current BufferCount (and the MPEG blockalign).
void SetBufferSizes(LPWAVEFORMATEX format);
// TimerInterval from deltatime and the family of khz.
void SetTimerInterval(void);
// 1 when the blocks are allocated, locked and silent; 0 after a reported failure.
int getwavemem(void);
void FreeBuffers(void);
// Puts the first n bytes of block i into the file at its position, as
// mmioWrite does (same result); a view of the file there is only counted.
LONG WriteRecordedBlock(WORD i, DWORD n);
// After the big buffer's first n bytes were written at a pause, the rest of
// it takes what comes next: a view moves on past them (they are the file's
// now), a block in memory is silenced again.
void RenewBigBuffer(DWORD n);
void FillHuge(BYTE *block, DWORD length, BYTE value);
void FillBufferSilence(WORD index, DWORD length);
// Clean-up after a header preparation failed at a start.
void HeaderFailed(void);
