// The Ogg probe: finds the Vorbis or Opus stream of an Ogg file (RFC 3533 pages;
// Vorbis I identification header; the OpusHead of RFC 7845) and builds the
// 26-byte record the wave mapper plays an Ogg stream from.
//
// The byte rate a Vorbis header states is a nominal one, and an Opus header states
// none, so the record's nAvgBytesPerSec is worked out from the stream's length: the
// granule position of its last page, found by reading backwards from the end of
// the file (a bounded read, whatever the file's size).  Totals, positions and the
// Detail dialog's time then agree with what is heard.
//
// Every read is bounded by what mmioRead returned and every loop advances.
#include "fileinfo/fileinfo.h"

#include "engine/engine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

LONG ReadAt(LONG offset, void *buffer, LONG count)
{
    memset(buffer, 0, count);
    if (mmioSeek(CurrentMmio, offset, SEEK_SET) == -1)
        return 0;
    LONG got = mmioRead(CurrentMmio, (HPSTR)buffer, count);
    return got > 0 ? got : 0;
}

DWORD Le32(const BYTE *b)
{
    return b[0] | ((DWORD)b[1] << 8) | ((DWORD)b[2] << 16) | ((DWORD)b[3] << 24);
}

uint64_t Le64(const BYTE *b)
{
    return Le32(b) | (uint64_t)Le32(b + 4) << 32;
}

void Report(HWND window, const char *text)
{
    if (window)
        SendMessage(window, EM_REPLACESEL, 0, (LPARAM)text);
}

// ---- pages ------------------------------------------------------------------

const uint64_t NoGranule = ~(uint64_t)0;  // a page on which no packet ends
const LONG PageHeaderBytes = 27;
const LONG LargestPage = PageHeaderBytes + 255 + 255 * 255;

struct OggPage {
    LONG offset;
    BYTE flags;      // 1 continued packet, 2 first page of a stream, 4 last page
    uint64_t granule;
    DWORD serial;
    BYTE segments;
    BYTE lacing[255];
    LONG bodyBytes;
    LONG Length() const { return PageHeaderBytes + segments + bodyBytes; }
    LONG Body() const { return offset + PageHeaderBytes + segments; }
};

BOOL ReadPage(LONG offset, OggPage *page)
{
    BYTE h[PageHeaderBytes];
    if (ReadAt(offset, h, PageHeaderBytes) != PageHeaderBytes || memcmp(h, "OggS", 4) != 0 || h[4] != 0)
        return FALSE;
    page->offset = offset;
    page->flags = h[5];
    page->granule = Le64(h + 6);
    page->serial = Le32(h + 14);
    page->segments = h[26];
    if (ReadAt(offset + PageHeaderBytes, page->lacing, page->segments) != page->segments)
        return FALSE;
    page->bodyBytes = 0;
    for (int i = 0; i < page->segments; i++)
        page->bodyBytes += page->lacing[i];
    return TRUE;
}

