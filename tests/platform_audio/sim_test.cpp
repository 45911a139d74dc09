// The wave front end on the sim back-end and the virtual clock.

#include "audio_helpers.h"
#include "platform/system/clock.h"

using namespace audiotest;

namespace {

// Nonzero, so a time counted from zero would not pass for one counted from the start of a test. At
// adds it, and the recording test subtracts it from NowUs.
constexpr uint64_t kStart = 5'000'000;  // virtual µs at the start of each test

// A wave header together with the storage it points to. The address of hdr is what gets queued and
// later compared with the returned messages, and lpData points into data, so neither may move or
// be resized while the header is in a queue. Tests that keep several therefore hold them through
// unique_ptr.
struct Buffer {
    std::vector<char> data;
    WAVEHDR hdr{};
    explicit Buffer(size_t n, char fill = 0) : data(n, fill) {
        hdr.lpData = data.data();
        hdr.dwBufferLength = (DWORD)n;
    }
};

class SimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestAudioReset();
        TestAudioUseBackend(TEST_AUDIO_SIM);
        TestSimOutputFile(nullptr);
        Catcher::Get().Install();
        // From here time moves when a test calls ClockAdvanceTo, so the completions expected at a
        // given millisecond do not depend on the speed of the machine.
        plat::ClockSetVirtual(true, kStart);
    }
    void TearDown() override {
        plat::ClockSetVirtual(false);
        TestAudioReset();
    }
    // Takes milliseconds since the start of the test, not a step: At(100) followed by At(200)
    // moves the clock on by 100 ms.
    static void At(uint64_t ms) { plat::ClockAdvanceTo(kStart + ms * 1000); }
    // Opens with a window callback, so finished headers arrive as messages to TestWindow that
    // Catcher hands out. EXPECT is used because the ASSERT macros need a function returning void;
    // after a failed open the test goes on with whatever handle it got.
    static HWAVEOUT OpenOut(const WAVEFORMATEX &f) {
        HWAVEOUT h = nullptr;
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        return h;
    }
    static HWAVEIN OpenIn(const WAVEFORMATEX &f) {
        HWAVEIN h = nullptr;
        EXPECT_EQ(MMSYSERR_NOERROR, waveInOpen(&h, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        return h;
    }
    // Prepares and then queues the header; the write of an unprepared header is refused. A failing
    // ASSERT leaves this helper but not the test that called it.
    static void Write(HWAVEOUT h, Buffer &b) {
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(h, &b.hdr, sizeof b.hdr));
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(h, &b.hdr, sizeof b.hdr));
    }
    static void Add(HWAVEIN h, Buffer &b) {
        ASSERT_EQ(MMSYSERR_NOERROR, waveInPrepareHeader(h, &b.hdr, sizeof b.hdr));
        ASSERT_EQ(MMSYSERR_NOERROR, waveInAddBuffer(h, &b.hdr, sizeof b.hdr));
    }
    // The type is checked as well as the result because a device may answer in another unit than
    // the one asked for, and u.ms would then hold bytes or samples.
    static DWORD PositionMs(HWAVEOUT h) {
        MMTIME t{TIME_MS, {}};
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutGetPosition(h, &t, sizeof t));
        EXPECT_EQ((UINT)TIME_MS, t.wType);
        return t.u.ms;
    }
};

