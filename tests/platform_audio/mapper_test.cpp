// The wave mapper (compressed records through the sim device), the mixer's
// peak meter, the compression manager's names, the pseudo-modules and time.
#include "audio_helpers.h"
#include "platform/audio/mapper.h"
#include "platform/msacm.h"
#include "platform/system/clock.h"

using namespace audiotest;

namespace {

constexpr uint64_t kStart = 1'000'000;

class MapperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestAudioReset();
        TestAudioUseBackend(TEST_AUDIO_SIM);
        TestSimOutputFile(nullptr);
        Catcher::Get().Install();
        plat::ClockSetVirtual(true, kStart);
    }
    void TearDown() override {
        plat::ClockSetVirtual(false);
        TestAudioReset();
    }
    static void At(uint64_t ms) { plat::ClockAdvanceTo(kStart + ms * 1000); }
};

// Made once per run: a 1 s, 1 kHz tone at half scale, and its encodings.
const std::string &Fixtures() {
    static testsupport::ScratchFolder folder("audio");
    static std::string dir;
    if (dir.empty()) {
        dir = folder.path;
        Shell("sox -n -r 44100 -c 2 -b 16 " + dir + "/tone.wav synth 1 sine 1000 vol 0.5");
        Shell("sox -n -r 8000 -c 1 -b 16 " + dir + "/tone8k.wav synth 1 sine 1000 vol 0.5");
    }
    return dir;
}

std::string Encode(const std::string &name, const std::string &args, bool narrow = false) {
    std::string out = Fixtures() + "/" + name;
    std::string in = Fixtures() + (narrow ? "/tone8k.wav" : "/tone.wav");
    Shell("ffmpeg -y -i " + in + " " + args + " " + out);
    return out;
}

// Plays data through four rotating headers of `chunk` bytes until every
// header is back; returns how many came back.
size_t PlayAll(HWAVEOUT h, const std::vector<uint8_t> &data, size_t chunk, std::vector<LONG> *midPeak = nullptr,
               MIXERCONTROLDETAILS *details = nullptr, HMIXER mixer = nullptr) {
    std::vector<std::vector<char>> bufs(4, std::vector<char>(chunk));
    std::vector<WAVEHDR> hdrs(4);
    size_t next = 0, out = 0, returned = 0;
    auto fill = [&](int i) {
        size_t n = std::min(chunk, data.size() - next);
        memcpy(bufs[i].data(), data.data() + next, n);
        next += n;
        hdrs[i] = WAVEHDR{};
        hdrs[i].lpData = bufs[i].data();
        hdrs[i].dwBufferLength = (DWORD)n;
        waveOutPrepareHeader(h, &hdrs[i], sizeof(WAVEHDR));
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutWrite(h, &hdrs[i], sizeof(WAVEHDR)));
        out++;
    };
    for (int i = 0; i < 4 && next < data.size(); i++) fill(i);
    for (int guard = 0; out > 0 && guard < 100000; guard++) {
        // A header with no sound of its own (an Ogg header page) may be back at once.
        std::vector<Posted> back = Catcher::Get().Take();
        if (back.empty()) {
            uint64_t due = plat::NextSourceDueUs();
            if (due == plat::kNever) break;
            plat::ClockAdvanceTo(due);
            if (midPeak && midPeak->empty() && plat::NowUs() - kStart > 500000) {
                midPeak->resize(2);
                details->paDetails = midPeak->data();
                mixerGetControlDetails(mixer, details, MIXER_GETCONTROLDETAILSF_VALUE);
            }
            back = Catcher::Get().Take();
        }
        for (const Posted &p : back) {
            out--;
            returned++;
            int i = (int)(p.hdr - hdrs.data());
            if (i < 0 || i >= 4) {
                ADD_FAILURE() << "a header that was never written came back";
                continue;
            }
            waveOutUnprepareHeader(h, p.hdr, sizeof(WAVEHDR));
            if (next < data.size()) fill(i);
        }
    }
    return returned;
}

struct Fixture {
    const char *name;
    const char *ffmpegArgs;
    WORD tag;
    bool narrow;  // 8 kHz mono source
    int peakTolerance = 1500;
};

TEST_F(MapperTest, CompressedRecordsDecodeToTheWholeTone) {
    const Fixture cases[] = {
        {"ima.wav", "-c:a adpcm_ima_wav", WAVE_FORMAT_IMA_ADPCM, false},
        {"msadpcm.wav", "-c:a adpcm_ms", WAVE_FORMAT_ADPCM, false},
        {"alaw.wav", "-c:a pcm_alaw", WAVE_FORMAT_ALAW, false},
        {"mulaw.wav", "-c:a pcm_mulaw", WAVE_FORMAT_MULAW, false},
        {"float.wav", "-c:a pcm_f32le", WAVE_FORMAT_IEEE_FLOAT, false},
        {"pcm24.wav", "-c:a pcm_s24le", WAVE_FORMAT_PCM, false},
        {"gsm.wav", "-c:a gsm_ms", WAVE_FORMAT_GSM610, true, 10000},  // a speech codec: a loose level
        {"mp2.wav", "-c:a mp2 -b:a 192k", WAVE_FORMAT_MPEG, false},
        {"mp3.wav", "-c:a libmp3lame -b:a 128k", WAVE_FORMAT_MPEGLAYER3, false},
    };
    for (const Fixture &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> fmt, data;
        ASSERT_TRUE(SplitWave(ReadAll(Encode(c.name, c.ffmpegArgs, c.narrow)), fmt, data)) << "no fixture";
        if (fmt.size() < sizeof(WAVEFORMATEX)) fmt.resize(sizeof(WAVEFORMATEX));
        auto *rec = reinterpret_cast<WAVEFORMATEX *>(fmt.data());
        if (rec->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
            // ffmpeg writes 24-bit and float stereo as extensible: that goes by its SubFormat.
            ASSERT_TRUE(c.tag == WAVE_FORMAT_PCM || c.tag == WAVE_FORMAT_IEEE_FLOAT);
        } else {
            ASSERT_EQ(c.tag, rec->wFormatTag);
        }
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(nullptr, WAVE_MAPPER, rec, 0, 0, WAVE_FORMAT_QUERY));
        HWAVEOUT h = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, rec, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        size_t chunk = 8192;
        size_t headers = (data.size() + chunk - 1) / chunk;
        EXPECT_EQ(headers, PlayAll(h, data, chunk)) << "a header never came back";
        WAVEFORMATEX heard = TestSimHeardFormat();
        ToneStats st = Analyse(Channel(TestSimHeardPcm(), heard.nChannels, 0), heard.nSamplesPerSec);
        EXPECT_NEAR(1000, st.hz, 5);
        EXPECT_NEAR(1.0, st.seconds, 0.06);
        EXPECT_NEAR(16384, st.peak, c.peakTolerance);
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    }
}

