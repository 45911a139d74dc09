// The pulse back-end against a real server: what is played through waveOut
// is recorded back from the null sink's monitor through waveIn.
// Runs under scripts/with-pulse (KELDAP_PULSE_TEST=1), which starts a private
// server whose default sink is a null sink and default source its monitor.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "audio_helpers.h"
#include "platform/audio/backend.h"

using namespace audiotest;

namespace {

class PulseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *on = getenv("KELDAP_PULSE_TEST");
        if (!on || strcmp(on, "1") != 0) GTEST_SKIP() << "needs a private sound server: run under scripts/with-pulse";
        TestAudioReset();
        TestAudioUseBackend(TEST_AUDIO_PULSE);
        Catcher::Get().Install();
    }

    void TearDown() override { TestAudioReset(); }
};

// An idle null sink renders in blocks of up to two seconds; a stream that
// arrives meanwhile waits for the block to end.  Recording its monitor keeps
// it at a short latency: once the first block has been recorded, timings
// measure the device, not the idle sink.
struct SinkAwake {
    HWAVEIN in = nullptr;
    std::vector<char> buf = std::vector<char>(8 * 8192);
    WAVEHDR hdrs[8] = {};
    SinkAwake() {
        WAVEFORMATEX f = Pcm(44100, 2, 16);
        if (waveInOpen(&in, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) return;
        for (int i = 0; i < 8; i++) {
            hdrs[i].lpData = buf.data() + i * 8192;
            hdrs[i].dwBufferLength = 8192;
            waveInPrepareHeader(in, &hdrs[i], sizeof(WAVEHDR));
            waveInAddBuffer(in, &hdrs[i], sizeof(WAVEHDR));
        }
        waveInStart(in);
        Posted p;
        Catcher::Get().Wait(p, 5000);
    }
    ~SinkAwake() {
        waveInReset(in);
        for (auto &h : hdrs) waveInUnprepareHeader(in, &h, sizeof(WAVEHDR));
        waveInClose(in);
    }
};

std::vector<Posted> TakeOutputDone() {
    std::vector<Posted> v;
    for (const Posted &p : Catcher::Get().Take())
        if (p.msg == MM_WOM_DONE) v.push_back(p);
    return v;
}

struct Take {
    std::vector<uint8_t> pcm;  // 44.1 kHz 16-bit stereo from the monitor
    size_t outReturned = 0, outWritten = 0;
    double seconds = 0;      // wall time from the first write to the last header back
    double refillLagMs = 0;  // longest wait of a returned output header for its refill
};

// Plays data (in `chunk`-byte headers, four at a time) while recording the
// monitor (in headers of `inChunk` bytes).  stallMs: once, after the first
// header is back, the "UI thread" is busy that long before it refills.
Take PlayAndRecord(const WAVEFORMATEX *rec, const std::vector<uint8_t> &data, size_t chunk, int stallMs = 0,
                   size_t inChunk = 8192) {
    Take t;
    WAVEFORMATEX inFmt = Pcm(44100, 2, 16);
    HWAVEIN in = nullptr;
    EXPECT_EQ(MMSYSERR_NOERROR, waveInOpen(&in, WAVE_MAPPER, &inFmt, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    if (!in) return t;
    constexpr int kIn = 8;
    std::vector<std::vector<char>> inBufs(kIn, std::vector<char>(inChunk));
    std::vector<WAVEHDR> inHdrs(kIn);
    for (int i = 0; i < kIn; i++) {
        inHdrs[i].lpData = inBufs[i].data();
        inHdrs[i].dwBufferLength = (DWORD)inChunk;
        waveInPrepareHeader(in, &inHdrs[i], sizeof(WAVEHDR));
        waveInAddBuffer(in, &inHdrs[i], sizeof(WAVEHDR));
    }
    EXPECT_EQ(MMSYSERR_NOERROR, waveInStart(in));
    // An idle null sink renders in blocks of up to two seconds; a stream that
    // arrives meanwhile waits for the block to end.  The first recorded block
    // shows the sink is running at the monitor's short latency, so timings
    // measure the device, not the idle sink.
    for (Posted p; Catcher::Get().Wait(p, 5000);) {
        waveInAddBuffer(in, p.hdr, sizeof(WAVEHDR));
        break;
    }

    HWAVEOUT out = nullptr;
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(&out, WAVE_MAPPER, rec, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    std::vector<std::vector<char>> outBufs(4, std::vector<char>(chunk));
    std::vector<WAVEHDR> outHdrs(4);
    size_t next = 0, pending = 0;
    auto fill = [&](int i) {
        size_t n = std::min(chunk, data.size() - next);
        memcpy(outBufs[i].data(), data.data() + next, n);
        next += n;
        outHdrs[i] = WAVEHDR{};
        outHdrs[i].lpData = outBufs[i].data();
        outHdrs[i].dwBufferLength = (DWORD)n;
        waveOutPrepareHeader(out, &outHdrs[i], sizeof(WAVEHDR));
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutWrite(out, &outHdrs[i], sizeof(WAVEHDR)));
        pending++;
        t.outWritten++;
    };
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    for (int i = 0; i < 4 && next < data.size(); i++) fill(i);
    bool stalled = stallMs == 0;
    double doneAt = -1;
    while (elapsed() < 8) {
        if (doneAt < 0 && pending == 0) doneAt = elapsed();
        // The tail of the recording: long input headers come in fragments of up to 0.25 s.
        if (doneAt >= 0 && elapsed() > doneAt + (inChunk > 8192 ? 0.8 : 0.3)) break;
        Posted p;
        if (!Catcher::Get().Wait(p, 100)) continue;
        if (p.msg == MM_WIM_DATA) {
            t.pcm.insert(t.pcm.end(), p.hdr->lpData, p.hdr->lpData + p.hdr->dwBytesRecorded);
            waveInAddBuffer(in, p.hdr, sizeof(WAVEHDR));
        } else if (p.msg == MM_WOM_DONE) {
            if (!stalled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
                stalled = true;
            }
            pending--;
            t.outReturned++;
            waveOutUnprepareHeader(out, p.hdr, sizeof(WAVEHDR));
            if (next < data.size()) {
                fill((int)(p.hdr - outHdrs.data()));
                t.refillLagMs = std::max(
                    t.refillLagMs,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p.at).count());
            }
        }
    }
    t.seconds = doneAt;
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(out));
    EXPECT_EQ(MMSYSERR_NOERROR, waveInReset(in));
    for (const Posted &p : Catcher::Get().Take())
        if (p.msg == MM_WIM_DATA) t.pcm.insert(t.pcm.end(), p.hdr->lpData, p.hdr->lpData + p.hdr->dwBytesRecorded);
    for (auto &h : inHdrs) EXPECT_EQ(MMSYSERR_NOERROR, waveInUnprepareHeader(in, &h, sizeof(WAVEHDR)));
    EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(in));
    return t;
}

