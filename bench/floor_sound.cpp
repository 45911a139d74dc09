// The first-sound floor: the floor program's window, then a file played through the sound server
// at once, with as little as a player can do: connect, open one playback stream with the server's
// default buffering (as paplay does), write the file as the stream takes it, drain, quit.  It makes
// and shows its window first and plays without waiting for the first paint, so its exec-to-sound is
// what any Qt Widgets program that shows a window before it opens its device needs on this machine.
//
//     keldap_bench_floor_sound [--early] FILE.wav
//     keldap_bench_floor_sound_decoders [--early] FILE.wav|FILE.mp3|FILE.ogg   (libmpg123 and libvorbisfile)
//
// The sound runs on a thread of its own so that the window keeps being served while it plays.
//
// --early overlaps everything but the window: a thread started first thing in main opens the file,
// connects to the server and creates the playback stream corked with its first buffers written,
// another reads the font configuration, and the stream is uncorked as soon as the window's show()
// returns.  That is the bound for a program that makes and shows its window before it is heard and
// does all else meanwhile.
#include "floor_window.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#ifdef FLOOR_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#ifdef FLOOR_DECODERS
#include <mpg123.h>
#include <vorbis/vorbisfile.h>
#endif

namespace {

// Something that fills a buffer with 16-bit interleaved samples; 0 at the end, -1 on an error.
struct Source {
    pa_sample_spec spec{PA_SAMPLE_S16LE, 0, 0};
    virtual ~Source() = default;
    virtual long Read(char *buf, size_t size) = 0;
};

uint32_t Le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t Le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }

// A RIFF WAVE file of 16-bit PCM: the chunks are walked up to "data", which is then read as it is.
struct WaveSource : Source {
    FILE *f = nullptr;
    uint64_t left = 0;
    ~WaveSource() override {
        if (f) fclose(f);
    }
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
                if (Le16(b) != 1 || Le16(b + 14) != 16) return false;
                spec.channels = (uint8_t)Le16(b + 2);
                spec.rate = Le32(b + 4);
                fmt = true;
                if (fseek(f, (long)(size - 16 + (size & 1)), SEEK_CUR)) return false;
            } else if (!memcmp(c, "data", 4)) {
                left = size;
                return fmt && pa_sample_spec_valid(&spec);
            } else if (fseek(f, (long)size + (size & 1), SEEK_CUR)) {
                return false;
            }
        }
    }
    long Read(char *buf, size_t size) override {
        if (size > left) size = (size_t)left;
        size_t n = fread(buf, 1, size, f);
        left -= n;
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
            if (done) return (long)done;
            if (rc == MPG123_DONE) return 0;
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) return -1;
        }
    }
};

struct VorbisSource : Source {
    OggVorbis_File vf{};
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
            long n = ov_read(&vf, buf, (int)size, 0, 2, 1, &section);
            if (n != OV_HOLE) return n < 0 ? -1 : n;
        }
    }
};
#endif

bool EndsWith(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)s[s.size() - n + i]) != tail[i]) return false;
    return true;
}