// The page checksum: CRC-32 with polynomial 0x04C11DB7, no reflection, initial 0,
// over the page with its checksum field taken as zero.
DWORD PageCrc(const BYTE *data, size_t n)
{
    DWORD crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= (DWORD)data[i] << 24;
        for (int k = 0; k < 8; k++)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// True when the whole page is in the file and its checksum holds: an "OggS"
// inside packet data is no page.
BOOL PageIntact(const OggPage &page)
{
    std::vector<BYTE> bytes((size_t)page.Length());
    if (ReadAt(page.offset, bytes.data(), page.Length()) != page.Length())
        return FALSE;
    const DWORD stored = Le32(&bytes[22]);
    memset(&bytes[22], 0, 4);
    return PageCrc(bytes.data(), bytes.size()) == stored;
}

// ---- the stream -------------------------------------------------------------

enum Codec { CodecNone, CodecVorbis, CodecOpus };

struct OggStream {
    Codec codec = CodecNone;
    DWORD serial = 0;
    LONG headerOffset = 0;  // file offset of the identification packet
    BYTE header[32] = {};   // its first bytes
};

Codec CodecOf(const BYTE *packet)
{
    if (packet[0] == 1 && memcmp(packet + 1, "vorbis", 6) == 0)
        return CodecVorbis;
    if (memcmp(packet, "OpusHead", 8) == 0)
        return CodecOpus;
    return CodecNone;
}

// The first stream of a known codec among the streams the file begins: each starts
// with a page of its own (flag 2) before any stream goes on, so the search ends at
// the first page that starts no stream.
BOOL FindStream(LONG start, OggStream *stream)
{
    LONG offset = start;
    for (int pages = 0; pages < 64; pages++) {
        OggPage page;
        if (!ReadPage(offset, &page))
            return FALSE;
        if (pages > 0 && !(page.flags & 2))
            return FALSE;
        ReadAt(page.Body(), stream->header, sizeof stream->header);
        stream->codec = CodecOf(stream->header);
        if (stream->codec != CodecNone) {
            stream->serial = page.serial;
            stream->headerOffset = page.Body();
            return TRUE;
        }
        offset += page.Length();
    }
    return FALSE;
}

// The granule position of the stream's last intact page that has one, looking
// back from the end of the file over at most 1 MiB; NoGranule when none is found.
uint64_t LastGranule(const OggStream &stream, LONG fileEnd)
{
    const LONG window = 65536;
    const LONG reach = 16 * window;
    std::vector<BYTE> buffer((size_t)window + 3);
    LONG end = fileEnd;
    while (end > stream.headerOffset && fileEnd - end < reach) {
        const LONG from = end - window > stream.headerOffset ? end - window : stream.headerOffset;
        // Three bytes of overlap, so a capture pattern across two windows is seen.
        const LONG got = ReadAt(from, buffer.data(), end - from + (end < fileEnd ? 3 : 0));
        for (LONG i = got - 4; i >= 0; i--) {
            if (memcmp(&buffer[(size_t)i], "OggS", 4) != 0)
                continue;
            OggPage page;
            if (ReadPage(from + i, &page) && page.serial == stream.serial && page.granule != NoGranule &&
                page.offset + page.Length() <= fileEnd && PageIntact(page))
                return page.granule;
        }
        end = from;
    }
    return NoGranule;
}

// The Vorbis record: WAVEFORMATEX and 8 bytes of codec data.
#pragma pack(push, 1)
struct VorbisFormat {
    WAVEFORMATEX wfx;
    WORD codecData[4];
};
#pragma pack(pop)
static_assert(sizeof(VorbisFormat) == 26);

// Describes the identification header and gives the channels, rate and samples to
// skip at the start (Opus) that the length is counted from.
void DescribeHeader(HWND report, const OggStream &stream, DWORD *channels, DWORD *rate, DWORD *preSkip)
{
    const BYTE *h = stream.header;
    char text[256];
    if (stream.codec == CodecVorbis) {
        // Packet type, "vorbis", version (4), channels, rate, maximum, nominal, minimum.
        *channels = h[11];
        *rate = Le32(h + 12);
        *preSkip = 0;
        snprintf(text, sizeof text, "freq=%lu\r\nrate=%lu\r\nchannel=%u\r\n", (unsigned long)*rate,
                 (unsigned long)Le32(h + 20), (unsigned)*channels);
    } else {
        // "OpusHead", version, channels, pre-skip (2), input rate (4), gain (2), mapping.
        // Opus always decodes at 48 kHz; the input rate is what the encoder was given.
        *channels = h[9];
        *rate = 48000;
        *preSkip = h[10] | h[11] << 8;
        snprintf(text, sizeof text, "OpusHead\r\nversion=%u\r\nchannel=%u\r\npreskip=%lu\r\ninput=%lu\r\ngain=%d\r\nmapping=%u\r\n",
                 (unsigned)h[8], (unsigned)*channels, (unsigned long)*preSkip, (unsigned long)Le32(h + 12),
                 (int)(short)(h[16] | h[17] << 8), (unsigned)h[18]);
    }
    Report(report, text);
}

}  // namespace

WORD ProbeOgg(HWND report, short offset)
{
    const LONG start = offset;
    BYTE magic[4];
    if (ReadAt(start, magic, 4) != 4 || memcmp(magic, "OggS", 4) != 0)
        return ProbeNotMine;
    OggStream stream;
    if (!FindStream(start, &stream))
        return ProbeNotMine;
    DWORD channels, rate, preSkip;
    DescribeHeader(report, stream, &channels, &rate, &preSkip);

    const LONG fileEnd = mmioSeek(CurrentMmio, 0, SEEK_END);
    const uint64_t granule = fileEnd > start ? LastGranule(stream, fileEnd) : NoGranule;
    // Header pages carry granule 0: a stream cut after its headers has no sound.
    if (granule == NoGranule || granule <= preSkip || rate == 0)
        return ProbeNoAudio;
    const double seconds = (double)(granule - preSkip) / rate;
    const double average = (fileEnd - start) / seconds + 0.5;

    if (AllocFormat(sizeof(VorbisFormat)) == 0)
        return ProbeNoMemory;
    auto *record = (VorbisFormat *)pFormat;
    pCodecFormat = &record->wfx;
    record->wfx.wFormatTag = WAVE_FORMAT_OGG_VORBIS_MODE_1;
    record->wfx.nChannels = (WORD)channels;
    record->wfx.nSamplesPerSec = rate;
    record->wfx.nAvgBytesPerSec = average < 1 ? 1 : average > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)average;
    record->wfx.nBlockAlign = (WORD)(2 * channels);
    record->wfx.wBitsPerSample = 16;
    record->wfx.cbSize = sizeof record->codecData;
    const WORD codecData[4] = {0x1214, 0x2000, 0x1031, 0x2000};
    memcpy(record->codecData, codecData, sizeof codecData);
    return ProbeFound;
}