TEST_F(MapperTest, RawMp3AndOggStreamsPlayWithTheProgramsRecords) {
    std::string mp3 = Fixtures() + "/tone.mp3", ogg = Fixtures() + "/tone.ogg";
    ASSERT_TRUE(Shell("lame --silent -b 128 " + Fixtures() + "/tone.wav " + mp3));
    ASSERT_TRUE(Shell("oggenc -Q -o " + ogg + " " + Fixtures() + "/tone.wav"));
    MPEGLAYER3WAVEFORMAT m = Mp3Record(44100, 2, 16000);
    VorbisRecord v = OggRecord(44100, 2);
    struct Case {
        const char *name;
        std::string path;
        const WAVEFORMATEX *rec;
    } cases[] = {{"mp3", mp3, &m.wfx}, {"ogg", ogg, &v.wfx}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = ReadAll(c.path);
        ASSERT_FALSE(data.empty());
        HWAVEOUT h = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, c.rec, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        size_t chunk = 4096;
        EXPECT_EQ((data.size() + chunk - 1) / chunk, PlayAll(h, data, chunk));
        WAVEFORMATEX heard = TestSimHeardFormat();
        EXPECT_EQ(44100u, heard.nSamplesPerSec);
        EXPECT_EQ(2, heard.nChannels);
        ToneStats st = Analyse(Channel(TestSimHeardPcm(), 2, 1), 44100);
        EXPECT_NEAR(1000, st.hz, 5);
        EXPECT_NEAR(1.0, st.seconds, 0.06);
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    }
    // A scaled rate plays the same samples faster: the last header is back after half a second.
    m.wfx.nSamplesPerSec = 88200;
    plat::ClockSetVirtual(true, kStart);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &m.wfx, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    std::vector<uint8_t> data = ReadAll(mp3);
    PlayAll(h, data, 4096);
    EXPECT_NEAR(0.55, (plat::NowUs() - kStart) / 1e6, 0.1);
    EXPECT_EQ(88200u, TestSimHeardFormat().nSamplesPerSec);
    waveOutClose(h);
}

TEST_F(MapperTest, FormatQueriesAnswerZeroOnlyWhereADecoderOpens) {
    MPEGLAYER3WAVEFORMAT probeMp3 = Mp3Record(24000, 2, 7000);
    VorbisRecord probeOgg = OggRecord(44100, 2);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(nullptr, WAVE_MAPPER, &probeMp3.wfx, 0, 0, WAVE_FORMAT_QUERY));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(nullptr, WAVE_MAPPER, &probeOgg.wfx, 0, 0, WAVE_FORMAT_QUERY));
    for (WORD tag : {WAVE_FORMAT_OGG_VORBIS_MODE_2, WAVE_FORMAT_OGG_VORBIS_MODE_3}) {
        probeOgg.wfx.wFormatTag = tag;
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(nullptr, WAVE_MAPPER, &probeOgg.wfx, 0, 0, WAVE_FORMAT_QUERY)) << tag;
    }
    WAVEFORMATEX unknown = {0x9999, 2, 44100, 16000, 4, 16, 0};
    EXPECT_EQ(WAVERR_BADFORMAT, waveOutOpen(nullptr, WAVE_MAPPER, &unknown, 0, 0, WAVE_FORMAT_QUERY));
    // Compressed records are for output only.
    EXPECT_EQ(WAVERR_BADFORMAT, waveInOpen(nullptr, WAVE_MAPPER, &probeMp3.wfx, 0, 0, WAVE_FORMAT_QUERY));

    // Extensible goes by SubFormat, never by the plain tag.
    WAVEFORMATEXTENSIBLE ext{};
    ext.Format = {WAVE_FORMAT_EXTENSIBLE, 2, 44100, 176400, 4, 16, 22};
    ext.Samples.wValidBitsPerSample = 16;
    ext.dwChannelMask = 3;
    ext.SubFormat = {WAVE_FORMAT_PCM, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(nullptr, WAVE_MAPPER, &ext.Format, 0, 0, WAVE_FORMAT_QUERY));
    ext.SubFormat.Data1 = WAVE_FORMAT_IEEE_FLOAT;
    ext.Format.wBitsPerSample = 32;
    ext.Format.nBlockAlign = 8;
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(nullptr, WAVE_MAPPER, &ext.Format, 0, 0, WAVE_FORMAT_QUERY));
    ext.SubFormat.Data1 = WAVE_FORMAT_MPEGLAYER3;
    EXPECT_EQ(WAVERR_BADFORMAT, waveOutOpen(nullptr, WAVE_MAPPER, &ext.Format, 0, 0, WAVE_FORMAT_QUERY));
    ext.SubFormat.Data1 = WAVE_FORMAT_PCM;
    ext.SubFormat.Data4[7] = 0;  // not the audio GUID family
    EXPECT_EQ(WAVERR_BADFORMAT, waveOutOpen(nullptr, WAVE_MAPPER, &ext.Format, 0, 0, WAVE_FORMAT_QUERY));
}

