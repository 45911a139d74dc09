// Plays a WAVE file or records for a while through the stand-in's wave
// devices, the way the program does (four headers of 64 KiB in turn), and
// prints its own CPU seconds and peak RSS as one JSON line.
//   keldap_bench_audio play FILE.wav
//   keldap_bench_audio record SECONDS FILE.wav
#include <sys/resource.h>

#include <chrono>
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

namespace {

// This mutex guards g_done, which the device thread fills through Post and the main thread empties
// through Next. Play and Record run on that exchange: they queue headers on the device, wait for
// one to come back, then refill or drain it and queue it again.
std::mutex g_mu;
std::condition_variable g_cv;
std::deque<WAVEHDR *> g_done;

// Stands in for the window queue: the device thread hands headers to main.
BOOL Post(HWND, UINT, WPARAM, LPARAM l) {
    std::lock_guard<std::mutex> g(g_mu);
    g_done.push_back(reinterpret_cast<WAVEHDR *>(l));
    g_cv.notify_one();
    return TRUE;
}

WAVEHDR *Next() {
    std::unique_lock<std::mutex> g(g_mu);
    // The predicate is tested under the lock, so a header posted before the wait began is still
    // found and a spurious wake-up goes back to waiting. After five seconds with an empty queue
    // the result is null, which both callers treat as a failed run.
    if (!g_cv.wait_for(g, std::chrono::seconds(5), [] { return !g_done.empty(); })) return nullptr;
    WAVEHDR *h = g_done.front();
    g_done.pop_front();
    return h;
}

constexpr size_t kBuf = 65536;
HWND Window() { return reinterpret_cast<HWND>(1); }

bool ReadWave(const char *path, WAVEFORMATEX &fmt, std::vector<char> &data) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    char riff[12];
    bool ok = fread(riff, 1, 12, f) == 12 && !memcmp(riff, "RIFF", 4) && !memcmp(riff + 8, "WAVE", 4);
    while (ok) {
        char id[4];
        uint32_t size;
        if (fread(id, 1, 4, f) != 4 || fread(&size, 4, 1, f) != 1) break;
        if (!memcmp(id, "fmt ", 4)) {
            fmt = WAVEFORMATEX{};
            // Takes the 16 common bytes and skips any extension plus the pad byte that follows an
            // odd-sized chunk. A size of 18 skips 2 bytes, and cbSize keeps the zero set above.
            ok = size >= 16 && fread(&fmt, 1, 16, f) == 16 && fseek(f, size - 16 + (size & 1), SEEK_CUR) == 0;
        } else if (!memcmp(id, "data", 4)) {
            data.resize(size);
            ok = fread(data.data(), 1, size, f) == size;
            fclose(f);
            return ok;
        } else {
            fseek(f, size + (size & 1), SEEK_CUR);
        }
    }
    fclose(f);
    return false;
}

int Play(const char *path) {
    WAVEFORMATEX fmt;
    std::vector<char> data;
    if (!ReadWave(path, fmt, data)) return fprintf(stderr, "cannot read %s\n", path), 1;
    HWAVEOUT h;
    if (waveOutOpen(&h, WAVE_MAPPER, &fmt, (DWORD_PTR)Window(), 0, CALLBACK_WINDOW))
        return fprintf(stderr, "no output\n"), 1;
    WAVEHDR hdrs[4] = {};
    size_t next = 0, out = 0;
    auto write = [&](WAVEHDR &hd) {
        // The header points straight into data without a copy, so the vector must not be resized
        // while headers are queued.
        hd.lpData = data.data() + next;
        hd.dwBufferLength = (DWORD)std::min(kBuf, data.size() - next);
        next += hd.dwBufferLength;
        waveOutPrepareHeader(h, &hd, sizeof hd);
        waveOutWrite(h, &hd, sizeof hd);
        out++;
    };
    for (auto &hd : hdrs)
        if (next < data.size()) write(hd);
    // out counts the headers the device holds. With 300000 bytes, four full buffers take 262144,
    // and the first header to return carries the remaining 37856. After that out falls to zero and
    // the loop ends. Empty data skips the loop.
    while (out > 0) {
        WAVEHDR *hd = Next();
        if (!hd) return fprintf(stderr, "a header did not come back\n"), 1;
        out--;
        // A header is unprepared before write changes its pointer and length and prepares it
        // again.
        waveOutUnprepareHeader(h, hd, sizeof *hd);
        if (next < data.size()) write(*hd);
    }
    waveOutClose(h);
    return 0;
}

