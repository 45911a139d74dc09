// Recording from the wave input into the file CreateRecordFile prepared.
//
// Streaming: four buffers circulate; each one that comes back is written to
// the open data chunk (unless the recording is paused) and queued again.
// On-memory: the big buffer 0 takes the whole recording and is written in one
// piece when it comes back (at the end, or at a pause); the small buffer 1
// keeps the meter moving while paused; the timer (TrackPosition) drives the
// position and the time limit.
//
// A stop resets the device: the buffers that come back afterwards are still
// written, and the last of them (DeviceState 1 -> 2) closes the device and
// finishes the file; anything later is ignored (DeviceState > 1).
//
// Pause and Continue reset the input too, and buffers already back but not
// yet handled may wait in the queue behind the command.  So whether a
// streaming buffer is written depends on when it was queued: a buffer queued
// while recording holds sound to keep, one queued while paused does not.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/messages.h"
#include "display/display.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstring>

short ReentryCount = 1;
short ScreenSaverFlag;
BOOL ScreenSaverSaved;
double EstimateBase;
HWAVEIN WaveIn;
DWORD LimitEndBytes;
BOOL RecordReportGiven;

namespace {

// Per header: queued while paused (its sound is only for the meter).
bool QueuedPaused[4];

// Largest data chunk that keeps the file within 2^31 - 1 bytes.
const DWORD MaxDataBytes = 2147483647UL - WAVE_HEADER_BYTES;

bool In11025Family()
{
    return khz % 11 == 0;
}

// Minimum spacing of two meter updates while recording, ms.
DWORD RecordPaceMs()
{
    DWORD d = In11025Family() ? (DWORD)(deltatime * 0.0707482993197279 + 0.5) : (DWORD)((deltatime >> 3) * 0.78 + 0.5);
    d = std::min<DWORD>(d, 400);
    if (d < 100)
        d >>= 1;
    return d;
}

WORD InitialRecordStride(const WAVEFORMATEX *format)
{
    const DWORD rate = format->nSamplesPerSec;
    WORD step = rate >= 48000 ? 10 : rate >= 44100 ? 8 : rate >= 32000 ? 6 : rate >= 16000 ? 4 : 2;
    if (format->nChannels == 2)
        step *= 2;
    return step;
}

// Takes every prepared header back from the input (the device has returned them).
void UnprepareInputHeaders()
{
    for (int i = 0; i < 4; i++)
        if (WaveHeaders[i] && (WaveHeaders[i]->dwFlags & WHDR_PREPARED))
            waveInUnprepareHeader(WaveIn, WaveHeaders[i], sizeof(WAVEHDR));
}

// True while another header the device gave back still waits for its turn here.
bool OtherInputPending(LPWAVEHDR header)
{
    for (int i = 0; i < 4; i++) {
        const LPWAVEHDR other = WaveHeaders[i];
        if (other && other != header && (other->dwFlags & WHDR_PREPARED) && (other->dwFlags & WHDR_DONE))
            return true;
    }
    return false;
}

// Headers already added when a start fails: the device gives them back
// before their buffers are freed; the messages of that reset are ignored.
void ResetQueuedInput()
{
    DeviceState = 2;
    waveInReset(WaveIn);
    UnprepareInputHeaders();
}

// Writes `total` bytes from `data` in halving pieces after the disk refused a
// whole buffer: as many bytes as still fit, down to single bytes.
DWORD SalvageWrite(const BYTE *data, DWORD total)
{
    DWORD written = 0;
    DWORD piece = (total + 1) / 2;
    while (written < total) {
        const DWORD size = std::min(piece, total - written);
        const LONG result = mmioWrite(CurrentMmio, (const char *)data + written, (LONG)size);
        if (result != -1)
            written += (DWORD)result;
        if (piece == 1)
            break;
        piece = (piece + 1) / 2;
    }
    return written;
}

// 64-bit: long limits at high byte rates pass 2^32 bytes.
unsigned long long TimeLimitBytes()
{
    return (unsigned long long)(DWORD)TimeLimit * BytesPerSec;
}

// Streaming: a buffer that reaches the time limit is cut at it; the buffers
// still out hold sound from after it and are not written.
void NoteTimeLimit(WORD i, DWORD n)
{
    if (TimeLimit == 0 || LimitEndBytes != 0 || (unsigned long long)RecordedBytes + n < TimeLimitBytes())
        return;
    LimitEndBytes = (DWORD)std::min<unsigned long long>(TimeLimitBytes(), 0xFFFFFFFFu);
    for (int k = 0; k < 4; k++)
        if (k != i)
            QueuedPaused[k] = true;
}

// The bytes of n that lie before the end the time limit set.
DWORD WithinTimeLimit(DWORD n)
{
    if (LimitEndBytes == 0)
        return n;
    return LimitEndBytes > RecordedBytes ? std::min(n, LimitEndBytes - RecordedBytes) : 0;
}

void CheckTimeLimit()
{
    if (TimeLimit == 0)
        return;
    if (TimeLimitBytes() > RecordedBytes)
        return;
    if (RecordAtStart) {
        PostMessage(MainWindow, WM_COMMAND, IDM_STOP, 0);
        PostMessage(MainWindow, WM_COMMAND, IDM_EXIT, 0);
    } else {
        PostMessage(MainWindow, WM_COMMAND, IDM_PAUSE, 0);
        TimeLimit += EndTime;
    }
}

}  // namespace