// The pages of an Ogg file: offset, length and granule position of each.
struct OggPageAt {
    size_t at, length;
    uint64_t granule;
};
std::vector<OggPageAt> OggPages(const std::vector<uint8_t> &f) {
    std::vector<OggPageAt> pages;
    for (size_t at = 0; at + 27 <= f.size() && memcmp(&f[at], "OggS", 4) == 0;) {
        size_t length = 27 + f[at + 26];
        for (size_t i = 0; i < f[at + 26] && at + 27 + i < f.size(); i++) length += f[at + 27 + i];
        uint64_t granule = 0;
        for (int i = 7; i >= 0; i--) granule = granule << 8 | f[at + 6 + i];
        pages.push_back({at, length, granule});
        at += length;
    }
    return pages;
}

// A page whose checksum fails is passed over (its sound is missing, the rest
// plays); a file of two streams one after the other (a chained Ogg) plays
// both, each to the end its last page gives.
TEST_F(MapperTest, OggPagesWithABadChecksumArePassedOverAndChainedStreamsPlayInTurn) {
    const std::string dir = Fixtures();
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + dir + "/tone4.wav synth 4 sine 1000 vol 0.5"));
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + dir + "/low.wav synth 1 sine 500 vol 0.5"));
    ASSERT_TRUE(Shell("oggenc -Q -s 11 -o " + dir + "/tone4.ogg " + dir + "/tone4.wav"));
    ASSERT_TRUE(Shell("oggenc -Q -s 12 -o " + dir + "/first.ogg " + dir + "/tone.wav"));
    ASSERT_TRUE(Shell("oggenc -Q -s 13 -o " + dir + "/second.ogg " + dir + "/low.wav"));
    const std::vector<uint8_t> whole = ReadAll(dir + "/tone4.ogg");
    const std::vector<OggPageAt> pages = OggPages(whole);
    // Two header pages, then pages of sound: the damage goes into the body of one in the middle.
    ASSERT_GE(pages.size(), 5u);
    const OggPageAt hit = pages[3];
    std::vector<uint8_t> damaged = whole;
    damaged[hit.at + hit.length - 10] ^= 0x5A;
    const size_t lost = (size_t)(hit.granule - pages[2].granule);

    std::vector<uint8_t> chained = ReadAll(dir + "/first.ogg");
    const std::vector<uint8_t> second = ReadAll(dir + "/second.ogg");
    chained.insert(chained.end(), second.begin(), second.end());

    VorbisRecord v = OggRecord(44100, 2);
    struct Case {
        const char *name;
        const std::vector<uint8_t> &data;
        size_t frames, slack;  // frames heard, give or take
    } cases[] = {
        {"whole", whole, 4 * 44100, 0},
        // The packets of the lost page are gone; the next one decodes against a window it
        // does not have, so a block more or less.
        {"bad checksum", damaged, 4 * 44100 - lost, 2048},
        {"chained", chained, 2 * 44100, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HWAVEOUT h = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &v.wfx, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        const size_t chunk = 1024;
        EXPECT_EQ((c.data.size() + chunk - 1) / chunk, PlayAll(h, c.data, chunk));
        const std::vector<uint8_t> &pcm = TestSimHeardPcm();
        const size_t frames = pcm.size() / 4;
        EXPECT_NEAR((double)frames, (double)c.frames, (double)c.slack);
        if (c.name == std::string("chained")) {
            // The first second is the 1 kHz stream, the next the 500 Hz one.
            const size_t half = 44100 * 4;
            std::vector<uint8_t> a(pcm.begin(), pcm.begin() + (ptrdiff_t)std::min(half, pcm.size()));
            std::vector<uint8_t> b(pcm.begin() + (ptrdiff_t)std::min(half, pcm.size()), pcm.end());
            EXPECT_NEAR(1000, Analyse(Channel(a, 2, 0), 44100).hz, 5);
            EXPECT_NEAR(500, Analyse(Channel(b, 2, 0), 44100).hz, 5);
        }
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    }
}

// Plays a whole Ogg file through a record of its rate and channels and gives what was heard.
std::vector<uint8_t> PlayOgg(const std::vector<uint8_t> &data, DWORD rate, WORD channels) {
    VorbisRecord v = OggRecord(rate, channels);
    HWAVEOUT h = nullptr;
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &v.wfx, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    if (!h) return {};
    const size_t chunk = 1500;
    EXPECT_EQ((data.size() + chunk - 1) / chunk, PlayAll(h, data, chunk));
    std::vector<uint8_t> pcm = TestSimHeardPcm();
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    return pcm;
}