int Record(double seconds, const char *path) {
    WAVEFORMATEX fmt = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    HWAVEIN h;
    if (waveInOpen(&h, WAVE_MAPPER, &fmt, (DWORD_PTR)Window(), 0, CALLBACK_WINDOW))
        return fprintf(stderr, "no input\n"), 1;
    std::vector<char> bufs(4 * kBuf);
    WAVEHDR hdrs[4] = {};
    for (int i = 0; i < 4; i++) {
        hdrs[i].lpData = bufs.data() + i * kBuf;
        hdrs[i].dwBufferLength = kBuf;
        waveInPrepareHeader(h, &hdrs[i], sizeof(WAVEHDR));
        waveInAddBuffer(h, &hdrs[i], sizeof(WAVEHDR));
    }
    FILE *f = fopen(path, "wb");
    if (!f) return 1;
    char header[44] = {};
    // Reserves the header's 44 bytes with zeros; the real sizes are known once recording ends, and
    // the header is then written over them.
    fwrite(header, 1, 44, f);
    // Rounds down to whole 4-byte frames: 1.00001 seconds gives 176401 bytes, cut to 176400.
    uint64_t want = (uint64_t)(seconds * 176400) / 4 * 4, got = 0;
    waveInStart(h);
    while (got < want) {
        WAVEHDR *hd = Next();
        if (!hd) return fprintf(stderr, "input stalled\n"), 1;
        // Cuts the last buffer to the length asked for: for 88200 bytes, a full first buffer gives
        // 65536 and the next contributes 22664.
        size_t n = std::min<uint64_t>(hd->dwBytesRecorded, want - got);
        fwrite(hd->lpData, 1, n, f);
        got += n;
        // The buffer and its length are unchanged, so the header can be queued again without a new
        // prepare.
        waveInAddBuffer(h, hd, sizeof *hd);
    }
    // Reset makes the device give up the headers still queued, which has to happen before they can
    // be unprepared.
    waveInReset(h);
    for (auto &hd : hdrs) waveInUnprepareHeader(h, &hd, sizeof hd);
    waveInClose(h);
    uint32_t data = (uint32_t)got, riff = 36 + data, fmtLen = 16;
    memcpy(header, "RIFF", 4), memcpy(header + 4, &riff, 4), memcpy(header + 8, "WAVEfmt ", 8);
    memcpy(header + 16, &fmtLen, 4), memcpy(header + 20, &fmt, 16), memcpy(header + 36, "data", 4),
        memcpy(header + 40, &data, 4);
    fseek(f, 0, SEEK_SET);
    fwrite(header, 1, 44, f);
    fclose(f);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    TestAudioReset();
    TestAudioUseBackend(TEST_AUDIO_PULSE);
    TestSetAudioPostHook(Post);
    int rc;
    if (argc == 3 && !strcmp(argv[1], "play")) rc = Play(argv[2]);
    else if (argc == 4 && !strcmp(argv[1], "record")) rc = Record(atof(argv[2]), argv[3]);
    else return fprintf(stderr, "usage: %s play FILE.wav | record SECONDS FILE.wav\n", argv[0]), 2;
    // RUSAGE_SELF covers every thread of the process, so device threads running in it count too,
    // as does the reading or writing of the file.
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    printf("{\"cpu\": %.3f, \"rss_kb\": %ld}\n", cpu, ru.ru_maxrss);
    return rc;
}