void ResetRecordState(void)
{
    ReentryCount = 1;
    ScreenSaverFlag = 0;
    ScreenSaverSaved = FALSE;
    EstimateBase = 0.0;
    WaveIn = 0;
    LimitEndBytes = 0;
    RecordReportGiven = FALSE;
    for (bool &paused : QueuedPaused)
        paused = false;
}

namespace {

// Opens the input for the format record.  A refusal is reported, and the
// record and the prepared file are released.
bool OpenInput()
{
    if (waveInOpen(&WaveIn, WAVE_MAPPER, pFormat, (DWORD_PTR)MainWindow, 0, CALLBACK_WINDOW) == 0)
        return true;
    WaveIn = 0;
    ShowMessage(MSG_CANT_OPEN_WAVEIN);
    ReleaseFormat();
    CloseCurrent();
    return false;
}

void CloseInput()
{
    waveInClose(WaveIn);
    WaveIn = 0;
}

// Fills header i for the start and, where the buffer mode queues it, prepares
// and adds it.  A failure is reported and what the start took is given back:
// the headers already added, the device and the prepared file.
bool QueueFirstHeader(int i, bool onMemory)
{
    LPWAVEHDR header = WaveHeaders[i];
    if (!header) {
        // The main window could not make its headers: nothing can be queued.
        if (i > 0)
            ResetQueuedInput();
        HeaderFailed();
        CloseCurrent();
        return false;
    }
    memset(header, 0, sizeof(WAVEHDR));
    header->lpData = (LPSTR)Buffers[i].data;
    header->dwBufferLength = (i == 0 || !onMemory) ? BufferSize : DeltaBytes;
    header->dwUser = (DWORD_PTR)i;
    const bool queue = !onMemory || (StartPaused && i == 1) || (!StartPaused && i == 0);
    if (!queue)
        return true;
    QueuedPaused[i] = StartPaused != 0;
    if (waveInPrepareHeader(WaveIn, header, sizeof(WAVEHDR)) != 0) {
        if (i > 0)
            ResetQueuedInput();
        HeaderFailed();
        CloseCurrent();
        return false;
    }
    if (waveInAddBuffer(WaveIn, header, sizeof(WAVEHDR)) != 0) {
        waveInUnprepareHeader(WaveIn, header, sizeof(WAVEHDR));
        ShowMessage(MSG_ADDBUFFER);
        ResetQueuedInput();
        CloseInput();
        FinishFile();
        return false;
    }
    return true;
}

// Starts the input.  A refusal is reported and the input reset: the buffers
// the reset returns reach onwaveindone, which closes the device and finishes
// the file.
bool StartInput()
{
    if (waveInStart(WaveIn) == 0)
        return true;
    ShowMessage(MSG_REC_FAILED);
    waveInReset(WaveIn);
    DeviceState = 1;
    return false;
}

// On-memory: the timer drives the position and the time limit from now on;
// a standby start keeps it stopped until Continue.
void StartMemoryClock()
{
    AnalysedEnd = 0;
    SetTimerInterval();
    SetTimer(MainWindow, 1, TimerInterval, nullptr);
    StartTime = PauseTime = timeGetTime();
    if (StartPaused) {
        KillTimer(MainWindow, 1);
        PauseTime = timeGetTime();
    }
}

// The screen saver stays off while recording; its state is kept for the end
// of the take (never written to the settings).
void HoldScreenSaver()
{
    BOOL active = FALSE;
    SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    ScreenSaverFlag = (short)(active ? 1 : 0);
    SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    ScreenSaverSaved = 1;
}

}  // namespace

