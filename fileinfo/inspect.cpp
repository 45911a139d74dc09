// The Detail dialog's inspection of CurrentFileName.
//
// RIFF pass: plain file I/O over the RIFF header, the first chunk (every field of a format
// chunk), the second chunk's header (and a fact chunk's value) and the third chunk's
// header, each value as text in its control, then a total time.  Stream pass, for files
// that may hold MPEG audio or Ogg Vorbis (not RIFF, form type "RMP3", format tag 0x55):
// the probes on a fresh mmio handle, writing their report into DetailEdit, and the values
// of the record they built.
//
// Fields are read one by one as they lie in the file; a field cut off by the end of the
// file leaves its control as the dialog cleared it and its number at 0.  Nothing here
// loops over the file, so any file ends the inspection after a fixed number of reads.
#include "fileinfo/fileinfo.h"

#include "engine/engine.h"
#include "shell/shell.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int FileKind = FileKindNone;

namespace {

// Control ids of the Detail dialog.
enum {
    IdRiffId = 161,
    IdRiffSize = 162,
    IdRiffType = 163,
    IdChunkId = 164,
    IdChunkSize = 165,
    IdFormatTag = 166,
    IdChannels = 167,
    IdSamplesPerSec = 168,
    IdBytesPerSec = 169,
    IdBlockAlign = 170,
    IdBits = 171,
    IdCbSize = 172,
    IdSecondId = 173,
    IdSecondSize = 174,
    IdFileSize = 176,
    IdTagName = 177,
    IdTotalTime = 178,
    IdThirdId = 179,
    IdThirdSize = 180,
    IdSidePeriod = 181,    // side of 168
    IdSideChannels = 182,  // side of 167
    IdSideAverage = 183,   // side of 169
    IdSideBlock = 184,     // side of 170
    IdSideBits = 185,      // side of 171
    IdSideCbSize = 186,    // side of 172
    IdSideRiffSize = 187,  // side of 162
    IdSideRiffType = 188,  // side of 163
};

// One open file of the RIFF pass.
struct Reader {
    HFILE file;
};

// Reads `count` bytes; bytes that do not arrive read as 0.  Returns how many arrived.
int Read(Reader *r, void *buffer, int count)
{
    memset(buffer, 0, count);
    UINT got = _lread(r->file, buffer, (UINT)count);
    return got == (UINT)HFILE_ERROR ? 0 : (int)got;
}

short Le16(const BYTE *b)
{
    return (short)(b[0] | (b[1] << 8));
}
LONG Le32(const BYTE *b)
{
    return (LONG)(b[0] | ((DWORD)b[1] << 8) | ((DWORD)b[2] << 16) | ((DWORD)b[3] << 24));
}

// Seeks to an absolute offset worked out from sizes in the file.  An offset outside what
// a file position can be puts the reader at the end, so a damaged size reads nothing
// more instead of reading from wherever the failed seek left it.
void SeekAbsolute(Reader *r, long long offset)
{
    if (offset < 0 || offset > INT32_MAX || _llseek(r->file, (LONG)offset, SEEK_SET) == HFILE_ERROR)
        _llseek(r->file, 0, SEEK_END);
}

void SeekForward(Reader *r, long long bytes)
{
    LONG here = _llseek(r->file, 0, SEEK_CUR);
    SeekAbsolute(r, (long long)here + bytes);
}

void SetNumber(HWND dlg, int id, const char *format, long value)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    SetDlgItemText(dlg, id, text);
}

// A four-character code as text: the bytes that arrived, ended early by a NUL byte.
void SetCode(HWND dlg, int id, const BYTE *code, int got)
{
    char text[5];
    memcpy(text, code, 4);
    text[got < 4 ? got : 4] = '\0';
    SetDlgItemText(dlg, id, text);
}

