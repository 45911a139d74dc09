// Level analysis: the peak search of a buffer region, the hold and maximum
// update, the pacing of streaming updates and the adaptation of the
// sampling stride to the time an update may cost.
#include "display/internal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

WORD ScanStep = 1;
WORD HoldLevelLeft, HoldLevelRight;
WORD MaxLevel;
LONG OverCount;
DWORD LastMeterTime;
DWORD PrevUpdateStart;

void ResetLevelState(void) {
    ScanStep = 1;
    HoldLevelLeft = HoldLevelRight = 0;
    MaxLevel = 0;
    OverCount = 0;
    LastMeterTime = 0;
    PrevUpdateStart = 0;
}

// Largest stride; and the fewest frames of a window that a scan examines.
#define MAX_SCAN_STEP 16000
#define MIN_FRAMES_PER_WINDOW 32

static WORD Level8(BYTE b) { return (WORD)std::abs((int)b - 128); }

static WORD Level16(const BYTE *p) {
    int s = (int16_t)(WORD)(p[0] | (p[1] << 8));
    return (WORD)std::abs(s);  // -32768 gives 32768
}

// Scans of every sample (stride 1, the usual case and always with the level
// warning) go over blocks with a running maximum and minimum per position in
// the block, which the compiler turns into vector instructions; the positions
// are folded into the channels at the end (even positions left, odd right in
// stereo, as frames never straddle a block).  `count` samples, whole frames.
// T is the sample type: uint8_t (silence at 128) or int16_t (silence at 0).
template <typename T>
static void ScanEvery(const BYTE *data, DWORD count, bool stereo, WORD *left, WORD *right) {
    constexpr int N = 32 / sizeof(T);
    constexpr int Zero = sizeof(T) == 1 ? 128 : 0;
    T hi[N], lo[N];
    for (int j = 0; j < N; j++) hi[j] = lo[j] = (T)Zero;
    DWORD i = 0;
    for (; i + N <= count; i += N) {
        T v[N];
        memcpy(v, data + sizeof(T) * i, sizeof v);
        for (int j = 0; j < N; j++) {
            const T x = v[j];
            hi[j] = x > hi[j] ? x : hi[j];
            lo[j] = x < lo[j] ? x : lo[j];
        }
    }
    int l = 0, r = 0;
    for (int j = 0; j < N; j++) {
        const int m = std::max(hi[j] - Zero, Zero - lo[j]);  // -32768 gives 32768
        int &c = (stereo && (j & 1)) ? r : l;
        c = std::max(c, m);
    }
    for (; i < count; i++) {
        T x;
        memcpy(&x, data + sizeof(T) * i, sizeof x);
        const int m = std::abs(x - Zero);
        int &c = (stereo && (i & 1)) ? r : l;
        c = std::max(c, m);
    }
    *left = (WORD)l;
    *right = (WORD)r;
}

void ScanLevels(const BYTE *data, DWORD bytes, WORD layout, WORD step, WORD *left, WORD *right) {
    WORD l = 0, r = 0;
    DWORD s = step ? step : 1;
    if (data && s == 1 && std::endian::native == std::endian::little) {
        switch (layout & 3) {
        case 0: ScanEvery<uint8_t>(data, bytes, false, left, right); return;
        case 1: ScanEvery<int16_t>(data, bytes / 2, false, left, right); return;
        case 2: ScanEvery<uint8_t>(data, bytes / 2 * 2, true, left, right); return;
        case 3: ScanEvery<int16_t>(data, bytes / 4 * 2, true, left, right); return;
        }
    }
    if (data) {
        switch (layout & 3) {
        case 0:
            for (DWORD p = 0; p < bytes; p += s) l = std::max(l, Level8(data[p]));
            break;
        case 1:
            for (DWORD p = 0; p < bytes / 2; p += s) l = std::max(l, Level16(data + 2 * p));
            break;
        case 2:  // frames of two bytes; only whole frames are read
            for (DWORD p = 0; p + 1 < bytes; p += 2 * s) {
                l = std::max(l, Level8(data[p]));
                r = std::max(r, Level8(data[p + 1]));
            }
            break;
        case 3:  // frames of two words
            for (DWORD p = 0; p + 1 < bytes / 2; p += 2 * s) {
                l = std::max(l, Level16(data + 2 * p));
                r = std::max(r, Level16(data + 2 * p + 2));
            }
            break;
        }
    }
    *left = l;
    *right = r;
}

WORD UpdateHold(WORD level, WORD hold, WORD delta) {
    if (level > MaxLevel) MaxLevel = level;
    if (PeakHold == 1) {
        if (display == 0) hold = (WORD)(delta / 4 < hold ? hold - delta / 4 : 0);  // 1/64 of full scale
        else hold = (WORD)(hold * 0.97 + 0.25);                                    // about -0.26 dB
    }
    if (hold < level) hold = level;
    if (level > 16 * delta - 2) hold = (WORD)(17 * delta);  // the mark sits in the over box
    return hold;
}

static void DrawLevelMessage(HDC dc, const char *japanese, UINT english, bool whiteOnBlack) {
    if (whiteOnBlack) {
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, OPAQUE);
    }
    DrawTextAt(dc, 3 * CharUnit, 14 * LineUnit + LineUnit / 2, JapaneseUi ? japanese : LoadText(english));
}