int StartRecording(void)
{
    MaxLevel = 0;
    OverCount = 0;
    if (CurrentMmio && !pFormat)
        CloseCurrent();  // prepared file without its record: prepare it again
    if (!CurrentMmio && !CreateRecordFile()) {
        CloseCurrent();
        return 0;
    }
    ChooseBufferMode();
    const bool onMemory = BufferCount == 1;
    ScanStep = onMemory ? 1 : InitialRecordStride(pFormat);
    SetBufferSizes(pFormat);
    DataSize = BufferSize;

    if (!OpenInput())
        return 0;
    ReleaseFormat();  // the device keeps its own copy; the derived values remain
    if (onMemory)
        ShowMeterMessage(MessageText(MSG_ALLOCATING));
    if (!getwavemem()) {
        CloseInput();
        CloseCurrent();
        return 0;
    }
    EnableStartControls(0);
    CurrentBuffer = 0;
    for (int i = 0; i < 4; i++)
        if (!QueueFirstHeader(i, onMemory))
            return 0;
    DeviceState = 0;
    Running = 1;
    EstimateBase = 0.0;
    LimitEndBytes = 0;
    RecordReportGiven = 0;
    // Until the file is finished, the next start can offer it back after a crash.
    NoteRecordingBegin(CurrentFileName, BigBufferIsView ? NOTE_RESERVED : 0);
    if (onMemory)
        ShowMeterMessage(StartPaused ? nullptr : MessageText(MSG_RECORDING));
    if (!StartInput())
        return 0;
    if (onMemory)
        StartMemoryClock();
    HoldScreenSaver();
    EnableStopControls(1);
    if (onMemory) {
        if (!StartPaused)
            ShowMeterMessage(nullptr);
        HDC dc = GetDC(MainWindow);
        DrawChannelLabels(dc);
        ReleaseDC(MainWindow, dc);
    }
    if (StartPaused) {
        // Standby: the meter shows the input, nothing is written until Continue.
        SetWindowText(PauseButton, "Cont");
        Paused = 1;
        if (onMemory)
            CurrentBuffer = 1;
        return 0;
    }
    return 1;
}

BOOL WriteReturnedInput(void)
{
    if (!CurrentMmio)
        return TRUE;
    const bool onMemory = BufferCount == 1;
    // The device fills and returns the streaming buffers in turn, starting
    // with CurrentBuffer; a handler interrupted by a box still holds the one
    // before it.
    const WORD first = onMemory ? 0 : ReentryCount != 1 ? (WORD)((CurrentBuffer + 3) % 4) : CurrentBuffer;
    const int count = onMemory ? 1 : 4;
    HCURSOR previous = 0;
    bool cursorShown = false;
    BOOL whole = TRUE;
    for (int k = 0; k < count; k++) {
        const WORD i = (WORD)((first + k) % 4);
        const LPWAVEHDR header = WaveHeaders[i];
        // Back from the device but not yet handled (a handled one was
        // unprepared, and queued again afresh).
        if (!header || (header->dwFlags & (WHDR_PREPARED | WHDR_DONE)) != (WHDR_PREPARED | WHDR_DONE))
            continue;
        DWORD n = header->dwBytesRecorded;
        if (n == 0 || (!onMemory && QueuedPaused[i]))
            continue;
        if (!onMemory)
            NoteTimeLimit(i, n);
        n = WithinTimeLimit(n);
        if ((unsigned long long)RecordedBytes + n + WAVE_HEADER_BYTES >= 0x80000000ull) {
            n = RecordedBytes < MaxDataBytes ? MaxDataBytes - RecordedBytes : 0;
            if (blockalign > 1)
                n -= n % blockalign;
        }
        if (n == 0)
            continue;
        if (!cursorShown) {
            previous = SetCursor(LoadCursor(0, IDC_WAIT));
            cursorShown = true;
        }
        const LONG result = WriteRecordedBlock(i, n);
        if (result > 0)
            RecordedBytes += (DWORD)result;
        if (result != (LONG)n) {
            whole = FALSE;
            break;  // the disk is full: the file keeps what fits
        }
    }
    if (cursorShown)
        SetCursor(previous);
    return whole;
}