// A 16-bit field read into its value control with "%d"; FALSE when it was cut off.
BOOL ReadShort(Reader *r, HWND dlg, int id, short *value)
{
    BYTE b[2];
    if (Read(r, b, 2) < 2)
        return FALSE;
    *value = Le16(b);
    SetNumber(dlg, id, "%d", *value);
    return TRUE;
}

// A 32-bit field into its value control with "%ld".
BOOL ReadLong(Reader *r, HWND dlg, int id, LONG *value)
{
    BYTE b[4];
    if (Read(r, b, 4) < 4)
        return FALSE;
    *value = Le32(b);
    SetNumber(dlg, id, "%ld", *value);
    return TRUE;
}

// A chunk id into its control; returns the bytes that arrived (the code in `code`).
int ReadCode(Reader *r, HWND dlg, int id, BYTE code[4])
{
    int got = Read(r, code, 4);
    SetCode(dlg, id, code, got);
    return got;
}

// What the RIFF pass keeps for the total time.
struct RiffNumbers {
    LONG firstSize = 0;  // S1
    LONG samplesPerSec = 0;
    LONG avgBytesPerSec = 0;
    LONG dataSize = 0;
    LONG fact = 0;
};

// Every field of a format chunk of S1 bytes, from its first byte.
void ReadFormatFields(Reader *r, HWND dlg, RiffNumbers *n)
{
    short tag, channels, blockAlign, bits, cbSize;
    char name[FORMAT_TAG_NAME_SIZE];
    if (ReadShort(r, dlg, IdFormatTag, &tag)) {
        if ((WORD)tag == WAVE_FORMAT_MPEGLAYER3)
            FileKind = FileKindMpegWave;
        SetDlgItemText(dlg, IdTagName, FormatTagName((WORD)tag, name));
    }
    if (ReadShort(r, dlg, IdChannels, &channels)) {
        if (channels == 1)
            SetDlgItemText(dlg, IdSideChannels, JapaneseUi ? "モノラル" : "monaural");
        else if (channels == 2)
            SetDlgItemText(dlg, IdSideChannels, JapaneseUi ? "ステレオ" : "stereo");
    }
    if (ReadLong(r, dlg, IdSamplesPerSec, &n->samplesPerSec)) {
        char text[64];
        if (n->samplesPerSec != 0)
            snprintf(text, sizeof text, JapaneseUi ? "%.0f ﾏｲｸﾛ秒" : "%.0fmicroSec", 1000000.0 / n->samplesPerSec);
        else
            snprintf(text, sizeof text, "%s", JapaneseUi ? "∞ 秒" : "Inf sec");
        SetDlgItemText(dlg, IdSidePeriod, text);
    }
    ReadLong(r, dlg, IdBytesPerSec, &n->avgBytesPerSec);
    ReadShort(r, dlg, IdBlockAlign, &blockAlign);
    ReadShort(r, dlg, IdBits, &bits);
    if (n->firstSize < 18) {
        SetDlgItemText(dlg, IdCbSize, "");
    } else if (ReadShort(r, dlg, IdCbSize, &cbSize) && cbSize == MPEGLAYER3_WFX_EXTRA_BYTES &&
               FileKind == FileKindMpegWave) {
        // The MPEG Layer-3 fields replace the tag name and the channel word.
        BYTE b[4];
        if (Read(r, b, 2) == 2)
            SetNumber(dlg, IdTagName, "ID=%d", Le16(b));
        if (Read(r, b, 4) == 4)
            SetNumber(dlg, IdSideChannels, "flags=%04lx", (long)(DWORD)Le32(b));
        if (Read(r, b, 2) == 2)
            SetNumber(dlg, IdSideBlock, "blksiz=%d", Le16(b));
        if (Read(r, b, 2) == 2)
            SetNumber(dlg, IdSideBits, "frames=%d", Le16(b));
        if (Read(r, b, 2) == 2)
            SetNumber(dlg, IdSideCbSize, "delay=%d", Le16(b));
    }
    // Past the format chunk, whatever its fields took (an odd size is not padded here).
    SeekAbsolute(r, 20LL + n->firstSize);
}

