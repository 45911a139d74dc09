// The byte rate of ADPCM records, from their block layout.
//
// Some writers store a nominal nAvgBytesPerSec (16000 for any rate and
// channel count) in ADPCM records.  The engine sizes its buffers, totals and
// positions by that field, so a wrong one makes every buffer hold a third of
// the sound it is meant to and every time figure wrong.  The blocks say the
// truth: nBlockAlign bytes carry a known number of samples per channel.
#include "engine/engine.h"

#include <cmath>
#include <cstring>

namespace {

// Samples per channel that one block of the record decodes to; 0 when the
// layout makes no sense (then the record is left alone).
DWORD SamplesPerBlock(const WAVEFORMATEX &f)
{
    const DWORD channels = f.nChannels;
    if (channels == 0 || f.nBlockAlign % channels != 0)
        return 0;
    const DWORD perChannel = f.nBlockAlign / channels;
    switch (f.wFormatTag) {
    case WAVE_FORMAT_ADPCM:
        // A 7-byte header per channel holds two samples; each further byte two more.
        return perChannel > 7 ? (perChannel - 7) * 2 + 2 : 0;
    case WAVE_FORMAT_IMA_ADPCM: {
        // A 4-byte header per channel holds one sample; the rest is packed at
        // wBitsPerSample (4 unless it says 2, 3 or 5).
        const DWORD bits = f.wBitsPerSample >= 2 && f.wBitsPerSample <= 5 ? f.wBitsPerSample : 4;
        return perChannel > 4 ? (perChannel - 4) * 8 / bits + 1 : 0;
    }
    default:
        return 0;
    }
}

}  // namespace

void FitBlockByteRate(LPWAVEFORMATEX format)
{
    const DWORD samples = SamplesPerBlock(*format);
    if (samples == 0 || format->nSamplesPerSec == 0)
        return;
    const double rate = (double)format->nBlockAlign * format->nSamplesPerSec / samples;
    // Writers round the rate either way; only a real disagreement is mended.
    if (std::fabs(rate - format->nAvgBytesPerSec) <= rate * 0.02)
        return;
    format->nAvgBytesPerSec = (DWORD)(rate + 0.5);
}
