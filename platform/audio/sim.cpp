// Back-end `sim`: an ideal device pair on the stand-in's clock.
//
// Output consumes PCM at the format's byte rate while it has data, keeping
// kLeadMs pulled ahead like a real device's buffer; what it consumes is
// "heard": kept for the test interface and written to KELDAP_SIM_OUTPUT.
// Input captures at the format's byte rate from a tone, silence or a WAVE
// file (KELDAP_SIM_INPUT).  Each open device is a timed source: its next
// event is the next header end, the next pull or the next full input
// header.  Everything runs on the UI thread (the loop fires the sources).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "backend.h"
#include "platform/system/clock.h"
#include "platform/test_audio.h"

namespace plat::audio {
namespace {

// Also the refill threshold: a pull happens once no more than this is unheard, and tops the buffer
// up to twice as much.
constexpr uint64_t kLeadMs = 50;

struct Fault {
    bool on = false;
    // Calls let through first: with 2, two calls succeed, the third returns result and clears on.
    unsigned after = 0;
    MMRESULT result = 0;
};

enum class Input { Tone, Silence, File };

// The two-element arrays are indexed by direction, through Dir() or a TestAudioDir.
struct SimConfig {
    UINT count[2] = {1, 1};
    DWORD formats[2] = {0xFFF, 0xFFF};
    WORD channels[2] = {2, 2};
    TestSimFormatFilter refuse = nullptr;
    // 0 leaves the caller's requested type as the answer.
    UINT positionType = 0;
    MMRESULT failOpen[2] = {0, 0};
    Fault prepare[2], queue[2], start[2];
    Input input = Input::Tone;
    double hz = 1000, amplitude = 0.5;
    std::vector<int16_t> file;  // interleaved 16-bit frames
    int fileChannels = 1;
    std::string outputPath;
};

SimConfig g_cfg;
bool g_cfgReady = false;
// Recursive, so that a thread already holding it through Lock() can enter Position() or a source's
// Fire() without blocking itself.
std::recursive_mutex g_lock;
SimHeard g_heard;

bool LoadWave(const char *path, std::vector<int16_t> &pcm, int &channels);

// Builds the settings on first use and again after TestAudioReset() clears the flag, so the
// environment is read anew at each reset. An input file that cannot be loaded leaves the tone
// selected.
SimConfig &Cfg() {
    if (!g_cfgReady) {
        g_cfgReady = true;
        g_cfg = SimConfig{};
        if (const char *in = getenv("KELDAP_SIM_INPUT"); in && *in && LoadWave(in, g_cfg.file, g_cfg.fileChannels))
            g_cfg.input = Input::File;
        if (const char *out = getenv("KELDAP_SIM_OUTPUT"); out && *out) g_cfg.outputPath = out;
    }
    return g_cfg;
}

// The top byte is widened to unsigned before its shift; as a promoted int, a value of 128 or more
// would run into the sign bit.
uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t Le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// A PCM WAVE file (8 or 16 bits) as 16-bit frames.
bool LoadWave(const char *path, std::vector<int16_t> &pcm, int &channels) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    std::vector<uint8_t> d;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
    fclose(f);
    // The size test comes first because the two compares read up to byte 12.
    if (d.size() < 12 || memcmp(d.data(), "RIFF", 4) || memcmp(d.data() + 8, "WAVE", 4)) return false;
    int bits = 0;
    channels = 0;
    for (size_t off = 12; off + 8 <= d.size();) {
        uint32_t size = Le32(&d[off + 4]);
        // A chunk may claim more than the file holds: with 1000 bytes declared and 600 present,
        // avail is 600, and a truncated recording still loads.
        size_t body = off + 8, avail = std::min<size_t>(size, d.size() - body);
        if (!memcmp(&d[off], "fmt ", 4) && avail >= 16) {
            if (Le16(&d[body]) != WAVE_FORMAT_PCM) return false;
            channels = Le16(&d[body + 2]);
            bits = Le16(&d[body + 14]);
        } else if (!memcmp(&d[off], "data", 4) && channels > 0) {
            // Reached only after a format chunk has set channels; a data chunk ahead of it is
            // skipped like an unknown one.
            pcm.clear();
            if (bits == 16) {
                for (size_t i = 0; i + 1 < avail; i += 2) pcm.push_back((int16_t)Le16(&d[body + i]));
            } else if (bits == 8) {
                // 8-bit WAVE samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and
                // 255 becomes 32512.
                for (size_t i = 0; i < avail; i++) pcm.push_back((int16_t)((d[body + i] - 128) * 256));
            } else {
                return false;
            }
            // Drops an incomplete last frame: 7 stereo samples become 6. Success therefore means
            // at least one whole frame, which Frame() needs for its indexing and its modulo.
            pcm.resize(pcm.size() / channels * channels);
            return !pcm.empty();
        }
        // Chunks are padded to an even length, so a 5-byte body is stepped over as 6.
        off = body + size + (size & 1);
    }
    return false;
}

// A WAVE file that grows as the output is heard; sizes fixed at close.
struct WaveWriter {
    // Stays null when no path is set or the file cannot be created; Write() and Close() then do
    // nothing.
    FILE *f = nullptr;
    uint32_t bytes = 0;
    void Open(const std::string &path, const WAVEFORMATEX &fmt) {
        f = fopen(path.c_str(), "wb");
        if (!f) return;
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
        // The first 16 bytes of WAVEFORMATEX match the body of a PCM format chunk; cbSize is left
        // out. The sizes at offsets 4 and 40 stay zero until Close().
        memcpy(h + 20, &fmt, 16);
        memcpy(h + 36, "data", 4);
        fwrite(h, 1, sizeof h, f);
    }
    void Write(const uint8_t *p, size_t n) {
        if (f && fwrite(p, 1, n, f) == n) bytes += (uint32_t)n;
    }
    void Close() {
        if (!f) return;
        // The pad byte counts in the RIFF size but not in the data size: 5 data bytes give 42 and
        // 5.
        if (bytes & 1) fputc(0, f);
        uint32_t riff = 36 + bytes + (bytes & 1);
        fseek(f, 4, SEEK_SET);
        fwrite(&riff, 4, 1, f);
        fseek(f, 40, SEEK_SET);
        fwrite(&bytes, 4, 1, f);
        fclose(f);
        f = nullptr;
    }
};

// Byte positions against time: pos(t) = anchorP + (t - anchorT) * rate, in whole blocks.
struct Timeline {
    // Times are in microseconds, positions in bytes and rate in bytes per second.
    uint64_t anchorT = 0, anchorP = 0, rate = 1, block = 1;
    void Anchor(uint64_t t, uint64_t p) { anchorT = t, anchorP = p; }
    uint64_t At(uint64_t t) const {
        // The product is taken in 128 bits so that a long span cannot overflow it. A time before
        // the anchor gives the anchor's own position. At rate 176400 and block 4, 1010 us gives
        // 178 bytes, cut to 176.
        uint64_t b = t > anchorT ? (uint64_t)((unsigned __int128)(t - anchorT) * rate / 1000000) : 0;
        return anchorP + b / block * block;
    }
    // The first time At() reaches p.
    uint64_t When(uint64_t p) const {
        if (p <= anchorP) return anchorT;
        // Rounds up, or a source would wake just short of its position. At rate 176400 and block
        // 4, byte 176 is due after 998 us; at 997 us At() still answers 172. This holds for p a
        // whole number of blocks past the anchor.
        return anchorT + (uint64_t)(((unsigned __int128)(p - anchorP) * 1000000 + rate - 1) / rate);
    }
};

struct SimOut final : TimedSource {
    WaveDevice *dev;
    Timeline tl;
    uint64_t lead;
    // Running byte totals since the last Flush(). heard does not pass pulled, and buf holds the
    // pulled - heard bytes between them.
    uint64_t pulled = 0, heard = 0;
    std::vector<uint8_t> buf;  // pulled, not yet heard
    // dryWait is set when a pull comes back short and holds off ordinary pulls until Kick() or
    // Flush() clears it.
    bool dryWait = false, paused = false;
    WaveWriter writer;