// The chunk after the first one: its header, a fact chunk's value, then on to the third.
void ReadSecondChunk(Reader *r, HWND dlg, RiffNumbers *n)
{
    BYTE id[4];
    LONG size = 0;
    ReadCode(r, dlg, IdSecondId, id);
    ReadLong(r, dlg, IdSecondSize, &size);
    if (memcmp(id, "fact", 4) == 0) {
        BYTE b[4];
        char text[64];
        if (Read(r, b, 4) == 4)
            n->fact = Le32(b);
        SetNumber(dlg, IdSideRiffSize, "fact=%ld", n->fact);
        if (n->samplesPerSec != 0)
            snprintf(text, sizeof text, "%5f sec", (double)n->fact / n->samplesPerSec);
        else
            snprintf(text, sizeof text, "%3s sec", "Inf");
        SetDlgItemText(dlg, IdSideRiffType, text);
        SeekAbsolute(r, 28LL + n->firstSize + size);
        return;
    }
    if (memcmp(id, "data", 4) == 0)
        n->dataSize = size;
    // Chunks are padded to an even length; the next header starts after the pad byte.
    SeekForward(r, (long long)size + (size & 1));
}

void ReadThirdChunk(Reader *r, HWND dlg, RiffNumbers *n)
{
    BYTE id[4], b[4];
    int got = Read(r, id, 4);
    if (got == 4)
        SetCode(dlg, IdThirdId, id, got);
    if (Read(r, b, 4) == 4) {
        SetNumber(dlg, IdThirdSize, "%ld", Le32(b));
        if (got == 4 && memcmp(id, "data", 4) == 0)
            n->dataSize = Le32(b);
    }
}

// Total time of `size` bytes at `avg` bytes per second into control 178.
void ShowTotalTime(HWND dlg, LONG size, LONG avg)
{
    char text[128];
    double t = avg != 0 ? (double)size / avg : 0.0;
    if (levelwarning != 0 && avg != 0 && t < 1.0)
        snprintf(text, sizeof text, JapaneseUi ? "%.3fミリ秒" : "%.3f msec", t * 1000.0);
    else if (avg != 0)
        snprintf(text, sizeof text, "%f sec", t);
    else
        snprintf(text, sizeof text, "%s", JapaneseUi ? "不明 sec" : "unknown sec");
    SetDlgItemText(dlg, IdTotalTime, text);
}

// The RIFF pass.  Sets FileKind; FALSE when the file could not be opened.
void RiffPass(HWND dlg)
{
    Reader reader;
    Reader *r = &reader;
    reader.file = _lopen(CurrentFileName, OF_READ);
    if (reader.file == HFILE_ERROR)
        return;

    BYTE b[4];
    int got = Read(r, b, 4);
    if (got > 0 && b[0] == 0xFF) {
        // A raw MPEG stream: the sync bits of the first header.
        SetDlgItemText(dlg, IdRiffId, (b[1] & 0xF0) == 0xF0 ? "FFF" : (b[1] & 0xF0) == 0xE0 ? "FFE" : "FF?");
    } else {
        SetCode(dlg, IdRiffId, b, got);
    }
    if (got < 4 || memcmp(b, "RIFF", 4) != 0) {
        FileKind = FileKindNotRiff;
        _lclose(reader.file);
        return;
    }

    RiffNumbers n;
    LONG riffSize;
    ReadLong(r, dlg, IdRiffSize, &riffSize);
    if (ReadCode(r, dlg, IdRiffType, b) == 4 && memcmp(b, "RMP3", 4) == 0)
        FileKind = FileKindRmp3;
    ReadCode(r, dlg, IdChunkId, b);
    ReadLong(r, dlg, IdChunkSize, &n.firstSize);

    char id[128];
    GetDlgItemText(dlg, IdChunkId, id, sizeof id);
    if (strncmp(id, "fmt", 3) == 0) {
        ReadFormatFields(r, dlg, &n);
    } else {
        // The pad byte after an odd-sized chunk.
        SeekForward(r, (long long)n.firstSize + (n.firstSize & 1));
    }
    ReadSecondChunk(r, dlg, &n);
    ReadThirdChunk(r, dlg, &n);
    ShowTotalTime(dlg, n.dataSize, n.avgBytesPerSec);
    _lclose(reader.file);
}