// Four buffers of 100 ms are queued at once. The loop looks 1 ms before and exactly at the end of
// each: for i = 2 nothing has come back at 299 ms, and the third header comes back at 300 ms.
TEST_F(SimTest, OutputHeadersComeBackInOrderOnlyOnceHeard) {
    WAVEFORMATEX f = Pcm(44100, 2, 16);  // 176400 bytes/s: 17640 bytes are 100 ms
    HWAVEOUT h = OpenOut(f);
    std::vector<std::unique_ptr<Buffer>> bufs;
    for (int i = 0; i < 4; i++) {
        // The fill value i + 1 marks the buffer, so the bytes heard can be traced back to the
        // header they came from.
        bufs.push_back(std::make_unique<Buffer>(17640, (char)(i + 1)));
        Write(h, *bufs.back());
    }
    for (int i = 0; i < 4; i++) {
        At(100 * (i + 1) - 1);
        EXPECT_TRUE(Catcher::Get().Take().empty()) << "header " << i << " back before it was heard";
        EXPECT_TRUE(bufs[i]->hdr.dwFlags & WHDR_INQUEUE);
        At(100 * (i + 1));
        auto got = Catcher::Get().Take();
        ASSERT_EQ(1u, got.size()) << "at " << 100 * (i + 1) << " ms";
        EXPECT_EQ((UINT)MM_WOM_DONE, got[0].msg);
        EXPECT_EQ(&bufs[i]->hdr, got[0].hdr);
        EXPECT_EQ((WPARAM)h, got[0].wParam);
        EXPECT_EQ(TestWindow(), got[0].hwnd);
        // An exact comparison: WHDR_DONE is set, WHDR_INQUEUE is gone, and the header stays
        // prepared until it is unprepared.
        EXPECT_EQ((DWORD)(WHDR_DONE | WHDR_PREPARED), bufs[i]->hdr.dwFlags);
    }
    // What was heard is what was written, in order.
    const std::vector<uint8_t> &heard = TestSimHeardPcm();
    ASSERT_EQ(4u * 17640, heard.size());
    // Looks at one byte inside each block of 17640; for i = 3 that is byte 53020, which must hold
    // 4.
    for (int i = 0; i < 4; i++) EXPECT_EQ(i + 1, heard[i * 17640 + 100]) << i;
    EXPECT_EQ(400u, PositionMs(h));
    for (auto &b : bufs) EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(h, &b->hdr, sizeof b->hdr));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
}

// The buffer lasts 1000 ms. 300 ms are heard before the pause, so after the restart at 2000 ms the
// remaining 700 ms end at 2700 ms. At 2400 ms the position is 300 + 400 = 700.
TEST_F(SimTest, PauseAndRestartKeepThePosition) {
    HWAVEOUT h = OpenOut(Pcm(8000, 1, 8));  // 8000 bytes/s
    Buffer b(8000, (char)0x80);
    Write(h, b);
    At(300);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutPause(h));
    EXPECT_EQ(300u, PositionMs(h));
    At(2000);  // paused for 1.7 s
    EXPECT_EQ(300u, PositionMs(h));
    EXPECT_TRUE(Catcher::Get().Take().empty());
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutRestart(h));
    At(2400);
    EXPECT_EQ(700u, PositionMs(h));
    At(2699);
    EXPECT_TRUE(Catcher::Get().Take().empty());
    At(2700);
    EXPECT_EQ(1u, Catcher::Get().Take().size());
    // Idle after the end: the position stays at the end of the data.
    At(5000);
    EXPECT_EQ(1000u, PositionMs(h));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
}

// Two buffers of 500 ms are queued and reset after 100 ms. Both headers come back in queue order,
// including the second, of which nothing was played.
TEST_F(SimTest, OutputResetReturnsEveryHeaderAndRestartsThePosition) {
    HWAVEOUT h = OpenOut(Pcm(8000, 1, 8));
    Buffer a(4000), b(4000);
    Write(h, a);
    Write(h, b);
    At(100);
    // With headers still queued, neither close nor unprepare may succeed; the reset below is what
    // makes both possible.
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutClose(h));
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutUnprepareHeader(h, &a.hdr, sizeof a.hdr));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutReset(h));
    auto got = Catcher::Get().Take();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(&a.hdr, got[0].hdr);
    EXPECT_EQ(&b.hdr, got[1].hdr);
    EXPECT_EQ(0u, PositionMs(h));
    // 1000 ms is when the second buffer would have ended without the reset, so a completion left
    // scheduled would show up here.
    At(1000);
    EXPECT_TRUE(Catcher::Get().Take().empty());
    EXPECT_EQ(800u, TestSimHeardPcm().size());  // the 100 ms heard before the reset
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(h, &a.hdr, sizeof a.hdr));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(h, &b.hdr, sizeof b.hdr));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
}

