// Test control of the sound devices: the back-end, the simulated devices'
// configuration and faults, the heard output and the time offset.
//
// Call these from the UI thread while no device is open (the setters take
// effect at the next open; the fault setters also on open devices).
// TestAudioReset() returns everything to the defaults:
//   back-end from KELDAP_AUDIO ("sim" or "pulse", default pulse);
//   sim: one output and one input device, dwFormats 0xFFF, every format the
//   pulse back-end accepts, positions answered in the type asked, no faults,
//   input from KELDAP_SIM_INPUT (a WAVE file) else a 1 kHz tone at half scale,
//   output written to KELDAP_SIM_OUTPUT when set;
//   posting through PostMessage; timeGetTime offset 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mmsystem.h"

enum TestAudioBackend { TEST_AUDIO_DEFAULT = 0, TEST_AUDIO_PULSE = 1, TEST_AUDIO_SIM = 2 };
enum TestAudioDir { TEST_AUDIO_OUT = 0, TEST_AUDIO_IN = 1 };

void TestAudioReset();
// TEST_AUDIO_DEFAULT: as KELDAP_AUDIO says.
void TestAudioUseBackend(TestAudioBackend backend);

// Replaces PostMessage for the devices' done messages (nullptr: PostMessage).
// The hook runs on the thread that hands the header back: the UI thread for
// sim, a device thread for pulse.
typedef BOOL (*TestAudioPostHook)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void TestSetAudioPostHook(TestAudioPostHook hook);

// Added to timeGetTime's milliseconds, so the 32-bit wrap can be tested.
void TestSetTimeOffsetMs(DWORD offsetMs);

// ---- the simulated devices ---------------------------------------------------
void TestSimSetDeviceCount(TestAudioDir dir, UINT count);
void TestSimSetFormats(TestAudioDir dir, DWORD dwFormats);
void TestSimSetChannels(TestAudioDir dir, WORD wChannels);
// Formats the devices refuse with WAVERR_BADFORMAT (open and query), besides
// those no back-end accepts.  nullptr: refuse none.
typedef bool (*TestSimFormatFilter)(TestAudioDir dir, const WAVEFORMATEX *format);
void TestSimSetRefusal(TestSimFormatFilter refuse);
// Every position is answered in this type whatever was asked (0: as asked).
void TestSimSetPositionType(UINT wType);

// Faults: 0 switches each off.
// open (including WAVE_FORMAT_QUERY) fails with this result
void TestSimFailOpen(TestAudioDir dir, MMRESULT result);
// the (n+1)-th prepare from now on fails with result (n = 0: the next one)
void TestSimFailPrepare(TestAudioDir dir, unsigned afterCount, MMRESULT result);
// the (n+1)-th waveOutWrite / waveInAddBuffer from now on fails with result
void TestSimFailQueue(TestAudioDir dir, unsigned afterCount, MMRESULT result);
// the (n+1)-th waveInStart (TEST_AUDIO_IN) or waveOutRestart of a paused
// output (TEST_AUDIO_OUT) from now on fails with result, and the device stays
// stopped or paused
void TestSimFailStart(TestAudioDir dir, unsigned afterCount, MMRESULT result);

// The input: a WAVE file (PCM; its samples are converted to the opened
// format's sample size and channels but not resampled; it repeats at the end),
// a tone, or silence.
bool TestSimInputFile(const char *path);
void TestSimInputTone(double hz, double amplitude /* 0..1 of full scale */);
void TestSimInputSilence();

// The output: every byte heard since the last open of an output device, as
// PCM in the format below (decoded PCM for compressed records).
void TestSimOutputFile(const char *path /* nullptr: none */);
const std::vector<uint8_t> &TestSimHeardPcm();
WAVEFORMATEX TestSimHeardFormat();