// The stream pass: the probes over the audio of a file that may be MPEG or Ogg.
void StreamPass(HWND dlg, const struct stat *status)
{
    CurrentMmio = mmioOpen(CurrentFileName, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!CurrentMmio)
        return;
    AddReportWindow(dlg);

    if (FileKind == FileKindRmp3 || FileKind == FileKindMpegWave) {
        // To the first byte of the data chunk; a file without one is probed where the
        // failed search stops.
        RiffChunk.fccType = 0;
        mmioDescend(CurrentMmio, &RiffChunk, nullptr, MMIO_FINDRIFF);
        SubChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
        mmioDescend(CurrentMmio, &SubChunk, &RiffChunk, MMIO_FINDCHUNK);
    }

    if (ProbeMpeg(DetailEdit) == ProbeFound) {
        SetNumber(dlg, IdSideAverage, "%ld", (LONG)pCodecFormat->nAvgBytesPerSec);
        SetNumber(dlg, IdSidePeriod, "%ld", (LONG)pCodecFormat->nSamplesPerSec);
        if (FileKind != FileKindMpegWave) {
            SetNumber(dlg, IdTagName, "%d", (short)pCodecFormat->wFormatTag);
            SetNumber(dlg, IdSideChannels, "%d", (short)pCodecFormat->nChannels);
            SetNumber(dlg, IdSideBlock, "%d", (short)pCodecFormat->nBlockAlign);
            SetNumber(dlg, IdSideBits, "%d", (short)pCodecFormat->wBitsPerSample);
            SetNumber(dlg, IdSideCbSize, "%d", (short)pCodecFormat->cbSize);
        }
    } else if (ProbeOgg(DetailEdit, 0) != ProbeFound) {
        if (CurrentMmio)
            mmioClose(CurrentMmio, 0);
        CurrentMmio = 0;
        return;
    }
    FillTotalTime(dlg, FileKind, status);
    if (CurrentMmio)
        mmioClose(CurrentMmio, 0);
    CurrentMmio = 0;
}

}  // namespace

void FillTotalTime(HWND hDlg, int kind, const struct stat *status)
{
    char text[128];
    GetDlgItemText(hDlg, IdTotalTime, text, sizeof text);
    if (strtod(text, nullptr) != 0.0 || !pCodecFormat)
        return;
    LONG avg = (LONG)pCodecFormat->nAvgBytesPerSec;
    LONG size = (LONG)status->st_size;
    GetDlgItemText(hDlg, IdChunkId, text, sizeof text);
    if (kind == FileKindRmp3 && strcmp(text, "data") == 0) {
        GetDlgItemText(hDlg, IdChunkSize, text, sizeof text);
        size = strtol(text, nullptr, 10);
    }
    ShowTotalTime(hDlg, size, avg);
}

void InspectCurrentFile(HWND hDlg)
{
    struct stat status;
    FileKind = FileKindNone;
    if (stat(CurrentFileName, &status) != 0)
        memset(&status, 0, sizeof status);  // shown as a size of 0
    SetNumber(hDlg, IdFileSize, "%ld", (LONG)status.st_size);

    RiffPass(hDlg);
    if (FileKind != FileKindNone)
        StreamPass(hDlg, &status);
    if (CurrentMmio)
        mmioClose(CurrentMmio, 0);
    CurrentMmio = 0;
}