TEST_F(SimTest, InputResetReturnsThePartialHeaderWithWhatItHolds) {
    TestSimInputTone(440, 0.5);
    HWAVEIN h = OpenIn(Pcm(11025, 1, 8));
    Buffer a(1000), b(1000);
    Add(h, a);
    Add(h, b);
    EXPECT_EQ(MMSYSERR_NOERROR, waveInStart(h));
    At(50);  // 551.25 bytes: 551 whole frames
    EXPECT_TRUE(Catcher::Get().Take().empty());
    EXPECT_EQ(MMSYSERR_NOERROR, waveInReset(h));
    auto got = Catcher::Get().Take();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ((UINT)MM_WIM_DATA, got[0].msg);
    EXPECT_EQ(&a.hdr, got[0].hdr);
    EXPECT_EQ(551u, a.hdr.dwBytesRecorded);
    // The second header is returned too, with a count of zero, because the first one was not yet
    // full when the reset came.
    EXPECT_EQ(0u, b.hdr.dwBytesRecorded);
    EXPECT_TRUE(a.hdr.dwFlags & WHDR_DONE);
    MMTIME t{TIME_BYTES, {}};
    EXPECT_EQ(MMSYSERR_NOERROR, waveInGetPosition(h, &t, sizeof t));
    // As with output, a reset sets the position back to zero.
    EXPECT_EQ(0u, t.u.cb);
    EXPECT_EQ(MMSYSERR_NOERROR, waveInUnprepareHeader(h, &a.hdr, sizeof a.hdr));
    EXPECT_EQ(MMSYSERR_NOERROR, waveInUnprepareHeader(h, &b.hdr, sizeof b.hdr));
    EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(h));
}

// An on-memory recording reads its one big header while it fills, up to the position answered.
TEST_F(SimTest, InputUpToThePositionIsInTheHeaderBeforeItIsFull) {
    TestSimInputTone(440, 0.5);
    HWAVEIN h = OpenIn(Pcm(11025, 1, 8));
    // The silence value also serves as a marker: a byte that differs from 0x80 must have been
    // written by the capture.
    Buffer big(11025 * 10, (char)0x80);  // ten seconds of silence
    Add(h, big);
    EXPECT_EQ(MMSYSERR_NOERROR, waveInStart(h));
    At(1000);
    MMTIME t{TIME_BYTES, {}};
    EXPECT_EQ(MMSYSERR_NOERROR, waveInGetPosition(h, &t, sizeof t));
    EXPECT_EQ(11025u, t.u.cb);
    int loud = 0, later = 0;
    // Counts samples more than 32 away from the 8-bit midpoint of 128. A sine at half amplitude
    // swings about 64 and is beyond 32 for two thirds of the time, so a quarter of the samples is
    // a low bar that silence still fails.
    for (DWORD i = 0; i < t.u.cb; i++) loud += std::abs((unsigned char)big.data[i] - 128) > 32;
    for (DWORD i = t.u.cb; i < big.data.size(); i++) later += (unsigned char)big.data[i] != 0x80;
    EXPECT_GT(loud, 11025 / 4) << "the tone captured so far is missing from the header";
    EXPECT_EQ(0, later) << "nothing beyond the position may be written yet";
    // The ten-second header is still queued after one second, so it has to be returned by a reset
    // before it can be unprepared.
    EXPECT_EQ(MMSYSERR_NOERROR, waveInReset(h));
    Catcher::Get().Take();
    EXPECT_EQ(MMSYSERR_NOERROR, waveInUnprepareHeader(h, &big.hdr, sizeof big.hdr));
    EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(h));
}

