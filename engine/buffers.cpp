// The engine's audio buffers: the choice between streaming (four buffers of
// about deltatime samples) and on-memory (one big buffer plus a small one for
// the meter of a paused recording), their sizes, allocation and release.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/messages.h"
#include "display/display.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstring>

ENGINEBUFFER Buffers[4];
BOOL BigBufferIsView;
WORD BufferCount = 4;
DWORD BufferSize;
DWORD DeltaBytes;
WORD CurrentBuffer;
WORD DeviceState;
WORD TimerInterval;

void ResetBufferState(void)
{
    for (ENGINEBUFFER &b : Buffers)
        b = ENGINEBUFFER{};
    BigBufferIsView = FALSE;
    BufferCount = 4;
    BufferSize = 0;
    DeltaBytes = 0;
    CurrentBuffer = 0;
    DeviceState = 0;
    TimerInterval = 0;
}

namespace {

// Blocks that getwavemem allocates (and FreeBuffers releases) in the current mode.
int BlockCount()
{
    return BufferCount == 1 ? 2 : BufferCount;
}

DWORD BlockBytes(int index)
{
    return BufferCount == 1 && index == 1 ? DeltaBytes : BufferSize;
}

bool In11025Family()
{
    return khz % 11 == 0;
}

// Larger than any buffer a real format needs at the longest deltatime (8 channels
// of 32-bit samples at 192 kHz come to 25 MB).
const DWORD MaxStreamBufferBytes = 32UL << 20;

}  // namespace

void ChooseBufferMode(void)
{
    BufferCount = (OnMem || DriveBytes <= DISKETTE_BYTES) ? 1 : 4;
}

DWORD DeltaBytesFor(DWORD avg, DWORD rate, WORD delta)
{
    if (avg % 11025 == 0)
        return avg / 11025 * delta;
    if (rate == 12000)
        return (DWORD)((double)avg * delta * 0.000125 + 0.5);
    if (avg % 8000 == 0)
        return avg / 8000 * delta;
    if (rate % 11025 != 0)
        return (DWORD)((double)avg * delta * 0.000125 + 0.5);
    return (DWORD)((double)avg * delta * (1.0 / 11025) + 0.5);
}

void SetBufferSizes(LPWAVEFORMATEX format)
{
    DeltaBytes = DeltaBytesFor(format->nAvgBytesPerSec, format->nSamplesPerSec, deltatime);
    if (BufferCount == 4) {
        const bool mpeg = format->wFormatTag == WAVE_FORMAT_MPEGLAYER3;
        if (mpeg) {
            blockalign = ((LPMPEGLAYER3WAVEFORMAT)format)->nBlockSize;
            // Manual overrides of the MPEG block size for codecs that want other cuts.
            if (GetKeyState(VK_SHIFT) < 0)
                blockalign += 1;
            if (GetKeyState(VK_CONTROL) < 0)
                blockalign = 512;
        }
        BufferSize = DeltaBytes;
        // The byte rate comes from the file's header: a damaged one (0xFFFFFFF0) would
        // ask for gigabytes.  A play never needs a buffer larger than its data, and
        // no buffer is larger than a fixed ceiling, so the four buffers together stay
        // within the data plus a fixed amount.
        if (AppMode == ModePlay)
            BufferSize = std::min<DWORD>(BufferSize, std::max<DWORD>(DataSize, 1));
        BufferSize = std::min<DWORD>(BufferSize, MaxStreamBufferBytes);
        // A damaged record can carry a block size of 0; buffers are then cut bytewise.
        const DWORD block = blockalign ? blockalign : 1;
        if (BufferSize % block != 0) {
            BufferSize -= BufferSize % block;
            if (BufferSize & 1)
                BufferSize += block;
            if (mpeg && (BufferSize / block) & 1)
                BufferSize += block;  // an even number of MPEG blocks
        }
        // A block larger than the window still needs one whole block per buffer,
        // or nothing would ever be queued.
        if (BufferSize < block)
            BufferSize = block;
    } else {
        const DWORD limit = MemSize == 0 ? 524288UL : (DWORD)MemSize * 1048576UL;
        BufferSize = std::min(DataSize, limit);
        // Before 3.12 a block that is an exact multiple of 64 KB upset the drivers.
        if (WinVersion <= 0x30B && (BufferSize & 0xFFFF) == 0)
            BufferSize -= format->nBlockAlign;
    }
}

void SetTimerInterval(void)
{
    TimerInterval = In11025Family() ? (WORD)((1000UL * deltatime) / 11025) : (WORD)(deltatime >> 3);
}

void FillHuge(BYTE *block, DWORD length, BYTE value)
{
    while (length > 0) {
        const DWORD piece = std::min<DWORD>(length, 32768);
        memset(block, value, piece);
        block += piece;
        length -= piece;
    }
}