// Vorbis and Opus are decoded by their own libraries, FFmpeg's decoders being
// the fallback: the two give the same frames (pre-skip and end trim alike) and,
// within the rounding of their float output, the same samples.  (FFmpeg's own
// Opus decoder matches the reference one this closely in the music mode these
// bit rates choose; its speech mode is another implementation.)
TEST_F(MapperTest, OggDecodedByTheCodecsOwnLibrariesSoundsAsThroughFfmpeg) {
    const std::string dir = Fixtures();
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + dir + "/sweep.wav synth 2 sine 100-6000 sine 440 vol 0.7"));
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 1 -b 16 " + dir + "/mono.wav synth 2 sine 300-3000 vol 0.7"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + dir + "/sweep.ogg " + dir + "/sweep.wav"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + dir + "/mono.ogg " + dir + "/mono.wav"));
    ASSERT_TRUE(Shell("opusenc --quiet " + dir + "/sweep.wav " + dir + "/sweep.opus"));
    ASSERT_TRUE(Shell("opusenc --quiet --bitrate 96 " + dir + "/mono.wav " + dir + "/mono.opus"));
    // More channels than the output: mixed down by FFmpeg on both paths.
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 6 -b 16 " + dir + "/six.wav synth 2 sine 500 vol 0.3"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + dir + "/six.ogg " + dir + "/six.wav"));
    struct Case {
        const char *name;
        DWORD rate;
        WORD channels;
        size_t frames;
        int tolerance;  // largest difference of a sample, LSB
    } cases[] = {
        {"sweep.ogg", 44100, 2, 2 * 44100, 1},  {"mono.ogg", 22050, 1, 2 * 22050, 1},
        {"sweep.opus", 48000, 2, 2 * 48000, 2}, {"mono.opus", 48000, 1, 2 * 48000, 2},
        {"six.ogg", 44100, 6, 2 * 44100, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = ReadAll(dir + "/" + c.name);
        ASSERT_FALSE(data.empty());
        const std::vector<uint8_t> own = PlayOgg(data, c.rate, c.channels);
        setenv("KELDAP_OGG_DECODER", "ffmpeg", 1);
        const std::vector<uint8_t> ffmpeg = PlayOgg(data, c.rate, c.channels);
        unsetenv("KELDAP_OGG_DECODER");
        EXPECT_EQ(own.size() / (2u * std::min<WORD>(c.channels, 2)), c.frames);
        ASSERT_EQ(own.size(), ffmpeg.size());
        int most = 0;
        double sum = 0;
        for (size_t i = 0; i + 1 < own.size(); i += 2) {
            const int a = (int16_t)(own[i] | own[i + 1] << 8), b = (int16_t)(ffmpeg[i] | ffmpeg[i + 1] << 8);
            most = std::max(most, std::abs(a - b));
            sum += std::abs(a - b);
        }
        EXPECT_LE(most, c.tolerance) << "mean " << sum / (own.size() / 2);
    }
}

// An Ogg page holds a second or more of sound: a feed decodes only as much of
// it as was asked for, and the rest waits, placed nowhere until it is decoded.
// Taken in small steps it is the same sound, to the frame, as taken at once.
TEST_F(MapperTest, OggPagesDecodeOnlyAsFarAsAskedFor) {
    const std::string dir = Fixtures();
    ASSERT_TRUE(Shell("oggenc -Q -q5 -o " + dir + "/lazy.ogg " + dir + "/tone.wav"));
    const std::vector<uint8_t> data = ReadAll(dir + "/lazy.ogg");
    ASSERT_FALSE(data.empty());
    VorbisRecord v = OggRecord(44100, 2);
    auto whole = plat::audio::MapperOpen(v.wfx, (const uint8_t *)v.codec, sizeof v.codec);
    auto steps = plat::audio::MapperOpen(v.wfx, (const uint8_t *)v.codec, sizeof v.codec);
    ASSERT_TRUE(whole && steps);
    std::vector<uint8_t> all, some;
    plat::audio::MapperFeed(whole.get(), data.data(), data.size(), all);
    plat::audio::MapperDrain(whole.get(), all);
    ASSERT_EQ(all.size(), 44100u * 4);

    const size_t step = 4410 * 4;  // 100 ms
    plat::audio::MapperFeed(steps.get(), data.data(), data.size(), some, step);
    EXPECT_GE(some.size(), step);
    EXPECT_LT(some.size(), all.size() / 2) << "the whole stream was decoded at once";
    EXPECT_GT(plat::audio::MapperWaitingInput(steps.get()), 0u);
    uint64_t at = 0;
    EXPECT_FALSE(plat::audio::MapperSoundAt(steps.get(), data.size(), &at))
        << "the end of the input was placed before its sound was decoded";
    while (plat::audio::MapperDecodeWaiting(steps.get(), some, step)) {
    }
    EXPECT_EQ(plat::audio::MapperWaitingInput(steps.get()), 0u);
    ASSERT_TRUE(plat::audio::MapperSoundAt(steps.get(), data.size(), &at));
    EXPECT_EQ(at, some.size());
    plat::audio::MapperDrain(steps.get(), some);
    EXPECT_TRUE(some == all);
}

