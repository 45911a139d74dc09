// The wave mapper fed arbitrary bytes as MPEG audio, Ogg Vorbis, ADPCM, GSM and the other
// compressed records, in pieces of a size the input chooses, through a drain, a reset and more.
//
// Input: byte 0 picks the record (see Kinds; the last kind takes the next 18 bytes as the record
// itself, followed by its cbSize extra bytes); byte 1 holds the channels (bit 0), the rate
// (bits 1-3) and the size of the pieces fed (bits 4-7); the rest is the stream.
//
// Besides the sanitizers' findings, the decoded output must always be whole 16-bit frames of the
// output format: a torn frame would swap the channels of everything after it.
#include <cstring>
#include <vector>

#include "platform/audio/mapper.h"

using namespace plat::audio;

namespace {

const DWORD Rates[8] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};

struct Record {
    WAVEFORMATEX fmt{};
    std::vector<uint8_t> extra;
};

void Put16(std::vector<uint8_t> &v, unsigned x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}

Record Make(WORD tag, WORD channels, DWORD rate, WORD blockAlign, WORD bits, DWORD avg) {
    Record r;
    r.fmt.wFormatTag = tag;
    r.fmt.nChannels = channels;
    r.fmt.nSamplesPerSec = rate;
    r.fmt.nBlockAlign = blockAlign;
    r.fmt.wBitsPerSample = bits;
    r.fmt.nAvgBytesPerSec = avg;
    return r;
}

// The records a file of each kind carries.
bool Kinds(unsigned kind, WORD ch, DWORD rate, const uint8_t *&p, size_t &n, Record &r) {
    switch (kind) {
    case 0: {  // MPEG Layer-3
        r = Make(WAVE_FORMAT_MPEGLAYER3, ch, rate, 1, 0, 16000);
        Put16(r.extra, 1);                            // wID: MPEG
        r.extra.insert(r.extra.end(), {2, 0, 0, 0});  // fdwFlags: padding off
        Put16(r.extra, 417);                          // nBlockSize
        Put16(r.extra, 1);                            // nFramesPerBlock
        Put16(r.extra, 1393);                         // nCodecDelay
        return true;
    }
    case 1: {  // MPEG layers 1 and 2
        r = Make(WAVE_FORMAT_MPEG, ch, rate, 1, 0, 24000);
        Put16(r.extra, 2);                                        // fwHeadLayer: layer 2
        r.extra.insert(r.extra.end(), {0x00, 0xF4, 0x01, 0x00});  // dwHeadBitrate
        Put16(r.extra, ch == 2 ? 1 : 8);                          // fwHeadMode
        Put16(r.extra, 0);
        Put16(r.extra, 1);
        Put16(r.extra, 0x10);
        r.extra.insert(r.extra.end(), 8, 0);  // the two time stamps
        return true;
    }
    case 2:  // Ogg Vorbis, the whole stream as data
        r = Make(WAVE_FORMAT_OGG_VORBIS_MODE_1, ch, rate, 1, 16, 20000);
        return true;
    case 3: {  // Microsoft ADPCM with the seven standard coefficient pairs
        const WORD block = (WORD)(256 * ch);
        const WORD samples = (WORD)((block - 7 * ch) * 8 / (4 * ch) + 2);
        r = Make(WAVE_FORMAT_ADPCM, ch, rate, block, 4, rate * block / samples);
        Put16(r.extra, samples);
        Put16(r.extra, 7);
        const short coef[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
        for (short c : coef) Put16(r.extra, (unsigned)(uint16_t)c);
        return true;
    }
    case 4: {  // IMA ADPCM
        const WORD block = (WORD)(256 * ch);
        const WORD samples = (WORD)((block - 4 * ch) * 8 / (4 * ch) + 1);
        r = Make(WAVE_FORMAT_DVI_ADPCM, ch, rate, block, 4, rate * block / samples);
        Put16(r.extra, samples);
        return true;
    }
    case 5:  // GSM 6.10, always mono
        r = Make(WAVE_FORMAT_GSM610, 1, rate, 65, 0, rate * 65 / 320);
        Put16(r.extra, 320);
        return true;
    case 6: r = Make(WAVE_FORMAT_ALAW, ch, rate, ch, 8, rate * ch); return true;
    case 7: r = Make(WAVE_FORMAT_MULAW, ch, rate, ch, 8, rate * ch); return true;
    default: {  // any record: 18 bytes, then its extra bytes
        if (n < 18) return false;
        memcpy(&r.fmt, p, 18);
        p += 18;
        n -= 18;
        size_t extra = r.fmt.cbSize < n ? r.fmt.cbSize : n;
        r.extra.assign(p, p + extra);
        p += extra;
        n -= extra;
        // Records the back-ends play themselves never reach the mapper.
        return !IsDirectPcm(r.fmt);
    }
    }
}

void Feed(Decoder *d, const uint8_t *p, size_t n, size_t piece, size_t frame, std::vector<uint8_t> &out) {
    for (size_t off = 0; off < n; off += piece) {
        out.clear();
        MapperFeed(d, p + off, n - off < piece ? n - off : piece, out);
        if (out.size() % frame != 0) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size < 2) return 0;
    const unsigned kind = data[0] % 9;
    const WORD channels = (data[1] & 1) ? 2 : 1;
    const DWORD rate = Rates[(data[1] >> 1) & 7];
    const size_t piece = (size_t)1 << (4 + ((data[1] >> 4) % 10));  // 16 bytes to 8 KiB
    const uint8_t *p = data + 2;
    size_t n = size - 2;
    Record r;
    if (!Kinds(kind, channels, rate, p, n, r)) return 0;
    r.fmt.cbSize = (WORD)r.extra.size();
    std::unique_ptr<Decoder> d = MapperOpen(r.fmt, r.extra.data(), r.extra.size());
    if (!d) return 0;
    const WAVEFORMATEX out = MapperOutputFormat(r.fmt);
    const size_t frame = out.nBlockAlign ? out.nBlockAlign : 1;
    std::vector<uint8_t> pcm;
    // The whole stream, the end drained out; then, as after a device reset, its second half again.
    Feed(d.get(), p, n, piece, frame, pcm);
    pcm.clear();
    MapperDrain(d.get(), pcm);
    if (pcm.size() % frame != 0) __builtin_trap();
    MapperReset(d.get());
    Feed(d.get(), p + n / 2, n - n / 2, piece, frame, pcm);
    pcm.clear();
    MapperDrain(d.get(), pcm);
    if (pcm.size() % frame != 0) __builtin_trap();
    return 0;
}