// Longest run of near-silence inside the tone, in ms: a dropout shows here.
double LongestGapMs(const std::vector<int16_t> &s, int peak) {
    int gate = peak / 10;
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); i++)
        if (std::abs((int)s[i]) > gate) first = std::min(first, i), last = i;
    size_t run = 0, longest = 0;
    for (size_t i = first; i <= last && i < s.size(); i++) {
        run = std::abs((int)s[i]) > gate ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest * 1000.0 / 44100;
}

TEST_F(PulseTest, TheServersSinksAndSourcesAreTheDevices) {
    EXPECT_GE(waveOutGetNumDevs(), 1u);
    EXPECT_GE(waveInGetNumDevs(), 1u) << "the null sink's monitor counts as a source";
    WAVEOUTCAPS oc{};
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutGetDevCaps(WAVE_MAPPER, &oc, sizeof oc));
    EXPECT_STREQ("KeldapNull", oc.szPname);
    EXPECT_EQ(0xFFFu, oc.dwFormats);
    EXPECT_EQ(2, oc.wChannels);
    WAVEINCAPS ic{};
    ASSERT_EQ(MMSYSERR_NOERROR, waveInGetDevCaps(0, &ic, sizeof ic));
    EXPECT_EQ(MMSYSERR_BADDEVICEID, waveInGetDevCaps(waveInGetNumDevs(), &ic, sizeof ic));
}