TEST_F(MapperTest, ResetMidStreamThenPlayingOnStillDecodes) {
    std::string mp3 = Fixtures() + "/tone-reset.mp3";
    ASSERT_TRUE(Shell("lame --silent -b 128 " + Fixtures() + "/tone.wav " + mp3));
    std::vector<uint8_t> data = ReadAll(mp3);
    MPEGLAYER3WAVEFORMAT m = Mp3Record(44100, 2, 16000);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &m.wfx, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    std::vector<char> part(data.begin(), data.begin() + 4000);
    WAVEHDR hdr{};
    hdr.lpData = part.data();
    hdr.dwBufferLength = (DWORD)part.size();
    waveOutPrepareHeader(h, &hdr, sizeof hdr);
    waveOutWrite(h, &hdr, sizeof hdr);
    At(30);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutReset(h));
    EXPECT_EQ(1u, Catcher::Get().Take().size());
    size_t heardBefore = TestSimHeardPcm().size();  // the tone's first 30 ms, then the cut
    std::vector<uint8_t> rest(data.begin() + 4000, data.end());
    size_t chunk = 4096;
    EXPECT_EQ((rest.size() + chunk - 1) / chunk, PlayAll(h, rest, chunk));
    const std::vector<uint8_t> &heard = TestSimHeardPcm();
    ToneStats st =
        Analyse(Channel(std::vector<uint8_t>(heard.begin() + (ptrdiff_t)heardBefore, heard.end()), 2, 0), 44100);
    EXPECT_NEAR(1000, st.hz, 5);
    EXPECT_GT(st.seconds, 0.6);  // the 0.75 s after the cut, less a frame or two of resync
    waveOutClose(h);
}

// Encoders put a tag frame, their delay and their padding around the sound;
// the tag gives the two lengths, so what plays is the source's length to
// the frame and starts with the sound.  A stream without the tag plays whole.
TEST_F(MapperTest, Mp3EncoderDelayAndPaddingAreTrimmedByTheTag) {
    struct Case {
        const char *name;
        const char *lameArgs;
        DWORD rate;
        WORD channels;
        size_t frames;    // what plays
        bool startsLoud;  // the tone from its first millisecond
    } cases[] = {
        {"cbr", "-b 128", 44100, 2, 44100, true},
        {"vbr", "-V2", 44100, 2, 44100, true},
        {"mpeg2-mono", "-m m --resample 22.05 -b 64", 22050, 1, 22050, true},
        {"no-tag", "-t -b 128", 44100, 2, 40 * 1152, false},  // 40 frames, delay and padding kept
        // Frames whose header gives no bit rate, each as long as the distance to the next header.
        {"free-format", "--freeformat -b 400", 44100, 2, 44100, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string mp3 = Fixtures() + "/gapless-" + c.name + ".mp3";
        ASSERT_TRUE(Shell(std::string("lame --silent ") + c.lameArgs + " " + Fixtures() + "/tone.wav " + mp3));
        std::vector<uint8_t> data = ReadAll(mp3);
        MPEGLAYER3WAVEFORMAT m = Mp3Record(c.rate, c.channels, 16000);
        auto d = plat::audio::MapperOpen(m.wfx, (const uint8_t *)&m.wID, MPEGLAYER3_WFX_EXTRA_BYTES);
        ASSERT_TRUE(d);
        std::vector<uint8_t> pcm;
        for (size_t off = 0; off < data.size(); off += 4096)
            plat::audio::MapperFeed(d.get(), data.data() + off, std::min<size_t>(4096, data.size() - off), pcm);
        plat::audio::MapperDrain(d.get(), pcm);
        size_t frameBytes = 2u * c.channels;
        EXPECT_EQ(c.frames, pcm.size() / frameBytes);
        std::vector<int16_t> left = Channel(pcm, c.channels, 0);
        size_t firstLoud = 0;
        while (firstLoud < left.size() && std::abs(left[firstLoud]) < 1000) firstLoud++;
        if (c.startsLoud) EXPECT_LT(firstLoud, c.rate / 1000);
        else EXPECT_GT(firstLoud, c.rate / 1000);

        // Played again from the start after a reset, the stream is trimmed the same way.
        plat::audio::MapperReset(d.get());
        std::vector<uint8_t> again;
        plat::audio::MapperFeed(d.get(), data.data(), data.size(), again);
        plat::audio::MapperDrain(d.get(), again);
        EXPECT_EQ(pcm.size(), again.size());
    }
}

// The whole of an MPEG stream fed in pieces and drained, through libmpg123 or, with
// KELDAP_MPG123=0, through the general codec library.
std::vector<uint8_t> DecodeMpeg(const std::vector<uint8_t> &data, WORD tag, DWORD rate, WORD channels, bool general) {
    if (general) setenv("KELDAP_MPG123", "0", 1);
    MPEGLAYER3WAVEFORMAT m = Mp3Record(rate, channels, 16000);
    m.wfx.wFormatTag = tag;
    auto d = plat::audio::MapperOpen(m.wfx, (const uint8_t *)&m.wID, MPEGLAYER3_WFX_EXTRA_BYTES);
    unsetenv("KELDAP_MPG123");
    std::vector<uint8_t> pcm;
    if (!d) return pcm;
    for (size_t off = 0; off < data.size(); off += 1000)
        plat::audio::MapperFeed(d.get(), data.data() + off, std::min<size_t>(1000, data.size() - off), pcm);
    plat::audio::MapperDrain(d.get(), pcm);
    return pcm;
}

// MPEG audio has a small library of its own; what it plays is what the general codec library
// played, frame for frame and within the rounding of the last bit, whatever the layer, version
// and channel mode, and when the record's channel count differs from the stream's.
TEST_F(MapperTest, MpegDecodesAsTheGeneralCodecLibraryDid) {
    const std::string dir = Fixtures();
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + dir + "/sweep.wav synth 1 sine 100-8000 sine 440 vol 0.7"));
    struct Case {
        const char *name;
        const char *encode;  // {in}: sweep.wav, {out}: the stream
        WORD tag;
        DWORD rate;
        WORD channels;  // of the record
    } cases[] = {
        {"lame cbr", "lame --silent -b 128 {in} {out}", WAVE_FORMAT_MPEGLAYER3, 44100, 2},
        {"lame vbr", "lame --silent -V2 {in} {out}", WAVE_FORMAT_MPEGLAYER3, 44100, 2},
        {"lame mpeg-2 mono", "lame --silent -m m --resample 22.05 -b 64 {in} {out}", WAVE_FORMAT_MPEGLAYER3, 22050, 1},
        {"mpeg-2 mono in a stereo record", "lame --silent -m m --resample 22.05 -b 64 {in} {out}",
         WAVE_FORMAT_MPEGLAYER3, 22050, 2},
        {"stereo in a mono record", "lame --silent -b 128 {in} {out}", WAVE_FORMAT_MPEGLAYER3, 44100, 1},
        {"lame mpeg-2.5", "lame --silent --resample 8 -b 16 {in} {out}", WAVE_FORMAT_MPEGLAYER3, 8000, 2},
        // A stream of one frame, which the library would hold back for want of a next header.
        {"one frame", "lame --silent -t --resample 48 -b 128 {in} {out} && truncate -s 384 {out}",
         WAVE_FORMAT_MPEGLAYER3, 48000, 2},
        // The last frame cut short: what it holds plays.
        {"cut short", "lame --silent -b 128 {in} {out} && truncate -s -100 {out}", WAVE_FORMAT_MPEGLAYER3, 44100, 2},
        {"layer ii", "ffmpeg -v quiet -y -i {in} -c:a mp2 -b:a 192k -f mp2 {out}", WAVE_FORMAT_MPEGLAYER3, 44100, 2},
        {"layer ii, mpeg record", "ffmpeg -v quiet -y -i {in} -c:a mp2 -b:a 192k -f mp2 {out}", WAVE_FORMAT_MPEG, 44100,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + "/compare.mp3";
        std::string cmd = c.encode;
        for (size_t at; (at = cmd.find("{in}")) != std::string::npos;) cmd.replace(at, 4, dir + "/sweep.wav");
        for (size_t at; (at = cmd.find("{out}")) != std::string::npos;) cmd.replace(at, 5, out);
        ASSERT_TRUE(Shell(cmd));
        const std::vector<uint8_t> data = ReadAll(out);
        const std::vector<uint8_t> own = DecodeMpeg(data, c.tag, c.rate, c.channels, false);
        const std::vector<uint8_t> general = DecodeMpeg(data, c.tag, c.rate, c.channels, true);
        ASSERT_GE(general.size(), 1152 * 2u * c.channels) << "the general codec library played too little";
        ASSERT_EQ(general.size(), own.size());
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i + 1 < own.size(); i += 2) {
            int16_t a, b;
            memcpy(&a, &own[i], 2);
            memcpy(&b, &general[i], 2);
            if (std::abs(a - b) > worst) worst = std::abs(a - b), at = i / 2;
        }
        EXPECT_LE(worst, 1) << "at sample " << at;
    }
}

