// Shared pieces of the sound tests: a thread-safe catcher for the devices'
// posted messages, tone synthesis and analysis, fixtures made by real encoders.
#pragma once

#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/scratch.h"
#include "support/wave.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mmsystem.h"
#include "platform/test_audio.h"

namespace audiotest {

struct Posted {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    WAVEHDR *hdr;
    std::chrono::steady_clock::time_point at;  // when the device posted it
};

// The devices post here instead of the window queue.
class Catcher {
  public:
    static Catcher &Get() {
        static Catcher c;
        return c;
    }
    static BOOL Hook(HWND h, UINT m, WPARAM w, LPARAM l) {
        Catcher &c = Get();
        std::lock_guard<std::mutex> g(c.mu_);
        c.q_.push_back({h, m, w, reinterpret_cast<WAVEHDR *>(l), std::chrono::steady_clock::now()});
        c.cv_.notify_all();
        return TRUE;
    }
    void Install() {
        Clear();
        TestSetAudioPostHook(Hook);
    }
    void Clear() {
        std::lock_guard<std::mutex> g(mu_);
        q_.clear();
    }
    std::vector<Posted> Take() {
        std::lock_guard<std::mutex> g(mu_);
        std::vector<Posted> v(q_.begin(), q_.end());
        q_.clear();
        return v;
    }
    // Real time: waits up to ms for one message.
    bool Wait(Posted &p, int ms) {
        std::unique_lock<std::mutex> g(mu_);
        if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return !q_.empty(); })) return false;
        p = q_.front();
        q_.pop_front();
        return true;
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Posted> q_;
};

inline HWND TestWindow() { return reinterpret_cast<HWND>(0x42); }

inline WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = (WORD)(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// 16-bit interleaved tone, same on every channel.
inline std::vector<uint8_t> Tone16(double hz, double amp, DWORD rate, WORD channels, double seconds) {
    size_t frames = (size_t)(seconds * rate);
    std::vector<uint8_t> v(frames * channels * 2);
    for (size_t i = 0; i < frames; i++) {
        int16_t s = (int16_t)lrint(amp * 32767 * sin(2 * M_PI * hz * i / rate));
        for (int c = 0; c < channels; c++) memcpy(&v[(i * channels + c) * 2], &s, 2);
    }
    return v;
}

inline std::vector<int16_t> Channel(const std::vector<uint8_t> &pcm, int channels, int which) {
    std::vector<int16_t> out;
    for (size_t i = (size_t)which * 2; i + 1 < pcm.size(); i += 2 * channels) {
        int16_t s;
        memcpy(&s, &pcm[i], 2);
        out.push_back(s);
    }
    return out;
}

struct ToneStats {
    double seconds = 0;  // length of the part above a tenth of the peak
    double hz = 0;       // from the rising zero crossings inside that part
    int peak = 0;
};

inline ToneStats Analyse(const std::vector<int16_t> &s, DWORD rate) {
    ToneStats st;
    for (int16_t v : s) st.peak = std::max(st.peak, std::abs((int)v));
    if (st.peak == 0) return st;
    int gate = st.peak / 10;
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); i++)
        if (std::abs((int)s[i]) > gate) first = std::min(first, i), last = i;
    if (last <= first) return st;
    st.seconds = (double)(last - first) / rate;
    size_t crossings = 0, c0 = 0, c1 = 0;
    for (size_t i = first + 1; i <= last; i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0) c0 = i;
            c1 = i;
            crossings++;
        }
    }
    if (crossings > 1) st.hz = (double)(crossings - 1) * rate / (double)(c1 - c0);
    return st;
}

// Gaps in a tone as a listener hears them: stretches of at least 5 ms below
// -60 dBFS between the first and the last sound above that level.
struct Gaps {
    int count = 0;
    double longestMs = 0;
    double firstAtS = -1;  // where the first one starts, from the first sound
};
inline Gaps FindGaps(const std::vector<int16_t> &s, DWORD rate) {
    const int quiet = 33;  // 32768 x 10^(-60/20)
    const size_t minRun = rate * 5 / 1000;
    Gaps g;
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); i++)
        if (std::abs((int)s[i]) >= quiet) first = std::min(first, i), last = i;
    size_t run = 0;
    for (size_t i = first; i <= last && i < s.size(); i++) {
        if (std::abs((int)s[i]) < quiet) {
            run++;
            continue;
        }
        if (run >= minRun) {
            g.count++;
            g.longestMs = std::max(g.longestMs, run * 1000.0 / rate);
            if (g.firstAtS < 0) g.firstAtS = (double)(i - run - first) / rate;
        }
        run = 0;
    }
    return g;
}

inline bool Shell(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

using testsupport::ReadAll;

// The format record (with its codec data) and the data chunk of a RIFF WAVE file.
inline bool SplitWave(const std::vector<uint8_t> &f, std::vector<uint8_t> &fmt, std::vector<uint8_t> &data) {
    if (f.size() < 12 || memcmp(f.data(), "RIFF", 4) || memcmp(f.data() + 8, "WAVE", 4)) return false;
    for (size_t off = 12; off + 8 <= f.size();) {
        uint32_t size;
        memcpy(&size, &f[off + 4], 4);
        size_t body = off + 8, n = std::min<size_t>(size, f.size() - body);
        if (!memcmp(&f[off], "fmt ", 4)) fmt.assign(f.begin() + body, f.begin() + body + n);
        if (!memcmp(&f[off], "data", 4)) data.assign(f.begin() + body, f.begin() + body + n);
        off = body + size + (size & 1);
    }
    return !fmt.empty() && !data.empty();
}

// The 30-byte Layer-3 and 26-byte Vorbis records the program builds.
inline MPEGLAYER3WAVEFORMAT Mp3Record(DWORD rate, WORD channels, DWORD bytesPerSec) {
    MPEGLAYER3WAVEFORMAT m{};
    m.wfx = {WAVE_FORMAT_MPEGLAYER3, channels, rate, bytesPerSec, 1, 0, MPEGLAYER3_WFX_EXTRA_BYTES};
    m.wID = MPEGLAYER3_ID_MPEG;
    m.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    m.nBlockSize = 168;
    m.nFramesPerBlock = 1;
    m.nCodecDelay = 700;
    return m;
}

#pragma pack(push, 1)
struct VorbisRecord {
    WAVEFORMATEX wfx;
    WORD codec[4];
};
#pragma pack(pop)
static_assert(sizeof(VorbisRecord) == 26);

inline VorbisRecord OggRecord(DWORD rate, WORD channels) {
    return VorbisRecord{{WAVE_FORMAT_OGG_VORBIS_MODE_1, channels, rate, 16000, 4, 16, 8},
                        {0x1214, 0x2000, 0x1031, 0x2000}};
}

}  // namespace audiotest
