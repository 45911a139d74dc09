// Stream probes: MPEG audio (with an ID3v2 tag in front and a Xing header in the first
// frame); the Ogg probe is in oggprobe.cpp.  Each reads CurrentMmio from where the caller left it, builds the
// format record the codecs need in the engine's format block, and can write a report of
// what it read to a window.
//
// Frame headers follow ISO/IEC 11172-3 and 13818-3 (with the usual MPEG-2.5 extension);
// the ID3v2 size is the tag's 28-bit syncsafe integer.
//
// Every read is bounded by what mmioRead returned and every loop advances, so any byte
// sequence ends the probe; the frame body buffer is freed on every path.
#include "fileinfo/fileinfo.h"

#include "engine/engine.h"
#include "shell/shell.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

LPWAVEFORMATEX pCodecFormat = nullptr;

namespace {

// ---- reading ----------------------------------------------------------------

// Reads up to `count` bytes at the current position; bytes that do not arrive read as 0.
// Returns the number of bytes that arrived (0 for none or a failed read).
LONG ReadBytes(void *buffer, LONG count)
{
    memset(buffer, 0, count);
    LONG got = mmioRead(CurrentMmio, (HPSTR)buffer, count);
    return got > 0 ? got : 0;
}

BOOL SeekTo(LONG offset)
{
    return mmioSeek(CurrentMmio, offset, SEEK_SET) != -1;
}

DWORD BigEndian32(const BYTE *b)
{
    return ((DWORD)b[0] << 24) | ((DWORD)b[1] << 16) | ((DWORD)b[2] << 8) | b[3];
}

void Report(HWND window, const char *text)
{
    if (window)
        SendMessage(window, EM_REPLACESEL, 0, (LPARAM)text);
}

// ---- MPEG frame headers -----------------------------------------------------
// A header is the 32-bit big-endian value of its four bytes.

DWORD SyncHead(DWORD h)
{
    return h >> 20;
}
DWORD VersionBit(DWORD h)
{
    return (h >> 19) & 1;
}
DWORD LayerBits(DWORD h)
{
    return (h >> 17) & 3;
}
DWORD BitRateIndex(DWORD h)
{
    return (h >> 12) & 15;
}
DWORD RateIndex(DWORD h)
{
    return (h >> 10) & 3;
}
DWORD PaddingBit(DWORD h)
{
    return (h >> 9) & 1;
}
DWORD ChannelMode(DWORD h)
{
    return (h >> 6) & 3;
}

const DWORD SingleChannel = 3;
const DWORD PaddingMask = 1u << 9;
const DWORD ModeExtensionHighBit = 1u << 5;

// The checks both the first header and the search make: sync 0xFFF or 0xFFE, a layer,
// a sampling frequency.
BOOL IsFrameHeader(DWORD h)
{
    DWORD sync = SyncHead(h);
    return (sync == 0xFFF || sync == 0xFFE) && LayerBits(h) != 0 && RateIndex(h) != 3;
}

// Layer code 11, 10, 01 rewritten in place to the layer number 1, 2, 3, so that the
// report and every later use read the number.
DWORD WithLayerNumber(DWORD h)
{
    DWORD number = 4 - LayerBits(h);
    return (h & ~(3u << 17)) | (number << 17);
}

// Version class: 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5 (a reserved version code counts as MPEG-1).
int VersionClass(DWORD h)
{
    if (VersionBit(h))
        return 0;
    return SyncHead(h) == 0xFFF ? 1 : 2;
}

const DWORD SampleRates[3][3] = {
    {44100, 48000, 32000},
    {22050, 24000, 16000},
    {11025, 12000, 8000},
};

// kbit/s by index; index 0 (free format) and 15 give 0.
const WORD Mpeg1Rates[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // Layer III
};
const WORD Mpeg2Layer1Rates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
const WORD Mpeg2Layer23Rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// `layer` is the layer number 1 to 3.  MPEG-2.5 uses the MPEG-2 Layer II/III row for all
// three layers.
DWORD BitRate(int version, DWORD layer, DWORD index)
{
    if (version == 0)
        return Mpeg1Rates[layer - 1][index];
    if (version == 1 && layer == 1)
        return Mpeg2Layer1Rates[index];
    return Mpeg2Layer23Rates[index];
}

// Frame length in bytes, header included.  32-bit products, unsigned division; `rate`
// is never 0 (index 3 is refused before).
DWORD FrameLength(int version, DWORD layer, DWORD kbits, DWORD rate, DWORD padding)
{
    if (layer == 1)
        return 4 * (12000 * kbits / rate) + 4 * padding;
    DWORD k = version == 0 ? 144000 : 72000;
    return kbits * k / rate + padding;
}

void ReportHeader(HWND window, const char *prefix, DWORD h)
{
    char text[400];
    snprintf(text, sizeof text,
             "%sSyncHead=%x\r\nID=%x\r\nLayer=%x\r\nErrorProtect=%x\r\nBitRate=%x\r\n"
             "SampleRate=%x\r\nPadding=%x\r\nExtension=%x\r\nChannel=%x\r\nModExtension=%x\r\n"
             "Copyright=%x\r\nOriginal=%x\r\nEmphasis=%x\r\n",
             prefix, (unsigned)SyncHead(h), (unsigned)VersionBit(h), (unsigned)LayerBits(h), (unsigned)((h >> 16) & 1),
             (unsigned)BitRateIndex(h), (unsigned)RateIndex(h), (unsigned)PaddingBit(h), (unsigned)((h >> 8) & 1),
             (unsigned)ChannelMode(h), (unsigned)((h >> 4) & 3), (unsigned)((h >> 3) & 1), (unsigned)((h >> 2) & 1),
             (unsigned)(h & 3));
    Report(window, text);
}

// Shown for faults of the second header; the owner is the main window, the caption the
// platform's default.
void HeaderBox(const char *text)
{
    MessageBox(MainWindow, text, nullptr, MB_OK);
}

// ---- locating the first frame -----------------------------------------------

// 28-bit syncsafe integer: seven bits of each byte, most significant first.
DWORD SyncSafe(const BYTE *b)
{
    return ((DWORD)(b[0] & 0x7F) << 21) | ((DWORD)(b[1] & 0x7F) << 14) | ((DWORD)(b[2] & 0x7F) << 7) | (b[3] & 0x7F);
}

// After an ID3v2 tag: looks for a frame header from `position` on, four bytes per step.
// Returns TRUE with the header in *header and the read position just after it.
BOOL SearchFrame(LONG position, DWORD *header)
{
    BYTE b[4];
    for (;;) {
        if (!SeekTo(position) || ReadBytes(b, 4) == 0)
            return FALSE;
        DWORD h = BigEndian32(b);
        if (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && b[1] != 0xFF && IsFrameHeader(h)) {
            *header = h;
            return TRUE;
        }
        // Skip to the next 0xFF that could start a header; never less than one byte, so
        // the search reaches the end of any file.
        const BYTE *ff = (const BYTE *)memchr(b + 1, 0xFF, 3);
        if (b[0] == 0xFF)
            position += 1;
        else if (ff)
            position += (LONG)(ff - b);
        else
            position += 4;
        if (position < 0)  // past 2 GB: nothing more to read
            return FALSE;
    }
}

// Length of the frame a header starts, header included; 0 for a free-format frame.
DWORD LengthOf(DWORD h)
{
    const int version = VersionClass(h);
    const DWORD layer = 4 - LayerBits(h);
    const DWORD kbits = BitRate(version, layer, BitRateIndex(h));
    return kbits ? FrameLength(version, layer, kbits, SampleRates[version][RateIndex(h)], PaddingBit(h)) : 0;
}

// True when the header at `at` in `b` (n bytes) is followed, frame after frame, by two
// more headers of the same version, layer and sampling frequency.
BOOL FramesFollow(const BYTE *b, LONG n, LONG at)
{
    const DWORD same = 0xFFFE0C00;  // sync, version, layer, sampling frequency
    const DWORD first = BigEndian32(b + at);
    for (int k = 0; k < 2; k++) {
        const DWORD length = LengthOf(BigEndian32(b + at));
        if (length < 4 || at + (LONG)length + 4 > n)
            return FALSE;
        at += (LONG)length;
        const DWORD h = BigEndian32(b + at);
        if (!IsFrameHeader(h) || (h & same) != (first & same))
            return FALSE;
    }
    return TRUE;
}

// A stream whose first frame is damaged: the first header within the first 256 KB that
// two more frames follow in step (a lone sync pattern in the damaged bytes is no frame).
// Returns TRUE with the header and the read position just after it.
BOOL SearchPastDamage(LONG start, DWORD *header)
{
    const LONG reach = 256 * 1024;
    HLOCAL memory = LocalAlloc(LPTR, reach);
    BYTE *b = memory ? (BYTE *)LocalLock(memory) : nullptr;
    LONG n = b && SeekTo(start) ? ReadBytes(b, reach) : 0;
    LONG found = -1;
    for (LONG at = 1; at + 4 <= n && found < 0; at++)
        if (b[at] == 0xFF && IsFrameHeader(BigEndian32(b + at)) && FramesFollow(b, n, at))
            found = at;
    if (found >= 0)
        *header = BigEndian32(b + found);
    if (b)
        LocalUnlock(memory);
    if (memory)
        LocalFree(memory);
    return found >= 0 && SeekTo(start + found + 4);
}

// Reads the first frame header: after an ID3v2 tag by searching, else at the start, or
// past a damaged first frame.
BOOL FirstHeader(DWORD *header)
{
    BYTE b[4];
    const LONG start = mmioSeek(CurrentMmio, 0, SEEK_CUR);
    if (ReadBytes(b, 4) == 0)
        return FALSE;
    if (memcmp(b, "ID3", 3) == 0) {
        BYTE revision[2], size[4];
        if (ReadBytes(revision, 2) == 0 || ReadBytes(size, 4) == 0)
            return FALSE;
        return SearchFrame((LONG)(SyncSafe(size) + 10), header);
    }
    *header = BigEndian32(b);
    if (IsFrameHeader(*header))
        return TRUE;
    // Files of other kinds are not searched for a stray frame.
    if (memcmp(b, "OggS", 4) == 0 || memcmp(b, "RIFF", 4) == 0)
        return FALSE;
    return start >= 0 && SearchPastDamage(start, header);
}

// The MPEG Layer-3 record for the first header.
void FillMpegRecord(MPEGLAYER3WAVEFORMAT *record, DWORD h, int version, DWORD rate)
{
    DWORD layer = LayerBits(h);
    DWORD kbits = BitRate(version, layer, BitRateIndex(h));
    record->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    record->wfx.nChannels = ChannelMode(h) == SingleChannel ? 1 : 2;
    record->wfx.nSamplesPerSec = rate;
    record->wfx.nAvgBytesPerSec = 125 * kbits;  // kbit/s to bytes per second
    record->wfx.nBlockAlign = 1;
    record->wfx.wBitsPerSample = 0;
    record->wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    record->wID = MPEGLAYER3_ID_MPEG;
    record->fdwFlags = PaddingBit(h);
    record->nBlockSize = (WORD)FrameLength(version, layer, kbits, rate, PaddingBit(h));
    record->nFramesPerBlock = 1;
    record->nCodecDelay = 1393;
}

// Offset of a Xing header in the first frame's body (the bytes after the header): it
// follows the side information, whose size depends on the version and the channel mode.
LONG XingOffset(int version, DWORD channel)
{
    if (version == 0)
        return channel == SingleChannel ? 17 : 32;
    return channel == SingleChannel ? 9 : 17;
}

// Compares the second header with the first.  For a variable rate: reports it, raises the
// record's byte rate to the second frame's and returns the seconds per frame (0 when the
// second frame has no byte rate).
double CompareSecondHeader(HWND window, MPEGLAYER3WAVEFORMAT *record, DWORD first, DWORD second, int version)
{
    DWORD difference = second ^ first;
    if ((difference & ~(PaddingMask | ModeExtensionHighBit)) == 0) {
        Report(window, "CBR\r\n");
        return 0.0;
    }
    char text[64];
    ReportHeader(window, "VBR\r\n", second);
    snprintf(text, sizeof text, "%8lx\r\n", (unsigned long)difference);
    Report(window, text);
    DWORD layer = LayerBits(second);
    DWORD kbits = BitRate(version, layer, BitRateIndex(second));
    DWORD average = 125 * kbits;
    snprintf(text, sizeof text, "avg=%ld\r\n", (long)(LONG)average);
    Report(window, text);
    if (record->wfx.nAvgBytesPerSec < average)
        record->wfx.nAvgBytesPerSec = average;
    if (average == 0)
        return 0.0;
    DWORD length = FrameLength(version, layer, kbits, record->wfx.nSamplesPerSec, PaddingBit(second));
    return (double)length / average;
}

// A double to LONG, saturating instead of overflowing.
LONG ClampToLong(double value)
{
    if (!(value < 2147483647.0))
        return value != value ? 0 : INT32_MAX;
    if (value < -2147483648.0)
        return INT32_MIN;
    return (LONG)value;
}

// The Xing header of the first frame: its frame count gives the playing time and, from
// DataSize, the average byte rate.  A time of 0 (constant rate, no second frame rate, no
// frames) keeps the record's byte rate.
void ReadXing(HWND window, MPEGLAYER3WAVEFORMAT *record, const BYTE *body, LONG bodySize, LONG offset,
              double secondsPerFrame)
{
    if (offset + 12 > bodySize || memcmp(body + offset, "Xing", 4) != 0)
        return;
    DWORD flags = BigEndian32(body + offset + 4);
    if (!(flags & 1))  // frame count present
        MessageBox(nullptr, "FLAG ERROR", "Xing", MB_OK);
    if (!(flags & 2))  // byte count present
        MessageBox(nullptr, "FLAG ERROR", "Xing", MB_OK);
    DWORD frames = BigEndian32(body + offset + 8);
    double time = frames * secondsPerFrame;
    char text[128];
    snprintf(text, sizeof text, "Xing\r\ntime=%f\r\n", time);
    Report(window, text);
    LONG average = time > 0.0 ? ClampToLong(DataSize / time) : (LONG)record->wfx.nAvgBytesPerSec;
    snprintf(text, sizeof text, "avg=%ld data=%ld time=%f", (long)average, (long)(LONG)DataSize, time);
    Report(window, text);
    record->wfx.nAvgBytesPerSec = (DWORD)average;
}

// True when the first frame's body carries a Xing or Info header: a frame of no sound
// that encoders put before the audio.
BOOL IsTagFrame(const BYTE *body, LONG bodySize, LONG offset)
{
    return offset + 4 <= bodySize && (memcmp(body + offset, "Xing", 4) == 0 || memcmp(body + offset, "Info", 4) == 0);
}

// From the first header on: the record, the rest of the first frame, the second header,
// the Xing header.  The record stays in force whatever the later steps find.  FALSE when
// the stream holds no sound: its first frame is cut, or it is a Xing or Info frame that
// no frame follows.
BOOL ProbeFrames(HWND window, MPEGLAYER3WAVEFORMAT *record, DWORD first, int version)
{
    char text[128];
    snprintf(text, sizeof text, "ID=%hu\r\nFlags=%lu\r\nBlock=%hu\r\nFrame=%hu\r\nDelay=%hu\r\n", record->wID,
             (unsigned long)record->fdwFlags, record->nBlockSize, record->nFramesPerBlock, record->nCodecDelay);
    Report(window, text);

    // The rest of the first frame.  A free-format frame (length below the header's four
    // bytes) has no body here.
    LONG bodySize = record->nBlockSize > 4 ? record->nBlockSize - 4 : 0;
    LONG bodyRead = bodySize;
    HLOCAL bodyMemory = 0;
    BYTE *body = nullptr;
    if (bodySize > 0) {
        bodyMemory = LocalAlloc(LPTR, bodySize);
        body = bodyMemory ? (BYTE *)LocalLock(bodyMemory) : nullptr;
        if (body) {
            bodyRead = ReadBytes(body, bodySize);
        } else {
            snprintf(text, sizeof text, "memerr size=%d", (int)bodySize);
            HeaderBox(text);
            // Without the body there is no Xing header to read; step over it for the
            // second header.
            mmioSeek(CurrentMmio, bodySize, SEEK_CUR);
        }
    }

    BYTE b[4];
    DWORD second = 0;
    const char *fault = nullptr;
    BOOL sound = TRUE;
    if (ReadBytes(b, 4) == 0) {
        fault = "read";
        // The file ends inside the first frame, or after a frame that holds no sound.
        if (bodyRead < bodySize || (body && IsTagFrame(body, bodySize, XingOffset(version, ChannelMode(first)))))
            sound = FALSE;
    } else {
        second = BigEndian32(b);
        DWORD sync = SyncHead(second);
        if (sync != 0xFFF && sync != 0xFFE)
            fault = "fff";
        else if (LayerBits(second) == 0)
            fault = "layer";
        else if (RateIndex(second) == 3)
            fault = "rate";
    }
    if (fault && sound) {
        HeaderBox(fault);
    } else if (!fault) {
        double secondsPerFrame = CompareSecondHeader(window, record, first, WithLayerNumber(second), version);
        if (body)
            ReadXing(window, record, body, bodySize, XingOffset(version, ChannelMode(first)), secondsPerFrame);
    }
    if (body)
        LocalUnlock(bodyMemory);
    if (bodyMemory)
        LocalFree(bodyMemory);
    return sound;
}

}  // namespace

WORD ProbeMpeg(HWND report)
{
    DWORD first;
    if (!FirstHeader(&first))
        return ProbeNotMine;
    first = WithLayerNumber(first);
    int version = VersionClass(first);
    ReportHeader(report, "", first);

    if (AllocFormat(sizeof(MPEGLAYER3WAVEFORMAT)) == 0)
        return ProbeNoMemory;
    auto *record = (MPEGLAYER3WAVEFORMAT *)pFormat;
    pCodecFormat = &record->wfx;
    FillMpegRecord(record, first, version, SampleRates[version][RateIndex(first)]);
    if (!ProbeFrames(report, record, first, version))
        return ProbeNoAudio;
    return ProbeFound;
}
