// The wave functions: handle and argument checks, the header queues, and the
// stream bookkeeping every back-end shares (see backend.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "backend.h"
#include "mapper.h"
#include "platform/test_audio.h"
#include "platform/user.h"

// The queue's PostMessage (platform/ui), weak: the sound sources also link
// on their own (tests/platform_audio), where nothing is posted but to the
// test hook.
__attribute__((weak)) BOOL WINAPI PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

namespace plat::audio {
namespace {

// Handles are never reused: a stale one finds nothing and gets an error.
uintptr_t g_nextHandle = 0x100;
std::map<uintptr_t, std::unique_ptr<WaveDevice>> g_devices;  // UI thread only
WaveDevice *g_meter = nullptr;
TestAudioBackend g_choice = TEST_AUDIO_DEFAULT;
TestAudioPostHook g_postHook = nullptr;

// Peaks are kept per stretch of about 10 ms, for 100 ms behind the heard position.
constexpr uint64_t kPeakKeepMs = 100;
// Input held while no header is queued, at most this long (beyond it, newer
// input is dropped: a program that queues nothing for so long has stopped
// listening).
constexpr uint64_t kInputHoldMs = 10000;

const Backend *ChosenBackend() {
    if (g_choice == TEST_AUDIO_SIM) return &kSimBackend;
    if (g_choice == TEST_AUDIO_PULSE) return &kPulseBackend;
    const char *env = getenv("KELDAP_AUDIO");
    if (env && strcmp(env, "sim") == 0) return &kSimBackend;
    return &kPulseBackend;
}

WaveDevice *Find(uintptr_t h, bool output) {
    auto it = g_devices.find(h);
    if (it == g_devices.end() || it->second->output != output) return nullptr;
    return it->second.get();
}

struct Lock {
    const Backend *be;
    explicit Lock(const Backend *b) : be(b) { be->lock(); }
    ~Lock() { be->unlock(); }
};

bool ValidHeader(const WAVEHDR *hdr, UINT cb) {
    return hdr && cb >= sizeof(WAVEHDR) && (hdr->lpData || hdr->dwBufferLength == 0);
}

// Copies the caller's record: a PCM record may be a 16-byte PCMWAVEFORMAT,
// so its cbSize is never read.
void CopyFormat(LPCWAVEFORMATEX src, WAVEFORMATEX &dst, std::vector<uint8_t> &extra) {
    memset(&dst, 0, sizeof dst);
    if (src->wFormatTag == WAVE_FORMAT_PCM) {
        memcpy(&dst, src, sizeof(PCMWAVEFORMAT));
        return;
    }
    memcpy(&dst, src, sizeof(WAVEFORMATEX));
    const uint8_t *p = reinterpret_cast<const uint8_t *>(src) + sizeof(WAVEFORMATEX);
    extra.assign(p, p + src->cbSize);
}

// Works out the PCM a back-end sees for a record: the record itself when it
// is plain PCM, else what the wave mapper makes of it.
MMRESULT PcmFor(bool output, const WAVEFORMATEX &f, const std::vector<uint8_t> &extra, WAVEFORMATEX &pcm) {
    if (f.nChannels == 0 || f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 384000) return WAVERR_BADFORMAT;
    if (IsDirectPcm(f)) {
        if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return WAVERR_BADFORMAT;
        pcm = f;
        pcm.cbSize = 0;
        pcm.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        return MMSYSERR_NOERROR;
    }
    if (!output) return WAVERR_BADFORMAT;  // the mapper only decodes
    MMRESULT r = MapperQuery(f, extra.data(), extra.size());
    if (r != MMSYSERR_NOERROR) return r;
    pcm = MapperOutputFormat(f);
    return MMSYSERR_NOERROR;
}

MMRESULT Open(bool output, uintptr_t *ph, UINT id, LPCWAVEFORMATEX pwfx, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
    if (!pwfx) return MMSYSERR_INVALPARAM;
    bool query = flags & WAVE_FORMAT_QUERY;
    DWORD cbType = flags & CALLBACK_TYPEMASK;
    if (cbType != CALLBACK_NULL && cbType != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    if (!query && !ph) return MMSYSERR_INVALPARAM;
    const Backend *be = ChosenBackend();
    UINT n = be->numDevs(output);
    if (n == 0) return MMSYSERR_NODRIVER;
    if (id != WAVE_MAPPER && id >= n) return MMSYSERR_BADDEVICEID;

    auto dev = std::make_unique<WaveDevice>();
    dev->output = output;
    dev->id = id;
    dev->be = be;
    dev->callback = cbType == CALLBACK_WINDOW ? reinterpret_cast<HWND>(cb) : nullptr;
    dev->instance = inst;
    CopyFormat(pwfx, dev->format, dev->extra);
    MMRESULT r = PcmFor(output, dev->format, dev->extra, dev->pcm);
    if (r == MMSYSERR_NOERROR) r = be->query(output, id, dev->pcm);
    if (r != MMSYSERR_NOERROR || query) return r;

    if (!IsDirectPcm(dev->format)) {
        dev->decoder = MapperOpen(dev->format, dev->extra.data(), dev->extra.size());
        if (!dev->decoder) return WAVERR_BADFORMAT;
    }
    dev->handle = g_nextHandle++;
    {
        Lock lock(be);
        r = be->open(dev.get());
    }
    if (r != MMSYSERR_NOERROR) return r;
    *ph = dev->handle;
    if (output) g_meter = dev.get();
    g_devices[dev->handle] = std::move(dev);
    return MMSYSERR_NOERROR;
}

MMRESULT Close(uintptr_t h, bool output) {
    WaveDevice *dev = Find(h, output);
    if (!dev) return MMSYSERR_INVALHANDLE;
    {
        Lock lock(dev->be);
        if (output ? !dev->out.empty() : !dev->in.empty()) return WAVERR_STILLPLAYING;
        dev->be->close(dev);
    }
    if (g_meter == dev) g_meter = nullptr;
    g_devices.erase(h);
    return MMSYSERR_NOERROR;
}

MMRESULT Prepare(uintptr_t h, bool output, WAVEHDR *hdr, UINT cb) {
    WaveDevice *dev = Find(h, output);
    if (!dev) return MMSYSERR_INVALHANDLE;
    if (!ValidHeader(hdr, cb)) return MMSYSERR_INVALPARAM;
    if (hdr->dwFlags & WHDR_PREPARED) return MMSYSERR_NOERROR;
    if (dev->be->fault) {
        Lock lock(dev->be);
        MMRESULT r = dev->be->fault(dev, FAULT_PREPARE);
        if (r != MMSYSERR_NOERROR) return r;
    }
    hdr->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(uintptr_t h, bool output, WAVEHDR *hdr, UINT cb) {
    WaveDevice *dev = Find(h, output);
    if (!dev) return MMSYSERR_INVALHANDLE;
    if (!ValidHeader(hdr, cb)) return MMSYSERR_INVALPARAM;
    Lock lock(dev->be);
    if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    hdr->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Checks shared by waveOutWrite and waveInAddBuffer; returns the device or sets r.
WaveDevice *QueueCheck(uintptr_t h, bool output, WAVEHDR *hdr, UINT cb, MMRESULT &r) {
    WaveDevice *dev = Find(h, output);
    r = MMSYSERR_INVALHANDLE;
    if (!dev) return nullptr;
    r = MMSYSERR_INVALPARAM;
    if (!ValidHeader(hdr, cb)) return nullptr;
    r = WAVERR_UNPREPARED;
    if (!(hdr->dwFlags & WHDR_PREPARED)) return nullptr;
    r = WAVERR_STILLPLAYING;
    if (hdr->dwFlags & WHDR_INQUEUE) return nullptr;
    r = MMSYSERR_NOERROR;
    return dev;
}

// Stream position in TIME_MS / TIME_SAMPLES / TIME_BYTES of the opened record.
MMRESULT Position(uintptr_t h, bool output, LPMMTIME t, UINT cb) {
    WaveDevice *dev = Find(h, output);
    if (!dev) return MMSYSERR_INVALHANDLE;
    if (!t || cb < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    uint64_t bytes;
    {
        Lock lock(dev->be);
        bytes = dev->be->position(dev);
    }
    UINT type = dev->be->positionType ? dev->be->positionType(t->wType) : t->wType;
    if (type != TIME_MS && type != TIME_SAMPLES && type != TIME_BYTES) type = TIME_BYTES;
    uint64_t frames = bytes / dev->pcm.nBlockAlign;
    uint64_t ms = frames * 1000 / dev->pcm.nSamplesPerSec;
    t->wType = type;
    if (type == TIME_MS) {
        t->u.ms = (DWORD)ms;
    } else if (type == TIME_SAMPLES) {
        t->u.sample = (DWORD)frames;
    } else if (IsDirectPcm(dev->format)) {
        t->u.cb = (DWORD)bytes;
    } else {
        // Bytes of the compressed stream, at its average rate.
        t->u.cb = (DWORD)(frames * dev->format.nAvgBytesPerSec / dev->pcm.nSamplesPerSec);
    }
    return MMSYSERR_NOERROR;
}

template <class CAPS>
MMRESULT Caps(bool output, UINT id, CAPS *caps, UINT cb) {
    if (!caps) return MMSYSERR_INVALPARAM;
    const Backend *be = ChosenBackend();
    UINT n = be->numDevs(output);
    if (n == 0) return MMSYSERR_NODRIVER;
    if (id != WAVE_MAPPER && id >= n) return MMSYSERR_BADDEVICEID;
    CAPS c{};
    c.vDriverVersion = 0x0100;
    DWORD formats = 0;
    WORD channels = 0;
    MMRESULT r = be->caps(output, id, c.szPname, sizeof c.szPname, &formats, &channels);
    if (r != MMSYSERR_NOERROR) return r;
    c.dwFormats = formats;
    c.wChannels = channels;
    if constexpr (requires { c.dwSupport; }) c.dwSupport = WAVECAPS_SAMPLEACCURATE;
    memcpy(caps, &c, std::min<size_t>(cb, sizeof c));
    return MMSYSERR_NOERROR;
}

// Of the largest and the smallest sample of one channel of a stretch of
// frames, the one of the larger magnitude (0 for silence); of a positive and
// a negative one equally large, the one heard first: only a tie needs a
// second look at the samples.
template <class SAMPLE>
int PeakOfRange(int hi, int lo, const uint8_t *p, size_t frames, size_t stride, SAMPLE sample) {
    if (hi != -lo) return hi > -lo ? hi : lo;
    for (size_t i = 0; i < frames && hi; i++) {
        int v = sample(p + i * stride);
        if (v == hi || v == lo) return v;
    }
    return hi;
}

// The peak of one channel, its largest and smallest sample found in one pass
// without branches.
template <class SAMPLE>
int ChannelPeak(const uint8_t *p, size_t frames, size_t stride, SAMPLE sample) {
    int hi = 0, lo = 0;
    for (size_t i = 0; i < frames; i++) {
        int v = sample(p + i * stride);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    return PeakOfRange(hi, lo, p, frames, stride, sample);
}

// The largest and smallest sample of each channel of a stretch of 16-bit
// frames of one or two channels, eight samples at a time (the channels take
// turns in the lanes); the frames that do not fill a whole vector are read one by one.
typedef int16_t Lanes __attribute__((vector_size(16)));
void WideRange(const uint8_t *p, size_t frames, int ch, int hi[2], int lo[2]) {
    Lanes h = {}, l = {};
    const size_t samples = frames * (size_t)ch;
    size_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        Lanes v;
        memcpy(&v, p + 2 * i, sizeof v);
        h = v > h ? v : h;
        l = v < l ? v : l;
    }
    hi[0] = hi[1] = lo[0] = lo[1] = 0;
    for (int k = 0; k < 8; k++) {
        hi[k % ch] = std::max<int>(hi[k % ch], h[k]);
        lo[k % ch] = std::min<int>(lo[k % ch], l[k]);
    }
    for (; i < samples; i++) {
        int16_t v;
        memcpy(&v, p + 2 * i, 2);
        hi[i % (size_t)ch] = std::max<int>(hi[i % (size_t)ch], v);
        lo[i % (size_t)ch] = std::min<int>(lo[i % (size_t)ch], v);
    }
}

// Records the peak of each ~10 ms stretch of PCM leaving for the device.
void NotePeaks(WaveDevice *dev, const uint8_t *p, size_t n, uint64_t pos) {
    const WAVEFORMATEX &f = dev->pcm;
    size_t block = std::max<size_t>(f.nBlockAlign, (size_t)(f.nSamplesPerSec / 100) * f.nBlockAlign);
    int ch = std::min<int>(f.nChannels, 2);
    bool wide = f.wBitsPerSample == 16;
    auto wideSample = [](const uint8_t *q) {
        int16_t s;
        memcpy(&s, q, 2);
        return (int)s;
    };
    auto narrowSample = [](const uint8_t *q) { return (*q - 128) * 256; };
    for (size_t off = 0; off < n; off += block) {
        size_t frames = std::min(block, n - off) / f.nBlockAlign;
        PeakBlock pb{pos + off, {0, 0}};
        int best[2] = {0, 0};
        if (wide && f.nBlockAlign == 2 * ch) {
            int hi[2], lo[2];
            WideRange(p + off, frames, ch, hi, lo);
            for (int c = 0; c < ch; c++)
                best[c] = PeakOfRange(hi[c], lo[c], p + off + 2 * c, frames, f.nBlockAlign, wideSample);
        } else {
            for (int c = 0; c < ch; c++)
                best[c] = wide ? ChannelPeak(p + off + 2 * c, frames, f.nBlockAlign, wideSample)
                               : ChannelPeak(p + off + c, frames, f.nBlockAlign, narrowSample);
        }
        for (int c = 0; c < 2; c++) {
            int v = best[ch == 1 ? 0 : c];
            pb.peak[c] = (int16_t)std::clamp(v, -32767, 32767);
        }
        dev->peaks.push_back(pb);
    }
}

}  // namespace

void PrepareDevices() {
    const Backend *be = ChosenBackend();
    if (be->prepare) be->prepare();
}

// ---- called by the back-ends, lock held ------------------------------------

void ReturnHeader(WaveDevice *dev, WAVEHDR *hdr) {
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    if (!dev->callback) return;
    UINT msg = dev->output ? MM_WOM_DONE : MM_WIM_DATA;
    WPARAM w = (WPARAM)dev->handle;
    LPARAM l = reinterpret_cast<LPARAM>(hdr);
    if (g_postHook) g_postHook(dev->callback, msg, w, l);
    else if (&PostMessage) PostMessage(dev->callback, msg, w, l);
}

// A decoder that tells where the sound of its input lies (Ogg): each header
// wholly taken ends where the sound of its last byte ends, once the page that
// byte lies in is whole.  When the device wants more and all queued input has
// been taken, the headers waiting come back at once, so that more input is
// queued before the sound decoded so far runs out: those whose page is not
// whole yet, and those that hold pages without sound (the header pages of a
// chained stream, which would otherwise wait for the sound before them to be
// heard).  The newest of them waits for all of that sound to be heard: when
// the input has ended (inside a page, in a cut file), its return ends the play,
// which must not cut off the sound of the whole pages before.
void PlaceEnds(WaveDevice *dev, bool starving, uint64_t produced) {
    for (OutEntry &e : dev->out) {
        if (e.fed < e.hdr->dwBufferLength) break;
        const bool newest = &e == &dev->out.back();
        if (e.end == kEndUnknown) {
            uint64_t at;
            if (MapperSoundAt(dev->decoder.get(), e.inEnd, &at)) e.end = at;
            else if (!starving) break;
            else if (newest) e.end = std::max(produced, dev->heard);
        }
        if (starving && !newest) e.end = std::min(e.end, dev->heard);
    }
}

size_t OutPull(WaveDevice *dev, uint8_t *dst, size_t n, bool mayDrain) {
    size_t got = 0;
    const bool placed = dev->decoder && MapperPlacesSound(dev->decoder.get());
    while (got < n) {
        if (!dev->decoder) {
            auto it = std::find_if(dev->out.begin(), dev->out.end(),
                                   [](const OutEntry &e) { return e.fed < e.hdr->dwBufferLength; });
            if (it == dev->out.end()) break;
            size_t k = std::min<size_t>(n - got, it->hdr->dwBufferLength - it->fed);
            memcpy(dst + got, it->hdr->lpData + it->fed, k);
            it->fed += (DWORD)k;
            got += k;
            continue;
        }
        if (dev->decodedOff < dev->decoded.size()) {
            size_t k = std::min(n - got, dev->decoded.size() - dev->decodedOff);
            memcpy(dst + got, dev->decoded.data() + dev->decodedOff, k);
            dev->decodedOff += k;
            got += k;
            continue;
        }
        dev->decoded.clear();
        dev->decodedOff = 0;
        // Sound read already but not decoded goes first, as much as the device wants now.
        if (placed && MapperDecodeWaiting(dev->decoder.get(), dev->decoded, n - got)) continue;
        uint64_t produced = dev->pulled + got;
        auto it = std::find_if(dev->out.begin(), dev->out.end(),
                               [](const OutEntry &e) { return e.fed < e.hdr->dwBufferLength; });
        if (it != dev->out.end()) {
            if (dev->drained) {
                MapperResume(dev->decoder.get());
                dev->drained = false;
            }
            // Headers wholly taken end where the next one starts.
            if (!placed)
                for (auto e = dev->out.begin(); e != it; ++e)
                    if (e->end == kEndUnknown) e->end = produced;
            size_t k = std::min<size_t>(16384, it->hdr->dwBufferLength - it->fed);
            MapperFeed(dev->decoder.get(), reinterpret_cast<const uint8_t *>(it->hdr->lpData) + it->fed, k,
                       dev->decoded, n - got);
            it->fed += (DWORD)k;
            dev->taken += k;
            it->inEnd = dev->taken;
            if (placed) continue;
            // A decoder that keeps nothing back has given all of this header's sound: it ends
            // there, and comes back when that has been heard, with no wait for the device to
            // go idle.
            if (it->fed == it->hdr->dwBufferLength && !MapperHoldsBack(dev->decoder.get()))
                for (auto e = dev->out.begin(); e != std::next(it); ++e)
                    if (e->end == kEndUnknown) e->end = produced + dev->decoded.size();
            continue;
        }
        // The device has run dry: what the decoder holds back is the end of
        // the last header.
        if (placed || !mayDrain || !OutEndPending(dev)) break;
        if (!dev->drained) {
            MapperDrain(dev->decoder.get(), dev->decoded);
            dev->drained = true;
        }
        for (auto &e : dev->out)
            if (e.end == kEndUnknown) e.end = produced + dev->decoded.size();
        if (dev->decoded.empty()) break;
    }
    if (placed) PlaceEnds(dev, got < n, dev->pulled + got);
    if (got) NotePeaks(dev, dst, got, dev->pulled);
    dev->pulled += got;
    return got;
}

void OutAdvanced(WaveDevice *dev, uint64_t heard) {
    dev->heard = heard;
    while (!dev->out.empty() && dev->out.front().end != kEndUnknown && dev->out.front().end <= heard) {
        WAVEHDR *hdr = dev->out.front().hdr;
        dev->out.pop_front();
        ReturnHeader(dev, hdr);
    }
    uint64_t keep = kPeakKeepMs * PcmByteRate(dev->pcm) / 1000;
    while (dev->peaks.size() > 1 && dev->peaks[1].start + keep < heard) dev->peaks.pop_front();
}

uint64_t OutQueuedBytes(WaveDevice *dev) {
    uint64_t pcm = dev->pulled - std::min(dev->heard, dev->pulled) + (dev->decoded.size() - dev->decodedOff);
    uint64_t input = 0;
    for (const OutEntry &e : dev->out) input += e.hdr->dwBufferLength - e.fed;
    if (!dev->decoder) return pcm + input;
    input += MapperWaitingInput(dev->decoder.get());
    // Compressed input counts at the record's rate.
    DWORD avg = dev->format.nAvgBytesPerSec;
    return pcm + (avg ? input * PcmByteRate(dev->pcm) / avg : 0);
}

bool OutEndPending(WaveDevice *dev) {
    return std::any_of(dev->out.begin(), dev->out.end(), [](const OutEntry &e) { return e.end == kEndUnknown; });
}

uint64_t OutNextEnd(WaveDevice *dev) { return dev->out.empty() ? kEndUnknown : dev->out.front().end; }

// Fills the queued headers from src; returns the bytes left over.
size_t FillInputHeaders(WaveDevice *dev, const uint8_t *src, size_t n) {
    while (n && !dev->in.empty()) {
        WAVEHDR *hdr = dev->in.front();
        size_t k = std::min<size_t>(n, hdr->dwBufferLength - hdr->dwBytesRecorded);
        memcpy(hdr->lpData + hdr->dwBytesRecorded, src, k);
        hdr->dwBytesRecorded += (DWORD)k;
        src += k;
        n -= k;
        if (hdr->dwBytesRecorded == hdr->dwBufferLength) {
            dev->in.pop_front();
            ReturnHeader(dev, hdr);
        }
    }
    return n;
}

void InPush(WaveDevice *dev, const uint8_t *src, size_t n) {
    dev->captured += n;
    size_t left = FillInputHeaders(dev, src, n);
    if (left == 0 || !(dev->started || dev->cutRunning)) return;
    const size_t limit = (size_t)(kInputHoldMs * PcmByteRate(dev->pcm) / 1000);
    size_t keep = std::min(left, limit > dev->held.size() ? limit - dev->held.size() : 0);
    keep -= keep % dev->pcm.nBlockAlign;
    const uint8_t *rest = src + (n - left);
    dev->held.insert(dev->held.end(), rest, rest + keep);
}

uint64_t InNextFull(WaveDevice *dev) {
    if (dev->in.empty()) return kEndUnknown;
    WAVEHDR *hdr = dev->in.front();
    return dev->captured + (hdr->dwBufferLength - hdr->dwBytesRecorded);
}

WaveDevice *MeterDevice() { return g_meter; }

}  // namespace plat::audio

using namespace plat::audio;

// ---- test interface (the parts the front end owns) ---------------------------

void TestAudioUseBackend(TestAudioBackend backend) { g_choice = backend; }
void TestSetAudioPostHook(TestAudioPostHook hook) { g_postHook = hook; }

// ---- wave output -------------------------------------------------------------

UINT WINAPI waveOutGetNumDevs(void) { return ChosenBackend()->numDevs(true); }

MMRESULT WINAPI waveOutGetDevCaps(UINT id, LPWAVEOUTCAPS caps, UINT cb) { return Caps(true, id, caps, cb); }

MMRESULT WINAPI waveOutOpen(HWAVEOUT *ph, UINT id, LPCWAVEFORMATEX pwfx, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
    uintptr_t h = 0;
    MMRESULT r = Open(true, ph ? &h : nullptr, id, pwfx, cb, inst, flags);
    if (r == MMSYSERR_NOERROR && ph && !(flags & WAVE_FORMAT_QUERY)) *ph = reinterpret_cast<HWAVEOUT>(h);
    return r;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT h) { return Close((uintptr_t)h, true); }

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT cb) {
    return Prepare((uintptr_t)h, true, hdr, cb);
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT cb) {
    return Unprepare((uintptr_t)h, true, hdr, cb);
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT h, LPWAVEHDR hdr, UINT cb) {
    MMRESULT r;
    WaveDevice *dev = QueueCheck((uintptr_t)h, true, hdr, cb, r);
    if (!dev) return r;
    Lock lock(dev->be);
    if (dev->be->fault && (r = dev->be->fault(dev, FAULT_QUEUE)) != MMSYSERR_NOERROR) return r;
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    uint64_t end = kEndUnknown;
    if (!dev->decoder) {
        // PCM ends where everything queued before it, and itself, has been heard.
        end = dev->pulled + hdr->dwBufferLength;
        for (const OutEntry &e : dev->out) end += e.hdr->dwBufferLength - e.fed;
    }
    dev->out.push_back(OutEntry{hdr, 0, end});
    if (!dev->paused) dev->be->kick(dev);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPause(HWAVEOUT h) {
    WaveDevice *dev = Find((uintptr_t)h, true);
    if (!dev) return MMSYSERR_INVALHANDLE;
    Lock lock(dev->be);
    if (dev->paused) return MMSYSERR_NOERROR;
    MMRESULT r = dev->be->pause(dev);
    if (r == MMSYSERR_NOERROR) dev->paused = true;
    return r;
}

MMRESULT WINAPI waveOutRestart(HWAVEOUT h) {
    WaveDevice *dev = Find((uintptr_t)h, true);
    if (!dev) return MMSYSERR_INVALHANDLE;
    Lock lock(dev->be);
    if (!dev->paused) return MMSYSERR_NOERROR;
    MMRESULT r = dev->be->fault ? dev->be->fault(dev, FAULT_START) : MMSYSERR_NOERROR;
    if (r != MMSYSERR_NOERROR) return r;
    r = dev->be->restart(dev);
    if (r != MMSYSERR_NOERROR) return r;
    dev->paused = false;
    dev->be->kick(dev);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT h) {
    WaveDevice *dev = Find((uintptr_t)h, true);
    if (!dev) return MMSYSERR_INVALHANDLE;
    Lock lock(dev->be);
    dev->be->flush(dev);
    std::deque<OutEntry> queued;
    queued.swap(dev->out);
    dev->decoded.clear();
    dev->decodedOff = 0;
    if (dev->decoder) MapperReset(dev->decoder.get());
    dev->drained = false;
    dev->pulled = dev->heard = 0;
    dev->taken = 0;
    dev->peaks.clear();
    for (OutEntry &e : queued) ReturnHeader(dev, e.hdr);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetPosition(HWAVEOUT h, LPMMTIME t, UINT cb) { return Position((uintptr_t)h, true, t, cb); }

// ---- wave input --------------------------------------------------------------

UINT WINAPI waveInGetNumDevs(void) { return ChosenBackend()->numDevs(false); }

MMRESULT WINAPI waveInGetDevCaps(UINT id, LPWAVEINCAPS caps, UINT cb) { return Caps(false, id, caps, cb); }

MMRESULT WINAPI waveInOpen(HWAVEIN *ph, UINT id, LPCWAVEFORMATEX pwfx, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
    uintptr_t h = 0;
    MMRESULT r = Open(false, ph ? &h : nullptr, id, pwfx, cb, inst, flags);
    if (r == MMSYSERR_NOERROR && ph && !(flags & WAVE_FORMAT_QUERY)) *ph = reinterpret_cast<HWAVEIN>(h);
    return r;
}

MMRESULT WINAPI waveInClose(HWAVEIN h) { return Close((uintptr_t)h, false); }

MMRESULT WINAPI waveInPrepareHeader(HWAVEIN h, LPWAVEHDR hdr, UINT cb) { return Prepare((uintptr_t)h, false, hdr, cb); }

MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN h, LPWAVEHDR hdr, UINT cb) {
    return Unprepare((uintptr_t)h, false, hdr, cb);
}

MMRESULT WINAPI waveInAddBuffer(HWAVEIN h, LPWAVEHDR hdr, UINT cb) {
    MMRESULT r;
    WaveDevice *dev = QueueCheck((uintptr_t)h, false, hdr, cb, r);
    if (!dev) return r;
    Lock lock(dev->be);
    if (dev->be->fault && (r = dev->be->fault(dev, FAULT_QUEUE)) != MMSYSERR_NOERROR) return r;
    // Input captured up to now goes to the headers already queued (or is
    // held when there are none); this one takes what is held, then fills on.
    dev->be->kick(dev);
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    hdr->dwBytesRecorded = 0;
    dev->in.push_back(hdr);
    if (!dev->held.empty()) {
        size_t left = FillInputHeaders(dev, dev->held.data(), dev->held.size());
        dev->held.erase(dev->held.begin(), dev->held.end() - (ptrdiff_t)left);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInStart(HWAVEIN h) {
    WaveDevice *dev = Find((uintptr_t)h, false);
    if (!dev) return MMSYSERR_INVALHANDLE;
    Lock lock(dev->be);
    if (dev->started) return MMSYSERR_NOERROR;
    MMRESULT r = dev->be->fault ? dev->be->fault(dev, FAULT_START) : MMSYSERR_NOERROR;
    if (r != MMSYSERR_NOERROR) return r;
    r = dev->be->start(dev);
    if (r == MMSYSERR_NOERROR) {
        dev->started = true;
        dev->cutRunning = false;
    }
    return r;
}

MMRESULT WINAPI waveInStop(HWAVEIN h) {
    WaveDevice *dev = Find((uintptr_t)h, false);
    if (!dev) return MMSYSERR_INVALHANDLE;
    Lock lock(dev->be);
    if (dev->started || dev->cutRunning) dev->be->stop(dev);
    dev->started = dev->cutRunning = false;
    // The header being filled comes back with what it holds; empty ones stay queued.
    if (!dev->in.empty() && dev->in.front()->dwBytesRecorded > 0) {
        WAVEHDR *hdr = dev->in.front();
        dev->in.pop_front();
        ReturnHeader(dev, hdr);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInReset(HWAVEIN h) {
    WaveDevice *dev = Find((uintptr_t)h, false);
    if (!dev) return MMSYSERR_INVALHANDLE;
    Lock lock(dev->be);
    // A running input is cut where it is, when the back-end can: what it
    // captures from here on is held for the start that normally follows at
    // once, so Pause and Continue lose nothing between the take that ends and
    // the next.  Otherwise the input stops and drops what it had not delivered.
    std::vector<uint8_t> after;
    const bool cut = dev->started && dev->be->cut;
    if (cut) {
        dev->be->cut(dev, after);
    } else {
        if (dev->started || dev->cutRunning) dev->be->stop(dev);
        dev->be->flush(dev);
    }
    dev->started = false;
    dev->cutRunning = cut;
    dev->captured = 0;
    dev->held.clear();
    std::deque<WAVEHDR *> queued;
    queued.swap(dev->in);
    for (WAVEHDR *hdr : queued) ReturnHeader(dev, hdr);
    if (!after.empty()) InPush(dev, after.data(), after.size() - after.size() % dev->pcm.nBlockAlign);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInGetPosition(HWAVEIN h, LPMMTIME t, UINT cb) { return Position((uintptr_t)h, false, t, cb); }