TEST_F(PulseTest, PlayedSoundIsRecordedBackWithItsPitchLevelAndLength) {
    testsupport::ScratchFolder scratch("audio");
    const std::string dir = scratch.path;
    std::string wav = dir + "/tone.wav";
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 2 sine 1000 vol 0.5"));
    ASSERT_TRUE(Shell("lame --silent -b 160 " + wav + " " + dir + "/tone.mp3"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + dir + "/tone.ogg " + wav));
    ASSERT_TRUE(Shell("sox " + wav + " -e ima-adpcm " + dir + "/ima.wav"));

    MPEGLAYER3WAVEFORMAT mp3 = Mp3Record(44100, 2, 20000);
    VorbisRecord ogg = OggRecord(44100, 2);
    std::vector<uint8_t> imaFmt, imaData;
    ASSERT_TRUE(SplitWave(ReadAll(dir + "/ima.wav"), imaFmt, imaData));
    WAVEFORMATEX pcm = Pcm(44100, 2, 16);
    struct Case {
        const char *name;
        const WAVEFORMATEX *rec;
        std::vector<uint8_t> data;
        size_t chunk;
        int stallMs;
    } cases[] = {
        {"mp3", &mp3.wfx, ReadAll(dir + "/tone.mp3"), 8192, 0},
        {"ogg", &ogg.wfx, ReadAll(dir + "/tone.ogg"), 8192, 0},
        {"ima-adpcm", reinterpret_cast<WAVEFORMATEX *>(imaFmt.data()), imaData, 16384, 0},
        // 65536 bytes: 0.37 s, the program's default buffer; the UI stalls for most of one.
        {"pcm", &pcm, Tone16(1000, 0.5, 44100, 2, 2.0), 65536, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        Take t = PlayAndRecord(c.rec, c.data, c.chunk, c.stallMs);
        EXPECT_EQ(t.outWritten, t.outReturned) << "a header never came back";
        std::vector<int16_t> left = Channel(t.pcm, 2, 0);
        ToneStats st = Analyse(left, 44100);
        EXPECT_NEAR(1000, st.hz, 3);
        EXPECT_NEAR(2.0, st.seconds, 0.08);
        EXPECT_NEAR(16384, st.peak, 1200);
        EXPECT_LT(LongestGapMs(left, st.peak), 3.0) << "a dropout";
        // The last header comes back once heard: not long before the sound ends.
        EXPECT_GT(t.seconds, 1.8);
        EXPECT_LT(t.seconds, 3.0);
    }
}

// The codecs that hold nothing back: the last header comes back once heard, and the
// sound runs to its end without the device first standing idle.
TEST_F(PulseTest, ALawAndMuLawPlayToTheirEndWithoutAGap) {
    testsupport::ScratchFolder scratch("audio");
    const std::string dir = scratch.path;
    std::string wav = dir + "/tone.wav";
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 1.5 sine 1000 vol 0.5"));
    struct Case {
        const char *name;
        std::string make;
        size_t chunk;  // the program's buffer: deltatime samples at the base rate
    } cases[] = {
        {"ffmpeg a-law 8 kHz mono", "ffmpeg -y -i " + wav + " -ar 8000 -ac 1 -c:a pcm_alaw " + dir + "/a.wav", 4096},
        {"ffmpeg mu-law 44.1 kHz stereo", "ffmpeg -y -i " + wav + " -c:a pcm_mulaw " + dir + "/a.wav", 32768},
        {"sox a-law 44.1 kHz stereo", "sox " + wav + " -e a-law " + dir + "/a.wav", 32768},
        {"sox mu-law 8 kHz mono", "sox " + wav + " -r 8000 -c 1 -e mu-law " + dir + "/a.wav", 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Shell(c.make));
        std::vector<uint8_t> fmt, data;
        ASSERT_TRUE(SplitWave(ReadAll(dir + "/a.wav"), fmt, data));
        Take t = PlayAndRecord(reinterpret_cast<WAVEFORMATEX *>(fmt.data()), data, c.chunk);
        EXPECT_EQ(t.outWritten, t.outReturned) << "a header never came back";
        std::vector<int16_t> left = Channel(t.pcm, 2, 0);
        Gaps g = FindGaps(left, 44100);
        EXPECT_EQ(0, g.count) << "longest " << g.longestMs << " ms, the first " << g.firstAtS << " s in";
        EXPECT_NEAR(1.5, Analyse(left, 44100).seconds, 0.05);
    }
}

// Stereo A-law and mu-law data that ends inside a frame: the torn byte holds
// no sound, so the header comes back as soon as its sound has been heard,
// without the device first standing idle for the decoder's flush.
TEST_F(PulseTest, DataEndingInsideAFrameComesBackOnceHeard) {
    SinkAwake awake;
    for (WORD tag : {WAVE_FORMAT_ALAW, WAVE_FORMAT_MULAW}) {
        SCOPED_TRACE(tag);
        WAVEFORMATEX f{tag, 2, 44100, 88200, 2, 8, 0};
        std::vector<char> data(44100 + 1);  // half a second and a left sample
        for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 37);
        HWAVEOUT h = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        WAVEHDR hdr{};
        hdr.lpData = data.data();
        hdr.dwBufferLength = (DWORD)data.size();
        waveOutPrepareHeader(h, &hdr, sizeof hdr);
        Catcher::Get().Clear();
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(h, &hdr, sizeof hdr));
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        Clock::time_point heard{}, back{};
        while (back == Clock::time_point{} && Clock::now() - start < std::chrono::seconds(3)) {
            const bool done = !TakeOutputDone().empty();
            MMTIME t{TIME_SAMPLES, {}};
            waveOutGetPosition(h, &t, sizeof t);
            if (heard == Clock::time_point{} && t.u.sample >= 22050) heard = Clock::now();
            if (done) back = Clock::now();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_NE(back, Clock::time_point{}) << "the header never came back";
        ASSERT_NE(heard, Clock::time_point{}) << "the position never reached the end";
        const double late = std::chrono::duration<double, std::milli>(back - heard).count();
        EXPECT_LT(late, 25.0) << "back " << late << " ms after its sound was heard";
        waveOutUnprepareHeader(h, &hdr, sizeof hdr);
        waveOutClose(h);
    }
}