Source *OpenSource(const char *path) {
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

int status = 0;

void Play(const char *path) {
    Source *src = OpenSource(path);
    if (!src) {
        fprintf(stderr, "floor: cannot play %s\n", path);
        status = 1;
        return;
    }
    int err = 0;
    pa_simple *s =
        pa_simple_new(nullptr, "floor", PA_STREAM_PLAYBACK, nullptr, "playback", &src->spec, nullptr, nullptr, &err);
    if (!s) {
        fprintf(stderr, "floor: %s\n", pa_strerror(err));
        status = 1;
        delete src;
        return;
    }
    std::vector<char> buf(16384);
    long n;
    while ((n = src->Read(buf.data(), buf.size())) > 0) {
        if (pa_simple_write(s, buf.data(), (size_t)n, &err) < 0) break;
    }
    if (n < 0 || err) {
        fprintf(stderr, "floor: %s: %s\n", path, err ? pa_strerror(err) : "decoding failed");
        status = 1;
    } else {
        pa_simple_drain(s, &err);
    }
    pa_simple_free(s);
    delete src;
}

// The early player: set going before the toolkit, it waits for the window to be shown before the
// stream is uncorked.
class EarlyPlayer {
  public:
    void Shown() {
        std::lock_guard<std::mutex> lock(m_);
        shown_ = true;
        cv_.notify_all();
    }

    void Run(const char *path, QApplication *const *app) {
        Play(path);
        WaitShown();
        QMetaObject::invokeMethod(*app, &QApplication::quit, Qt::QueuedConnection);
    }

  private:
    void WaitShown() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return shown_; });
    }

    static void Signal(pa_threaded_mainloop *loop) { pa_threaded_mainloop_signal(loop, 0); }

    void Fail(const char *path, const char *what) {
        fprintf(stderr, "floor: %s: %s\n", path, what);
        status = 1;
    }

    // Writes what the stream takes now; false at the end of the file or on an error.
    bool Fill(pa_stream *st, Source *src, const char *path, bool *failed) {
        if (pa_stream_get_state(st) != PA_STREAM_READY) {
            Fail(path, "the stream ended");
            *failed = true;
            return false;
        }
        size_t room;
        while ((room = pa_stream_writable_size(st)) > 0 && room != (size_t)-1) {
            void *data;
            size_t size = room;
            if (pa_stream_begin_write(st, &data, &size) < 0 || !size) {
                Fail(path, "cannot write to the stream");
                *failed = true;
                return false;
            }
            long n = src->Read((char *)data, size - size % pa_frame_size(&src->spec));
            if (n <= 0) {
                pa_stream_cancel_write(st);
                if (n < 0) {
                    Fail(path, "decoding failed");
                    *failed = true;
                }
                return false;
            }
            if (pa_stream_write(st, data, (size_t)n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                Fail(path, "cannot write to the stream");
                *failed = true;
                return false;
            }
        }
        return true;
    }

    void Play(const char *path) {
        Source *src = OpenSource(path);
        if (!src) {
            Fail(path, "cannot play it");
            return;
        }
        pa_threaded_mainloop *loop = pa_threaded_mainloop_new();
        pa_context *ctx = pa_context_new(pa_threaded_mainloop_get_api(loop), "floor");
        pa_context_set_state_callback(
            ctx, [](pa_context *, void *l) { Signal((pa_threaded_mainloop *)l); }, loop);
        pa_threaded_mainloop_lock(loop);
        pa_stream *st = nullptr;
        bool failed = false;
        if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 || pa_threaded_mainloop_start(loop) < 0) {
            failed = true;
        } else {
            pa_context_state_t cs;
            while ((cs = pa_context_get_state(ctx)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(cs))
                pa_threaded_mainloop_wait(loop);
            failed = cs != PA_CONTEXT_READY;
        }
        if (!failed) {
            st = pa_stream_new(ctx, "playback", &src->spec, nullptr);
            auto wake = [](pa_stream *, void *l) { Signal((pa_threaded_mainloop *)l); };
            auto wakeSize = [](pa_stream *, size_t, void *l) { Signal((pa_threaded_mainloop *)l); };
            pa_stream_set_state_callback(st, wake, loop);
            pa_stream_set_write_callback(st, wakeSize, loop);
            // The server's default buffering, as the other floor and paplay have.
            if (pa_stream_connect_playback(st, nullptr, nullptr, PA_STREAM_START_CORKED, nullptr, nullptr) < 0) {
                failed = true;
            } else {
                pa_stream_state_t ss;
                while ((ss = pa_stream_get_state(st)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(ss))
                    pa_threaded_mainloop_wait(loop);
                failed = ss != PA_STREAM_READY;
            }
        }
        if (failed) {
            Fail(path, pa_strerror(pa_context_errno(ctx)));
        } else {
            bool more = Fill(st, src, path, &failed);
            pa_threaded_mainloop_unlock(loop);
            WaitShown();
            pa_threaded_mainloop_lock(loop);
            pa_operation_unref(pa_stream_cork(st, 0, nullptr, nullptr));
            while (more) {
                more = Fill(st, src, path, &failed);
                if (more) pa_threaded_mainloop_wait(loop);
            }
            if (!failed) {
                pa_operation *o = pa_stream_drain(
                    st, [](pa_stream *, int, void *l) { Signal((pa_threaded_mainloop *)l); }, loop);
                while (o && pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
                if (o) pa_operation_unref(o);
            }
        }
        if (st) {
            pa_stream_disconnect(st);
            pa_stream_unref(st);
        }
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        delete src;
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool shown_ = false;
};

int RunEarly(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s [--early] FILE\n", argv[0]);
        return 2;
    }
    static EarlyPlayer player;
    QApplication *app = nullptr;
    // Named, so that a profile shows which thread the time went to.
    std::thread sound([&]() {
        pthread_setname_np(pthread_self(), "early-sound");
        player.Run(argv[2], &app);
    });
#ifdef FLOOR_FONTCONFIG
    std::thread fonts([]() {
        pthread_setname_np(pthread_self(), "fonts");
        FcInit();
    });
#endif
    QApplication a(argc, argv);
    app = &a;
#ifdef FLOOR_FONTCONFIG
    fonts.join();
#endif
    QMainWindow w;
    FillFloorWindow(w, a);
    w.show();
    player.Shown();
    a.exec();
    sound.join();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && !strcmp(argv[1], "--early")) return RunEarly(argc, argv);
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s [--early] FILE\n", argv[0]);
        return 2;
    }
    QMainWindow w;
    FillFloorWindow(w, app);
    w.show();
    std::thread sound([&]() {
        Play(argv[1]);
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    sound.join();
    return status;
}