TEST_F(SimTest, PositionIsAnsweredInTheTypeAskedOrTheOneConfigured) {
    struct Case {
        // A forced value of 0 lets the device answer in the type asked; another value is the type
        // it answers in whatever was asked.
        UINT forced, asked, answered;
        DWORD value;  // after 500 ms of 22050 Hz 16-bit mono
    } cases[] = {
        {0, TIME_MS, TIME_MS, 500},
        {0, TIME_SAMPLES, TIME_SAMPLES, 11025},
        {0, TIME_BYTES, TIME_BYTES, 22050},
        {0, TIME_SMPTE, TIME_BYTES, 22050},  // unsupported: bytes
        {TIME_BYTES, TIME_MS, TIME_BYTES, 22050},
        {TIME_SAMPLES, TIME_MS, TIME_SAMPLES, 11025},
    };
    for (const Case &c : cases) {
        TestSimSetPositionType(c.forced);
        // At counts from kStart, so the clock goes back there for each case. Otherwise the second
        // case would open its device at 500 ms already and find nothing played.
        plat::ClockSetVirtual(true, kStart);
        HWAVEOUT h = OpenOut(Pcm(22050, 1, 16));
        // One second of data, so the buffer is still playing when the position is read at 500 ms.
        Buffer b(44100);
        Write(h, b);
        At(500);
        MMTIME t{c.asked, {}};
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutGetPosition(h, &t, sizeof t));
        EXPECT_EQ(c.answered, t.wType) << "asked " << c.asked << " forced " << c.forced;
        // The members of the MMTIME union used here share the same DWORD, so u.cb reads the value
        // whether it is in milliseconds, samples or bytes.
        EXPECT_EQ(c.value, t.u.cb) << "asked " << c.asked << " forced " << c.forced;
        // The buffer is only half played and goes out of scope at the end of this pass, so it must
        // be taken back from the device first; the close would also be refused otherwise.
        waveOutReset(h);
        waveOutUnprepareHeader(h, &b.hdr, sizeof b.hdr);
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    }
}

// Returning true refuses the format. The direction is ignored, so it would refuse stereo for input
// as well as output.
bool RefuseStereo(TestAudioDir, const WAVEFORMATEX *f) { return f->nChannels == 2; }