// Playing MPEG audio maps libmpg123 and none of the general codec library, which stays the
// fallback when libmpg123 is not to be had.  Each case runs in a process of its own.
TEST_F(MapperTest, MpegPlaysWithoutTheGeneralCodecLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string mp3 = Fixtures() + "/alone.mp3";
    ASSERT_TRUE(Shell("lame --silent -b 128 " + Fixtures() + "/tone.wav " + mp3));
    const std::vector<uint8_t> data = ReadAll(mp3);
    auto decodeAndMap = [&](bool general) {
        const size_t frames = DecodeMpeg(data, WAVE_FORMAT_MPEGLAYER3, 44100, 2, general).size() / 4;
        const std::vector<uint8_t> maps = ReadAll("/proc/self/maps");
        const std::string text(maps.begin(), maps.end());
        const bool avcodec = text.find("/libavcodec.so") != std::string::npos;
        const bool mpg123 = text.find("/libmpg123.so") != std::string::npos;
        std::fprintf(stderr, "frames=%zu avcodec=%d mpg123=%d\n", frames, avcodec, mpg123);
        std::exit(frames == 44100 && avcodec == general && (general || mpg123) ? 0 : 1);
    };
    EXPECT_EXIT(decodeAndMap(false), ::testing::ExitedWithCode(0), "frames=44100 avcodec=0 mpg123=1");
    EXPECT_EXIT(decodeAndMap(true), ::testing::ExitedWithCode(0), "frames=44100 avcodec=1");
}

template <class F>
F Ordinal(HINSTANCE lib, int n) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(lib, MAKEINTRESOURCE(n))));
}