// Headers come back as their sound is heard, from the first one on, measured by
// the wall clock from the first write: not before (the position may not run
// ahead of the sound), and not long after.  At a play's start the server
// reports the stream as not playing yet for a while; a position that waited
// for the next regular timing report to move would hold the first headers back
// by a second or more, and the sink would run dry before they were refilled.
TEST_F(PulseTest, APlaysHeadersComeBackAtTheSoundsPaceFromItsStart) {
    SinkAwake awake;
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    constexpr int kHeaders = 6;
    constexpr size_t kBytes = 65536;  // 371.5 ms each, the program's usual header
    const double headerMs = kBytes * 1000.0 / 176400;
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        std::vector<uint8_t> tone = Tone16(440, 0.5, 44100, 2, kHeaders * headerMs / 1000.0 + 0.1);
        std::vector<WAVEHDR> hdrs(kHeaders);
        HWAVEOUT h = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        Catcher::Get().Clear();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kHeaders; i++) {
            hdrs[i].lpData = (char *)tone.data() + i * kBytes;
            hdrs[i].dwBufferLength = (DWORD)kBytes;
            waveOutPrepareHeader(h, &hdrs[i], sizeof(WAVEHDR));
            ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(h, &hdrs[i], sizeof(WAVEHDR)));
        }
        std::vector<double> backMs;
        for (Posted p; (int)backMs.size() < kHeaders && Catcher::Get().Wait(p, 3000);)
            if (p.msg == MM_WOM_DONE) backMs.push_back(std::chrono::duration<double, std::milli>(p.at - start).count());
        ASSERT_EQ((int)backMs.size(), kHeaders) << "headers never came back";
        for (int i = 0; i < kHeaders; i++) {
            const double late = backMs[i] - (i + 1) * headerMs;
            EXPECT_GT(late, -5.0) << "header " << i << " back " << backMs[i] << " ms after the first write";
            EXPECT_LT(late, 300.0) << "header " << i << " back " << backMs[i] << " ms after the first write";
        }
        for (auto &hdr : hdrs) waveOutUnprepareHeader(h, &hdr, sizeof(WAVEHDR));
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    }
}

// The end of a play: the server reports the stream ran dry and is asked for fresh timing;
// the last header can come back (and the device be closed) before that answer arrives, which
// must then find nothing of the closed device.  Run under the sanitizers, a late answer that
// reached freed memory fails here.
TEST_F(PulseTest, ClosingAsTheLastHeaderComesBackLeavesNothingBehind) {
    SinkAwake awake;
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    std::vector<char> data(44100 / 20 * 4);  // 50 ms
    for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 37);
    int back = 0;
    for (int run = 0; run < 80; run++) {
        HWAVEOUT h = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        WAVEHDR hdr{};
        hdr.lpData = data.data();
        hdr.dwBufferLength = (DWORD)data.size();
        waveOutPrepareHeader(h, &hdr, sizeof hdr);
        Catcher::Get().Clear();
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(h, &hdr, sizeof hdr));
        const auto start = std::chrono::steady_clock::now();
        while (!(hdr.dwFlags & WHDR_DONE) && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        back += (hdr.dwFlags & WHDR_DONE) != 0;
        waveOutUnprepareHeader(h, &hdr, sizeof hdr);
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // for answers still on their way
    EXPECT_EQ(back, 80);
}

TEST_F(PulseTest, PauseHoldsThePositionAndResetReturnsEverything) {
    SinkAwake awake;
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    std::vector<uint8_t> tone = Tone16(440, 0.3, 44100, 2, 2.0);
    WAVEHDR hdr{};
    hdr.lpData = reinterpret_cast<char *>(tone.data());
    hdr.dwBufferLength = (DWORD)tone.size();
    waveOutPrepareHeader(h, &hdr, sizeof hdr);
    waveOutWrite(h, &hdr, sizeof hdr);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutPause(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    MMTIME a{TIME_MS, {}}, b{TIME_MS, {}};
    waveOutGetPosition(h, &a, sizeof a);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    waveOutGetPosition(h, &b, sizeof b);
    EXPECT_EQ(a.u.ms, b.u.ms) << "the position moved while paused";
    EXPECT_NEAR(500, (double)a.u.ms, 150);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutRestart(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    waveOutGetPosition(h, &b, sizeof b);
    EXPECT_NEAR(a.u.ms + 300.0, (double)b.u.ms, 120);
    EXPECT_TRUE(TakeOutputDone().empty());
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutReset(h));
    auto got = TakeOutputDone();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(&hdr, got[0].hdr);
    waveOutGetPosition(h, &b, sizeof b);
    EXPECT_LT(b.u.ms, 50u);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(h, &hdr, sizeof hdr));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
}

