// The current file: opening it for playing (WAVE, RIFF-wrapped MPEG, raw MPEG,
// Ogg Vorbis), creating it for recording with the 44-byte header, finishing
// it (sizes written by the ascents) and abandoning it.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/messages.h"
#include "display/display.h"
#include "fileinfo/fileinfo.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

HMMIO CurrentMmio;
MMCKINFO RiffChunk;
MMCKINFO SubChunk;
HLOCAL FormatMemory;
LPWAVEFORMATEX pFormat;
DWORD DataSize;
DWORD RecordedBytes;
char RescuedFileName[KELDAP_PATH_MAX];

void ResetFileState(void)
{
    CurrentMmio = 0;
    RiffChunk = MMCKINFO{};
    SubChunk = MMCKINFO{};
    // The format record a run left behind is given back, not just forgotten.
    ReleaseFormat();
    FormatMemory = 0;
    pFormat = nullptr;
    DataSize = 0;
    RecordedBytes = 0;
    RescuedFileName[0] = '\0';
}

void ResetEngineState(void)
{
    ResetFileState();
    ResetBufferState();
    ResetRecordState();
    ResetPlayState();
    ResetNewFileState();
    ResetMixerState();
}

namespace {

void CloseMmio()
{
    if (CurrentMmio) {
        mmioClose(CurrentMmio, 0);
        CurrentMmio = 0;
    }
}

// The data chunk's size, but never more than the file holds after the chunk's start: a size
// larger than the file (0xFFFFFFFF is what streaming writers leave) would otherwise replay old
// buffer contents for as long as the size claims.
DWORD DataChunkBytes()
{
    const LONG here = mmioSeek(CurrentMmio, 0, SEEK_CUR);
    const LONG end = mmioSeek(CurrentMmio, 0, SEEK_END);
    mmioSeek(CurrentMmio, here, SEEK_SET);
    if (end == -1 || (DWORD)end <= SubChunk.dwDataOffset)
        return 0;
    return std::min<DWORD>(SubChunk.cksize, (DWORD)end - SubChunk.dwDataOffset);
}

// The common way out of OpenPlayFile once a format record exists.
int FailOpen()
{
    ReleaseFormat();
    CloseMmio();
    return 0;
}

// Smallest format chunk that holds the fields every routine reads.
const WORD MinimumFormatBytes = sizeof(WAVEFORMAT);

// Reads the "fmt " chunk that SubChunk describes into a new format block.
// The block always holds a whole WAVEFORMATEX (zero-filled past the chunk), so
// wBitsPerSample and cbSize can be read for every record; the extra bytes a
// record announces never reach past what the chunk holds.
int ReadFormatChunk()
{
    if (SubChunk.cksize < MinimumFormatBytes) {
        ShowMessage(MSG_FILE_DESTROYED);
        CloseMmio();
        return 0;
    }
    // Only the low 16 bits of the chunk size count for the block.
    const WORD stored = (WORD)SubChunk.cksize;
    const WORD size = std::max<WORD>(stored, sizeof(WAVEFORMATEX));
    if (!AllocFormat(size))
        return 0;
    memset(pFormat, 0, size);
    if (stored < MinimumFormatBytes || mmioRead(CurrentMmio, (HPSTR)pFormat, stored) != (LONG)stored) {
        ShowMessage(MSG_CANT_READ_FMT);
        return FailOpen();
    }
    if (stored < sizeof(WAVEFORMATEX))
        pFormat->cbSize = 0;  // a chunk of 14 to 17 bytes holds no extra bytes at all
    else if (pFormat->cbSize > stored - sizeof(WAVEFORMATEX))
        pFormat->cbSize = (WORD)(stored - sizeof(WAVEFORMATEX));
    mmioAscend(CurrentMmio, &SubChunk, 0);
    return 1;
}

// The output's answer for pFormat, with the 48000 -> 44100 Hz and (before
// 3.12) stereo -> mono fallbacks.  A file asked at 44100 instead of 48000 Hz
// keeps 48000 in its record; StartPlaying makes the fallback again.
MMRESULT QueryOutputFormat()
{
    MMRESULT result;
    HWAVEOUT unused = 0;
    for (;;) {
        result = waveOutOpen(&unused, WAVE_MAPPER, pFormat, 0, 0, WAVE_FORMAT_QUERY);
        if (result != WAVERR_BADFORMAT)
            break;
        if (pFormat->nSamplesPerSec == 48000)
            pFormat->nSamplesPerSec = 44100;
        else if (WinVersion <= 0x30B && pFormat->wFormatTag != WAVE_FORMAT_PCM && pFormat->nChannels != 1)
            pFormat->nChannels = 1;
        else
            break;
    }
    if (result == 0 && pFormat->nSamplesPerSec == 44100 && khz == 48)
        pFormat->nSamplesPerSec = 48000;
    return result;
}

// Texts of the input's answers to the recording format (English literals but 33).
struct InputRefusal {
    MMRESULT result;
    const char *japanese;
    const char *english;
};
const InputRefusal InputRefusals[] = {
    {MMSYSERR_BADDEVICEID, "デバイスIDがおかしい", "bad id"},
    {MMSYSERR_ALLOCATED, "すでに割り当てられている", "allocated"},
    {MMSYSERR_NODRIVER, "ドライバが無い", "no driver"},
    {MMSYSERR_NOMEM, "メモリの割り当て等ができない", "nomem"},
    {WAVERR_BADFORMAT, nullptr, nullptr},
    {WAVERR_SYNC, "WAVE_ALLOWSYNCを指定してない", "err_sync"},
    {0, "不明なエラー", "? error ?"},  // any other result
};

void ReportInputRefusal(MMRESULT result)
{
    const InputRefusal *entry = InputRefusals;
    while (entry->result != 0 && entry->result != result)
        entry++;
    if (!entry->japanese) {
        ShowMessage(MSG_NO_SUPPORT, MSGV_INPUT);
        return;
    }
    MessageBox(MainWindow, JapaneseUi ? entry->japanese : entry->english, nullptr, MB_ICONEXCLAMATION);
}

// Descends into RiffChunk's "data" chunk from the current position.
bool FindDataChunk()
{
    SubChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    return mmioDescend(CurrentMmio, &SubChunk, &RiffChunk, MMIO_FINDCHUNK) == 0;
}

enum OpenStep { OpenFailed, OpenRiff, OpenRaw, OpenAgain };

// Recognises the kind of file and builds its format record (steps up to the
// format query).
OpenStep RecogniseFile()
{
    CurrentMmio = mmioOpen(CurrentFileName, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!CurrentMmio) {
        ShowMessage(MSG_CANT_OPEN_FILE);
        return OpenFailed;
    }
    DataSize = 0;
    BytesPerSec = 0;
    RiffChunk.fccType = 0;
    if (mmioDescend(CurrentMmio, &RiffChunk, nullptr, MMIO_FINDRIFF) != 0) {
        // No RIFF chunk: a raw MPEG or Ogg stream.
        mmioSeek(CurrentMmio, 0, SEEK_SET);
        LONG length = mmioSeek(CurrentMmio, 0, SEEK_END);
        RecordedBytes = DataSize = length != -1 ? (DWORD)length : 0;
        mmioSeek(CurrentMmio, 0, SEEK_SET);
        WORD result = ProbeMpeg(0);
        if (result == ProbeFound)
            return OpenRaw;
        if (result == ProbeNoMemory)
            return OpenFailed;
        if (result != ProbeNoAudio)
            result = ProbeOgg(0, 0);
        if (result == ProbeFound)
            return OpenRaw;
        if (result == ProbeNoMemory)
            return OpenFailed;
        if (result == ProbeNoAudio) {
            // Headers and no sound after them (a file cut short): nothing to play.
            ShowMessage(MSG_NO_DATA, MSGV_STREAM);
            FailOpen();
            return OpenFailed;
        }
        ShowMessage(MSG_NOT_WAVE, MSGV_NOT_RIFF);
        FailOpen();
        return OpenFailed;
    }
    if (RiffChunk.cksize == 0) {
        // A recording cut off before it was finished keeps the provisional RIFF size 0.
        const int answer = ShowMessageEx(MainWindow, MB_YESNO, MSG_RECOVER_QUESTION);
        CloseMmio();
        if (answer != IDYES)
            return OpenFailed;
        if (RepairWave() == 0)
            return OpenAgain;
        ShowMessage(MSG_CANT_RECOVER);
        return OpenFailed;
    }
    if (RiffChunk.fccType != mmioFOURCC('W', 'A', 'V', 'E')) {
        // RIFF of another form type: its data chunk must hold MPEG audio.
        if (!FindDataChunk()) {
            ShowMessage(MSG_NO_DATA, MSGV_RIFF);
            CloseMmio();
            return OpenFailed;
        }
        RecordedBytes = DataSize = DataChunkBytes();
        WORD result = ProbeMpeg(0);
        if (result == ProbeNoMemory)
            return OpenFailed;
        if (result == ProbeNoAudio) {
            ShowMessage(MSG_NO_DATA, MSGV_STREAM);
            FailOpen();
            return OpenFailed;
        }
        if (result != ProbeFound) {
            ShowMessage(MSG_NOT_WAVE, MSGV_RIFF_NOT_WAVE);
            FailOpen();
            return OpenFailed;
        }
        mmioAscend(CurrentMmio, &SubChunk, 0);
        mmioAscend(CurrentMmio, &RiffChunk, 0);
        mmioSeek(CurrentMmio, 0, SEEK_SET);
        RiffChunk.fccType = 0;
        mmioDescend(CurrentMmio, &RiffChunk, nullptr, MMIO_FINDRIFF);
        return OpenRiff;
    }
    SubChunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(CurrentMmio, &SubChunk, &RiffChunk, MMIO_FINDCHUNK) != 0) {
        ShowMessage(MSG_FILE_DESTROYED);
        CloseMmio();
        return OpenFailed;
    }
    return ReadFormatChunk() ? OpenRiff : OpenFailed;
}

}  // namespace

