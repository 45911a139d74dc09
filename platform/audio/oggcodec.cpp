/*
 * Decodes single Vorbis or Opus packets to interleaved 16-bit little-endian PCM, through libraries
 * opened with dlopen on first use. A stream is opened from its header packets, then takes one
 * audio packet per Decode call, which appends to the caller's buffer and returns the frames added.
 * Restart clears the decoding state between packets but keeps the setup, and Close frees whatever
 * was built, including a half-opened Vorbis stream. Both codecs share one Stream type, whose opus
 * flag picks the path in each of these calls.
 */
#include "oggcodec.h"

#include <dlfcn.h>
#include <opus_multistream.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat::audio::oggcodec {
namespace {

// The formatter lays these lists out anew on every run: they are kept as written.
// clang-format off
#define KELDAP_VORBIS_FUNCTIONS(X)                                                                      \
    X(vorbis_info_init) X(vorbis_info_clear) X(vorbis_comment_init) X(vorbis_comment_clear)             \
    X(vorbis_synthesis_headerin) X(vorbis_synthesis_init) X(vorbis_block_init) X(vorbis_block_clear)    \
    X(vorbis_dsp_clear) X(vorbis_synthesis) X(vorbis_synthesis_blockin) X(vorbis_synthesis_pcmout)      \
    X(vorbis_synthesis_read) X(vorbis_synthesis_restart)
#define KELDAP_OPUS_FUNCTIONS(X)                                                                        \
    X(opus_multistream_decoder_create) X(opus_multistream_decoder_destroy)                              \
    X(opus_multistream_decode_float) X(opus_multistream_decoder_ctl)
// clang-format on

#define KELDAP_CODEC_DEFINE(name) decltype(&::name) name = nullptr;
KELDAP_VORBIS_FUNCTIONS(KELDAP_CODEC_DEFINE)
KELDAP_OPUS_FUNCTIONS(KELDAP_CODEC_DEFINE)
#undef KELDAP_CODEC_DEFINE

// The sonames of the libraries built against.
const char kVorbisLibrary[] = "libvorbis.so.0";
const char kOpusLibrary[] = "libopus.so.0";

// Resolves one library's entry points; false (and none of them set) when one is missing.
#define KELDAP_CODEC_RESOLVE(fn)                                                                   \
    if (!(fn = reinterpret_cast<decltype(fn)>(dlsym(h, #fn)))) {                                   \
        std::fprintf(stderr, "keldap: %s: %s is missing, FFmpeg decodes instead\n", library, #fn); \
        ok = false;                                                                                \
    }

bool LoadVorbis() {
    const char *library = kVorbisLibrary;
    void *h = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    bool ok = true;
    KELDAP_VORBIS_FUNCTIONS(KELDAP_CODEC_RESOLVE)
    return ok;
}

bool LoadOpus() {
    const char *library = kOpusLibrary;
    void *h = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    bool ok = true;
    KELDAP_OPUS_FUNCTIONS(KELDAP_CODEC_RESOLVE)
    return ok;
}
#undef KELDAP_CODEC_RESOLVE

// Only the exact value "ffmpeg" turns these decoders off; unset or anything else leaves them on.
bool Wanted() {
    const char *e = std::getenv("KELDAP_OGG_DECODER");
    return !e || std::strcmp(e, "ffmpeg") != 0;
}

// The longest Opus packet: 120 ms at 48 kHz.
constexpr int kOpusMostFrames = 5760;

// Full scale is 32768, so 1.0 gives 32768 and is clamped to 32767, while -1.0 fits exactly as
// -32768.
int16_t ToS16(float x) {
    const long v = std::lrint(x * 32768.0f);
    return (int16_t)std::clamp(v, -32768L, 32767L);
}

}  // namespace

// With opus set, only ms and pcm are used besides channels; otherwise the Vorbis members are, and
// the two ready flags tell Close which of them were initialised.
struct Stream {
    bool opus = false;
    int channels = 0;
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool dspReady = false, blockReady = false;
    // The three headers were numbered 0 to 2, so the first audio packet is 3.
    ogg_int64_t packetNo = 3;
    OpusMSDecoder *ms = nullptr;
    std::vector<float> pcm;
};

// The library is loaded at most once, but the environment is read on each call, so a change there
// affects the next open and not streams already open.
bool HaveVorbis() {
    static const bool loaded = LoadVorbis();
    return loaded && Wanted();
}

bool HaveOpus() {
    static const bool loaded = LoadOpus();
    return loaded && Wanted();
}

// The headers must come in stream order: identification, comment, setup. The library takes what it
// needs from them during the call, and a failure at any step goes through Close, which undoes only
// the steps done so far.
Stream *OpenVorbis(const std::vector<uint8_t> (&headers)[3]) {
    if (!HaveVorbis()) return nullptr;
    auto *s = new Stream;
    vorbis_info_init(&s->info);
    vorbis_comment_init(&s->comment);
    for (int i = 0; i < 3; i++) {
        ogg_packet op{};
        op.packet = const_cast<unsigned char *>(headers[i].data());
        op.bytes = (long)headers[i].size();
        // The library accepts the identification header only in a packet marked as the beginning
        // of the stream.
        op.b_o_s = i == 0;
        op.granulepos = i == 0 ? 0 : -1;
        op.packetno = i;
        if (vorbis_synthesis_headerin(&s->info, &s->comment, &op) != 0) {
            Close(s);
            return nullptr;
        }
    }
    if (vorbis_synthesis_init(&s->dsp, &s->info) != 0) {
        Close(s);
        return nullptr;
    }
    s->dspReady = true;
    if (vorbis_block_init(&s->dsp, &s->block) != 0) {
        Close(s);
        return nullptr;
    }
    s->blockReady = true;
    s->channels = s->info.channels;
    return s;
}

Stream *OpenOpus(const uint8_t *head, size_t n) {
    // 19 bytes is the fixed part of the header, whose last byte, head[18], is the mapping family.
    if (!HaveOpus() || n < 19) return nullptr;
    // "OpusHead", version, channels, pre-skip (2), input rate (4), gain (2), mapping family,
    // then for families other than 0: streams, coupled streams and a mapping byte per channel.
    const int channels = head[9];
    const int family = head[18];
    // Family 0 carries no table, so its layout is implied: one stream, coupled for stereo, with
    // channels 0 and 1 in order.
    int streams = 1, coupled = channels == 2 ? 1 : 0;
    unsigned char mapping[255] = {0, 1};
    if (channels == 0) return nullptr;
    if (family == 0) {
        if (channels > 2) return nullptr;
    } else {
        // The table ends at byte 21 + channels: 6 channels need 27 bytes. Stream counts that do
        // not fit together are left for the decoder's creation to refuse.
        if (n < 21 + (size_t)channels) return nullptr;
        streams = head[19];
        coupled = head[20];
        memcpy(mapping, head + 21, (size_t)channels);
    }
    int error = 0;
    OpusMSDecoder *ms = opus_multistream_decoder_create(48000, channels, streams, coupled, mapping, &error);
    if (!ms || error != OPUS_OK) return nullptr;
    // The cast to 16 bits restores the sign: bytes 00 FF make 0xFF00, which is -256, or -1 dB.
    const int gain = (int16_t)(head[16] | head[17] << 8);  // Q7.8 dB
    if (gain != 0) opus_multistream_decoder_ctl(ms, OPUS_SET_GAIN(gain));
    auto *s = new Stream;
    s->opus = true;
    s->channels = channels;
    s->ms = ms;
    // Sized once for the longest packet, so Decode can always offer room for kOpusMostFrames:
    // stereo takes 11,520 floats.
    s->pcm.resize((size_t)kOpusMostFrames * (size_t)channels);
    return s;
}

void Close(Stream *s) {
    if (!s) return;
    if (s->opus) {
        if (s->ms) opus_multistream_decoder_destroy(s->ms);
    } else {
        // Taken down in reverse order of setup: the block refers to the dsp state, and that to the
        // info, so the info goes last.
        if (s->blockReady) vorbis_block_clear(&s->block);
        if (s->dspReady) vorbis_dsp_clear(&s->dsp);
        vorbis_comment_clear(&s->comment);
        vorbis_info_clear(&s->info);
    }
    delete s;
}

int Channels(const Stream *s) { return s->channels; }

size_t Decode(Stream *s, const uint8_t *p, size_t n, std::vector<uint8_t> &out) {
    const size_t ch = (size_t)s->channels;
    // Appends frames to out, low byte first. The sample callback hides the layout, since Opus
    // gives interleaved samples and Vorbis one array per channel.
    auto put = [&](size_t frames, auto sample) {
        const size_t old = out.size();
        out.resize(old + frames * ch * 2);
        uint8_t *dst = out.data() + old;
        for (size_t i = 0; i < frames; i++)
            for (size_t c = 0; c < ch; c++) {
                const uint16_t v = (uint16_t)ToS16(sample(i, c));
                *dst++ = (uint8_t)(v & 0xFF);
                *dst++ = (uint8_t)(v >> 8);
            }
    };
    // Opus would take an empty packet as a lost one and make up sound for it.
    if (n == 0) return 0;
    if (s->opus) {
        const int k = opus_multistream_decode_float(s->ms, p, (opus_int32)std::min<size_t>(n, 0x7FFFFFFF),
                                                    s->pcm.data(), kOpusMostFrames, 0);
        // Negative values are decoder errors; a bad packet adds nothing and the stream stays open
        // for the next.
        if (k <= 0) return 0;
        const float *pcm = s->pcm.data();
        put((size_t)k, [&](size_t i, size_t c) { return pcm[i * ch + c]; });
        return (size_t)k;
    }
    ogg_packet op{};
    op.packet = const_cast<unsigned char *>(p);
    op.bytes = (long)std::min<size_t>(n, 0x7FFFFFFF);
    op.granulepos = -1;
    op.packetno = s->packetNo++;
    // A return of 0 is not always a failure: Vorbis overlaps neighbouring blocks, so the first
    // audio packet only primes the decoder and yields no samples.
    if (vorbis_synthesis(&s->block, &op) != 0 || vorbis_synthesis_blockin(&s->dsp, &s->block) != 0) return 0;
    size_t total = 0;
    float **pcm = nullptr;
    for (int k; (k = vorbis_synthesis_pcmout(&s->dsp, &pcm)) > 0;) {
        put((size_t)k, [&](size_t i, size_t c) { return pcm[c][i]; });
        // Marks the k frames as consumed; without it pcmout would offer the same ones again and
        // the loop would not end.
        vorbis_synthesis_read(&s->dsp, k);
        total += (size_t)k;
    }
    return total;
}

// For a break in the input, so that old state does not blend into what follows. The next Vorbis
// packet again only primes the overlap.
void Restart(Stream *s) {
    if (s->opus) opus_multistream_decoder_ctl(s->ms, OPUS_RESET_STATE);
    else vorbis_synthesis_restart(&s->dsp);
}

}  // namespace plat::audio::oggcodec