TEST_F(MapperTest, MixerPeakMeterReadsTheLast50msHeard) {
    HINSTANCE lib = LoadLibrary("mmsystem.DLL");
    ASSERT_GE((UINT_PTR)lib, 32u);
    auto open = Ordinal<MIXEROPENPROC>(lib, 802);
    auto close = Ordinal<MIXERCLOSEPROC>(lib, 803);
    auto lineInfo = Ordinal<MIXERGETLINEINFOPROC>(lib, 805);
    auto lineControls = Ordinal<MIXERGETLINECONTROLSPROC>(lib, 807);
    auto details = Ordinal<MIXERGETCONTROLDETAILSPROC>(lib, 808);
    ASSERT_TRUE(open && close && lineInfo && lineControls && details);
    EXPECT_EQ(nullptr, GetProcAddress(lib, MAKEINTRESOURCE(804)));

    HMIXER mx = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, open(&mx, 0, 0, 0, 0));
    MIXERLINE line{};
    line.cbStruct = 166;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    ASSERT_EQ(MMSYSERR_NOERROR, lineInfo(mx, &line, MIXER_GETLINEINFOF_COMPONENTTYPE));
    MIXERCONTROL ctl{};
    ctl.cbStruct = 148;
    MIXERLINECONTROLS lc{};
    lc.cbStruct = 24;
    lc.dwLineID = line.dwLineID;
    lc.dwControlType = MIXERCONTROL_CONTROLTYPE_PEAKMETER;
    lc.cControls = 1;
    lc.cbmxctrl = 148;
    lc.pamxctrl = &ctl;
    ASSERT_EQ(MMSYSERR_NOERROR, lineControls(mx, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE));
    EXPECT_EQ((DWORD)MIXERCONTROL_CONTROLTYPE_PEAKMETER, ctl.dwControlType);

    MIXERCONTROLDETAILS_SIGNED v[2] = {{-1}, {-1}};
    MIXERCONTROLDETAILS d{};
    d.cbStruct = 24;
    d.dwControlID = ctl.dwControlID;
    d.cChannels = 2;
    d.cbDetails = 4;
    d.paDetails = v;
    ASSERT_EQ(MMSYSERR_NOERROR, details(mx, &d, MIXER_GETCONTROLDETAILSF_VALUE));
    EXPECT_EQ(0, v[0].lValue) << "nothing playing";

    // 100 ms of left +20000 / right -12000, then 100 ms of silence.
    HWAVEOUT h = nullptr;
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    std::vector<int16_t> pcm(2 * 8820, 0);
    for (size_t i = 0; i < 4410; i++) pcm[2 * i] = 20000, pcm[2 * i + 1] = -12000;
    WAVEHDR hdr{};
    hdr.lpData = reinterpret_cast<char *>(pcm.data());
    hdr.dwBufferLength = (DWORD)(pcm.size() * 2);
    waveOutPrepareHeader(h, &hdr, sizeof hdr);
    waveOutWrite(h, &hdr, sizeof hdr);
    struct Case {
        uint64_t ms;
        LONG left, right;
    } cases[] = {{80, 20000, -12000}, {140, 20000, -12000}, {160, 0, 0}};
    for (const Case &c : cases) {
        At(c.ms);
        ASSERT_EQ(MMSYSERR_NOERROR, details(mx, &d, MIXER_GETCONTROLDETAILSF_VALUE));
        EXPECT_EQ(c.left, v[0].lValue) << c.ms << " ms";
        EXPECT_EQ(c.right, v[1].lValue) << c.ms << " ms";
    }
    waveOutReset(h);
    waveOutClose(h);
    Catcher::Get().Clear();

    // The largest magnitude counts whatever its sign, and of two equally
    // large the one heard first: 50 ms of left +20000 / right -12000, 50 ms
    // of left -25000 / right +12000, then silence.
    plat::ClockSetVirtual(true, kStart);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &f, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    std::fill(pcm.begin(), pcm.end(), 0);
    for (size_t i = 0; i < 4410; i++) {
        pcm[2 * i] = i < 2205 ? 20000 : -25000;
        pcm[2 * i + 1] = i < 2205 ? -12000 : 12000;
    }
    hdr = WAVEHDR{};
    hdr.lpData = reinterpret_cast<char *>(pcm.data());
    hdr.dwBufferLength = (DWORD)(pcm.size() * 2);
    waveOutPrepareHeader(h, &hdr, sizeof hdr);
    waveOutWrite(h, &hdr, sizeof hdr);
    const Case signs[] = {{80, -25000, -12000}, {140, -25000, 12000}, {160, 0, 0}};
    for (const Case &c : signs) {
        At(c.ms);
        ASSERT_EQ(MMSYSERR_NOERROR, details(mx, &d, MIXER_GETCONTROLDETAILSF_VALUE));
        EXPECT_EQ(c.left, v[0].lValue) << c.ms << " ms";
        EXPECT_EQ(c.right, v[1].lValue) << c.ms << " ms";
    }
    waveOutReset(h);
    waveOutClose(h);
    Catcher::Get().Clear();

    // One loud sample in a stretch of silence is found wherever it lies in its 10 ms stretch
    // (first, inside, last frame) and in whichever channel, mono or stereo.
    struct Spike {
        WORD channels;
        size_t frame;
        int channel;
        int16_t value;
    } spikes[] = {{2, 1764, 0, 30000},  {2, 1765, 1, 26000},  {2, 1766, 0, -26000},
                  {2, 1767, 1, -30000}, {2, 2204, 0, -31000}, {2, 2204, 1, 29000},
                  {1, 1770, 0, -28000}, {1, 1771, 0, 25000},  {1, 2204, 0, 27000}};
    for (const Spike &sp : spikes) {
        SCOPED_TRACE(testing::Message() << sp.channels << " channel(s), frame " << sp.frame << ", channel "
                                        << sp.channel);
        plat::ClockSetVirtual(true, kStart);
        WAVEFORMATEX sf = Pcm(44100, sp.channels, 16);
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, &sf, (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
        std::vector<int16_t> quiet(sp.channels * 8820, 0);
        quiet[sp.frame * sp.channels + (size_t)sp.channel] = sp.value;
        hdr = WAVEHDR{};
        hdr.lpData = reinterpret_cast<char *>(quiet.data());
        hdr.dwBufferLength = (DWORD)(quiet.size() * 2);
        waveOutPrepareHeader(h, &hdr, sizeof hdr);
        waveOutWrite(h, &hdr, sizeof hdr);
        At(80);
        ASSERT_EQ(MMSYSERR_NOERROR, details(mx, &d, MIXER_GETCONTROLDETAILSF_VALUE));
        const LONG other = sp.channels == 1 ? sp.value : 0;
        EXPECT_EQ(sp.channel == 0 ? sp.value : other, v[0].lValue);
        EXPECT_EQ(sp.channel == 1 ? sp.value : other, v[1].lValue);
        waveOutReset(h);
        waveOutClose(h);
        Catcher::Get().Clear();
    }

    // Through the mapper the meter reads the decoded PCM.
    std::vector<uint8_t> fmt, data;
    ASSERT_TRUE(SplitWave(ReadAll(Encode("meter-ima.wav", "-c:a adpcm_ima_wav")), fmt, data));
    plat::ClockSetVirtual(true, kStart);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&h, WAVE_MAPPER, reinterpret_cast<WAVEFORMATEX *>(fmt.data()),
                                            (DWORD_PTR)TestWindow(), 0, CALLBACK_WINDOW));
    std::vector<LONG> mid;
    PlayAll(h, data, 8192, &mid, &d, mx);
    ASSERT_EQ(2u, mid.size());
    EXPECT_NEAR(16384, std::abs(mid[0]), 1500);
    EXPECT_NEAR(16384, std::abs(mid[1]), 1500);
    waveOutClose(h);

    EXPECT_EQ(MMSYSERR_NOERROR, close(mx));
    EXPECT_EQ(MMSYSERR_INVALHANDLE, close(mx));
    FreeLibrary(lib);
}