WORD AllocFormat(DWORD size)
{
    ReleaseFormat();
    FormatMemory = LocalAlloc(LMEM_MOVEABLE, (WORD)size);
    if (!FormatMemory) {
        ShowMessage(MSG_NO_MEMORY, MSGV_FORMAT_BLOCK);
    } else {
        pFormat = (LPWAVEFORMATEX)LocalLock(FormatMemory);
        if (pFormat)
            return (WORD)size;
        ShowMessage(MSG_MEMORY_LOCK);
        LocalFree(FormatMemory);
        FormatMemory = 0;
    }
    CloseMmio();
    return 0;
}

void ReleaseFormat(void)
{
    if (!FormatMemory)
        return;
    LocalUnlock(FormatMemory);
    pFormat = nullptr;
    LocalFree(FormatMemory);
    FormatMemory = 0;
}

int OpenPlayFile(void)
{
    if (!CurrentFileName[0]) {
        ShowMessage(MSG_FILE_NAME);
        return 0;
    }
    OpenStep step;
    while ((step = RecogniseFile()) == OpenAgain) {
    }
    if (step == OpenFailed)
        return 0;

    // Later steps divide by both; a record with either 0 is a damaged header.
    if (pFormat->nBlockAlign == 0 || pFormat->nAvgBytesPerSec == 0) {
        ShowMessage(MSG_FILE_DESTROYED);
        return FailOpen();
    }
    FitBlockByteRate(pFormat);
    SetCurrentFormat(pFormat);
    const MMRESULT answer = QueryOutputFormat();
    if (answer != 0) {
        RedrawTotalLine();
        ReportOutputRefusal(answer, MSGV_ALLOCATED_OPEN);
        return FailOpen();
    }
    if (step == OpenRiff) {
        if (!FindDataChunk()) {
            ShowMessage(MSG_NO_DATA, MSGV_WAVE);
            return FailOpen();
        }
        RecordedBytes = DataSize = DataChunkBytes();
        // A PCM data chunk cut inside a frame: the devices take whole frames only,
        // and a last buffer they cannot finish would never come back.
        if (pFormat->wFormatTag == WAVE_FORMAT_PCM)
            RecordedBytes = DataSize -= DataSize % pFormat->nBlockAlign;
    } else {
        RecordedBytes = DataSize;  // the file length, measured above
        mmioSeek(CurrentMmio, 0, SEEK_SET);
    }
    DriveSpace(CurrentFileName);
    if (RecordedBytes == 0) {
        ShowMessage(MSG_DATA_EMPTY);
        return FailOpen();
    }
    RedrawTotalLine();
    return 1;
}

