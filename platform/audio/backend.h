// The contract between the wave front end (wave.cpp) and its back-ends
// (pulse.cpp, sim.cpp).
//
// The front end owns the headers.  It checks every handle and argument once,
// so a back-end may assume: the device record is open; formats handed to it
// are PCM, 8 or 16 bits, 1 or 2 channels, 1000 to 384000 Hz (compressed
// records were already turned into PCM by the wave mapper); calls come in a
// sensible order (no start on an output, no write after close).
//
// Both directions are pull/push streams of PCM bytes counted from the open
// or the last reset:
//   output: the back-end pulls bytes with OutPull (they come out of the queued
//     headers, decoded where needed) as its device wants them, and reports
//     what has been heard with OutAdvanced; the front end returns every header
//     whose audio lies wholly before the heard position.
//   input: the back-end pushes captured bytes with InPush; the front end
//     fills the queued headers in order and returns each one when full.
//     While the input runs with no header queued (the program is still
//     handling the ones it got back), the bytes are held and go to the next
//     header added, so a slow handler delays the sound but loses none.
//     A back-end with the cut op keeps capturing through a reset, so a reset
//     followed by a start (pause and continue) drops nothing in between.
//
// Locking: each back-end has one lock (ops->lock/unlock).  Every front-end
// call into a back-end op is made with it held; a back-end calls OutPull,
// OutAdvanced and InPush with it held (the pulse back-end from its main-loop
// thread, where its lock is held already; sim from the UI thread).
//
// Required ops: all, except those marked optional (the front end treats a
// missing optional op as success).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/mmsystem.h"
#include "mapper.h"

namespace plat::audio {

// One queued output header.  end is the stream position (PCM bytes) where
// its audio ends, kEndUnknown until the wave mapper has taken all its input
// and produced what it holds back.
constexpr uint64_t kEndUnknown = UINT64_MAX;
struct OutEntry {
    WAVEHDR *hdr;
    DWORD fed;           // bytes of hdr already taken into the stream
    uint64_t end;        // stream position where the header has been heard
    uint64_t inEnd = 0;  // compressed input taken up to the end of hdr, once wholly taken
};

// Peak of a stretch of the heard PCM, for the mixer's meter.
struct PeakBlock {
    uint64_t start;   // stream position, bytes
    int16_t peak[2];  // sample of the largest magnitude, per channel
};

struct Backend;

struct WaveDevice {
    bool output;
    UINT id;  // device index, or WAVE_MAPPER
    uintptr_t handle;
    HWND callback;  // nullptr: post nothing
    DWORD_PTR instance;
    WAVEFORMATEX format;         // as opened (cbSize 0 for PCM records)
    std::vector<uint8_t> extra;  // the record's cbSize bytes
    WAVEFORMATEX pcm;            // what the back-end plays or records
    const Backend *be;
    void *bedata = nullptr;  // the back-end's own state