    explicit SimOut(WaveDevice *d) : dev(d) {
        tl.rate = PcmByteRate(d->pcm);
        tl.block = d->pcm.nBlockAlign;
        tl.Anchor(NowUs(), 0);
        // Whole blocks, and at least one. For 22050 Hz 16-bit mono, 50 ms is 2205 bytes, cut to
        // 2204.
        lead = std::max<uint64_t>(tl.block, kLeadMs * tl.rate / 1000 / tl.block * tl.block);
    }
    void Update(uint64_t now) {
        if (paused) return;
        // The clock may have run past the data; capping at pulled keeps an underrun from counting
        // as heard.
        uint64_t h = std::min(pulled, tl.At(now));
        if (h <= heard) return;
        size_t n = (size_t)(h - heard);
        Hear(buf.data(), n);
        buf.erase(buf.begin(), buf.begin() + n);
        heard = h;
    }
    void Hear(const uint8_t *p, size_t n) {
        // Keeps at most 256 MiB for the test interface; the file takes everything.
        if (g_heard.pcm.size() + n <= (256u << 20)) g_heard.pcm.insert(g_heard.pcm.end(), p, p + n);
        writer.Write(p, n);
    }
    // idle: everything pulled has been heard and nothing came since.
    void Pull(uint64_t now, bool idle = false) {
        if (paused || (dryWait && !idle) || pulled - heard > lead) return;
        // Without a new anchor, the time spent empty would count as consumption and the new data
        // would be heard at once.
        if (heard == pulled) tl.Anchor(now, heard);  // was idle: consumption starts now
        // Fills up to twice the lead: with a lead of 8820 and 4000 bytes unheard, it asks for
        // 13640.
        size_t want = (size_t)(2 * lead - (pulled - heard));
        size_t old = buf.size();
        // The buffer grows first so that OutPull() can write in place, then is trimmed to what
        // arrived.
        buf.resize(old + want);
        size_t got = OutPull(dev, buf.data() + old, want, idle);
        buf.resize(old + got);
        pulled += got;
        if (got < want) dryWait = true;
    }
    // Update() goes first because Pull() judges the backlog, and whether the output is idle, by
    // heard. OutAdvanced() comes last, with the position already current.
    void Step(uint64_t now) {
        Update(now);
        Pull(now, dryWait && heard == pulled);
        OutAdvanced(dev, heard);
    }
    uint64_t NextDueUs() override {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (paused) return kNever;
        uint64_t due = kNever;
        // The next refill is due when the backlog has shrunk to the lead, that is, when heard
        // reaches pulled - lead. anchorT is a moment already reached, so it stands for "due now"
        // here and below.
        if (!dryWait) due = pulled - heard <= lead ? tl.anchorT : tl.When(pulled - lead);
        uint64_t end = OutNextEnd(dev);
        // A header end beyond pulled cannot be timed yet, as the data leading up to it has not
        // been fetched.
        if (end != kEndUnknown && end <= pulled) due = std::min(due, end <= heard ? tl.anchorT : tl.When(end));
        if (heard < pulled) due = std::min(due, tl.When(pulled));                 // runs dry
        else if (dryWait && OutEndPending(dev)) due = std::min(due, tl.anchorT);  // idle: flush the decoder
        return due;
    }
    void Fire(uint64_t now) override {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Step(now);
    }
};

struct SimIn final : TimedSource {
    WaveDevice *dev;
    Timeline tl;
    // Bytes pushed since the last Flush(). Both this and the timeline's positions advance in whole
    // blocks.
    uint64_t generated = 0;
    bool running = false;
    double phase = 0;
    size_t fileFrame = 0;
    std::vector<uint8_t> tmp;