TEST_F(SimTest, RefusalsAndFaultsConfiguredByTheTest) {
    WAVEFORMATEX mono = Pcm(44100, 1, 16), stereo = Pcm(44100, 2, 16);
    HWAVEOUT h = nullptr;
    TestSimSetRefusal(RefuseStereo);
    // A format query opens nothing, which is why it can be made without a place for the handle.
    EXPECT_EQ(WAVERR_BADFORMAT, waveOutOpen(nullptr, WAVE_MAPPER, &stereo, 0, 0, WAVE_FORMAT_QUERY));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(nullptr, WAVE_MAPPER, &mono, 0, 0, WAVE_FORMAT_QUERY));
    TestSimSetRefusal(nullptr);

    // This failure stays in force until it is set back to 0 below, and a failed open must leave
    // the handle null.
    TestSimFailOpen(TEST_AUDIO_IN, MMSYSERR_ALLOCATED);
    HWAVEIN hi = nullptr;
    EXPECT_EQ(MMSYSERR_ALLOCATED, waveInOpen(&hi, WAVE_MAPPER, &mono, 0, 0, 0));
    EXPECT_EQ(nullptr, hi);
    TestSimFailOpen(TEST_AUDIO_IN, 0);

    // The second prepare fails once; the third works again.
    h = OpenOut(mono);
    Buffer a(100), b(100), c(100);
    // The index counts from zero, so 1 lets one prepare through and fails the next.
    TestSimFailPrepare(TEST_AUDIO_OUT, 1, MMSYSERR_NOMEM);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(h, &a.hdr, sizeof a.hdr));
    EXPECT_EQ(MMSYSERR_NOMEM, waveOutPrepareHeader(h, &b.hdr, sizeof b.hdr));
    EXPECT_FALSE(b.hdr.dwFlags & WHDR_PREPARED);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(h, &c.hdr, sizeof c.hdr));
    EXPECT_EQ(WAVERR_UNPREPARED, waveOutWrite(h, &b.hdr, sizeof b.hdr));
    // Index 0 fails the very next write. The header must stay prepared and out of the queue, so
    // that the same write succeeds on the second try and is refused as still playing on the third.
    TestSimFailQueue(TEST_AUDIO_OUT, 0, MMSYSERR_NOMEM);
    EXPECT_EQ(MMSYSERR_NOMEM, waveOutWrite(h, &a.hdr, sizeof a.hdr));
    EXPECT_FALSE(a.hdr.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutWrite(h, &a.hdr, sizeof a.hdr));
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutWrite(h, &a.hdr, sizeof a.hdr));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutReset(h));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));

    // Without devices even the mapper has nothing to open. With one device, id 0 is the valid one
    // and id 1 is already out of range.
    TestSimSetDeviceCount(TEST_AUDIO_OUT, 0);
    EXPECT_EQ(0u, waveOutGetNumDevs());
    EXPECT_EQ(MMSYSERR_NODRIVER, waveOutOpen(&h, WAVE_MAPPER, &mono, 0, 0, 0));
    TestSimSetDeviceCount(TEST_AUDIO_OUT, 1);
    EXPECT_EQ(MMSYSERR_BADDEVICEID, waveOutOpen(&h, 1, &mono, 0, 0, 0));

    TestSimSetFormats(TEST_AUDIO_IN, WAVE_FORMAT_1M08 | WAVE_FORMAT_2M08);
    WAVEINCAPS caps{};
    EXPECT_EQ(MMSYSERR_NOERROR, waveInGetDevCaps(0, &caps, sizeof caps));
    EXPECT_EQ((DWORD)(WAVE_FORMAT_1M08 | WAVE_FORMAT_2M08), caps.dwFormats);
    EXPECT_EQ(MMSYSERR_BADDEVICEID, waveInGetDevCaps(1, &caps, sizeof caps));
}

// Rates are tested on both sides of the limits: 1000 and 384000 Hz are accepted, 999 and 384001 Hz
// refused. Zero channels and 12 bits are refused, and 24 bits is accepted for output only.
TEST_F(SimTest, FormatsOutsideWhatTheDevicesPlayAreRefused) {
    struct Case {
        WAVEFORMATEX f;
        MMRESULT out, in;
    } cases[] = {
        {Pcm(999, 1, 16), WAVERR_BADFORMAT, WAVERR_BADFORMAT},
        {Pcm(1000, 1, 16), MMSYSERR_NOERROR, MMSYSERR_NOERROR},
        {Pcm(384000, 2, 16), MMSYSERR_NOERROR, MMSYSERR_NOERROR},
        {Pcm(384001, 2, 16), WAVERR_BADFORMAT, WAVERR_BADFORMAT},
        {Pcm(44100, 0, 16), WAVERR_BADFORMAT, WAVERR_BADFORMAT},
        {Pcm(44100, 2, 12), WAVERR_BADFORMAT, WAVERR_BADFORMAT},
        {Pcm(44100, 2, 24), MMSYSERR_NOERROR, WAVERR_BADFORMAT},  // output through the mapper
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.out, waveOutOpen(nullptr, WAVE_MAPPER, &c.f, 0, 0, WAVE_FORMAT_QUERY))
            << c.f.nSamplesPerSec << " Hz " << c.f.nChannels << " ch " << c.f.wBitsPerSample << " bits";
        EXPECT_EQ(c.in, waveInOpen(nullptr, WAVE_MAPPER, &c.f, 0, 0, WAVE_FORMAT_QUERY))
            << c.f.nSamplesPerSec << " Hz " << c.f.nChannels << " ch " << c.f.wBitsPerSample << " bits";
    }
    // A wrong block size for PCM is refused, not played at a wrong speed.
    WAVEFORMATEX bad = Pcm(44100, 2, 16);
    // 16-bit stereo needs 2 * 16 / 8 = 4 bytes per frame; 2 would halve that.
    bad.nBlockAlign = 2;
    EXPECT_EQ(WAVERR_BADFORMAT, waveOutOpen(nullptr, WAVE_MAPPER, &bad, 0, 0, WAVE_FORMAT_QUERY));
}