BOOL WriteHeldInput(void)
{
    if (!CurrentMmio || !WaveIn || BufferCount != 4 || DeviceState != 0 || ReentryCount != 1)
        return TRUE;
    // What comes in now belongs where the buffers it fills would have gone.
    const bool paused = Paused != 0 || LimitEndBytes != 0;
    // The input holds at most a few seconds: a bound, not a limit that is met.
    for (int round = 0; round < 64; round++) {
        for (int i = 0; i < 4; i++) {
            const LPWAVEHDR header = WaveHeaders[i];
            if (!header || (header->dwFlags & (WHDR_PREPARED | WHDR_DONE)) != (WHDR_PREPARED | WHDR_DONE))
                return TRUE;  // one is still out: what comes in goes to it
        }
        if (!WriteReturnedInput())
            return FALSE;
        // Queued again in the order they were filled, so the input fills them
        // in that order too and CurrentBuffer still names the first.
        for (int k = 0; k < 4; k++) {
            const WORD i = (WORD)((CurrentBuffer + k) % 4);
            const LPWAVEHDR header = WaveHeaders[i];
            waveInUnprepareHeader(WaveIn, header, sizeof(WAVEHDR));
            header->dwBytesRecorded = 0;
            header->dwFlags = 0;
            QueuedPaused[i] = paused;
            if (waveInPrepareHeader(WaveIn, header, sizeof(WAVEHDR)) != 0 ||
                waveInAddBuffer(WaveIn, header, sizeof(WAVEHDR)) != 0)
                return TRUE;  // the reset that follows takes the rest
        }
    }
    return TRUE;
}

// The end of a take whose buffers are all back: the headers are unprepared,
// the device closed and the file finished.
static void CloseInputAndFinish()
{
    UnprepareInputHeaders();
    waveInClose(WaveIn);
    WaveIn = 0;
    FinishFile();
}

// Ends a recording the program cannot go on with (a full disk, a file that
// vanished): the device gives back every buffer, and the file is finished.
static void StopInputAndFinish()
{
    DeviceState = 2;
    waveInReset(WaveIn);
    CloseInputAndFinish();
}