void FillBufferSilence(WORD index, DWORD length)
{
    if (index < 4 && Buffers[index].data)
        FillHuge(Buffers[index].data, length, FormatBits == 16 ? 0x00 : 0x80);
}

namespace {

// On-memory recording: block 0 as a view of the file from the write position,
// sized by BufferSize (the room on the drive at most).  False when the file
// cannot give one; block 0 is then allocated in memory as before.
bool MapBigBuffer()
{
    if (BufferCount != 1 || AppMode != ModeRecord || !CurrentMmio || BufferSize == 0 || BufferSize > 0x7FFFFFFFUL)
        return false;
    const LONG at = mmioSeek(CurrentMmio, 0, SEEK_CUR);
    BYTE *view = at < 0 ? nullptr : (BYTE *)mmioMapView(CurrentMmio, at, (LONG)BufferSize);
    if (!view)
        return false;
    Buffers[0].handle = 0;
    Buffers[0].data = view;
    BigBufferIsView = 1;
    return true;
}

void ReleaseBlock(int i, bool report)
{
    if (i == 0 && BigBufferIsView) {
        mmioUnmapView(CurrentMmio, (const char *)Buffers[0].data);
        Buffers[0].data = nullptr;
        BigBufferIsView = 0;
        return;
    }
    if (!Buffers[i].handle)
        return;
    if (Buffers[i].data) {
        if (GlobalUnlock(Buffers[i].handle) && report)
            ShowDiagnostic("GlobalUnlock", MainWindow);
        Buffers[i].data = nullptr;
    }
    if (GlobalFree(Buffers[i].handle) && report)
        ShowDiagnostic("GlobalFree", MainWindow);
    Buffers[i].handle = 0;
}

}  // namespace

int getwavemem(void)
{
    const bool onMemory = BufferCount == 1;
    HCURSOR previous = onMemory ? SetCursor(LoadCursor(0, IDC_WAIT)) : 0;
    const int count = BlockCount();
    for (int i = 0; i < count; i++) {
        if (i == 0 && MapBigBuffer())
            continue;
        Buffers[i].data = nullptr;
        Buffers[i].handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, BlockBytes(i));
        bool failed = false;
        if (!Buffers[i].handle) {
            for (int j = 0; j < i; j++)
                ReleaseBlock(j, false);
            ShowMessage(MSG_NOT_ENOUGH_MEMORY);
            failed = true;
        } else {
            Buffers[i].data = (BYTE *)GlobalLock(Buffers[i].handle);
            if (!Buffers[i].data) {
                ShowMessageNumbers(MSG_DATA_LOCK_FAILED, i, (long)BufferSize);
                for (int j = 0; j <= i; j++)
                    ReleaseBlock(j, false);
                failed = true;
            }
        }
        if (failed) {
            if (CurrentMmio) {
                mmioClose(CurrentMmio, 0);
                CurrentMmio = 0;
                // A recording that never started leaves only its header: remove it, so it is
                // not taken later for a cut-off recording to repair.
                if (AppMode == ModeRecord && RecordedBytes == 0)
                    DeleteIfEmpty();
            }
            if (onMemory)
                SetCursor(previous);
            return 0;
        }
    }
    for (int i = 0; i < count; i++) {
        // A new view holds zeros, which is 16-bit silence already.
        if (!(i == 0 && BigBufferIsView && FormatBits == 16))
            FillBufferSilence((WORD)i, BlockBytes(i));
    }
    if (onMemory)
        SetCursor(previous);
    return 1;
}

void FreeBuffers(void)
{
    // Two blocks exist in on-memory mode; release whatever any mode left.
    for (int i = 0; i < 4; i++)
        ReleaseBlock(i, true);
}

LONG WriteRecordedBlock(WORD i, DWORD n)
{
    if (i == 0 && BigBufferIsView)
        return mmioCommitView(CurrentMmio, (const char *)Buffers[0].data, (LONG)n);
    return mmioWrite(CurrentMmio, (const char *)Buffers[i].data, (LONG)n);
}

void RenewBigBuffer(DWORD n)
{
    if (BigBufferIsView)
        Buffers[0].data += n;
    else
        FillBufferSilence(0, BufferSize);
}

void HeaderFailed(void)
{
    ShowMessage(MSG_HEADER_FAILED);
    if (BufferCount == 1)
        ShowMeterMessage(nullptr);
    FreeBuffers();
    if (AppMode == ModePlay) {
        if (WaveOut)
            waveOutClose(WaveOut);
        WaveOut = 0;
    } else {
        if (WaveIn)
            waveInClose(WaveIn);
        WaveIn = 0;
    }
    EnableStartControls(1);
}