// The program held up (stopped by a signal, swapped out): its sound thread
// read nothing for a while, the socket filled and the server kept the rest.
// A reset then cuts where the input was at the reset, not where the data that
// had come so far ends: what the server still held goes to the header the
// reset returns, not to the next take.
TEST_F(PulseTest, ResetAfterTheProgramWasHeldUpKeepsWhatTheServerStillHeld) {
    SinkAwake awake;
    const WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEIN in = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, waveInOpen(&in, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    std::vector<char> before(44100 * 4 * 4), after(44100 * 4 * 2);
    WAVEHDR first{}, second{};
    first.lpData = before.data();
    first.dwBufferLength = (DWORD)before.size();
    second.lpData = after.data();
    second.dwBufferLength = (DWORD)after.size();
    waveInPrepareHeader(in, &first, sizeof first);
    waveInPrepareHeader(in, &second, sizeof second);
    waveInAddBuffer(in, &first, sizeof first);
    ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(in));
    auto frames = [&] {
        MMTIME t{TIME_SAMPLES, {}};
        waveInGetPosition(in, &t, sizeof t);
        return t.u.sample;
    };
    // The moment a piece of input has just arrived: the input stands at that moment then.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const DWORD seen = frames();
    while (frames() == seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
    const DWORD at = frames();
    const auto from = std::chrono::steady_clock::now();
    // The sound thread cannot run while the back-end's lock is held.
    plat::audio::kPulseBackend.lock();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    plat::audio::kPulseBackend.unlock();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    ASSERT_EQ(MMSYSERR_NOERROR, waveInReset(in));
    ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(in));
    waveInAddBuffer(in, &second, sizeof second);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto cutAt = std::chrono::steady_clock::now();
    ASSERT_EQ(MMSYSERR_NOERROR, waveInReset(in));
    const double afterMs = std::chrono::duration<double, std::milli>(cutAt - from).count() - ms;
    waveInUnprepareHeader(in, &first, sizeof first);
    waveInUnprepareHeader(in, &second, sizeof second);
    EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(in));

    const double beforeMs = (first.dwBytesRecorded / 4 - (double)at) / 44.1;
    const double nextMs = second.dwBytesRecorded / 4 / 44.1;
    EXPECT_NEAR(beforeMs, ms, 40) << "the header the reset returned ends " << ms - beforeMs << " ms before the reset";
    EXPECT_NEAR(nextMs, afterMs, 40) << "the next take holds " << nextMs - afterMs << " ms from before the reset";
}

// A reset followed at once by a start (the program's Pause and Continue)
// cuts the input where it is: what came before it is in the headers the
// reset returns, what comes after it in the headers queued next, and nothing
// is lost or repeated in between.  A counting signal (left: n, right: ~n)
// plays into the sink, so every recorded frame tells which one it was.
TEST_F(PulseTest, ResetAndStartCutTheRunningInputWithoutAHole) {
    SinkAwake awake;
    const WAVEFORMATEX f = Pcm(44100, 2, 16);
    std::vector<uint8_t> counter(44100 * 4 * 4);
    for (size_t i = 0; i < counter.size() / 4; i++) {
        const uint16_t n = (uint16_t)(i + 1), m = (uint16_t)~n;
        memcpy(&counter[i * 4], &n, 2);
        memcpy(&counter[i * 4 + 2], &m, 2);
    }
    HWAVEOUT out = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&out, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    WAVEHDR play{};
    play.lpData = reinterpret_cast<char *>(counter.data());
    play.dwBufferLength = (DWORD)counter.size();
    waveOutPrepareHeader(out, &play, sizeof play);
    HWAVEIN in = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, waveInOpen(&in, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    std::vector<std::vector<char>> bufs(4, std::vector<char>(4096 * 4));
    WAVEHDR hdrs[4] = {};
    for (int i = 0; i < 4; i++) {
        hdrs[i].lpData = bufs[i].data();
        hdrs[i].dwBufferLength = (DWORD)bufs[i].size();
        waveInPrepareHeader(in, &hdrs[i], sizeof(WAVEHDR));
        waveInAddBuffer(in, &hdrs[i], sizeof(WAVEHDR));
    }
    ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(in));
    waveOutWrite(out, &play, sizeof play);

    std::vector<uint8_t> pcm;
    auto take = [&](WAVEHDR *h) {
        pcm.insert(pcm.end(), h->lpData, h->lpData + h->dwBytesRecorded);
        waveInAddBuffer(in, h, sizeof(WAVEHDR));
    };
    auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    int cuts = 0;
    for (long next = 500; elapsedMs() < 3500;) {
        Posted p;
        if (Catcher::Get().Wait(p, 5) && p.msg == MM_WIM_DATA && p.wParam == (WPARAM)in) take(p.hdr);
        if (elapsedMs() >= next) {
            ASSERT_EQ(MMSYSERR_NOERROR, waveInReset(in));
            ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(in));
            cuts++;
            next += 37;  // not a multiple of the sink's blocks
        }
    }
    ASSERT_EQ(MMSYSERR_NOERROR, waveInReset(in));
    for (const Posted &p : Catcher::Get().Take())
        if (p.msg == MM_WIM_DATA && p.wParam == (WPARAM)in)
            pcm.insert(pcm.end(), p.hdr->lpData, p.hdr->lpData + p.hdr->dwBytesRecorded);
    for (auto &h : hdrs) waveInUnprepareHeader(in, &h, sizeof(WAVEHDR));
    EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(in));
    waveOutReset(out);
    waveOutUnprepareHeader(out, &play, sizeof play);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(out));

    // From the first counting frame on, every frame follows the one before.
    auto counterAt = [&](size_t k, uint16_t &n) {
        uint16_t m;
        memcpy(&n, &pcm[k * 4], 2);
        memcpy(&m, &pcm[k * 4 + 2], 2);
        return m == (uint16_t)~n;  // silence (0, 0) is not
    };
    const size_t frames = pcm.size() / 4;
    size_t first = 0;
    uint16_t n = 0;
    while (first < frames && !counterAt(first, n)) first++;
    ASSERT_LT(first, frames) << "the counting signal was not recorded";
    std::string holes;
    size_t counted = 1;
    for (size_t k = first + 1; k < frames && holes.size() < 200; k++, counted++) {
        uint16_t now;
        if (!counterAt(k, now) || now != (uint16_t)(n + 1))
            holes += " " + std::to_string(k - first) + ":" + std::to_string((uint16_t)(now - n - 1));
        n = now;
    }
    EXPECT_GT(cuts, 50);
    EXPECT_GT(counted, 44100u * 25 / 10) << "the recording stops early";
    EXPECT_TRUE(holes.empty()) << "breaks in the counting signal after " << cuts << " cuts (at frame:frames lost)"
                               << holes;
}