int CreateRecordFile(void)
{
    if (!CurrentFileName[0]) {
        ShowMessage(MSG_FILE_NAME);
        return 0;
    }
    // Nothing is recorded yet: an abandoned file is removed by CloseCurrent.
    RecordedBytes = 0;
    MMIOINFO info;
    memset(&info, 0, sizeof info);
    CurrentMmio = mmioOpen(CurrentFileName, &info, MMIO_CREATE | MMIO_WRITE);
    if (!CurrentMmio) {
        // Another copy recording into the file keeps it locked; its take is left alone.
        ShowMessage(info.wErrorRet == MMIOERR_SHARINGVIOLATION ? MSG_FILE_IN_USE : MSG_CANT_OPEN_FILE);
        return 0;
    }
    // The RIFF and data sizes stay provisional until FinishFile; a RIFF size
    // of 0 marks a cut-off recording, which opening then offers to repair.
    RiffChunk.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    RiffChunk.cksize = 0;
    if (mmioCreateChunk(CurrentMmio, &RiffChunk, MMIO_CREATERIFF) != 0) {
        ShowMessage(MSG_CANT_CREATE_RIFF);
        CloseCurrent();
        return 0;
    }
    SubChunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    SubChunk.cksize = sizeof(PCMWAVEFORMAT);
    if (mmioCreateChunk(CurrentMmio, &SubChunk, 0) != 0) {
        ShowMessage(MSG_CANT_CREATE_FMT);
        CloseCurrent();
        return 0;
    }
    if (!AllocFormat(sizeof(PCMWAVEFORMAT))) {
        // AllocFormat closed the file; the header stub it leaves is no recording.
        DeleteIfEmpty();
        return 0;
    }
    LPPCMWAVEFORMAT pcm = (LPPCMWAVEFORMAT)pFormat;
    pcm->wf.wFormatTag = WAVE_FORMAT_PCM;
    pcm->wf.nChannels = (WORD)rec_channel;
    pcm->wf.nSamplesPerSec = rec_freq;
    pcm->wf.nBlockAlign = (WORD)((rec_bits / 8) * rec_channel);
    pcm->wf.nAvgBytesPerSec = (DWORD)pcm->wf.nBlockAlign * rec_freq;
    pcm->wBitsPerSample = (WORD)rec_bits;
    if (mmioWrite(CurrentMmio, (const char *)pcm, sizeof(PCMWAVEFORMAT)) != (LONG)sizeof(PCMWAVEFORMAT)) {
        ShowMessage(MSG_CANT_WRITE_FMT);
        ReleaseFormat();
        CloseCurrent();
        return 0;
    }
    SetCurrentFormat(pFormat);
    HWAVEIN unused = 0;
    const MMRESULT answer = waveInOpen(&unused, WAVE_MAPPER, pFormat, 0, 0, WAVE_FORMAT_QUERY);
    if (answer != 0) {
        ReportInputRefusal(answer);
        ReleaseFormat();
        CloseCurrent();
        return 0;
    }
    mmioAscend(CurrentMmio, &SubChunk, 0);
    // The data chunk is created from SubChunk with its size member still 16.
    SubChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioCreateChunk(CurrentMmio, &SubChunk, 0) != 0) {
        ShowMessage(MSG_CANT_CREATE_DATA);
        ReleaseFormat();
        CloseCurrent();
        return 0;
    }
    DriveSpace(CurrentFileName);
    // Room for samples: the free space plus the cluster the header occupies, less the header.
    const unsigned long long room = (unsigned long long)FreeBytes + ClusterBytes;
    DataSize =
        room <= WAVE_HEADER_BYTES ? 0 : (DWORD)std::min<unsigned long long>(room - WAVE_HEADER_BYTES, 0xFFFFFFFFull);
    RedrawTotalLine();
    RecordedBytes = 0;
    return 1;
}