    explicit SimIn(WaveDevice *d) : dev(d) {
        tl.rate = PcmByteRate(d->pcm);
        tl.block = d->pcm.nBlockAlign;
    }
    // The tone comes from a two-term recurrence, reseeded from sin() every
    // kReseed frames: a ten-minute take must cost far less than ten minutes.
    static constexpr size_t kReseed = 1024;
    double y1 = 0, y2 = 0, k = 0;
    // Starts at the limit, so the first NextTone() call seeds the recurrence.
    size_t sinceSeed = kReseed;

    double NextTone() {
        SimConfig &cfg = Cfg();
        double w = 2 * M_PI * cfg.hz / dev->pcm.nSamplesPerSec;
        if (sinceSeed >= kReseed) {
            // Wrapping the phase keeps sin() accurate however long the recording runs.
            phase = fmod(phase, 2 * M_PI);
            // Seeds the two samples before the current one. As k is computed only here, a changed
            // frequency is heard from the next reseed, at most 1024 frames later.
            y1 = sin(phase - w), y2 = sin(phase - 2 * w), k = 2 * cos(w);
            sinceSeed = 0;
        }
        // From sin(p) = 2 cos(w) sin(p - w) - sin(p - 2w): one multiplication and one subtraction
        // per frame in place of a sin() call.
        double y = k * y1 - y2;
        y2 = y1, y1 = y;
        phase += w;
        sinceSeed++;
        return y;
    }
    void Frame(int16_t *out) {
        SimConfig &cfg = Cfg();
        int ch = dev->pcm.nChannels;
        if (cfg.input == Input::Silence) {
            out[0] = out[1] = 0;
        } else if (cfg.input == Input::File) {
            int fc = cfg.fileChannels;
            const int16_t *fr = &cfg.file[fileFrame * fc];
            // A mono device gets the mean of the first two channels: 1000 and 3000 give 2000.
            // Otherwise a mono file feeds both sides, and channels past the second are ignored.
            if (ch == 1 && fc >= 2) out[0] = (int16_t)((fr[0] + fr[1]) / 2);
            else out[0] = fr[0], out[1] = fr[std::min(1, fc - 1)];
            // One file frame serves one device frame, with no resampling, and the file starts over
            // at its end.
            fileFrame = (fileFrame + 1) % (cfg.file.size() / fc);
        } else {
            out[0] = out[1] = (int16_t)lrint(cfg.amplitude * 32767 * NextTone());
        }
    }
    void Generate(uint8_t *p, size_t frames) {
        // 16-bit samples are copied as they are; 8-bit output keeps the high byte, shifted to
        // unsigned: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
        bool wide = dev->pcm.wBitsPerSample == 16;
        int ch = dev->pcm.nChannels;
        for (size_t i = 0; i < frames; i++) {
            int16_t s[2];
            Frame(s);
            for (int c = 0; c < ch; c++) {
                if (wide) {
                    memcpy(p, &s[c], 2);
                    p += 2;
                } else {
                    *p++ = (uint8_t)((s[c] >> 8) + 128);
                }
            }
        }
    }
    void Pump(uint64_t now) {
        if (!running) return;
        uint64_t target = tl.At(now);
        while (generated < target) {
            // Limits tmp to 64 KiB per round after a long gap. target and generated differ by
            // whole blocks, so n is not cut to zero and the loop ends.
            size_t n = (size_t)std::min<uint64_t>(target - generated, 1 << 16) / tl.block * tl.block;
            tmp.resize(n);
            Generate(tmp.data(), n / tl.block);
            generated += n;
            InPush(dev, tmp.data(), n);
        }
    }
    uint64_t NextDueUs() override {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (!running) return kNever;
        uint64_t full = InNextFull(dev);
        // With no header to fill, the source asks for no wake-up; the elapsed input is generated
        // at the next Kick(), Position() or Stop().
        return full == kEndUnknown ? kNever : tl.When(full);
    }
    void Fire(uint64_t now) override {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Pump(now);
    }
};

int Dir(bool output) { return output ? TEST_AUDIO_OUT : TEST_AUDIO_IN; }

// Faults count down per call; the one that reaches zero fires once.
MMRESULT TakeFault(Fault &f) {
    if (!f.on) return MMSYSERR_NOERROR;
    if (f.after > 0) {
        f.after--;
        return MMSYSERR_NOERROR;
    }
    // Disarmed before returning, so later calls succeed until a test sets the fault again.
    f.on = false;
    return f.result;
}

void Lock() { g_lock.lock(); }
void Unlock() { g_lock.unlock(); }

UINT NumDevs(bool output) { return Cfg().count[Dir(output)]; }

// The device number is ignored: all devices of one direction report the same capabilities.
MMRESULT Caps(bool output, UINT, char *name, size_t size, DWORD *formats, WORD *channels) {
    snprintf(name, size, "%s", output ? "Simulated output" : "Simulated input");
    *formats = Cfg().formats[Dir(output)];
    *channels = Cfg().channels[Dir(output)];
    return MMSYSERR_NOERROR;
}

MMRESULT Query(bool output, UINT, const WAVEFORMATEX &pcm) {
    SimConfig &cfg = Cfg();
    int d = Dir(output);
    // Unlike a Fault, this result is not used up: each query fails with it until it is set back to
    // 0. It also takes precedence over the format filter.
    if (cfg.failOpen[d]) return cfg.failOpen[d];
    if (cfg.refuse && cfg.refuse((TestAudioDir)d, &pcm)) return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

MMRESULT Open(WaveDevice *dev) {
    if (dev->output) {
        auto *s = new SimOut(dev);
        // Each newly opened output starts the heard record afresh. Close() leaves it alone, so a
        // test can still read it afterwards.
        g_heard.pcm.clear();
        g_heard.format = dev->pcm;
        if (!Cfg().outputPath.empty()) s->writer.Open(Cfg().outputPath, dev->pcm);
        dev->bedata = s;
        AddTimedSource(s);
    } else {
        auto *s = new SimIn(dev);
        dev->bedata = s;
        AddTimedSource(s);
    }
    return MMSYSERR_NOERROR;
}

void Close(WaveDevice *dev) {
    if (dev->output) {
        auto *s = static_cast<SimOut *>(dev->bedata);
        // Counts and writes what was heard up to now before the file's sizes are fixed; pulled
        // data not yet heard is discarded.
        s->Update(NowUs());
        s->writer.Close();
        // The source leaves the loop before it is deleted, or the loop could fire a freed object.
        RemoveTimedSource(s);
        delete s;
    } else {
        auto *s = static_cast<SimIn *>(dev->bedata);
        RemoveTimedSource(s);
        delete s;
    }
    dev->bedata = nullptr;
}

void Kick(WaveDevice *dev) {
    uint64_t now = NowUs();
    if (dev->output) {
        auto *s = static_cast<SimOut *>(dev->bedata);
        // Must precede Pull(), which moves the anchor when the buffer is empty. Clearing dryWait
        // then lets the pull ask for data again.
        s->Update(now);
        s->dryWait = false;
        s->Pull(now);
        OutAdvanced(dev, s->heard);
    } else {
        // Input up to now goes to the queued headers, or is held for this one.
        static_cast<SimIn *>(dev->bedata)->Pump(now);
    }
}

MMRESULT Pause(WaveDevice *dev) {
    auto *s = static_cast<SimOut *>(dev->bedata);
    // Update() does nothing once paused is set, so the last stretch is accounted for first.
    s->Update(NowUs());
    s->paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT Restart(WaveDevice *dev) {
    auto *s = static_cast<SimOut *>(dev->bedata);
    // Anchoring at heard leaves out the paused time; after a three-second pause, the next Update()
    // would otherwise take up to three seconds of data at once.
    s->tl.Anchor(NowUs(), s->heard);
    s->paused = false;
    return MMSYSERR_NOERROR;
}

void Flush(WaveDevice *dev) {
    uint64_t now = NowUs();
    if (dev->output) {
        auto *s = static_cast<SimOut *>(dev->bedata);
        // What has played so far still reaches the record and the file; the rest is dropped and
        // positions restart at 0. paused keeps its value.
        s->Update(now);
        s->buf.clear();
        s->pulled = s->heard = 0;
        s->dryWait = false;
        s->tl.Anchor(now, 0);
    } else {
        auto *s = static_cast<SimIn *>(dev->bedata);
        s->generated = 0;
        // Input time that was not yet pumped is dropped along with the old position.
        s->tl.Anchor(now, 0);
    }
}

MMRESULT Start(WaveDevice *dev) {
    auto *s = static_cast<SimIn *>(dev->bedata);
    // Continues from the bytes already generated, so the time spent stopped produces no input.
    s->tl.Anchor(NowUs(), s->generated);
    s->running = true;
    return MMSYSERR_NOERROR;
}

MMRESULT Stop(WaveDevice *dev) {
    auto *s = static_cast<SimIn *>(dev->bedata);
    // Pump() ignores a stopped source, so the input up to this moment is delivered before running
    // is cleared.
    s->Pump(NowUs());
    s->running = false;
    return MMSYSERR_NOERROR;
}

uint64_t Position(WaveDevice *dev) {
    uint64_t now = NowUs();
    if (dev->output) {
        auto *s = static_cast<SimOut *>(dev->bedata);
        s->Update(now);
        return s->heard;
    }
    // The input captured up to now is in the header before its position is answered, as on a
    // real device: an on-memory recording's one big header is read while it fills.
    std::lock_guard<std::recursive_mutex> g(g_lock);
    auto *s = static_cast<SimIn *>(dev->bedata);
    if (s->running) s->Pump(now);
    // The timeline keeps advancing after Stop(), so a stopped input answers with its byte count
    // instead.
    return s->running ? s->tl.At(now) : s->generated;
}

UINT PositionType(UINT asked) { return Cfg().positionType ? Cfg().positionType : asked; }

MMRESULT DeviceFault(WaveDevice *dev, int what) {
    int d = Dir(dev->output);
    // Any value other than the prepare and queue ones selects the start fault. Each direction
    // counts down its own.
    Fault &f = what == FAULT_PREPARE ? Cfg().prepare[d] : what == FAULT_QUEUE ? Cfg().queue[d] : Cfg().start[d];
    return TakeFault(f);
}

}  // namespace

// Initialised by position, so the entries must stay in the order of Backend's fields.
const Backend kSimBackend = {
    "sim",   Lock,  Unlock, NumDevs, Caps,     Query,        Open,        Close,   Kick,    Pause,
    Restart, Flush, Start,  Stop,    Position, PositionType, DeviceFault, nullptr, nullptr,
};

SimHeard &SimHeardState() { return g_heard; }

}  // namespace plat::audio

using namespace plat::audio;

void TestAudioReset() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // Clearing the flag makes the Cfg() call below rebuild the defaults at once.
    g_cfgReady = false;
    Cfg();
    g_heard = SimHeard{};
    TestAudioUseBackend(TEST_AUDIO_DEFAULT);
    TestSetAudioPostHook(nullptr);
    TestSetTimeOffsetMs(0);
}