// The server hands captured data over in fragments sized to the headers
// queued: small headers must not overflow between two fragments, and one
// long header (a recording on memory) must still see its position move on.
// On a sink that nothing else keeps awake, the recording's own fragment
// size sets how often data comes: run alone, on a server of its own
// (KELDAP_PULSE_IDLE_SINK=1 scripts/with-pulse).
class PulseIdleSinkTest : public PulseTest {
  protected:
    void SetUp() override {
        const char *idle = getenv("KELDAP_PULSE_IDLE_SINK");
        if (!idle || strcmp(idle, "1") != 0) GTEST_SKIP() << "needs a server of its own with an idle sink";
        PulseTest::SetUp();
    }
};

TEST_F(PulseIdleSinkTest, CaptureArrivesInPiecesTheQueuedHeadersCanTake) {
    struct Case {
        const char *name;
        DWORD headerBytes;
        int headers;
        double stillS;  // the longest the position may stand
    } cases[] = {
        {"four 12 ms headers", 2048, 4, 0.4},
        {"one 4 s header", 705600, 1, 0.4},
        // A recording on memory that waits paused: its one small header at a time.
        {"one 372 ms header", 65536, 1, 0.3},
    };
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Catcher::Get().Clear();
        HWAVEIN in = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, waveInOpen(&in, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        std::vector<std::vector<char>> bufs(c.headers, std::vector<char>(c.headerBytes));
        std::vector<WAVEHDR> hdrs(c.headers);
        for (int i = 0; i < c.headers; i++) {
            hdrs[i].lpData = bufs[i].data();
            hdrs[i].dwBufferLength = c.headerBytes;
            waveInPrepareHeader(in, &hdrs[i], sizeof(WAVEHDR));
            waveInAddBuffer(in, &hdrs[i], sizeof(WAVEHDR));
        }
        ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(in));
        uint64_t got = 0;
        auto taken = [&](const Posted &p) {
            if (p.msg != MM_WIM_DATA) return false;
            got += p.hdr->dwBytesRecorded;
            return true;
        };
        auto start = std::chrono::steady_clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        DWORD last = 0;
        double lastMove = -1, longestStill = 0;
        // The idle sink's first block may take up to two seconds to run out.
        while (elapsed() < 4.0) {
            Posted p;
            if (Catcher::Get().Wait(p, 20) && taken(p)) waveInAddBuffer(in, p.hdr, sizeof(WAVEHDR));
            MMTIME t{TIME_BYTES, {}};
            waveInGetPosition(in, &t, sizeof t);
            if (t.u.cb != last) {
                // From the first data on: the idle sink may take a while to start.
                if (lastMove >= 0) longestStill = std::max(longestStill, elapsed() - lastMove);
                lastMove = elapsed();
                last = t.u.cb;
            }
        }
        ASSERT_EQ(MMSYSERR_NOERROR, waveInStop(in));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        MMTIME t{TIME_BYTES, {}};
        waveInGetPosition(in, &t, sizeof t);
        // A busy machine may have kept this loop from queueing a header in
        // time: what came meanwhile waits for the next one queued.
        for (bool more = true; more;) {
            more = false;
            for (const Posted &p : Catcher::Get().Take())
                if (taken(p) && waveInAddBuffer(in, p.hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) more = true;
        }
        ASSERT_EQ(MMSYSERR_NOERROR, waveInReset(in));
        for (const Posted &p : Catcher::Get().Take()) taken(p);
        EXPECT_GT(t.u.cb, 44100u * 4) << "less than a second was captured";
        EXPECT_EQ(t.u.cb, got) << "captured data found no header to go to";
        EXPECT_LT(longestStill, c.stillS) << "the position stood still for too long";
        for (auto &h : hdrs) EXPECT_EQ(MMSYSERR_NOERROR, waveInUnprepareHeader(in, &h, sizeof(WAVEHDR)));
        EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(in));
    }
}