    // Shared with the back-end thread: under the back-end lock.
    std::deque<OutEntry> out;          // output headers in order
    std::deque<WAVEHDR *> in;          // input headers in order
    std::unique_ptr<Decoder> decoder;  // compressed output only
    std::vector<uint8_t> decoded;      // PCM made by the decoder, not pulled yet
    size_t decodedOff = 0;
    uint64_t taken = 0;         // compressed input given to the decoder since the last reset
    bool drained = false;       // the decoder was flushed; reset before more input
    uint64_t pulled = 0;        // output: PCM bytes handed to the back-end
    uint64_t heard = 0;         // output: last heard position reported
    uint64_t captured = 0;      // input: PCM bytes pushed by the back-end
    std::vector<uint8_t> held;  // input: captured while no header was queued, oldest first
    bool paused = false;
    bool started = false;  // input
    // Input reset while it ran, on a back-end that cuts the stream there: the
    // capture goes on and is held for the start that follows.
    bool cutRunning = false;
    std::deque<PeakBlock> peaks;
};

struct Backend {
    const char *name;
    void (*lock)();
    void (*unlock)();
    UINT (*numDevs)(bool output);
    // Name (cut to fit), dwFormats and channels of a device (id or WAVE_MAPPER).
    MMRESULT (*caps)(bool output, UINT id, char *name, size_t nameSize, DWORD *formats, WORD *channels);
    // May refuse the PCM format (WAVERR_BADFORMAT) or the device.
    MMRESULT (*query)(bool output, UINT id, const WAVEFORMATEX &pcm);
    MMRESULT (*open)(WaveDevice *dev);
    void (*close)(WaveDevice *dev);
    // Output: new data was queued, or playing may go on: pull now if room.
    // Input: a header is about to be queued: hand over what was captured so far.
    void (*kick)(WaveDevice *dev);
    MMRESULT (*pause)(WaveDevice *dev);
    MMRESULT (*restart)(WaveDevice *dev);
    // Drop everything unplayed or uncaptured; positions restart at 0.
    void (*flush)(WaveDevice *dev);
    MMRESULT (*start)(WaveDevice *dev);  // input
    MMRESULT (*stop)(WaveDevice *dev);   // input
    // The heard (output) or captured (input) position now, bytes.
    uint64_t (*position)(WaveDevice *dev);
    // The position type the device answers in (optional: as asked).
    UINT (*positionType)(UINT asked);
    // A header, queue or start fault the test interface configured (optional).
    MMRESULT (*fault)(WaveDevice *dev, int what);
    // Called once as the program starts, before the window system is set up,
    // without the lock (optional): begin whatever the first device call would
    // otherwise wait for, without waiting for it here.
    void (*prepare)();
    // Input, at a reset while capturing (optional: without it the input is
    // stopped and flushed): marks the moment in the running stream.  What was
    // captured before it is pushed with InPush as usual (into the headers
    // still queued); what arrives after it is appended to `after` instead;
    // the capture goes on.
    void (*cut)(WaveDevice *dev, std::vector<uint8_t> &after);
};

// Lets the chosen back-end begin its set-up (the prepare op) at once.
void PrepareDevices();
// FAULT_START: waveInStart of an input, waveOutRestart of a paused output.
enum { FAULT_PREPARE = 0, FAULT_QUEUE = 1, FAULT_START = 2 };

extern const Backend kPulseBackend;
extern const Backend kSimBackend;

// Called by back-ends, lock held.
// Pulls up to n bytes.  mayDrain: the device has played everything it was
// given and stayed idle, so what the decoder holds back is the end of the
// stream and is flushed out (only then does the last header come back).
size_t OutPull(WaveDevice *dev, uint8_t *dst, size_t n, bool mayDrain = false);
// PCM bytes still to be heard from the queued headers (compressed input
// counted at the record's byte rate).
uint64_t OutQueuedBytes(WaveDevice *dev);
// True while a header waits for a decoder to give up what it holds back.
bool OutEndPending(WaveDevice *dev);
void OutAdvanced(WaveDevice *dev, uint64_t heard);
// The next heard position at which OutAdvanced would return a header, or
// kEndUnknown when none is known yet.
uint64_t OutNextEnd(WaveDevice *dev);
void InPush(WaveDevice *dev, const uint8_t *src, size_t n);
// The captured position at which the first queued input header is full, or
// kEndUnknown when none is queued.
uint64_t InNextFull(WaveDevice *dev);

// Hands a header back: WHDR_DONE set, WHDR_INQUEUE cleared, message posted.
void ReturnHeader(WaveDevice *dev, WAVEHDR *hdr);

// The wave-out device the mixer's meter reads (the newest open one), or nullptr.
WaveDevice *MeterDevice();

// The PCM format of the heard output (sim), for the test interface.
struct SimHeard {
    std::vector<uint8_t> pcm;
    WAVEFORMATEX format{};
};
SimHeard &SimHeardState();

// Bytes per second of a PCM format (from its block size, not nAvgBytesPerSec).
inline uint64_t PcmByteRate(const WAVEFORMATEX &f) { return (uint64_t)f.nSamplesPerSec * f.nBlockAlign; }

}  // namespace plat::audio
