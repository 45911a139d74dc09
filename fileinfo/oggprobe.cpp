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
    BYTE flags;  // 1 continued packet, 2 first page of a stream, 4 last page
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

// ---- chained streams ----------------------------------------------------------
//
// A chained file is several complete files one after the other: each link begins
// with the first pages of its own streams and none of them goes on in the next
// link.  Its length is the sum of the links' lengths.

const int MostLinkStreams = 16;
const int MostLinks = 64;

struct OggLink {
    LONG offset = 0;  // its first page
    int streams = 0;
    DWORD serials[MostLinkStreams] = {};
    OggStream sound;  // codec CodecNone: a link without sound
    BOOL Holds(DWORD serial) const
    {
        for (int i = 0; i < streams; i++)
            if (serials[i] == serial)
                return TRUE;
        return FALSE;
    }
};

// The streams a link begins with: the pages with flag 2 at its start.
BOOL ReadLink(LONG offset, OggLink *link)
{
    *link = OggLink();
    link->offset = offset;
    for (int pages = 0; pages < 64; pages++) {
        OggPage page;
        if (!ReadPage(offset, &page) || !(page.flags & 2))
            break;
        if (link->streams < MostLinkStreams)
            link->serials[link->streams++] = page.serial;
        if (link->sound.codec == CodecNone) {
            ReadAt(page.Body(), link->sound.header, sizeof link->sound.header);
            link->sound.codec = CodecOf(link->sound.header);
            link->sound.serial = page.serial;
            link->sound.headerOffset = page.Body();
        }
        offset += page.Length();
    }
    return link->streams > 0;
}

// The first intact page that starts at or after `from` and before `limit`.
BOOL NextPage(LONG from, LONG limit, OggPage *page)
{
    const LONG window = 16384;
    std::vector<BYTE> buffer((size_t)window);
    for (LONG at = from; at < limit; at += window - 3) {
        const LONG got = ReadAt(at, buffer.data(), window);
        for (LONG i = 0; i + 4 <= got && at + i < limit; i++)
            if (memcmp(&buffer[(size_t)i], "OggS", 4) == 0 && ReadPage(at + i, page) && PageIntact(*page))
                return TRUE;
        if (got < window)
            break;
    }
    return FALSE;
}

// Where the link ends: the first page of a stream it does not hold, or the
// file's end.  Pages of the links lie in order, so the boundary is found by
// halving the part of the file it may lie in, then by walking the pages of
// the last piece.
LONG LinkEnd(const OggLink &link, LONG fileEnd)
{
    // Most files are one link: their last page tells at once.
    const LONG tail = fileEnd - link.offset > LargestPage + 4096 ? fileEnd - (LargestPage + 4096) : link.offset;
    OggPage last{}, page{};
    BOOL seen = FALSE;
    for (LONG at = tail; NextPage(at, fileEnd, &page); at = page.offset + page.Length()) {
        last = page;
        seen = TRUE;
    }
    if (seen && link.Holds(last.serial))
        return fileEnd;
    LONG lo = link.offset, hi = fileEnd;  // the link's pages reach lo; the page at hi is not the link's
    while (hi - lo > 65536) {
        const LONG mid = lo + (hi - lo) / 2;
        if (!NextPage(mid, hi, &page))
            hi = mid;
        else if (link.Holds(page.serial))
            lo = page.offset + page.Length();
        else
            hi = page.offset;
    }
    for (LONG at = lo; at < hi && NextPage(at, hi, &page); at = page.offset + page.Length())
        if (!link.Holds(page.serial))
            return page.offset;
    return hi;
}

// The frames of sound of every link of a chained file, each counted from its
// last page's granule position less its pre-skip, and the bytes of the file
// they were counted over (less than the whole after MostLinks links).  False
// when no link has sound.
BOOL ChainedFrames(const OggLink &first, LONG fileEnd, uint64_t *frames, LONG *counted)
{
    *frames = 0;
    *counted = first.offset;
    OggLink link = first;
    BOOL any = FALSE;
    for (int n = 0; n < MostLinks; n++) {
        const LONG end = LinkEnd(link, fileEnd);
        if (link.sound.codec != CodecNone) {
            const uint64_t granule = LastGranule(link.sound, end);
            const uint64_t preSkip =
                link.sound.codec == CodecOpus ? (link.sound.header[10] | link.sound.header[11] << 8) : 0;
            if (granule != NoGranule && granule > preSkip) {
                *frames += granule - preSkip;
                any = TRUE;
            }
        }
        *counted = end;
        if (end <= link.offset || end >= fileEnd || !ReadLink(end, &link))
            break;
    }
    return any;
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
        snprintf(text, sizeof text,
                 "OpusHead\r\nversion=%u\r\nchannel=%u\r\npreskip=%lu\r\ninput=%lu\r\ngain=%d\r\nmapping=%u\r\n",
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

    // Header pages carry granule 0: a stream cut after its headers has no sound.
    const LONG fileEnd = mmioSeek(CurrentMmio, 0, SEEK_END);
    OggLink first;
    uint64_t frames = 0;
    LONG counted = fileEnd;
    if (fileEnd <= start || !ReadLink(start, &first) || !ChainedFrames(first, fileEnd, &frames, &counted) ||
        rate == 0 || counted <= start)
        return ProbeNoAudio;
    // The links play one after the other at the first one's rate.
    const double seconds = (double)frames / rate;
    const double average = (counted - start) / seconds + 0.5;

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