// A header comes back about when its last sample has been captured, not a
// fragment or more later, also after a cut (Pause and Continue reset the
// running input).  The capture clock is the wall clock from the moment the
// cut returns: the sink is running by then, and the stream runs on.
TEST_F(PulseIdleSinkTest, HeadersComeBackWhenTheirLastSampleIsIn) {
    struct Case {
        const char *name;
        WAVEFORMATEX f;
        DWORD headerBytes;
    } cases[] = {
        {"44.1 kHz stereo, 372 ms headers", Pcm(44100, 2, 16), 65536},
        {"8 kHz mono, 512 ms headers", Pcm(8000, 1, 16), 8192},
        {"44.1 kHz stereo, 46 ms headers", Pcm(44100, 2, 16), 8192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Catcher::Get().Clear();
        WAVEFORMATEX f = c.f;
        HWAVEIN in = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, waveInOpen(&in, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        std::vector<std::vector<char>> bufs(4, std::vector<char>(c.headerBytes));
        std::vector<WAVEHDR> hdrs(4);
        for (int i = 0; i < 4; i++) {
            hdrs[i].lpData = bufs[i].data();
            hdrs[i].dwBufferLength = c.headerBytes;
            waveInPrepareHeader(in, &hdrs[i], sizeof(WAVEHDR));
            waveInAddBuffer(in, &hdrs[i], sizeof(WAVEHDR));
        }
        ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(in));
        // The idle sink's first block may take up to two seconds to run out.
        Posted first;
        ASSERT_TRUE(Catcher::Get().Wait(first, 4000)) << "nothing was captured";
        ASSERT_EQ(MMSYSERR_NOERROR, waveInReset(in));
        const auto cut = std::chrono::steady_clock::now();
        Catcher::Get().Clear();
        for (auto &h : hdrs) waveInAddBuffer(in, &h, sizeof(WAVEHDR));
        ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(in));
        const double headerS = (double)c.headerBytes / f.nAvgBytesPerSec;
        uint64_t got = 0;
        std::vector<double> late;  // s after the header's last sample was captured
        while (std::chrono::steady_clock::now() - cut < std::chrono::milliseconds(3000)) {
            Posted p;
            if (!Catcher::Get().Wait(p, 50) || p.msg != MM_WIM_DATA) continue;
            got += p.hdr->dwBytesRecorded;
            late.push_back(std::chrono::duration<double>(p.at - cut).count() - (double)got / f.nAvgBytesPerSec);
            waveInAddBuffer(in, p.hdr, sizeof(WAVEHDR));
        }
        ASSERT_EQ(MMSYSERR_NOERROR, waveInReset(in));
        Catcher::Get().Clear();
        for (auto &h : hdrs) EXPECT_EQ(MMSYSERR_NOERROR, waveInUnprepareHeader(in, &h, sizeof(WAVEHDR)));
        EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(in));
        ASSERT_GT(late.size(), 4u);
        std::vector<double> sorted = late;
        std::sort(sorted.begin(), sorted.end());
        std::string all;
        for (double l : late) all += " " + std::to_string((int)std::lround(l * 1000));
        // Most on time (the sink hands over a few bytes more or less than a
        // fragment now and then, and a header then waits for the next one);
        // none later than a fragment, with room for a busy machine.
        EXPECT_LT(sorted[sorted.size() * 3 / 4], 0.1) << "ms late:" << all;
        EXPECT_LT(sorted.back(), headerS + 0.15) << "ms late:" << all;
    }
}

// Headers that hold less sound than the sink would read ahead at the
// stream's full depth: the sink must not be left dry while they wait to be
// heard.  The monitor is recorded in long pieces, so that nothing but the
// playing stream sets the sink's latency.
// An Ogg play starts with a short first piece of a page's sound and the rest
// after it: the sink, reading ahead, must not run dry in between.
TEST_F(PulseIdleSinkTest, SmallHeadersKeepTheSinkFed) {
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    std::vector<uint8_t> tone = Tone16(1000, 0.5, 44100, 2, 2.0);
    testsupport::ScratchFolder scratch("audio");
    const std::string wav = scratch.path + "/tone.wav", ogg = scratch.path + "/tone.ogg";
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 2 sine 1000 vol 0.5"));
    ASSERT_TRUE(Shell("oggenc -Q -q5 -o " + ogg + " " + wav));
    VorbisRecord v = OggRecord(44100, 2);
    struct Case {
        const char *name;
        const WAVEFORMATEX *rec;
        std::vector<uint8_t> data;
        size_t chunk;
    } cases[] = {{"46 ms headers", &f, tone, 8192},
                 {"12 ms headers", &f, tone, 2048},
                 // The program's buffers for such a file: the header pages fill the first few.
                 {"ogg in 1392-byte headers", &v.wfx, ReadAll(ogg), 1392}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Four 12 ms headers leave the refill a few ms: on a busy machine this
        // loop (the program's part) may be later than that, and the dry spell
        // is then its own.  Such a run is done again, up to a few times.
        const double slackMs = c.chunk * 1000.0 / (44100 * 4) / 2;
        Take t;
        for (int attempt = 0; attempt < 5; attempt++) {
            Catcher::Get().Clear();
            t = PlayAndRecord(c.rec, c.data, c.chunk, 0, 176400);
            if (t.refillLagMs < slackMs) break;
        }
        EXPECT_EQ(t.outWritten, t.outReturned) << "a header never came back";
        std::vector<int16_t> left = Channel(t.pcm, 2, 0);
        Gaps g = FindGaps(left, 44100);
        EXPECT_EQ(0, g.count) << "longest " << g.longestMs << " ms, the first " << g.firstAtS << " s in (refills up to "
                              << t.refillLagMs << " ms late)";
        // A monitor read in long fragments may miss the first moments of the sound.
        EXPECT_GT(Analyse(left, 44100).seconds, 1.7);
        // Heard, not merely sent: the last header is back about when the sound ends.
        EXPECT_GT(t.seconds, 1.8);
    }
}

}  // namespace

