// The floors' sound sources: a RIFF WAVE file of 16-bit PCM read as it is, and with FLOOR_DECODERS
// MP3 (libmpg123) and Ogg Vorbis (libvorbisfile), each giving 16-bit interleaved samples.
#pragma once

#include <pulse/sample.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef FLOOR_DECODERS
#include <mpg123.h>
#include <vorbis/vorbisfile.h>
#endif

namespace floorsrc {

// Something that fills a buffer with 16-bit interleaved samples; 0 at the end, -1 on an error.
struct Source {
    // Rate and channels stay zero until a derived Open fills them in; the players read them to set
    // up their stream once OpenSource has returned.
    pa_sample_spec spec{PA_SAMPLE_S16LE, 0, 0};
    virtual ~Source() = default;
    // May return fewer bytes than asked for before the end, so a caller that needs a full buffer
    // has to loop.
    virtual long Read(char *buf, size_t size) = 0;
};

// Builds the value byte by byte, whatever the host's byte order: 44 AC 00 00 in hex gives 44100.
// The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would not
// fit a signed int.
inline uint32_t Le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline uint16_t Le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }

// A RIFF WAVE file of 16-bit PCM: the chunks are walked up to "data", which is then read as it is.
struct WaveSource : Source {
    FILE *f = nullptr;
    // Bytes of the data chunk not yet read.
    uint64_t left = 0;
    ~WaveSource() override {
        if (f) fclose(f);
    }
    // On failure the file may stay open; the destructor closes it when OpenSource deletes the
    // object.
    bool Open(const char *path) {
        f = fopen(path, "rb");
        unsigned char h[12];
        if (!f || fread(h, 1, 12, f) != 12 || memcmp(h, "RIFF", 4) || memcmp(h + 8, "WAVE", 4)) return false;
        bool fmt = false;
        for (;;) {
            unsigned char c[8];
            if (fread(c, 1, 8, f) != 8) return false;
            uint32_t size = Le32(c + 4);
            if (!memcmp(c, "fmt ", 4)) {
                unsigned char b[16];
                if (size < 16 || fread(b, 1, 16, f) != 16) return false;
                // Accepts format tag 1 with 16 bits per sample; an extensible header has another
                // tag and is refused even if its samples are 16-bit PCM.
                if (Le16(b) != 1 || Le16(b + 14) != 16) return false;
                spec.channels = (uint8_t)Le16(b + 2);
                spec.rate = Le32(b + 4);
                fmt = true;
                if (fseek(f, (long)(size - 16 + (size & 1)), SEEK_CUR)) return false;
            } else if (!memcmp(c, "data", 4)) {
                left = size;
                // The format must have come before the sound, and libpulse must accept its rate
                // and channel count.
                return fmt && pa_sample_spec_valid(&spec);
            } else if (fseek(f, (long)size + (size & 1), SEEK_CUR)) {
                return false;
            }
        }
    }
    long Read(char *buf, size_t size) override {
        // Stops at the end of the data chunk, so that chunks stored after it are not played as
        // sound.
        if (size > left) size = (size_t)left;
        size_t n = fread(buf, 1, size, f);
        left -= n;
        // A short read still returns its bytes. When nothing was read, ferror tells a failure from
        // the end, so a file cut short simply ends early.
        return n ? (long)n : (ferror(f) ? -1 : 0);
    }
};

#ifdef FLOOR_DECODERS
struct Mpg123Source : Source {
    mpg123_handle *h = nullptr;
    ~Mpg123Source() override {
        if (h) mpg123_delete(h);
    }
    bool Open(const char *path) {
        h = mpg123_new(nullptr, nullptr);
        long rate;
        int channels, encoding;
        if (!h || mpg123_param(h, MPG123_FLAGS, MPG123_QUIET, 0) != MPG123_OK) return false;
        if (mpg123_open(h, path) != MPG123_OK || mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK)
            return false;
        // Clears the accepted output formats and then allows just the file's own rate and channels
        // in 16 bits, so that the decoder's output matches what spec announces.
        mpg123_format_none(h);
        if (mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK) return false;
        spec.rate = (uint32_t)rate;
        spec.channels = (uint8_t)channels;
        return true;
    }
    long Read(char *buf, size_t size) override {
        for (;;) {
            size_t done = 0;
            int rc = mpg123_read(h, buf, size, &done);
            // Bytes come before the return code, because a call can deliver sound and report the
            // end together; the next call then returns 0. A format notice without bytes goes round
            // again.
            if (done) return (long)done;
            if (rc == MPG123_DONE) return 0;
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) return -1;
        }
    }
};

struct VorbisSource : Source {
    OggVorbis_File vf{};
    // Set once ov_fopen has succeeded, so the destructor clears vf just when there is something to
    // clear.
    bool open = false;
    ~VorbisSource() override {
        if (open) ov_clear(&vf);
    }
    bool Open(const char *path) {
        if (ov_fopen(path, &vf) != 0) return false;
        open = true;
        vorbis_info *vi = ov_info(&vf, -1);
        if (!vi) return false;
        spec.rate = (uint32_t)vi->rate;
        spec.channels = (uint8_t)vi->channels;
        return true;
    }
    long Read(char *buf, size_t size) override {
        for (;;) {
            int section;
            // The arguments after the size ask for little-endian, 2-byte, signed samples, which is
            // what spec promises.
            long n = ov_read(&vf, buf, (int)size, 0, 2, 1, &section);
            // A hole is a gap in the stream's data, after which decoding can go on, so it is
            // retried; other negative codes become -1.
            if (n != OV_HOLE) return n < 0 ? -1 : n;
        }
    }
};
#endif

// Only the name is lowered, so tail must be given in lower case: "A.WAV" matches ".wav".
inline bool EndsWith(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)s[s.size() - n + i]) != tail[i]) return false;
    return true;
}

// Chooses the reader by the name's ending, not by the content. The caller owns the result and
// deletes it; null means an unknown ending or a file that could not be opened.
inline Source *OpenSource(const char *path) {
    std::string name = path;
#ifdef FLOOR_DECODERS
    if (EndsWith(name, ".mp3")) {
        auto *s = new Mpg123Source;
        if (s->Open(path)) return s;
        delete s;
        return nullptr;
    }
    if (EndsWith(name, ".ogg")) {
        auto *s = new VorbisSource;
        if (s->Open(path)) return s;
        delete s;
        return nullptr;
    }
#endif
    if (!EndsWith(name, ".wav")) return nullptr;
    auto *s = new WaveSource;
    if (s->Open(path)) return s;
    delete s;
    return nullptr;
}

}  // namespace floorsrc