void FinishFile(void)
{
    EnableStopControls(0);
    FreeBuffers();
    if (AppMode == ModeRecord && Running && ScreenSaverSaved) {
        SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, (UINT)ScreenSaverFlag, nullptr, 0);
        ScreenSaverSaved = 0;
    }
    Running = 0;
    if (CurrentMmio) {
        // For a file being written the two ascents write the true sizes (and
        // the pad byte after odd-sized data); for a file being read they only move.
        mmioAscend(CurrentMmio, &SubChunk, 0);
        mmioAscend(CurrentMmio, &RiffChunk, 0);
        // A power cut right after the end of a recording must not lose it.
        if (AppMode == ModeRecord)
            mmioFlush(CurrentMmio, 0);
        const int rescue = AppMode == ModeRecord && RecordedBytes != 0 ? RescueDeletedTake(FALSE) : RescueNone;
        mmioClose(CurrentMmio, 0);
        CurrentMmio = 0;
        if (AppMode == ModeRecord && RecordedBytes == 0)
            DeleteIfEmpty();
        // The saved copy is the current file now: the window names it before the box says where it went.
        if (rescue == RescueSaved)
            RedrawFileLines();
        ReportRescue(rescue, FALSE);
    }
    if (AppMode == ModeRecord)
        NoteRecordingEnd();  // the file is whole
    if (AppMode == ModeRecord && RecordedBytes != 0) {
        // The file just recorded becomes the file to play.
        AppMode = ModePlay;
        DataSize = RecordedBytes;
    }
    EnableStartControls(1);
}

