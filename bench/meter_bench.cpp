// One meter update (the level scan of a buffer and the drawing of both bars) in each of the four
// styles, with and without the level warning, as a share of the buffer period it must fit in; and
// the scan alone against a loop that only reads the same bytes (the floor), per megabyte.
//
// Each benchmark reports the counter period_share: the update's time over the time that one
// streaming buffer plays (44.1 kHz 16-bit stereo, the default deltatime).
#include "display/display.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "platform/test_ui.h"
#include "resources/resources.h"
#include "shell/shell.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<BYTE> g_samples;
HDC g_dc;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    TestUiStart(true, &KeldapResources);
    WNDCLASS wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = TestInstance();
    wc.lpszClassName = "MeterBench";
    RegisterClass(&wc);
    hInstance = TestInstance();
    CharUnit = 8;
    LineUnit = 12;
    scale = 1;
    WinVersion = 0x0A00;
    MainWindow = CreateWindow("MeterBench", "KELDAP", WS_OVERLAPPEDWINDOW, 0, 0, 37 * 8, 28 * 12, nullptr, nullptr,
                              TestInstance(), nullptr);
    deltatime = 4096;
    PeakHold = 1;
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 176400;
    SetCurrentFormat(&f);
    SetBufferSizes(&f);
    // A loud stereo tone, so every segment of the meter is drawn.
    g_samples.resize(1 << 20);
    for (size_t i = 0; i + 3 < g_samples.size(); i += 4) {
        short v = (short)(30000 * std::sin(i / 4 * 2 * M_PI * 440 / 44100.0));
        memcpy(&g_samples[i], &v, 2);
        memcpy(&g_samples[i + 2], &v, 2);
    }
    Buffers[0].data = g_samples.data();
    g_dc = GetDC(MainWindow);
}

void MeterUpdate(benchmark::State &state) {
    Setup();
    display = (short)(state.range(0) & 1);
    smooth = (short)((state.range(0) >> 1) & 1);
    levelwarning = (short)state.range(1);
    ScanStep = 1;  // the worst case: every frame scanned
    const DWORD bytes = std::min<DWORD>(BufferSize ? BufferSize : 65536, (DWORD)g_samples.size());
    for (auto _ : state) {
        HoldLevelLeft = HoldLevelRight = 0;
        benchmark::DoNotOptimize(ShowBufferLevel(0, g_dc, bytes));
    }
    const double period = bytes / 176400.0;
    state.counters["period_share"] =
        benchmark::Counter(period, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(display ? "dB" : "linear") + (smooth ? " continuous" : " segments") +
                   (levelwarning ? ", levelwarning" : ""));
}
BENCHMARK(MeterUpdate)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

void ScanPerMegabyte(benchmark::State &state) {
    Setup();
    WORD left = 0, right = 0;
    for (auto _ : state) {
        ScanLevels(g_samples.data(), (DWORD)g_samples.size(), 3, 1, &left, &right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)g_samples.size());
}
BENCHMARK(ScanPerMegabyte)->Unit(benchmark::kMicrosecond);

// The floor: read every sample once and keep something of it.
void ReadPerMegabyte(benchmark::State &state) {
    Setup();
    for (auto _ : state) {
        unsigned sum = 0;
        const short *p = reinterpret_cast<const short *>(g_samples.data());
        for (size_t i = 0; i < g_samples.size() / 2; i++) sum += (unsigned)p[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)g_samples.size());
}
BENCHMARK(ReadPerMegabyte)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
