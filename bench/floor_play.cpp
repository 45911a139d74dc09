// The playing floor: the floor program's window with what a player shows while it plays, a two-bar
// level meter and a one-line position text, over the least a player that plays buffer by buffer
// can do: a thread reads one buffer (16384 frames at 44.1 kHz, 371.5 ms, KELDAP's default) at a
// time, takes its peak and hands it to the sound server through libpulse's simple API, which
// returns once the server has taken it; the server is asked to keep about three buffers queued and
// to ask for one at a time, so the thread wakes once per buffer, and after each buffer the window
// is repainted with the level and position then heard.  So its CPU is what any Qt Widgets player
// that shows its level once per buffer needs on this machine, and --still (the window shown, never
// repainted) is the playing's part of it alone.
//
//     keldap_bench_floor_play [--still] FILE.wav
//     keldap_bench_floor_play_decoders [--still] FILE.wav|FILE.mp3|FILE.ogg   (libmpg123 and libvorbisfile)
#include "floor_source.h"
#include "floor_window.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <vector>

using namespace floorsrc;

namespace {

constexpr uint64_t kBufferFramesAt44k = 16384;
constexpr size_t kQueued = 3;  // buffers the server keeps queued

int status = 0;

// Fills buf from src up to its size in whole frames; the bytes read, 0 at the end, -1 on an error.
long ReadBuffer(Source *src, std::vector<char> &buf, size_t frameBytes) {
    size_t have = 0;
    while (have < buf.size()) {
        long n = src->Read(buf.data() + have, buf.size() - have);
        if (n < 0) return -1;
        if (n == 0) break;
        have += (size_t)n;
    }
    return (long)(have - have % frameBytes);
}

// The larger magnitude of the highest and lowest sample of the first two channels (of the only
// one, for mono, shown on both bars).
void Peaks(const int16_t *s, size_t frames, unsigned channels, int peak[2]) {
    int16_t hi[2] = {0, 0}, lo[2] = {0, 0};
    if (channels == 2) {
        // In 16 bits and by a fixed stride, so that the compiler does it eight samples at a time.
        for (size_t i = 0; i < frames * 2; i += 2) {
            for (size_t c = 0; c < 2; c++) {
                hi[c] = std::max(hi[c], s[i + c]);
                lo[c] = std::min(lo[c], s[i + c]);
            }
        }
    } else {
        for (size_t i = 0; i < frames; i++) {
            for (unsigned c = 0; c < std::min(channels, 2u); c++) {
                hi[c] = std::max(hi[c], s[i * channels + c]);
                lo[c] = std::min(lo[c], s[i * channels + c]);
            }
        }
        if (channels == 1) hi[1] = hi[0], lo[1] = lo[0];
    }
    for (int c = 0; c < 2; c++) peak[c] = std::max((int)hi[c], -lo[c]);
}

// Plays path; calls shown(left peak, right peak, milliseconds heard) after each buffer is taken.
template <typename Shown>
void Play(const char *path, Shown shown) {
    Source *src = OpenSource(path);
    if (!src) {
        fprintf(stderr, "floor: cannot play %s\n", path);
        status = 1;
        return;
    }
    const size_t frameBytes = pa_frame_size(&src->spec);
    const uint64_t bufferFrames = std::max<uint64_t>(1, kBufferFramesAt44k * src->spec.rate / 44100);
    pa_buffer_attr attr;
    attr.maxlength = (uint32_t)-1;
    attr.tlength = (uint32_t)(kQueued * bufferFrames * frameBytes);
    attr.minreq = (uint32_t)(bufferFrames * frameBytes);
    attr.prebuf = (uint32_t)-1;
    attr.fragsize = (uint32_t)-1;
    int err = 0;
    pa_simple *s =
        pa_simple_new(nullptr, "floor", PA_STREAM_PLAYBACK, nullptr, "playback", &src->spec, nullptr, &attr, &err);
    if (!s) {
        fprintf(stderr, "floor: %s\n", pa_strerror(err));
        status = 1;
        delete src;
        return;
    }
    // The peaks of the buffers still queued, by the frame each starts at, so that the meter shows
    // what is heard rather than what was just handed over.
    struct Queued {
        uint64_t start;
        int peak[2];
    };
    std::vector<Queued> queued;
    std::vector<char> buf(bufferFrames * frameBytes);
    uint64_t written = 0;
    long n;
    while ((n = ReadBuffer(src, buf, frameBytes)) > 0) {
        Queued q{written, {0, 0}};
        Peaks((const int16_t *)buf.data(), (size_t)n / frameBytes, src->spec.channels, q.peak);
        if (pa_simple_write(s, buf.data(), (size_t)n, &err) < 0) break;
        written += (uint64_t)n / frameBytes;
        queued.push_back(q);
        int lerr;
        pa_usec_t latency = pa_simple_get_latency(s, &lerr);
        uint64_t behind = latency == (pa_usec_t)-1 ? 0 : latency * src->spec.rate / 1000000;
        uint64_t heard = written > behind ? written - behind : 0;
        while (queued.size() > 1 && queued[1].start <= heard) queued.erase(queued.begin());
        shown(queued[0].peak[0], queued[0].peak[1], heard * 1000 / src->spec.rate);
    }
    if (n < 0 || err) {
        fprintf(stderr, "floor: %s: %s\n", path, err ? pa_strerror(err) : "reading failed");
        status = 1;
    } else if (pa_simple_drain(s, &err) < 0) {
        fprintf(stderr, "floor: %s: %s\n", path, pa_strerror(err));
        status = 1;
    } else {
        shown(0, 0, written * 1000 / src->spec.rate);
    }
    pa_simple_free(s);
    delete src;
}

}  // namespace

int main(int argc, char **argv) {
    // The repaints are small; Qt would otherwise wait for the X server before each one while
    // the last shared-memory image is still being read.
    setenv("QT_XCB_NO_MITSHM", "1", 0);
    QApplication app(argc, argv);
    bool still = argc > 1 && !strcmp(argv[1], "--still");
    if (argc != 2 + still) {
        fprintf(stderr, "usage: %s [--still] FILE\n", argv[0]);
        return 2;
    }
    QMainWindow w;
    FillFloorWindow(w, app);
    auto *view = new LevelView(w.centralWidget());
    view->setGeometry(0, 60, 300, 48);
    w.show();
    std::thread sound([&]() {
        pthread_setname_np(pthread_self(), "playback");
        Play(argv[1 + still], [&](int left, int right, uint64_t ms) {
            view->Set(left, right, ms);
            if (!still)
                QMetaObject::invokeMethod(
                    view, [view]() { view->update(); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    sound.join();
    return status;
}
