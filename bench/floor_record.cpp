// The recording floor: the floor program's window with what a recorder shows while it records, a
// two-bar level meter and a one-line position text, over the least capture a recorder can do: a
// thread reads one buffer at a time from the sound server (44.1 kHz stereo 16-bit, buffers of
// 16384 frames, 371.5 ms, four of them queued at most), writes it to a WAVE file, takes its peak
// for the meter and has the window repainted.  So its CPU is what any Qt Widgets recorder that
// shows its level once per buffer needs on this machine, and --still (the window shown, never
// repainted until the end) is the capture's part of it alone.
//
//     keldap_bench_floor_record [--still] SECONDS OUT.wav
#include "floor_window.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint8_t kChannels = 2;
constexpr size_t kFrameBytes = 2 * kChannels;
constexpr size_t kBufferFrames = 16384;
constexpr size_t kBufferBytes = kBufferFrames * kFrameBytes;
constexpr size_t kBuffers = 4;

void Le32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

void Le16(unsigned char *p, uint16_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

// The 44-byte header of a 16-bit PCM WAVE file with this many bytes of sound.
void WaveHeader(unsigned char *h, uint32_t dataBytes) {
    memcpy(h, "RIFF", 4);
    Le32(h + 4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    Le32(h + 16, 16);
    Le16(h + 20, 1);
    Le16(h + 22, kChannels);
    Le32(h + 24, kRate);
    Le32(h + 28, (uint32_t)(kRate * kFrameBytes));
    Le16(h + 32, (uint16_t)kFrameBytes);
    Le16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    Le32(h + 40, dataBytes);
}

int status = 0;

// Records frames of sound into path; calls shown(left peak, right peak, frames so far) after
// each buffer.
template <typename Shown>
void Record(const char *path, uint64_t frames, Shown shown) {
    FILE *f = fopen(path, "wb");
    unsigned char header[44];
    WaveHeader(header, 0);
    if (!f || fwrite(header, 1, sizeof header, f) != sizeof header) {
        fprintf(stderr, "floor: cannot write %s\n", path);
        if (f) fclose(f);
        status = 1;
        return;
    }
    pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, kChannels};
    pa_buffer_attr attr;
    attr.maxlength = (uint32_t)(kBuffers * kBufferBytes);
    attr.fragsize = (uint32_t)kBufferBytes;
    attr.tlength = attr.prebuf = attr.minreq = (uint32_t)-1;
    int err = 0;
    pa_simple *s = pa_simple_new(nullptr, "floor", PA_STREAM_RECORD, nullptr, "recording", &spec, nullptr, &attr, &err);
    if (!s) {
        fprintf(stderr, "floor: %s\n", pa_strerror(err));
        fclose(f);
        status = 1;
        return;
    }
    std::vector<int16_t> buf(kBufferFrames * kChannels);
    uint64_t done = 0;
    bool ok = true;
    while (done < frames) {
        size_t n = (size_t)std::min<uint64_t>(kBufferFrames, frames - done);
        if (pa_simple_read(s, buf.data(), n * kFrameBytes, &err) < 0) {
            fprintf(stderr, "floor: %s\n", pa_strerror(err));
            ok = false;
            break;
        }
        // The highest and lowest sample of each channel, in 16 bits so that the compiler does it
        // eight samples at a time; the peak is the larger of the two magnitudes.
        int16_t hi[2] = {0, 0}, lo[2] = {0, 0};
        for (size_t i = 0; i < n * kChannels; i += kChannels) {
            for (size_t c = 0; c < kChannels; c++) {
                hi[c] = std::max(hi[c], buf[i + c]);
                lo[c] = std::min(lo[c], buf[i + c]);
            }
        }
        int peak[2] = {std::max((int)hi[0], -lo[0]), std::max((int)hi[1], -lo[1])};
        if (fwrite(buf.data(), kFrameBytes, n, f) != n) {
            fprintf(stderr, "floor: cannot write %s\n", path);
            ok = false;
            break;
        }
        done += n;
        shown(peak[0], peak[1], done);
    }
    pa_simple_free(s);
    WaveHeader(header, (uint32_t)(done * kFrameBytes));
    if (fseek(f, 0, SEEK_SET) || fwrite(header, 1, sizeof header, f) != sizeof header) ok = false;
    if (fclose(f)) ok = false;
    if (!ok) status = 1;
}

}  // namespace

int main(int argc, char **argv) {
    // The repaints are small; Qt would otherwise wait for the X server before each one while
    // the last shared-memory image is still being read.
    setenv("QT_XCB_NO_MITSHM", "1", 0);
    QApplication app(argc, argv);
    bool still = argc > 1 && !strcmp(argv[1], "--still");
    if (argc != 3 + still) {
        fprintf(stderr, "usage: %s [--still] SECONDS OUT.wav\n", argv[0]);
        return 2;
    }
    char *end;
    double seconds = strtod(argv[1 + still], &end);
    if (*end || !(seconds > 0) || seconds > 3600 * 3) {
        fprintf(stderr, "floor: not a number of seconds: %s\n", argv[1 + still]);
        return 2;
    }
    QMainWindow w;
    FillFloorWindow(w, app);
    auto *view = new LevelView(w.centralWidget());
    view->setGeometry(0, 60, 300, 48);
    w.show();
    std::thread capture([&]() {
        pthread_setname_np(pthread_self(), "capture");
        Record(argv[2 + still], (uint64_t)(seconds * kRate), [&](int left, int right, uint64_t frames) {
            view->Set(left, right, frames * 1000 / kRate);
            if (!still)
                QMetaObject::invokeMethod(
                    view, [view]() { view->update(); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    capture.join();
    return status;
}