void TestSimSetDeviceCount(TestAudioDir dir, UINT count) { Cfg().count[dir] = count; }
void TestSimSetFormats(TestAudioDir dir, DWORD dwFormats) { Cfg().formats[dir] = dwFormats; }
void TestSimSetChannels(TestAudioDir dir, WORD wChannels) { Cfg().channels[dir] = wChannels; }
void TestSimSetRefusal(TestSimFormatFilter refuse) { Cfg().refuse = refuse; }
void TestSimSetPositionType(UINT wType) { Cfg().positionType = wType; }
void TestSimFailOpen(TestAudioDir dir, MMRESULT result) { Cfg().failOpen[dir] = result; }

void TestSimFailPrepare(TestAudioDir dir, unsigned afterCount, MMRESULT result) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // A result of 0 disarms the fault, whatever the count; the queue and start setters work alike.
    Cfg().prepare[dir] = Fault{result != 0, afterCount, result};
}

void TestSimFailQueue(TestAudioDir dir, unsigned afterCount, MMRESULT result) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Cfg().queue[dir] = Fault{result != 0, afterCount, result};
}

void TestSimFailStart(TestAudioDir dir, unsigned afterCount, MMRESULT result) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Cfg().start[dir] = Fault{result != 0, afterCount, result};
}

bool TestSimInputFile(const char *path) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    SimConfig &cfg = Cfg();
    if (!LoadWave(path, cfg.file, cfg.fileChannels)) return false;
    cfg.input = Input::File;
    return true;
}

void TestSimInputTone(double hz, double amplitude) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Cfg().input = Input::Tone;
    Cfg().hz = hz;
    Cfg().amplitude = amplitude;
}

void TestSimInputSilence() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Cfg().input = Input::Silence;
}

// Read when an output opens, so a change does not affect one already open. Null turns the file
// off.
void TestSimOutputFile(const char *path) { Cfg().outputPath = path ? path : ""; }
// Refers to the live buffer: it grows as output is heard and is emptied when the next output
// opens.
const std::vector<uint8_t> &TestSimHeardPcm() { return g_heard.pcm; }
WAVEFORMATEX TestSimHeardFormat() { return g_heard.format; }