namespace {

// No server reachable: no devices, as on a machine without a sound card.
// Run in a child process of its own, so no connection made by another test
// is in the way.
TEST(PulseWithoutServer, NoServerMeansNoDevices) {
    if (getenv("KELDAP_AUDIO_TEST_CHILD")) {
        TestAudioReset();
        TestAudioUseBackend(TEST_AUDIO_PULSE);
        EXPECT_EQ(0u, waveOutGetNumDevs());
        EXPECT_EQ(0u, waveInGetNumDevs());
        WAVEFORMATEX f = Pcm(44100, 2, 16);
        HWAVEOUT h = nullptr;
        EXPECT_EQ(MMSYSERR_NODRIVER, waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, 0));
        WAVEOUTCAPS caps{};
        EXPECT_EQ(MMSYSERR_NODRIVER, waveOutGetDevCaps(WAVE_MAPPER, &caps, sizeof caps));
        return;
    }
    char errName[] = "/tmp/keldap-noserver-XXXXXX";
    int fd = mkstemp(errName);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string cmd = "KELDAP_AUDIO_TEST_CHILD=1 PULSE_SERVER=unix:/nonexistent/keldap-no-server "
                      "/proc/" +
                      std::to_string(getpid()) + "/exe --gtest_filter=PulseWithoutServer.* >/dev/null 2>" + errName;
    EXPECT_EQ(0, system(cmd.c_str()));
    // Standard error says once, however often the devices were asked for,
    // that there is no server and how to run without one.
    std::ifstream in(errName);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(errName);
    size_t first = err.find("no sound server");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("no sound server", first + 1), std::string::npos) << err;
    EXPECT_NE(err.find("KELDAP_AUDIO=sim keldap"), std::string::npos) << err;
}

// The lists asked for while the program starts answer its first device calls
// as a listing of the server would, and a device added later is listed once
// they are no longer fresh.  In a child process of its own, so that the
// connection is the one begun as a program begins it.
TEST(PulseStartLists, FirstCallsSeeTheServersDevicesAndLaterCallsSeeChanges) {
    const char *on = getenv("KELDAP_PULSE_TEST");
    if (!on || strcmp(on, "1") != 0) GTEST_SKIP() << "needs a private sound server: run under scripts/with-pulse";
    auto count = [](const char *what) {
        std::string cmd = std::string("pactl list short ") + what + " | wc -l";
        FILE *p = popen(cmd.c_str(), "r");
        unsigned n = 0;
        if (p && fscanf(p, "%u", &n) != 1) n = 0;
        if (p) pclose(p);
        return n;
    };
    if (getenv("KELDAP_AUDIO_TEST_CHILD")) {
        TestAudioReset();
        TestAudioUseBackend(TEST_AUDIO_PULSE);
        plat::audio::PrepareDevices();
        // The window system would start meanwhile: the replies arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const UINT outs = waveOutGetNumDevs();
        EXPECT_EQ(count("sinks"), outs);
        EXPECT_EQ(count("sources"), waveInGetNumDevs());
        WAVEOUTCAPS oc{};
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutGetDevCaps(WAVE_MAPPER, &oc, sizeof oc));
        EXPECT_STREQ("KeldapNull", oc.szPname);
        WAVEINCAPS ic{};
        ASSERT_EQ(MMSYSERR_NOERROR, waveInGetDevCaps(WAVE_MAPPER, &ic, sizeof ic));
        EXPECT_NE(nullptr, strstr(ic.szPname, "KeldapNull")) << ic.szPname << ": the default source is its monitor";
        WAVEFORMATEX f = Pcm(44100, 2, 16);
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY));

        FILE *p = popen("pactl load-module module-null-sink sink_name=keldap_later "
                        "sink_properties=device.description=KeldapLater",
                        "r");
        ASSERT_NE(nullptr, p);
        unsigned module = 0;
        bool loaded = fscanf(p, "%u", &module) == 1;
        pclose(p);
        ASSERT_TRUE(loaded);
        struct Unload {
            unsigned module;
            ~Unload() { Shell("pactl unload-module " + std::to_string(module)); }
        } unload{module};
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        EXPECT_EQ(outs + 1, waveOutGetNumDevs());
        WAVEOUTCAPS later{};
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutGetDevCaps(outs, &later, sizeof later));
        EXPECT_STREQ("KeldapLater", later.szPname);
        return;
    }
    std::string cmd =
        "KELDAP_AUDIO_TEST_CHILD=1 /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=PulseStartLists.*";
    EXPECT_EQ(0, system(cmd.c_str()));
}

}  // namespace
