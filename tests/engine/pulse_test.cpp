// End to end against a real PulseAudio server with a null sink whose monitor is
// the default source (scripts/with-pulse sets that up and KELDAP_PULSE_TEST=1):
// the program itself records and plays, as a script would run it.
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class PulseTest : public ::testing::Test {
  public:
    std::optional<testsupport::ScratchFolder> scratch;
    fs::path dir;

    void SetUp() override
    {
        if (!getenv("KELDAP_PULSE_TEST"))
            GTEST_SKIP() << "no private PulseAudio server (run under scripts/with-pulse)";
        if (system("sox --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "sox is not installed";
        scratch.emplace("pulse");
        dir = scratch->path;
        // No level report box at the end of a run: nobody would answer it.
        std::ofstream(dir / "KELDAP.INI") << "[KELDAP]\nlevelwarning=0\n";
    }
    void TearDown() override { scratch.reset(); }
    std::string Path(const char *name) const { return (dir / name).string(); }
    // Runs the program in the test folder with its own settings; returns its exit status.
    int Keldap(const std::string &args)
    {
        const std::string command = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + dir.string() +
                                    "' USERPROFILE='" + dir.string() + "' QT_QPA_PLATFORM=offscreen timeout 60 '" +
                                    KELDAP_BINARY + "' " + args + " >'" + Path("keldap.log") + "' 2>&1";
        const int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string Output(const std::string &command)
    {
        std::string text;
        FILE *pipe = popen((command + " 2>&1").c_str(), "r");
        if (!pipe)
            return text;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
        return text;
    }
    // A value of sox's "stat" report ("Length (seconds):", "Rough   frequency:" ...).
    static double Stat(const std::string &report, const std::string &label)
    {
        const size_t at = report.find(label);
        return at == std::string::npos ? -1.0 : atof(report.c_str() + at + label.size());
    }
};

TEST_F(PulseTest, RecordsTheSinkMonitorForTheTimeLimitAndExits)
{
    // A 440 Hz tone plays into the null sink while the program records its monitor.
    const std::string tone = Path("tone.wav");
    ASSERT_EQ(system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 12 sine 440 vol 0.5").c_str()), 0);
    const std::string player = "paplay '" + tone + "' >/dev/null 2>&1 & echo $!";
    std::string pid = Output(player);
    pid.erase(pid.find_last_not_of(" \n") + 1);
    usleep(300000);
    const auto started = std::chrono::steady_clock::now();
    const int status = Keldap("-e -r -t0.05 take.wav");
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    system(("kill " + pid + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(status, 0) << Output("cat '" + Path("keldap.log") + "'");
    EXPECT_GE(elapsed, 2.9);  // 0.05 minutes
    ASSERT_TRUE(fs::exists(Path("take.wav")));

    const std::string info = Output("soxi '" + Path("take.wav") + "'");
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    // sox measures one channel at a time.
    const std::string stat = Output("sox '" + Path("take.wav") + "' -n remix 1 stat");
    EXPECT_NEAR(Stat(stat, "Length (seconds):"), 3.0, 0.4) << stat;
    EXPECT_NEAR(Stat(stat, "Rough   frequency:"), 440.0, 20.0) << stat;
    EXPECT_NEAR(Stat(stat, "Maximum amplitude:"), 0.5, 0.1) << stat;
}

TEST_F(PulseTest, TerminationHalfwayLeavesAFinishedFile)
{
    const std::string command = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + dir.string() + "' USERPROFILE='" +
                                dir.string() + "' QT_QPA_PLATFORM=offscreen '" + KELDAP_BINARY +
                                "' -e -r take.wav >/dev/null 2>&1 & echo $!";
    std::string pid = Output(command);
    pid.erase(pid.find_last_not_of(" \n") + 1);
    // Terminated once a second of sound has reached the file (start-up takes a while).
    for (int i = 0; i < 200; i++) {
        std::error_code error;
        if (fs::file_size(Path("take.wav"), error) > 44 + 176400 && !error)
            break;
        usleep(50000);
    }
    ASSERT_EQ(system(("kill -TERM " + pid).c_str()), 0);
    // The program finishes the file and ends by itself.
    bool ended = false;
    for (int i = 0; i < 100 && !ended; i++) {
        usleep(100000);
        ended = system(("kill -0 " + pid + " 2>/dev/null").c_str()) != 0;
    }
    ASSERT_TRUE(ended);
    std::ifstream in(Path("take.wav"), std::ios::binary);
    std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(f.size(), 44u);
    auto le32 = [&](size_t at) { return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | (uint32_t)f[at + 3] << 24; };
    EXPECT_EQ(le32(4), f.size() - 8);
    EXPECT_EQ(le32(40), f.size() - 44);
    EXPECT_GE((f.size() - 44) / 176400.0, 1.0);
    EXPECT_LT((f.size() - 44) / 176400.0, 3.0);
}

TEST_F(PulseTest, PlaysAListOfWaveMpegAndOggFilesAndExits)
{
    const std::string tone = Path("tone.wav");
    ASSERT_EQ(system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 1 sine 440 vol 0.5").c_str()), 0);
    std::string list = "tone.wav";
    if (system(("lame --quiet '" + tone + "' '" + Path("tone.mp3") + "' >/dev/null 2>&1").c_str()) == 0)
        list += " tone.mp3";
    if (system(("oggenc -Q -o '" + Path("tone.ogg") + "' '" + tone + "' >/dev/null 2>&1").c_str()) == 0)
        list += " tone.ogg";
    const double expected = (double)std::count(list.begin(), list.end(), ' ') + 1.0;

    const auto started = std::chrono::steady_clock::now();
    const int status = Keldap("-e -p " + list);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(status, 0) << Output("cat '" + Path("keldap.log") + "'");
    // Each file is heard through to its end before the next one starts.
    EXPECT_GE(elapsed, expected * 0.9) << list;
    EXPECT_LT(elapsed, expected + 15.0) << list;
}

// Plays `file` with the program while the null sink's monitor is recorded; the holes
// heard in its tone (5 ms below -60 dBFS inside it) and the seconds from its first
// sound to its last.  False when nothing was heard.
bool PlayAndListen(PulseTest &t, const std::string &file, size_t *gaps, double *seconds)
{
    std::string pid = t.Output("parec --latency-msec=20 -d keldap_null.monitor --file-format=wav '" +
                               t.Path("heard.wav") + "' >/dev/null 2>&1 & echo $!");
    pid.erase(pid.find_last_not_of(" \n") + 1);
    // The monitor sends silence all the time: once the recording has grown, the reader is
    // connected (on a busy machine that can take longer than any fixed pause).
    std::error_code error;
    for (int i = 0; i < 100; i++) {
        const auto size = std::filesystem::file_size(t.Path("heard.wav"), error);
        if (!error && size > 44 + 44100 * 4 / 10)
            break;
        usleep(50000);
    }
    const int status = t.Keldap("-e -p " + file);
    usleep(500000);
    system(("kill -INT " + pid + " >/dev/null 2>&1; sleep 0.3").c_str());
    EXPECT_EQ(status, 0) << t.Output("cat '" + t.Path("keldap.log") + "'");

    std::ifstream in(t.Path("heard.wav"), std::ios::binary);
    std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Left channel of the 16-bit stereo monitor.
    std::vector<int> left;
    for (size_t at = 44; at + 4 <= f.size(); at += 4)
        left.push_back((int16_t)(f[at] | f[at + 1] << 8));
    const int quiet = 33;  // -60 dBFS
    size_t first = left.size(), last = 0;
    for (size_t k = 0; k < left.size(); k++)
        if (std::abs(left[k]) >= quiet)
            first = std::min(first, k), last = k;
    if (first >= last)
        return false;
    size_t run = 0;
    *gaps = 0;
    for (size_t k = first; k <= last; k++) {
        if (std::abs(left[k]) < quiet) {
            run++;
            continue;
        }
        *gaps += run >= 44100 * 5 / 1000;
        run = 0;
    }
    *seconds = (last - first) / 44100.0;
    return true;
}

// ffmpeg's IMA ADPCM header says 16000 bytes/s, a third of what its blocks hold: the program
// must still play it whole and without holes.
TEST_F(PulseTest, AnAdpcmFileWhoseHeaderUnderstatesItsRatePlaysWithoutGaps)
{
    const std::string tone = Path("tone.wav");
    ASSERT_EQ(system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 3 sine 1000 vol 0.5").c_str()), 0);
    if (system(("ffmpeg -y -i '" + tone + "' -c:a adpcm_ima_wav '" + Path("ima.wav") + "' >/dev/null 2>&1").c_str()) !=
        0)
        GTEST_SKIP() << "ffmpeg is not installed";
    size_t gaps = 0;
    double seconds = 0;
    ASSERT_TRUE(PlayAndListen(*this, "ima.wav", &gaps, &seconds)) << "nothing was heard";
    EXPECT_EQ(gaps, 0u);
    EXPECT_NEAR(seconds, 3.0, 0.1);
}

// Between the streams of a chained Ogg come the header pages of the next one, which hold no
// sound: the play must go on through them without a hole.
TEST_F(PulseTest, AChainedOggPlaysWithoutAHoleBetweenItsStreams)
{
    const std::string tone = Path("tone.wav");
    ASSERT_EQ(system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 3 sine 1000 vol 0.5").c_str()), 0);
    if (system(("oggenc -Q -o '" + Path("a.ogg") + "' '" + tone + "' && oggenc -Q -o '" + Path("b.ogg") + "' '" + tone +
                "' && cat '" + Path("a.ogg") + "' '" + Path("b.ogg") + "' >'" + Path("chained.ogg") + "'")
                   .c_str()) != 0)
        GTEST_SKIP() << "oggenc is not installed";
    size_t gaps = 0;
    double seconds = 0;
    ASSERT_TRUE(PlayAndListen(*this, "chained.ogg", &gaps, &seconds)) << "nothing was heard";
    EXPECT_EQ(gaps, 0u);
    EXPECT_NEAR(seconds, 6.0, 0.1);
}

}  // namespace