static DWORD ShowMixerLevel(HDC dc) {
    if (!MixerLibrary || !MixerHandle || !pmixerGetControlDetails || WinVersion < WINVER_395) {
        DrawLevelMessage(dc, "レベル表示不可", 98, true);
        return 0;
    }
    bool stereo = (SampleLayout & 2) != 0;
    MIXERCONTROLDETAILS_SIGNED values[2] = {{0}, {0}};
    MIXERCONTROLDETAILS details = {};
    details.cbStruct = sizeof details;
    details.dwControlID = PeakControlId;
    details.cChannels = stereo ? 2 : 1;
    details.cMultipleItems = 0;
    details.cbDetails = sizeof values[0];
    details.paDetails = values;
    if (pmixerGetControlDetails(MixerHandle, &details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) {
        DrawLevelMessage(dc, "現在値を獲得できない", 36, false);
        return 0;
    }
    // The magnitude's low 16 bits are the level.
    WORD left = (WORD)std::llabs((long long)values[0].lValue), right = (WORD)std::llabs((long long)values[1].lValue);
    if (stereo) {
        DrawMeterBar(left, METER_ROW_LEFT, dc, 2048, 1);
        DrawMeterBar(right, METER_ROW_RIGHT, dc, 2048, 1);
    } else {
        DrawMeterBar(left, METER_ROW_LEFT, dc, 2048, 3);
    }
    return 0;
}

DWORD ShowBufferLevel(WORD index, HDC dc, DWORD bytes) {
    if (FormatTag != WAVE_FORMAT_PCM) return ShowMixerLevel(dc);

    static const DWORD frameBytes[4] = {1, 2, 2, 4};
    if (ScanStep > MAX_SCAN_STEP) ScanStep = MAX_SCAN_STEP;
    DWORD frames = DeltaBytes / frameBytes[SampleLayout & 3];
    if (frames / MIN_FRAMES_PER_WINDOW < ScanStep) ScanStep = (WORD)(frames / MIN_FRAMES_PER_WINDOW);
    if (ScanStep == 0) ScanStep = 1;
    if (levelwarning) ScanStep = 1;  // the report must see every full-scale sample

    WORD left, right;
    ScanLevels(index < 4 ? Buffers[index].data : nullptr, bytes, SampleLayout, ScanStep, &left, &right);
    DWORD scanned = timeGetTime();

    bool wide = (SampleLayout & 1) != 0;
    WORD delta = wide ? 2048 : 8;
    if (SampleLayout & 2) {
        DrawMeterBar(left, METER_ROW_LEFT, dc, delta, 1);
        DrawMeterBar(right, METER_ROW_RIGHT, dc, delta, 1);
    } else {
        DrawMeterBar(left, METER_ROW_LEFT, dc, delta, 3);
    }
    WORD over = wide ? 32767 : 127;
    if (left >= over || right >= over) OverCount += 1;  // per region, not per sample
    return scanned;
}

void PaceMeter(DWORD ms) {
    DWORD now;
    for (;;) {
        now = timeGetTime();
        if (now - LastMeterTime >= ms) break;
        Yield();  // lets time pass without dispatching our messages
    }
    LastMeterTime = now;
}

// Rows of the table of small updates: below `share` of the period and with
// the stride at least `minStep`, the stride is halved or lowered by one.
struct STEPRULE {
    double share;
    WORD minStep;
    bool halve;
};
static const STEPRULE RecordRules[] = {
    {0.10, 31, true}, {0.05, 16, true}, {0.20, 9, false}, {0.18, 7, false},
    {0.16, 5, false}, {0.14, 4, false}, {0.12, 3, false}, {0.10, 2, false},
};
static const STEPRULE PlayRules[] = {
    {0.15, 4, true},  {0.30, 61, true}, {0.81, 9, false}, {0.76, 7, false},
    {0.68, 5, false}, {0.61, 4, false}, {0.49, 3, false}, {0.30, 2, false},
};

void AdaptStep(DWORD start) {
    DWORD dt = start - PrevUpdateStart;
    DWORD now = timeGetTime();
    DWORD e = now - start;

    bool playing = AppMode != ModeRecord;
    double x = Family11k(khz) ? deltatime * 0.09070294784580499 : deltatime * 0.125;
    if (playing) x *= std::pow(2.0, -PlayRate / 120.0);
    double t = std::trunc(x + 0.5);                                 // expected update interval, ms
    if (BufferCount == 1) t = std::trunc(std::max(1.2 * t, 55.0));  // timer messages are late and coarse

    if (dt > 1.09 * t) {
        ScanStep = (WORD)(ScanStep * 2);
        if (ScanStep == 0) ScanStep = 65535;
    } else if (dt > 1.01 * t) {
        ScanStep = (WORD)(ScanStep + 1);
        if (ScanStep == 0) ScanStep = 65535;
    } else {
        const STEPRULE *rules = playing ? PlayRules : RecordRules;
        for (int i = 0; i < 8; i++) {
            if (e < rules[i].share * t && ScanStep >= rules[i].minStep) {
                ScanStep = rules[i].halve ? (WORD)(ScanStep >> 1) : (WORD)(ScanStep - 1);
                break;
            }
        }
    }
    PrevUpdateStart = start;
}