namespace {

// Gives back the device context a buffer's update draws with.
void ReleaseUpdate(HDC dc, STATUSFONT old)
{
    RestoreStatusFont(dc, old);
    ReleaseDC(MainWindow, dc);
}

// Ends the handling of a buffer: the context goes back and the handler may be
// entered afresh.
void LeaveUpdate(HDC dc, STATUSFONT old)
{
    ReleaseUpdate(dc, old);
    ReentryCount--;
}

// The level of the buffer that came back, and how much it holds.  The big
// buffer of an on-memory take clears the meter first; when the device did not
// say how much it filled, that is estimated from the clock, never past the
// end of the buffer.
DWORD ShowReturnedLevel(HDC dc, LPWAVEHDR header, WORD i, bool onMemory)
{
    DWORD n = header->dwBytesRecorded;
    if (!onMemory || i != 0) {
        ShowBufferLevel(i, dc, n);
        return n;
    }
    if (n == 0 && EstimateBase < PositionMs) {
        n = (DWORD)((PositionMs - EstimateBase) * BytesPerSec * 0.001);
        n = std::min(n, header->dwBufferLength);
        if (blockalign > 1)
            n -= n % blockalign;
        header->dwBytesRecorded = n;
        EstimateBase = PositionMs;
    }
    PositionMs = 0.0;
    ClearMeterArea(dc);
    ShowBufferLevel(0, dc, n);
    DrawChannelLabels(dc);
    if (n == 0)
        ShowMeterMessage(MessageText(MSG_REC_FAILED));
    return n;
}

// The disk took only part of buffer i, or none (full, or an I/O error): what
// still fits is written, the input stopped and the file finished with it.
void EndTakeOnWriteFailure(HDC dc, WORD i, DWORD n, LONG result, HCURSOR cursor, bool onMemory)
{
    if (result == -1)
        RecordedBytes += SalvageWrite(Buffers[i].data, n);
    else
        RecordedBytes += (DWORD)result;
    DrawPosLine(dc);
    if (onMemory)
        SetCursor(cursor);
    StopInputAndFinish();
    ShowMessage(MSG_DISK_FULL);
}

enum WriteOutcome { TAKE_GOES_ON, TAKE_FILE_GONE, TAKE_DISK_FULL };

// Writes buffer i when the take keeps it (streaming: queued while recording;
// on-memory: the big buffer), up to the time limit and the largest file; n
// becomes what is written.  Anything but TAKE_GOES_ON means the input is closed
// and the file finished.
WriteOutcome WriteReturnedBuffer(HDC dc, LPWAVEHDR header, WORD i, DWORD &n, bool onMemory)
{
    // What the device recorded; n is what of it is to be written.
    const DWORD recorded = header->dwBytesRecorded;
    const bool kept = (!onMemory && !QueuedPaused[i]) || (onMemory && i == 0);
    if (n > 0 && kept) {
        if (!onMemory)
            NoteTimeLimit(i, n);
        n = WithinTimeLimit(n);
    }
    if (n == 0 || !kept)
        return TAKE_GOES_ON;
    HCURSOR cursor = 0;
    if (onMemory) {
        cursor = SetCursor(LoadCursor(0, IDC_WAIT));
        if (!Paused)
            EnableStopControls(0);
    } else if ((unsigned long long)RecordedBytes + n + WAVE_HEADER_BYTES >= 0x80000000ull) {
        // The file never exceeds 2^31 - 1 bytes: the short write below ends
        // the recording through the disk-full path.
        n = MaxDataBytes - RecordedBytes;
        if (blockalign > 1)
            n -= n % blockalign;
    }
    const LONG result = WriteRecordedBlock(i, n);
    if (result < 0 || (DWORD)result != WithinTimeLimit(recorded)) {
        EndTakeOnWriteFailure(dc, i, n, result, cursor, onMemory);
        return TAKE_DISK_FULL;
    }
    if (onMemory) {
        RenewBigBuffer(n);
        SetCursor(cursor);
    }
    RecordedBytes += n;
    DrawPosLine(dc);
    if (!onMemory)
        CheckTimeLimit();  // on-memory, TrackPosition applies the limit
    if (!onMemory && mmioUnlinked(CurrentMmio)) {
        // The file was deleted (or its folder removed): recording on would
        // only fill a file nobody can reach.  FinishFile saves the take
        // beside its old name and says where.
        StopInputAndFinish();
        return TAKE_FILE_GONE;
    }
    return TAKE_GOES_ON;
}

// The end of an on-memory take: the big buffer came back full or stopped.
void EndMemoryTake()
{
    if (DeviceState == 0) {
        DeviceState = 2;
        waveInReset(WaveIn);
    }
    CloseInputAndFinish();
    if (levelwarning)
        ReportLevelWarning(MainWindow);
}

// Queues the next buffer: streaming, the one that came back (i); on-memory,
// the big buffer with the room left in it (n bytes of it were written), or the
// small one while paused.  A refusal is shown and the take goes on; false when
// the session ended inside that box (the headers are gone then).
bool RequeueInput(WORD i, DWORD n, bool onMemory)
{
    WORD j = i;
    if (onMemory) {
        if (i == 0)
            BufferSize -= n;  // the room left in memory shrinks by what was written
        CurrentBuffer = Paused ? 1 : 0;
        j = CurrentBuffer;
    }
    LPWAVEHDR next = WaveHeaders[j];
    next->lpData = (LPSTR)Buffers[j].data;
    next->dwBufferLength = (onMemory && Paused) ? DeltaBytes : BufferSize;
    next->dwBytesRecorded = 0;
    next->dwFlags = 0;
    // Until the pause a reached limit asked for is done, what comes in is past the limit.
    QueuedPaused[j] = Paused != 0 || LimitEndBytes != 0;
    if (Paused)
        LimitEndBytes = 0;
    if (waveInPrepareHeader(WaveIn, next, sizeof(WAVEHDR)) != 0) {
        ShowDiagnostic("waveInPrepareHeader", MainWindow);
        if (SessionEnding)
            return false;
    }
    if (waveInAddBuffer(WaveIn, next, sizeof(WAVEHDR)) != 0) {
        ShowDiagnostic("waveInAddBuffer", MainWindow);
        if (SessionEnding)
            return false;
    }
    return true;
}

}  // namespace