TEST_F(SimTest, EveryCallOnAClosedOrUnknownHandleIsAnError) {
    HWAVEOUT out = OpenOut(Pcm(8000, 1, 8));
    HWAVEIN in = OpenIn(Pcm(8000, 1, 8));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutClose(out));
    ASSERT_EQ(MMSYSERR_NOERROR, waveInClose(in));
    // Never prepared, so the calls below also show that the handle is checked before the header: a
    // write gives MMSYSERR_INVALHANDLE and not WAVERR_UNPREPARED.
    Buffer b(10);
    MMTIME t{TIME_MS, {}};
    HWAVEOUT bogus = reinterpret_cast<HWAVEOUT>(0x7777);
    // A closed handle, a value that was never handed out, and a closed handle of the other
    // direction.
    for (HWAVEOUT h : {out, bogus, reinterpret_cast<HWAVEOUT>(in)}) {
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutPrepareHeader(h, &b.hdr, sizeof b.hdr));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutWrite(h, &b.hdr, sizeof b.hdr));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutUnprepareHeader(h, &b.hdr, sizeof b.hdr));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutPause(h));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutRestart(h));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutReset(h));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutGetPosition(h, &t, sizeof t));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutClose(h));
    }
    for (HWAVEIN h : {in, reinterpret_cast<HWAVEIN>(0x7777)}) {
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveInPrepareHeader(h, &b.hdr, sizeof b.hdr));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveInAddBuffer(h, &b.hdr, sizeof b.hdr));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveInUnprepareHeader(h, &b.hdr, sizeof b.hdr));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveInStart(h));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveInReset(h));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveInGetPosition(h, &t, sizeof t));
        EXPECT_EQ(MMSYSERR_INVALHANDLE, waveInClose(h));
    }
}

// Four buffers of about 371.5 ms go round for ten minutes of virtual time. Each returned header is
// queued again at once, so the queue does not run dry and the headers keep coming back in the same
// rotation.
TEST_F(SimTest, TenMinuteRecordingOnTheVirtualClockAccountsForEveryByte) {
    TestSimInputTone(1000, 0.25);
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEIN h = OpenIn(f);
    std::vector<std::unique_ptr<Buffer>> bufs;
    for (int i = 0; i < 4; i++) {
        bufs.push_back(std::make_unique<Buffer>(65536));
        Add(h, *bufs.back());
    }
    ASSERT_EQ(MMSYSERR_NOERROR, waveInStart(h));
    uint64_t total = 0, expected = 600ull * 176400;
    int16_t peak = 0;
    size_t returned = 0;
    // Stops before a buffer would pass the ten minutes: with full buffers that is after 1614 of
    // them, 105775104 of the 105840000 bytes, or about 599.6 s.
    while (total + 65536 <= expected) {
        uint64_t due = plat::NextSourceDueUs();
        // If no source had anything due, the clock could not advance and the loop would not end.
        ASSERT_NE(plat::kNever, due);
        plat::ClockAdvanceTo(due);
        for (const Posted &p : Catcher::Get().Take()) {
            ASSERT_EQ((UINT)MM_WIM_DATA, p.msg);
            ASSERT_EQ(&bufs[returned % 4]->hdr, p.hdr) << "out of order";
            returned++;
            total += p.hdr->dwBytesRecorded;
            for (DWORD i = 0; i < p.hdr->dwBytesRecorded; i += 2)
                peak = std::max(peak, *reinterpret_cast<int16_t *>(p.hdr->lpData + i));
            // The header is still prepared from Add, so it can be queued again without another
            // prepare.
            ASSERT_EQ(MMSYSERR_NOERROR, waveInAddBuffer(h, p.hdr, sizeof(WAVEHDR)));
        }
    }
    EXPECT_NEAR(0.25 * 32767, peak, 2);
    // Every byte captured is accounted for: the virtual time matches the bytes.
    MMTIME t{TIME_BYTES, {}};
    ASSERT_EQ(MMSYSERR_NOERROR, waveInGetPosition(h, &t, sizeof t));
    // Holds because the clock stopped exactly when a header filled: no captured bytes are waiting
    // in a part-filled one.
    EXPECT_EQ(total, t.u.cb);
    EXPECT_NEAR((double)(total * 1000000 / 176400), (double)(plat::NowUs() - kStart), 1.0);
    EXPECT_EQ(MMSYSERR_NOERROR, waveInReset(h));
    EXPECT_EQ(MMSYSERR_NOERROR, waveInClose(h));
}

