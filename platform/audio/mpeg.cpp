// MPEG audio on libmpg123 (see mpeg.h).
#include "mpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mpg123_dyn.h"

namespace plat::audio {

namespace {

// The decoder's own delay for Layer III, in samples: what every decoder puts out before the
// first encoded sample.
constexpr uint64_t kMp3DecoderDelay = 529;

// Input kept while the first frame is not yet out, for the drain; a first frame is far shorter.
constexpr size_t kHeadKept = 64 * 1024;

// More than the longest frame (Layer III at 640 kbit/s in free format and 32 kHz: 2,881 bytes).
constexpr size_t kLongestFrame = 4096;

}  // namespace

// A Layer III stream that begins with a Xing or Info frame carrying an encoder's tag ("LAME",
// or "Lavc"/"Lavf" from the codec library's build of the same encoder) gives the encoder's
// delay and padding there: the frame itself holds no sound, delay + the decoder's delay samples
// precede the sound and padding samples follow it.
bool ReadMpegEncoderTag(const uint8_t *f, size_t n, MpegTrim *trim) {
    if (n < 4 || f[0] != 0xFF || (f[1] & 0xE0) != 0xE0) return false;
    int version = (f[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = (f[1] >> 1) & 3;    // 1: Layer III
    if (version == 1 || layer != 1) return false;
    bool mono = (f[3] >> 6) == 3;
    size_t side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    size_t at = 4 + ((f[1] & 1) ? 0 : 2) + side;  // header, CRC, side information
    if (at + 8 > n || (memcmp(f + at, "Xing", 4) != 0 && memcmp(f + at, "Info", 4) != 0)) return false;
    uint32_t flags = (uint32_t)f[at + 4] << 24 | (uint32_t)f[at + 5] << 16 | (uint32_t)f[at + 6] << 8 | f[at + 7];
    size_t p = at + 8;
    int64_t frames = -1;
    if (flags & 1) {
        if (p + 4 > n) return false;
        frames = (int64_t)((uint32_t)f[p] << 24 | (uint32_t)f[p + 1] << 16 | (uint32_t)f[p + 2] << 8 | f[p + 3]);
        p += 4;
    }
    if (flags & 2) p += 4;    // bytes
    if (flags & 4) p += 100;  // seek table
    if (flags & 8) p += 4;    // quality
    // The encoder's tag: 9 bytes of name and version, 12 more, then 12 bits of delay and 12 of
    // padding.
    if (p + 24 > n) return false;
    if (memcmp(f + p, "LAME", 4) != 0 && memcmp(f + p, "Lavc", 4) != 0 && memcmp(f + p, "Lavf", 4) != 0) return false;
    uint64_t delay = (uint64_t)f[p + 21] << 4 | f[p + 22] >> 4;
    uint64_t padding = (uint64_t)(f[p + 22] & 0x0F) << 8 | f[p + 23];
    uint64_t perFrame = version == 3 ? 1152 : 576;
    trim->skipFrames = (size_t)(delay + kMp3DecoderDelay);
    trim->keepFrames = -1;
    if (frames >= 0 && (uint64_t)frames * perFrame >= delay + padding)
        trim->keepFrames = (int64_t)((uint64_t)frames * perFrame - delay - padding);
    return true;
}

bool IsMpegRecord(WORD tag) { return tag == WAVE_FORMAT_MPEG || tag == WAVE_FORMAT_MPEGLAYER3; }

struct MpegStream {
    mpg123_handle *mh = nullptr;
    int outChannels = 2;
    bool tagged = false;  // Layer III records: the first frame may be an encoder's tag frame
    bool firstFrame = true;
    uint64_t frames = 0;  // parsed since the start
    MpegTrim trim;
    std::vector<uint8_t> head;  // the input so far, while no frame has come out
};

namespace {

mpg123_handle *NewHandle(bool readAhead) {
    using namespace mpgdyn;
    int err = 0;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    if (!mh) return nullptr;
    // The encoder's tag frame is read and trimmed here, not by the library (which would drop
    // the frame and trim by itself): every frame is decoded, each frame's samples come out.
    long flags = MPG123_IGNORE_INFOFRAME | MPG123_SKIP_ID3V2;
    if (!readAhead) flags |= MPG123_NO_READAHEAD;
    const char *log = std::getenv("KELDAP_CODEC_LOG");
    if (!log || std::strcmp(log, "1") != 0) flags |= MPG123_QUIET;
    bool ok = mpg123_param2(mh, MPG123_FLAGS, flags, 0) == MPG123_OK &&
              // Junk of any length between frames is passed over, as a damaged stream needs.
              mpg123_param2(mh, MPG123_RESYNC_LIMIT, -1, 0) == MPG123_OK &&
              // Float samples at each frame's own rate and channel count, converted here.
              mpg123_format_none(mh) == MPG123_OK &&
              mpg123_format2(mh, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK &&
              mpg123_open_feed(mh) == MPG123_OK;
    if (!ok) {
        mpg123_delete(mh);
        return nullptr;
    }
    return mh;
}

int16_t ToPcm(float x) {
    long v = std::lrint(x * 32768.0f);
    return (int16_t)std::clamp(v, -32768L, 32767L);
}

// Appends one decoded frame (float, `channels` interleaved) less what the trim drops.
void Put(MpegStream *s, const float *samples, size_t frames, int channels, std::vector<uint8_t> &out) {
    size_t skip = std::min(frames, s->trim.skipFrames);
    s->trim.skipFrames -= skip;
    samples += skip * (size_t)channels;
    frames -= skip;
    if (s->trim.keepFrames >= 0) {
        frames = std::min<size_t>(frames, (size_t)s->trim.keepFrames);
        s->trim.keepFrames -= (int64_t)frames;
    }
    const size_t old = out.size();
    out.resize(old + frames * 2 * (size_t)s->outChannels);
    int16_t pcm[2];
    uint8_t *dst = out.data() + old;
    for (size_t i = 0; i < frames; i++, samples += channels) {
        if (channels == s->outChannels) {
            pcm[0] = ToPcm(samples[0]);
            if (channels == 2) pcm[1] = ToPcm(samples[1]);
        } else if (channels == 2) {
            pcm[0] = ToPcm(samples[0] * 0.5f + samples[1] * 0.5f);
        } else {
            // A mono frame in a stereo record goes to both sides at -3 dB, as the general
            // codec library's mixer has always put it.
            pcm[0] = pcm[1] = ToPcm(samples[0] * 0.70710678f);
        }
        memcpy(dst, pcm, 2 * (size_t)s->outChannels);
        dst += 2 * s->outChannels;
    }
}

// Decodes every frame the library has whole.
void Pump(MpegStream *s, mpg123_handle *mh, std::vector<uint8_t> &out) {
    using namespace mpgdyn;
    for (;;) {
        int r = mpg123_framebyframe_next(mh);
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) return;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) return;
        s->frames++;
        if (s->firstFrame) {
            s->firstFrame = false;
            s->head.clear();
            s->head.shrink_to_fit();
            unsigned long header = 0;
            unsigned char *body = nullptr;
            size_t bodyBytes = 0;
            if (s->tagged && mpg123_framedata(mh, &header, &body, &bodyBytes) == MPG123_OK) {
                std::vector<uint8_t> frame = {(uint8_t)(header >> 24), (uint8_t)(header >> 16), (uint8_t)(header >> 8),
                                              (uint8_t)header};
                frame.insert(frame.end(), body, body + bodyBytes);
                if (ReadMpegEncoderTag(frame.data(), frame.size(), &s->trim)) continue;
            }
        }
        off_t num = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        if (mpg123_framebyframe_decode(mh, &num, &audio, &bytes) != MPG123_OK || !audio) continue;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32 ||
            (channels != 1 && channels != 2))
            continue;
        Put(s, reinterpret_cast<const float *>(audio), bytes / (sizeof(float) * (size_t)channels), channels, out);
    }
}

}  // namespace

bool HaveMpeg() {
    const char *use = std::getenv("KELDAP_MPG123");
    if (use && std::strcmp(use, "0") == 0) return false;
    return mpgdyn::Load();
}

MpegStream *MpegOpen(WORD tag, int outChannels) {
    if (!IsMpegRecord(tag) || !HaveMpeg()) return nullptr;
    mpg123_handle *mh = NewHandle(true);
    if (!mh) return nullptr;
    auto *s = new MpegStream;
    s->mh = mh;
    s->outChannels = outChannels;
    s->tagged = tag == WAVE_FORMAT_MPEGLAYER3;
    return s;
}

void MpegClose(MpegStream *s) {
    if (!s) return;
    mpgdyn::mpg123_delete(s->mh);
    delete s;
}

void MpegFeed(MpegStream *s, const uint8_t *data, size_t n, std::vector<uint8_t> &out) {
    if (n == 0) return;
    if (s->firstFrame && s->head.size() < kHeadKept)
        s->head.insert(s->head.end(), data, data + std::min(n, kHeadKept - s->head.size()));
    if (mpgdyn::mpg123_feed(s->mh, data, n) != MPG123_OK) return;
    Pump(s, s->mh, out);
}

void MpegDrain(MpegStream *s, std::vector<uint8_t> &out) {
    // A stream's first frame waits for the next header to confirm it: a stream that has no
    // second frame is decoded again by a handle that does not wait, which then goes on in its
    // place.
    if (s->firstFrame && !s->head.empty() && s->head.size() < kHeadKept) {
        if (mpg123_handle *mh = NewHandle(false)) {
            std::vector<uint8_t> head = std::move(s->head);
            s->head.clear();
            mpgdyn::mpg123_delete(s->mh);
            s->mh = mh;
            if (mpgdyn::mpg123_feed(mh, head.data(), head.size()) == MPG123_OK) Pump(s, mh, out);
        }
    }
    // A frame cut short by the end of the input is completed with zeros and decoded for what
    // it holds; if the stream goes on, the rest of that frame is passed over as junk.
    static const uint8_t zeros[1024] = {};
    const uint64_t frames = s->frames;
    for (size_t fed = 0; s->frames == frames && fed < kLongestFrame; fed += sizeof zeros) {
        if (mpgdyn::mpg123_feed(s->mh, zeros, sizeof zeros) != MPG123_OK) break;
        Pump(s, s->mh, out);
    }
}

void MpegResume(MpegStream *) {}

void MpegReset(MpegStream *s) {
    s->firstFrame = true;
    s->trim = MpegTrim{};
    s->head.clear();
    mpg123_handle *mh = NewHandle(true);
    if (!mh) {
        // Kept as it was, but without the input it held.
        mpgdyn::mpg123_open_feed(s->mh);
        return;
    }
    mpgdyn::mpg123_delete(s->mh);
    s->mh = mh;
}

}  // namespace plat::audio
