// Back-end `pulse`: PulseAudio's asynchronous API on its threaded main loop.
//
// The main-loop thread owns the audio: playback pulls PCM out of the queued
// headers in the stream's write callback and returns headers once the
// server's latency says they have been heard; capture pushes what the
// read callback peeks into the queued input headers.  So a busy UI thread
// only delays refilling, never the sound, for as long as the queued headers last.
//
// The back-end lock is the main loop's lock.  The connection is begun as
// the program starts (prepare) and completes on the main-loop thread while
// the window system is set up; the first device call waits for it only if it
// is not done yet.  Device lists are made on demand from the UI thread (those
// of the first moments are asked for as soon as the connection is ready).  No
// server reachable means no devices (both counts 0), retried at most every
// few seconds.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "backend.h"
#include "pulse_dyn.h"

namespace plat::audio {
namespace {

// tlength: what the server keeps queued.  Headers come back by what has
// been heard, not by what was sent, so a deep buffer costs no accuracy and
// lets the server wake us seldom; a reset drops it at once.  But the sink
// reads ahead by the latency the stream asks for (tlength less twice
// minreq), and headers that hold less sound than that would all be read at
// once and leave the sink dry while they wait to be heard: so the target
// follows the sound the queued headers hold, up to this much.
constexpr uint64_t kPlaybackTargetMs = 1000;
constexpr uint64_t kPlaybackTargetMinMs = 20;
constexpr uint64_t kPrebufMs = 20;  // prebuf: what must be there before playing starts
// The first data of a play (and after an underflow or a reset) goes out on its
// own, this much of it, and the stream starts with it; the rest of the
// server's request follows from the loop at once.  So the first sound does not
// wait for the decoding of a whole request (a second of Vorbis is a few
// milliseconds), and what is written first outlasts that decoding many times.
constexpr uint64_t kFirstPieceMs = 100;
// minreq: the least the server asks for at a time.  Each request wakes the
// loop; asking for 0.4 s keeps the wake-ups few while the rest of the
// target stays queued.
constexpr uint64_t kPlaybackRequestMs = 400;
// fragsize: how often captured data arrives.  With several headers queued,
// as much as the smallest of them holds: the source hands over what it has
// captured about once per fragment, and the headers follow one another from
// the start of the stream (and from a cut, which falls between two
// fragments), so a fragment mostly completes a header just as its last
// sample is in: one wake-up per header, and no header later than one
// fragment.  A single header (a recording on memory, whose position is read
// between headers) and long ones come in pieces of half a header, so the
// position moves along.  Within bounds: short headers must not mean a
// wake-up per millisecond.
constexpr uint64_t kCaptureFragmentMs = 50;  // before any header is known
constexpr uint64_t kCaptureFragmentMinMs = 10;
constexpr uint64_t kCaptureWholeMaxMs = 600;     // headers up to this come whole
constexpr uint64_t kCaptureFragmentMaxMs = 250;  // pieces of the others
constexpr uint64_t kRetryUs = 3000000;           // between connection attempts
constexpr pa_usec_t kRecheckUs = 250000;         // header check when no end is known yet
// Idle this long with a header still held by the decoder: the stream has
// ended, so the decoder is flushed.  Longer than the program takes to
// queue its headers one after another.
constexpr pa_usec_t kIdleDrainUs = 40000;
// Playback timing (what the server has read, and when) is asked for by the
// program rather than by the library's own timer, which would wake the loop
// every second and a half for it, and then again for the answer.  Asked for
// on a server's request, ahead of the data that answers it, the answer mostly
// comes while that data is still being sent: no wake-up of its own.  At once
// after what makes the server's figures old (a start, a pause, a flush), and
// on the header timer when no request has come for a while (the end of a play).
constexpr pa_usec_t kTimingEveryUs = 1500000;
constexpr pa_usec_t kTimingLateUs = 3000000;
// A stream that should be playing but is not yet (the sink is waking up) is
// asked again after this, twice as long each time up to the last, so the
// position starts moving as soon as the sound does.
constexpr pa_usec_t kTimingRetryFirstUs = 10000;
constexpr pa_usec_t kTimingRetryLastUs = 320000;
// A cut waits at most this long for what the server still held for the
// stream when it answered (it comes at the socket's pace, normally at once).
constexpr pa_usec_t kCutWaitUs = 500000;

pa_threaded_mainloop *g_loop = nullptr;
pa_context *g_ctx = nullptr;
bool g_ready = false;
pa_usec_t g_lastAttempt = 0;
bool g_toldNoServer = false;

struct DeviceInfo {
    std::string name, description;
    int channels;
};

struct PulseStream {
    WaveDevice *dev;
    pa_stream *stream = nullptr;
    pa_sample_spec spec{};
    pa_time_event *timer = nullptr;
    pa_time_event *rest = nullptr;             // fills the rest of a request after a start's first piece
    bool restDue = false;                      // that fill is still to come
    pa_usec_t timerAt = 0;                     // when the timer is due (0: not set or fired)
    pa_usec_t idleSince = 0;                   // when the device was last found with nothing left to play
    bool underflow = false;                    // the server has read all our data...
    pa_operation *underflowTiming = nullptr;   // the timing asked for after an underflow report
    pa_usec_t underflowAt = 0;                 // ...by then; heard once the sink's latency has passed too
    bool started = false;                      // playing has been started since the open, an underflow or a reset
    int64_t base = 0;                          // the stream's read index where byte 0 of our positions lies
    bool frozen = false;                       // paused: the position stays where the pause found it
    uint32_t fragsize = 0;                     // capture: the fragment size asked for
    uint32_t tlength = 0;                      // playback: the target asked for
    pa_operation *timing = nullptr;            // playback: the timing asked for, until it comes
    pa_usec_t timingAt = 0;                    // when it was last asked for
    pa_time_event *retime = nullptr;           // asks again while the stream has not begun to play
    pa_usec_t retimeUs = 0;                    // after this (0: not due)
    std::vector<uint8_t> *afterCut = nullptr;  // capture: a cut is under way...
    bool cutReached = false;                   // ...and the server has answered it: new input goes to *afterCut,
    size_t cutLeft = 0;                        // after this much that the server had captured before its answer
    bool cutWaitOver = false;
};

struct ServerDefaults {
    std::string sink, source;
};

// What a list's entry and the server's answer say, as the program keeps them.
template <class INFO>
DeviceInfo DeviceOf(const INFO *i) {
    return {i->name ? i->name : "", i->description ? i->description : "", i->sample_spec.channels};
}
void ReadDefaults(const pa_server_info *i, ServerDefaults *d) {
    d->sink = i->default_sink_name ? i->default_sink_name : "";
    d->source = i->default_source_name ? i->default_source_name : "";
}

// The device lists as the program starts.  The connection begun by prepare
// asks for them on the main-loop thread as soon as it is ready, while the
// window system is still being set up, so the first device calls (the
// program lists its devices and the default ones right after its window
// appears) find them there instead of asking the server request by request.
// They answer only the calls of the first moments: older than this, a list
// is asked for again.
constexpr pa_usec_t kStartListsUs = 1000000;

struct StartLists {
    bool wanted = false;  // asked for by prepare, not yet requested
    int pending = 0;      // replies still to come
    bool failed = false;
    pa_usec_t at = 0;  // when the last reply came (0: none to use)
    std::vector<DeviceInfo> sinks, sources;
    ServerDefaults defaults;
};
StartLists g_start;

void StartListDone(bool ok) {
    if (!ok) g_start.failed = true;
    if (g_start.pending > 0 && --g_start.pending == 0 && !g_start.failed) g_start.at = pa_rtclock_now();
    pa_threaded_mainloop_signal(g_loop, 0);
}

template <class INFO>
void OnStartList(pa_context *, const INFO *i, int eol, void *u) {
    if (eol) return StartListDone(eol > 0);
    ((std::vector<DeviceInfo> *)u)->push_back(DeviceOf(i));
}

void OnStartServer(pa_context *, const pa_server_info *i, void *) {
    if (i) ReadDefaults(i, &g_start.defaults);
    StartListDone(i != nullptr);
}

// Main-loop thread, lock held: the connection is ready, so the start lists
// are asked for all at once.
void RequestStartLists() {
    g_start.wanted = false;
    g_start.pending = 3;
    pa_operation *ops[] = {
        pa_context_get_sink_info_list(g_ctx, OnStartList<pa_sink_info>, &g_start.sinks),
        pa_context_get_source_info_list(g_ctx, OnStartList<pa_source_info>, &g_start.sources),
        pa_context_get_server_info(g_ctx, OnStartServer, nullptr),
    };
    for (pa_operation *op : ops) {
        if (op) pa_operation_unref(op);
        else StartListDone(false);
    }
}

// Lock held, connected: the start lists when they are still fresh (waiting
// for replies already asked for), else nullptr.
const StartLists *FreshStartLists() {
    while (g_start.pending > 0 && g_ctx && PA_CONTEXT_IS_GOOD(pa_context_get_state(g_ctx)))
        pa_threaded_mainloop_wait(g_loop);
    if (!g_start.at) return nullptr;
    if (pa_rtclock_now() - g_start.at >= kStartListsUs) {
        g_start = StartLists{};
        return nullptr;
    }
    return &g_start;
}

void OnContextState(pa_context *c, void *) {
    if (g_start.wanted && c == g_ctx && pa_context_get_state(c) == PA_CONTEXT_READY) RequestStartLists();
    pa_threaded_mainloop_signal(g_loop, 0);
}

void Disconnect() {
    if (g_ctx) {
        pa_context_disconnect(g_ctx);
        pa_context_unref(g_ctx);
        g_ctx = nullptr;
    }
    g_ready = false;
    g_start = StartLists{};
}

// The first time no server answers, the terminal hears why the window has
// no devices, and how to try the program anyway.
void TellNoServer() {
    if (g_toldNoServer) return;
    g_toldNoServer = true;
    std::fputs("keldap: no sound server (PulseAudio or PipeWire) was found, so there are no devices.\n"
               "keldap: to try the program without one, start it as: KELDAP_AUDIO=sim keldap\n",
               stderr);
}

// Lock held.  Begins connecting unless a connection exists or is under way,
// or the last attempt was too recent; does not wait.
void BeginConnect() {
    if (g_ctx) return;
    pa_usec_t now = pa_rtclock_now();
    if (g_lastAttempt && now - g_lastAttempt < kRetryUs) return;
    g_lastAttempt = now;
    g_ctx = pa_context_new(pa_threaded_mainloop_get_api(g_loop), "KELDAP");
    if (!g_ctx) return;
    pa_context_set_state_callback(g_ctx, OnContextState, nullptr);
    if (pa_context_connect(g_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Disconnect();
        TellNoServer();
    }
}

// Lock held.  True when the context is ready (connecting, or waiting for the
// connection under way, if need be).
bool Connected() {
    if (g_ready && g_ctx && pa_context_get_state(g_ctx) == PA_CONTEXT_READY) return true;
    if (g_ready) Disconnect();  // the server went away; try afresh
    BeginConnect();
    if (!g_ctx) return false;
    for (;;) {
        pa_context_state_t st = pa_context_get_state(g_ctx);
        if (st == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(st)) {
            Disconnect();
            TellNoServer();
            return false;
        }
        pa_threaded_mainloop_wait(g_loop);
    }
    g_ready = true;
    return true;
}

// Prepare's work (opening the library, starting the loop, beginning the
// connection) runs on a thread of its own while the window system starts;
// every other entry waits for it to be done first.
std::shared_future<void> g_prepared;

void AwaitPrepare() {
    if (g_prepared.valid()) g_prepared.wait();
}

// The library is there (opened now if need be).
bool LibraryLoaded() {
    AwaitPrepare();
    return pulsedyn::Load();
}

void StartLoop() {
    if (g_loop || !pulsedyn::Load()) return;
    g_loop = pa_threaded_mainloop_new();
    if (g_loop && pa_threaded_mainloop_start(g_loop) < 0) {
        pa_threaded_mainloop_free(g_loop);
        g_loop = nullptr;
    }
}

void EnsureLoop() {
    AwaitPrepare();
    StartLoop();
}

void Lock() {
    AwaitPrepare();
    if (g_loop) pa_threaded_mainloop_lock(g_loop);
}
void Unlock() {
    if (g_loop) pa_threaded_mainloop_unlock(g_loop);
}

// Runs an operation to its end (lock held, UI thread).
void Wait(pa_operation *op) {
    if (!op) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(g_loop);
    pa_operation_unref(op);
}

template <class INFO>
void Collect(const INFO *i, int eol, std::vector<DeviceInfo> *out) {
    if (eol) {
        pa_threaded_mainloop_signal(g_loop, 0);
        return;
    }
    out->push_back(DeviceOf(i));
}
void OnSink(pa_context *, const pa_sink_info *i, int eol, void *u) { Collect(i, eol, (std::vector<DeviceInfo> *)u); }
void OnSource(pa_context *, const pa_source_info *i, int eol, void *u) {
    Collect(i, eol, (std::vector<DeviceInfo> *)u);
}

void OnServer(pa_context *, const pa_server_info *i, void *u) {
    if (i) ReadDefaults(i, (ServerDefaults *)u);
    pa_threaded_mainloop_signal(g_loop, 0);
}

// Lock held.  Sinks (output) or sources, monitors included.
std::vector<DeviceInfo> List(bool output) {
    std::vector<DeviceInfo> v;
    if (!Connected()) return v;
    if (const StartLists *start = FreshStartLists()) return output ? start->sinks : start->sources;
    if (output) Wait(pa_context_get_sink_info_list(g_ctx, OnSink, &v));
    else Wait(pa_context_get_source_info_list(g_ctx, OnSource, &v));
    return v;
}

void Prepare() {
    if (g_prepared.valid() || g_loop) return;
    g_prepared = std::async(std::launch::async, [] {
                     StartLoop();
                     if (!g_loop) return;
                     pa_threaded_mainloop_lock(g_loop);
                     if (!g_ctx) g_start.wanted = true;
                     BeginConnect();
                     pa_threaded_mainloop_unlock(g_loop);
                 }).share();
}

UINT NumDevs(bool output) {
    EnsureLoop();
    if (!g_loop) return 0;
    Lock();
    UINT n = (UINT)List(output).size();
    Unlock();
    return n;
}

MMRESULT Caps(bool output, UINT id, char *name, size_t size, DWORD *formats, WORD *channels) {
    Lock();
    std::vector<DeviceInfo> v = List(output);
    const DeviceInfo *d = nullptr;
    if (id == WAVE_MAPPER) {
        ServerDefaults def;
        if (Connected()) {
            if (const StartLists *start = FreshStartLists()) def = start->defaults;
            else Wait(pa_context_get_server_info(g_ctx, OnServer, &def));
        }
        const std::string &want = output ? def.sink : def.source;
        for (const DeviceInfo &i : v)
            if (i.name == want) d = &i;
        if (!d && !v.empty()) d = &v[0];
    } else if (id < v.size()) {
        d = &v[id];
    }
    if (!d) {
        Unlock();
        return MMSYSERR_BADDEVICEID;
    }
    snprintf(name, size, "%s", d->description.empty() ? d->name.c_str() : d->description.c_str());
    // Cut at a whole UTF-8 character.
    size_t n = strlen(name);
    if (n + 1 == size)
        while (n > 0 && ((unsigned char)name[n] & 0xC0) == 0x80) name[--n] = 0;
    if (n > 0 && ((unsigned char)name[n - 1] & 0xC0) == 0xC0) name[n - 1] = 0;
    *formats = 0xFFF;
    *channels = (WORD)std::clamp(d->channels, 1, 2);
    Unlock();
    return MMSYSERR_NOERROR;
}

MMRESULT Query(bool output, UINT id, const WAVEFORMATEX &pcm) {
    if (!LibraryLoaded()) return MMSYSERR_BADDEVICEID;
    pa_sample_spec ss{pcm.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, pcm.nSamplesPerSec,
                      (uint8_t)pcm.nChannels};
    if (!pa_sample_spec_valid(&ss)) return WAVERR_BADFORMAT;
    Lock();
    bool ok = Connected() && (id == WAVE_MAPPER || id < List(output).size());
    Unlock();
    return ok ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
}

// The latency includes the sink's, which stays even once the stream has
// run out; after an underflow everything pulled has been heard.
// The stream byte index being heard now: what the server has read, less
// what still sits in the sink, moved on by the time since the report.
// -1 until the server has reported.
int64_t HeardIndex(PulseStream *ps) {
    const pa_timing_info *ti = pa_stream_get_timing_info(ps->stream);
    if (!ti || ti->read_index_corrupt) return -1;
    int64_t h = ti->read_index - (int64_t)pa_usec_to_bytes(ti->sink_usec, &ps->spec);
    if (ti->playing) h += (int64_t)pa_usec_to_bytes(pa_timeval_age(&ti->timestamp), &ps->spec);
    return h;
}

uint64_t Heard(PulseStream *ps) {
    WaveDevice *dev = ps->dev;
    if (ps->frozen) return dev->heard;
    const pa_timing_info *ti = pa_stream_get_timing_info(ps->stream);
    if (ps->underflow && ti && pa_rtclock_now() - ps->underflowAt >= ti->sink_usec)
        return std::max(dev->pulled, dev->heard);
    int64_t idx = HeardIndex(ps);
    if (idx < 0) return dev->heard;
    uint64_t h = idx > ps->base ? (uint64_t)(idx - ps->base) : 0;
    h = std::min(h, dev->pulled);
    h -= h % dev->pcm.nBlockAlign;
    return std::max(h, dev->heard);
}

void OnTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *u);

bool AskTiming(PulseStream *ps, pa_usec_t age);

void OnRetime(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *u) { AskTiming((PulseStream *)u, 0); }

void OnTiming(pa_stream *s, int success, void *u) {
    auto *ps = (PulseStream *)u;
    if (ps->timing) {
        pa_operation_unref(ps->timing);
        ps->timing = nullptr;
    }
    const pa_timing_info *ti = success ? pa_stream_get_timing_info(s) : nullptr;
    if (!ti || ti->playing || !ps->started || ps->frozen || ps->dev->paused) {
        ps->retimeUs = 0;
        return;
    }
    ps->retimeUs = ps->retimeUs ? std::min(ps->retimeUs * 2, kTimingRetryLastUs) : kTimingRetryFirstUs;
    const pa_usec_t at = pa_rtclock_now() + ps->retimeUs;
    if (ps->retime) pa_context_rttime_restart(g_ctx, ps->retime, at);
    else ps->retime = pa_context_rttime_new(g_ctx, at, OnRetime, ps);
}

// Asks the server for fresh timing unless that was done within `age` (0: now),
// or an answer is still to come; true when it was asked.
bool AskTiming(PulseStream *ps, pa_usec_t age) {
    pa_usec_t now = pa_rtclock_now();
    if (ps->timing || (age && ps->timingAt && now - ps->timingAt < age)) return false;
    ps->timingAt = now;
    ps->timing = pa_stream_update_timing_info(ps->stream, OnTiming, ps);
    return true;
}

// After a start, a cork or a flush: asked at once, and a stream not yet
// playing is asked again from the shortest wait on.
void AskTimingAfresh(PulseStream *ps) {
    if (AskTiming(ps, 0)) ps->retimeUs = 0;
}

void CancelTiming(PulseStream *ps) {
    if (!ps->timing) return;
    pa_operation_cancel(ps->timing);
    pa_operation_unref(ps->timing);
    ps->timing = nullptr;
}

void Fill(PulseStream *ps, size_t want, bool mayDrain = false);

// Returns the headers heard by now and sets the timer for the next one.
void Advance(PulseStream *ps) {
    WaveDevice *dev = ps->dev;
    uint64_t heard = Heard(ps);
    OutAdvanced(dev, heard);
    if (dev->out.empty() || dev->paused) return;
    pa_usec_t now = pa_rtclock_now();
    uint64_t end = OutNextEnd(dev);
    pa_usec_t delay = kRecheckUs;
    if (heard >= dev->pulled && OutEndPending(dev)) {
        if (!ps->idleSince) ps->idleSince = now;
        if (now - ps->idleSince >= kIdleDrainUs) {
            ps->idleSince = 0;
            size_t room = pa_stream_writable_size(ps->stream);
            Fill(ps, room == (size_t)-1 || room == 0 ? 4096 : room, true);
            return;  // Fill advances again
        }
        delay = kIdleDrainUs - (now - ps->idleSince) + 1000;
    } else {
        ps->idleSince = 0;
        // A known end is due when its sound has been heard at the stream's rate; a stream held
        // up meanwhile (prebuffering, a stall) only makes the timer find it not yet heard, and
        // it waits for the rest.  So no check is made before then.
        if (end != kEndUnknown && end > heard) delay = pa_bytes_to_usec(end - heard, &ps->spec) + 2000;
        else if (end != kEndUnknown) delay = 2000;
    }
    pa_usec_t at = now + delay;
    // Each write of the stream comes here (the server asks every few tens of milliseconds); a
    // timer already due within a millisecond of the new time is left as it is, which spares the
    // loop a wake-up for nothing.
    if (ps->timer && ps->timerAt && at + 1000 >= ps->timerAt && at <= ps->timerAt + 1000) return;
    ps->timerAt = at;
    if (ps->timer) pa_context_rttime_restart(g_ctx, ps->timer, at);
    else ps->timer = pa_context_rttime_new(g_ctx, at, OnTimer, ps);
}

void OnTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *u) {
    auto *ps = (PulseStream *)u;
    ps->timerAt = 0;
    if (!ps->dev->paused) AskTiming(ps, kTimingLateUs);
    Advance(ps);
}

void OnRestDue(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *u) {
    auto *ps = (PulseStream *)u;
    ps->restDue = false;
    size_t room = pa_stream_writable_size(ps->stream);
    if (room != (size_t)-1 && room > 0) Fill(ps, room);
}

// Fills what the server asks for; when the headers run dry, starts playing
// whatever is buffered even if it is less than the prebuffer.
void Fill(PulseStream *ps, size_t want, bool mayDrain) {
    bool dry = false, wrote = false;
    // A start writes its first piece now and the rest on the loop's next turn,
    // after what was written has gone to the server.
    size_t later = 0;
    if (!ps->started && !mayDrain && !ps->dev->paused) {
        size_t first = pa_usec_to_bytes(kFirstPieceMs * 1000, &ps->spec);
        first -= first % ps->dev->pcm.nBlockAlign;
        if (first && want > first) {
            later = want - first;
            want = first;
        }
    }
    while (want > 0) {
        void *buf = nullptr;
        size_t n = want;
        if (pa_stream_begin_write(ps->stream, &buf, &n) < 0 || !buf || n == 0) break;
        n -= n % ps->dev->pcm.nBlockAlign;
        size_t got = n ? OutPull(ps->dev, (uint8_t *)buf, n, mayDrain) : 0;
        if (got == 0) {
            pa_stream_cancel_write(ps->stream);
            dry = true;
            break;
        }
        pa_stream_write(ps->stream, buf, got, nullptr, 0, PA_SEEK_RELATIVE);
        ps->underflow = false;
        wrote = true;
        want -= std::min(want, got);
        if (got < n) {
            dry = true;
            break;
        }
    }
    // Start at once rather than wait for the prebuffer: on the first data,
    // after an underflow, and when what is left is all there is.  Never on
    // an empty buffer: the server would play silence in place of what follows.
    if (wrote && (dry || !ps->started) && !ps->dev->paused) {
        if (pa_operation *op = pa_stream_trigger(ps->stream, nullptr, nullptr)) pa_operation_unref(op);
        AskTimingAfresh(ps);
        ps->started = true;
        if (later && !dry) {
            ps->restDue = true;
            if (ps->rest) pa_context_rttime_restart(g_ctx, ps->rest, pa_rtclock_now());
            else ps->rest = pa_context_rttime_new(g_ctx, pa_rtclock_now(), OnRestDue, ps);
        }
    }
    Advance(ps);
}

void OnWrite(pa_stream *, size_t nbytes, void *u) {
    auto *ps = (PulseStream *)u;
    AskTiming(ps, kTimingEveryUs);
    Fill(ps, nbytes);
}

// An underflow report may be older than our last write: fresh timing
// tells whether the server really has read everything.
void OnUnderflowTiming(pa_stream *s, int success, void *u) {
    auto *ps = (PulseStream *)u;
    if (ps->underflowTiming) {
        pa_operation_unref(ps->underflowTiming);
        ps->underflowTiming = nullptr;
    }
    const pa_timing_info *ti = success ? pa_stream_get_timing_info(s) : nullptr;
    if (ti && ti->read_index >= ti->write_index) {
        ps->underflow = true;
        ps->underflowAt = pa_rtclock_now();
        ps->started = false;
    }
    Advance(ps);
}

// The request is kept, so that a close before the answer (the last header back
// at the end of a play) cancels it: its answer would reach a stream already gone.
void CancelUnderflowTiming(PulseStream *ps) {
    if (!ps->underflowTiming) return;
    pa_operation_cancel(ps->underflowTiming);
    pa_operation_unref(ps->underflowTiming);
    ps->underflowTiming = nullptr;
}

void OnUnderflow(pa_stream *s, void *u) {
    auto *ps = (PulseStream *)u;
    CancelUnderflowTiming(ps);
    ps->underflowTiming = pa_stream_update_timing_info(s, OnUnderflowTiming, u);
}

void OnRead(pa_stream *s, size_t, void *u) {
    auto *ps = (PulseStream *)u;
    const void *data;
    size_t n;
    while (pa_stream_peek(s, &data, &n) == 0 && n > 0) {
        // A hole in the stream reads as silence, so positions stay true.
        std::vector<uint8_t> zero;
        if (!data) zero.assign(n, ps->dev->pcm.wBitsPerSample == 8 ? 0x80 : 0);
        const uint8_t *p = data ? (const uint8_t *)data : zero.data();
        if (ps->afterCut && ps->cutReached) {
            const size_t before = std::min(n, ps->cutLeft);
            if (before) {
                InPush(ps->dev, p, before);
                ps->cutLeft -= before;
                if (!ps->cutLeft) pa_threaded_mainloop_signal(g_loop, 0);
            }
            ps->afterCut->insert(ps->afterCut->end(), p + before, p + n);
        } else {
            InPush(ps->dev, p, n);
        }
        pa_stream_drop(s);
    }
}

void OnCutReached(pa_stream *s, int, void *u) {
    auto *ps = (PulseStream *)u;
    OnRead(s, 0, ps);  // what came before the answer still belongs to the take that ends
    // So does what the server had captured by then but not yet sent: after
    // the program was held up (stopped, swapped out) that can be most of a second.
    const pa_timing_info *ti = pa_stream_get_timing_info(s);
    ps->cutLeft = 0;
    if (ti && !ti->write_index_corrupt && !ti->read_index_corrupt && ti->write_index > ti->read_index) {
        const size_t left = (size_t)std::min<int64_t>(ti->write_index - ti->read_index,
                                                      (int64_t)pa_usec_to_bytes(10 * PA_USEC_PER_SEC, &ps->spec));
        ps->cutLeft = left - left % ps->dev->pcm.nBlockAlign;
    }
    ps->cutReached = true;
    pa_threaded_mainloop_signal(g_loop, 0);
}

void OnCutWaitOver(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *u) {
    ((PulseStream *)u)->cutWaitOver = true;
    pa_threaded_mainloop_signal(g_loop, 0);
}

void OnStreamState(pa_stream *, void *) { pa_threaded_mainloop_signal(g_loop, 0); }
void OnFlushed(pa_stream *, int, void *) { pa_threaded_mainloop_signal(g_loop, 0); }

void Forget(PulseStream *ps) {
    CancelUnderflowTiming(ps);
    CancelTiming(ps);
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(g_loop);
    for (pa_time_event **t : {&ps->timer, &ps->rest, &ps->retime})
        if (*t) {
            api->time_free(*t);
            *t = nullptr;
        }
    if (ps->stream) {
        pa_stream_set_state_callback(ps->stream, nullptr, nullptr);
        pa_stream_set_write_callback(ps->stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(ps->stream, nullptr, nullptr);
        pa_stream_set_read_callback(ps->stream, nullptr, nullptr);
        pa_stream_disconnect(ps->stream);
        pa_stream_unref(ps->stream);
        ps->stream = nullptr;
    }
}

MMRESULT Open(WaveDevice *dev) {
    if (!Connected()) return MMSYSERR_NODRIVER;
    std::string name;
    if (dev->id != WAVE_MAPPER) {
        std::vector<DeviceInfo> v = List(dev->output);
        if (dev->id >= v.size()) return MMSYSERR_BADDEVICEID;
        name = v[dev->id].name;
    }
    auto *ps = new PulseStream{dev};
    const WAVEFORMATEX &f = dev->pcm;
    ps->spec = {f.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, f.nSamplesPerSec, (uint8_t)f.nChannels};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, f.nChannels, PA_CHANNEL_MAP_DEFAULT);
    ps->stream = pa_stream_new(g_ctx, dev->output ? "KELDAP playback" : "KELDAP recording", &ps->spec, &map);
    if (!ps->stream) {
        delete ps;
        return MMSYSERR_NOMEM;
    }
    pa_stream_set_state_callback(ps->stream, OnStreamState, ps);
    pa_buffer_attr attr;
    attr.maxlength = (uint32_t)-1;
    attr.tlength = (uint32_t)-1;
    attr.prebuf = (uint32_t)-1;
    attr.minreq = (uint32_t)-1;
    attr.fragsize = (uint32_t)-1;
    int rc;
    if (dev->output) {
        attr.tlength = ps->tlength = (uint32_t)pa_usec_to_bytes(kPlaybackTargetMs * 1000, &ps->spec);
        // Start as soon as a little is there: a short sound must not wait for a full buffer.
        attr.prebuf = (uint32_t)pa_usec_to_bytes(kPrebufMs * 1000, &ps->spec);
        attr.minreq = (uint32_t)pa_usec_to_bytes(kPlaybackRequestMs * 1000, &ps->spec);
        pa_stream_set_write_callback(ps->stream, OnWrite, ps);
        pa_stream_set_underflow_callback(ps->stream, OnUnderflow, ps);
        // No timing updates of the library's own (see kTimingEveryUs).
        rc = pa_stream_connect_playback(ps->stream, name.empty() ? nullptr : name.c_str(), &attr, PA_STREAM_NOFLAGS,
                                        nullptr, nullptr);
    } else {
        attr.fragsize = ps->fragsize = (uint32_t)pa_usec_to_bytes(kCaptureFragmentMs * 1000, &ps->spec);
        pa_stream_set_read_callback(ps->stream, OnRead, ps);
        rc = pa_stream_connect_record(ps->stream, name.empty() ? nullptr : name.c_str(), &attr,
                                      (pa_stream_flags_t)(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY));
    }
    while (rc == 0) {
        pa_stream_state_t st = pa_stream_get_state(ps->stream);
        if (st == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(st)) rc = -1;
        else pa_threaded_mainloop_wait(g_loop);
    }
    if (rc != 0) {
        Forget(ps);
        delete ps;
        return MMSYSERR_ALLOCATED;
    }
    dev->bedata = ps;
    return MMSYSERR_NOERROR;
}

void Close(WaveDevice *dev) {
    auto *ps = (PulseStream *)dev->bedata;
    Forget(ps);
    delete ps;
    dev->bedata = nullptr;
}

// The playback buffering for the sound the headers queued now hold (see
// kPlaybackTargetMs): minreq is two fifths of the target, so the sink reads
// ahead by a fifth of it.  Changed only when the queue has moved well away
// from what the target was made for, so a steady play asks seldom.
void FitTarget(PulseStream *ps) {
    uint64_t queued = OutQueuedBytes(ps->dev);
    uint64_t lo = pa_usec_to_bytes(kPlaybackTargetMinMs * 1000, &ps->spec);
    uint64_t hi = pa_usec_to_bytes(kPlaybackTargetMs * 1000, &ps->spec);
    uint64_t want = std::clamp<uint64_t>(queued, lo, hi);
    want -= want % ps->dev->pcm.nBlockAlign;
    // A queue that has grown to the full target gets it, however close the last fit was: a
    // play settles there, and the full target means the fewest requests.
    const bool nearLast = want * 4 > (uint64_t)ps->tlength * 3 && want * 2 < (uint64_t)ps->tlength * 3;
    if (want == 0 || want == ps->tlength || (nearLast && want < hi - hi % ps->dev->pcm.nBlockAlign)) return;
    ps->tlength = (uint32_t)want;
    pa_buffer_attr attr;
    attr.maxlength = (uint32_t)-1;
    attr.fragsize = (uint32_t)-1;
    attr.tlength = ps->tlength;
    attr.minreq = std::max<uint32_t>(ps->dev->pcm.nBlockAlign,
                                     (uint32_t)(want * 2 / 5 / ps->dev->pcm.nBlockAlign * ps->dev->pcm.nBlockAlign));
    attr.prebuf = std::min<uint32_t>((uint32_t)pa_usec_to_bytes(kPrebufMs * 1000, &ps->spec), attr.tlength);
    if (pa_operation *op = pa_stream_set_buffer_attr(ps->stream, &attr, nullptr, nullptr)) pa_operation_unref(op);
}

void Kick(WaveDevice *dev) {
    auto *ps = (PulseStream *)dev->bedata;
    if (!dev->output) return;
    FitTarget(ps);
    // The rest of a start's first request is the loop's to fill, once the first piece has
    // gone out: filled here it would hold the first piece back while it is decoded.
    if (ps->restDue) return;
    size_t room = pa_stream_writable_size(ps->stream);
    if (room != (size_t)-1 && room > 0) Fill(ps, room);
    else Advance(ps);
}

void Cork(PulseStream *ps, int on) {
    if (pa_operation *op = pa_stream_cork(ps->stream, on, nullptr, nullptr)) pa_operation_unref(op);
    if (ps->dev->output) {
        CancelTiming(ps);  // an answer asked for before the cork would tell of the stream before it
        AskTimingAfresh(ps);
    }
}

MMRESULT Pause(WaveDevice *dev) {
    auto *ps = (PulseStream *)dev->bedata;
    dev->heard = Heard(ps);
    ps->frozen = true;
    Cork(ps, 1);
    return MMSYSERR_NOERROR;
}

MMRESULT Restart(WaveDevice *dev) {
    auto *ps = (PulseStream *)dev->bedata;
    ps->frozen = false;
    Cork(ps, 0);
    return MMSYSERR_NOERROR;
}

void Flush(WaveDevice *dev) {
    auto *ps = (PulseStream *)dev->bedata;
    ps->started = ps->underflow = false;
    // The server drops what it has not read; new data goes in at the read index.
    if (dev->output) {
        const pa_timing_info *ti = pa_stream_get_timing_info(ps->stream);
        if (ti && !ti->read_index_corrupt) {
            ps->base = ti->read_index;
            if (ti->playing) ps->base += (int64_t)pa_usec_to_bytes(pa_timeval_age(&ti->timestamp), &ps->spec);
        }
    }
    if (dev->output) {
        if (pa_operation *op = pa_stream_flush(ps->stream, nullptr, nullptr)) pa_operation_unref(op);
        CancelTiming(ps);
        AskTimingAfresh(ps);
        return;
    }
    // Capture (corked already): what the server sent before the flush still
    // arrives before its reply and belongs to the old take, so it goes into
    // the headers the reset is about to return, not into the next take.
    Wait(pa_stream_flush(ps->stream, OnFlushed, nullptr));
    OnRead(ps->stream, 0, ps);
}

// Capture, reset while running: the stream runs on.  Corking it and
// uncorking it again would lose what the source captures in between, and a
// monitor source keeps its newest sound back across a cork and hands it over
// after the uncork, into the next take.  A round trip marks the moment: what
// the server sent before its answer belongs to the take that ends, what it
// sends after it to the next, once what the server had captured before its
// answer and still held for the stream has come too.
void Cut(WaveDevice *dev, std::vector<uint8_t> &after) {
    auto *ps = (PulseStream *)dev->bedata;
    ps->afterCut = &after;
    ps->cutReached = false;
    ps->cutLeft = 0;
    Wait(pa_stream_update_timing_info(ps->stream, OnCutReached, ps));
    OnRead(ps->stream, 0, ps);
    if (ps->cutReached && ps->cutLeft) {
        ps->cutWaitOver = false;
        pa_time_event *wait = pa_context_rttime_new(g_ctx, pa_rtclock_now() + kCutWaitUs, OnCutWaitOver, ps);
        while (wait && ps->cutLeft && !ps->cutWaitOver) pa_threaded_mainloop_wait(g_loop);
        if (wait) pa_threaded_mainloop_get_api(g_loop)->time_free(wait);
        OnRead(ps->stream, 0, ps);
    }
    ps->afterCut = nullptr;
    ps->cutReached = false;
    ps->cutLeft = 0;
}

// The fragment size for the headers queued now (see kCaptureFragmentMs).
void FitFragment(PulseStream *ps) {
    WaveDevice *dev = ps->dev;
    if (dev->in.empty()) return;
    DWORD smallest = dev->in.front()->dwBufferLength;
    for (WAVEHDR *hdr : dev->in) smallest = std::min(smallest, hdr->dwBufferLength);
    uint64_t lo = pa_usec_to_bytes(kCaptureFragmentMinMs * 1000, &ps->spec);
    uint64_t whole = pa_usec_to_bytes(kCaptureWholeMaxMs * 1000, &ps->spec);
    uint64_t hi = pa_usec_to_bytes(kCaptureFragmentMaxMs * 1000, &ps->spec);
    uint64_t want = dev->in.size() > 1 && smallest <= whole ? std::max<uint64_t>(smallest, lo)
                                                            : std::clamp<uint64_t>(smallest / 2, lo, hi);
    want -= want % dev->pcm.nBlockAlign;
    if (want == 0 || want == ps->fragsize) return;
    ps->fragsize = (uint32_t)want;
    pa_buffer_attr attr;
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = (uint32_t)-1;
    attr.fragsize = ps->fragsize;
    if (pa_operation *op = pa_stream_set_buffer_attr(ps->stream, &attr, nullptr, nullptr)) pa_operation_unref(op);
}

MMRESULT Start(WaveDevice *dev) {
    if (!dev->output) FitFragment((PulseStream *)dev->bedata);
    Cork((PulseStream *)dev->bedata, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT Stop(WaveDevice *dev) {
    Cork((PulseStream *)dev->bedata, 1);
    return MMSYSERR_NOERROR;
}

uint64_t Position(WaveDevice *dev) {
    if (!dev->output) return dev->captured;
    return Heard((PulseStream *)dev->bedata);
}

}  // namespace

const Backend kPulseBackend = {
    "pulse", Lock,  Unlock, NumDevs, Caps,     Query,   Open,    Close,   Kick, Pause,
    Restart, Flush, Start,  Stop,    Position, nullptr, nullptr, Prepare, Cut,
};

}  // namespace plat::audio