TEST_F(SimTest, InputFromAWaveFileAndOutputToAWaveFile) {
    testsupport::ScratchFolder scratch("audio");
    const std::string dir = scratch.path;
    std::string in = dir + "/in.wav", out = dir + "/out.wav";
    // 8-bit mono file with a ramp, recorded as 16-bit stereo.
    {
        std::vector<uint8_t> d(1000);
        // The ramp wraps at 256, but the frames compared below, 0 to 100, lie before the first
        // wrap.
        for (size_t i = 0; i < d.size(); i++) d[i] = (uint8_t)i;
        testsupport::WriteAll(in, testsupport::WaveFile(8000, 1, 8, d));
    }
    ASSERT_TRUE(TestSimInputFile(in.c_str()));
    HWAVEIN hi = OpenIn(Pcm(8000, 2, 16));
    Buffer rec(400);  // 100 frames
    Add(hi, rec);
    waveInStart(hi);
    // 100 frames at 8000 Hz take 12.5 ms, so the header is full by 13 ms.
    At(13);  // 104 frames
    ASSERT_EQ(1u, Catcher::Get().Take().size());
    for (int i = 0; i < 100; i++) {
        int16_t l, r;
        memcpy(&l, &rec.data[i * 4], 2);
        memcpy(&r, &rec.data[i * 4 + 2], 2);
        // Unsigned 8-bit samples are centred on 128 and widened by 256: frame 0 gives -32768 and
        // frame 99 gives -7424. The mono sample goes to both channels.
        EXPECT_EQ((i - 128) * 256, l) << i;
        EXPECT_EQ(l, r);
    }
    // While no header is queued the input is held: a header added later
    // goes on from the frame after the last one (frame 100), and is full at
    // once with what was held (up to frame 400 at 50 ms).
    At(50);
    ASSERT_EQ(MMSYSERR_NOERROR, waveInAddBuffer(hi, &rec.hdr, sizeof rec.hdr));
    ASSERT_EQ(1u, Catcher::Get().Take().size());
    int16_t first;
    memcpy(&first, rec.data.data(), 2);
    EXPECT_EQ((100 - 128) * 256, first);
    waveInReset(hi);
    waveInClose(hi);

    TestSimOutputFile(out.c_str());
    HWAVEOUT ho = OpenOut(Pcm(8000, 1, 8));
    Buffer play(800, 0x55);
    Write(ho, play);
    // The 800 bytes last 100 ms, so by now the header is done and the close needs no reset. The
    // file is read after the close.
    At(200);
    waveOutClose(ho);
    std::vector<uint8_t> file = ReadAll(out), fmt, data;
    ASSERT_TRUE(SplitWave(file, fmt, data));
    EXPECT_EQ(std::vector<uint8_t>(800, 0x55), data);
    WAVEFORMATEX w = Pcm(8000, 1, 8);
    // The first 16 bytes of WAVEFORMATEX are the fields up to wBitsPerSample; cbSize after them is
    // left out of the comparison.
    EXPECT_EQ(0, memcmp(fmt.data(), &w, 16));
}

}  // namespace