TEST_F(MapperTest, CompressionManagerNamesTagsByTheirDecoders) {
    HINSTANCE lib = LoadLibrary("MSACM.DLL");
    ASSERT_GE((UINT_PTR)lib, 32u);
    auto details = Ordinal<ACMFORMATTAGDETAILSPROC>(lib, 30);
    ASSERT_TRUE(details);
    struct Case {
        DWORD tag;
        const char *contains;  // nullptr: unknown
    } cases[] = {{0x55, "MP3"}, {0x11, "IMA"},     {0x674F, "Vorbis"},
                 {0x31, "GSM"}, {0x9999, nullptr}, {0x12345, nullptr}};
    for (const Case &c : cases) {
        ACMFORMATTAGDETAILS t{};
        t.cbStruct = sizeof t;
        t.dwFormatTag = c.tag;
        MMRESULT r = details(nullptr, &t, ACM_FORMATTAGDETAILSF_FORMATTAG);
        if (!c.contains) {
            EXPECT_NE(MMSYSERR_NOERROR, r) << std::hex << c.tag;
            continue;
        }
        ASSERT_EQ(MMSYSERR_NOERROR, r) << std::hex << c.tag;
        EXPECT_NE(nullptr, strstr(t.szFormatTag, c.contains)) << t.szFormatTag;
        EXPECT_LT(strlen(t.szFormatTag), sizeof t.szFormatTag);
    }
    FreeLibrary(lib);

    EXPECT_LT((UINT_PTR)LoadLibrary("nothere.dll"), 32u);
    EXPECT_EQ(LoadLibrary("MMSYSTEM.dll"), LoadLibrary("mmsystem"));
    EXPECT_EQ(nullptr, GetProcAddress(LoadLibrary("msacm.dll"), MAKEINTRESOURCE(802)));
}

// The MPEG tags are named without loading the general codec library while libmpg123 decodes
// them, and by the same names that library gives them.
TEST_F(MapperTest, MpegTagNamesNeedNotLoadTheGeneralCodecLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto nameAndCompare = [] {
        auto name = [](DWORD tag) {
            ACMFORMATTAGDETAILS t{};
            t.cbStruct = sizeof t;
            t.dwFormatTag = tag;
            return acmFormatTagDetails(nullptr, &t, ACM_FORMATTAGDETAILSF_FORMATTAG) == MMSYSERR_NOERROR
                       ? std::string(t.szFormatTag)
                       : std::string("?");
        };
        const std::string mp2 = name(WAVE_FORMAT_MPEG), mp3 = name(WAVE_FORMAT_MPEGLAYER3);
        const std::vector<uint8_t> maps = ReadAll("/proc/self/maps");
        const bool avcodec = std::string(maps.begin(), maps.end()).find("/libavcodec.so") != std::string::npos;
        setenv("KELDAP_MPG123", "0", 1);
        const bool same = name(WAVE_FORMAT_MPEG) == mp2 && name(WAVE_FORMAT_MPEGLAYER3) == mp3;
        std::fprintf(stderr, "mp2=%s mp3=%s avcodec=%d same=%d\n", mp2.c_str(), mp3.c_str(), avcodec, same);
        std::exit(!avcodec && same ? 0 : 1);
    };
    EXPECT_EXIT(nameAndCompare(), ::testing::ExitedWithCode(0),
                "mp2=MP2 \\(MPEG audio layer 2\\) mp3=MP3 \\(MPEG audio layer 3\\) avcodec=0 same=1");
}

TEST_F(MapperTest, TimeGetTimeWrapsAt32Bits) {
    plat::ClockSetVirtual(true, 0);
    TestSetTimeOffsetMs(0xFFFFFF00u);
    DWORD before = timeGetTime();
    EXPECT_EQ(0xFFFFFF00u, before);
    plat::ClockAdvanceTo(0x180 * 1000);
    DWORD after = timeGetTime();
    EXPECT_EQ(0x80u, after);
    EXPECT_EQ(0x180u, after - before);
    EXPECT_EQ((MMRESULT)TIMERR_NOERROR, timeBeginPeriod(1));
    EXPECT_EQ((MMRESULT)TIMERR_NOERROR, timeEndPeriod(1));
    EXPECT_EQ((MMRESULT)TIMERR_NOCANDO, timeBeginPeriod(0));
}

}  // namespace