int RescueDeletedTake(BOOL keepName)
{
    if (!CurrentMmio || !mmioUnlinked(CurrentMmio))
        return RescueNone;
    char saved[KELDAP_PATH_MAX];
    if (mmioSaveCopy(CurrentMmio, CurrentFileName, saved, sizeof saved) != 0)
        return RescueLost;
    if (!keepName)
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", saved);
    snprintf(RescuedFileName, sizeof RescuedFileName, "%s", saved);
    return RescueSaved;
}

void ReportRescue(int rescue, BOOL toStandardError)
{
    if (rescue == RescueNone)
        return;
    char text[KELDAP_PATH_MAX + 256];
    if (rescue == RescueSaved)
        snprintf(text, sizeof text, "%s\n%s", MessageText(MSG_TAKE_SAVED_AS), RescuedFileName);
    else
        snprintf(text, sizeof text, "%s", MessageText(MSG_DISK_FULL));
    if (toStandardError)
        fprintf(stderr, "keldap: %s\n", text);
    else
        MessageBox(MainWindow, text, nullptr, MB_ICONEXCLAMATION);
}

void CloseCurrent(void)
{
    if (!CurrentMmio)
        return;
    mmioClose(CurrentMmio, 0);
    CurrentMmio = 0;
    // A recording ends here (its sizes written first by the shutdown, or nothing recorded).
    if (AppMode == ModeRecord)
        NoteRecordingEnd();
    if (AppMode == ModeRecord && RecordedBytes == 0)
        DeleteIfEmpty();
    if (WaveOut && AppMode == ModePlay) {
        waveOutClose(WaveOut);
        WaveOut = 0;
    }
    if (WaveIn && AppMode == ModeRecord) {
        waveInClose(WaveIn);
        WaveIn = 0;
    }
}

void DeleteIfEmpty(void)
{
    struct stat status;
    // A file that cannot be examined is kept.
    if (stat(CurrentFileName, &status) == 0 && status.st_size >= 0 && status.st_size <= WAVE_HEADER_BYTES)
        remove(CurrentFileName);
}

void ReportOutputRefusal(MMRESULT result, int allocated)
{
    switch (result) {
    case MMSYSERR_BADDEVICEID:
        ShowMessage(MSG_CANT_OPEN_WAVEOUT, MSGV_BADDEVICEID);
        break;
    case MMSYSERR_ALLOCATED:
        ShowMessage(MSG_CANT_OPEN_WAVEOUT, allocated);
        break;
    case MMSYSERR_NOMEM:
        ShowMessage(MSG_NO_MEMORY, MSGV_DEVICE_NOMEM);
        break;
    case WAVERR_BADFORMAT:
        ShowMessage(MSG_NO_SUPPORT, MSGV_OUTPUT);
        break;
    default:
        ShowMessage(MSG_CANT_OPEN_WAVEOUT, MSGV_OTHER);
        break;
    }
}