void onwaveindone(LPWAVEHDR header)
{
    // After the shutdown the headers and buffers are gone.
    if (DeviceState > 1 || !header || SessionEnding)
        return;
    if (ReentryCount != 1) {
        ShowDiagnostic("再入", MainWindow);
        if (SessionEnding)
            return;
    }
    ReentryCount++;
    // After a stop request every buffer the reset returned is handled; the
    // last one ends the recording.
    const bool moreToCome = DeviceState > 0 && OtherInputPending(header);
    if (DeviceState > 0 && !moreToCome)
        DeviceState++;
    const bool onMemory = BufferCount == 1;
    if (onMemory && CurrentBuffer == 0)
        KillTimer(MainWindow, 1);  // the big buffer is back

    HDC dc = GetDC(MainWindow);
    // The meter's pace spaces out the updates of a steady take.  Behind other
    // buffers already back (the burst a reset returns, or a backlog after the
    // program was busy), or once a stop was asked for, the wait would only hold
    // up the buffers and the user's next command behind them: Continue would
    // start late, losing what was said after it, and Stop would finish late.
    const DWORD pace = RecordPaceMs();
    if (pace > 33 && DeviceState == 0 && !OtherInputPending(header))
        PaceMeter(pace);
    const DWORD updateStart = timeGetTime();
    STATUSFONT old = SelectStatusText(dc);

    CurrentBuffer = onMemory ? (WORD)(1 - CurrentBuffer) : (WORD)((CurrentBuffer + 1) % 4);
    if (waveInUnprepareHeader(WaveIn, header, sizeof(WAVEHDR)) != 0) {
        ShowDiagnostic("waveInUnprepareHeader", MainWindow);
        // A box runs a loop, inside which the session may end: the shutdown
        // then finished the file and freed this header and its buffer.
        if (SessionEnding) {
            LeaveUpdate(dc, old);
            return;
        }
    }
    const WORD i = (WORD)(LOWORD(header->dwUser) & 3);
    DWORD n = ShowReturnedLevel(dc, header, i, onMemory);

    switch (WriteReturnedBuffer(dc, header, i, n, onMemory)) {
    case TAKE_GOES_ON:
        break;
    case TAKE_FILE_GONE:
        LeaveUpdate(dc, old);
        return;
    case TAKE_DISK_FULL:
        ReleaseUpdate(dc, old);
        if (onMemory)
            RepairWave();
        ReentryCount--;
        return;
    }
    StartPaused = Paused;

    if (moreToCome) {
        // the rest of the take is still on its way
    } else if (onMemory && i == 0 && !Paused) {
        EndMemoryTake();
    } else if (DeviceState != 0) {
        CloseInputAndFinish();
    } else if (RequeueInput(i, n, onMemory)) {
        AdaptStep(updateStart);
    }
    LeaveUpdate(dc, old);
}

void recordstop(void)
{
    RecordAtStart = 0;  // the automatic exit no longer applies
    EnableStopControls(0);
    if (WaveIn)
        waveInReset(WaveIn);  // every queued buffer comes back as MM_WIM_DATA
    DeviceState = 1;
    if (levelwarning && (BufferCount == 4 || StartPaused)) {
        RecordReportGiven = 1;
        ReportLevelWarning(MainWindow);
    }
}
