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
#include "floor_source.h"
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

using namespace floorsrc;

namespace {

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
