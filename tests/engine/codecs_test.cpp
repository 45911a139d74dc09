// Which codec libraries a play loads: Vorbis and Opus have small decoders of
// their own, so an Ogg play leaves FFmpeg's libraries (well over a hundred
// shared objects) unloaded.  Each check runs in a fresh process of this test
// program, whose memory map then shows only what that play loaded.
#include "sim.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace enginetest {
namespace {

// True when a shared object whose path holds `name` is mapped into this process.
bool Mapped(const char *name)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

class CodecLoadTest : public EngineTest {
  protected:
    // Plays a file made by `command` to its end; the frames heard.
    size_t Play(const std::string &name, const std::string &command)
    {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            return 0;
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path(name.c_str()).c_str());
        if (!EnterPlayMode())
            return 0;
        Command(IDM_START);
        if (!Running || !TestRunUntil([] { return !Running; }, 20000))
            return 0;
        return TestSimHeardPcm().size() / TestSimHeardFormat().nBlockAlign;
    }
};

TEST_F(CodecLoadTest, AnOggPlayLoadsNoFfmpegLibrary)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Start();
    const std::string tone = Path("tone.wav");
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 " + tone + " synth 2 sine 1000 vol 0.5").c_str()), 0);
    EXPECT_EXIT(
        {
            const size_t vorbis = Play("tone.ogg", "oggenc -Q -o " + Path("tone.ogg") + " " + tone);
            const size_t opus = Play("tone.opus", "opusenc --quiet " + tone + " " + Path("tone.opus"));
            _exit(vorbis != 2 * 44100 || opus != 2 * 48000 ? 2 : Mapped("libavcodec") || Mapped("libavformat") ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // The check sees FFmpeg where a play needs it: an IMA ADPCM WAVE.
    EXPECT_EXIT(
        {
            const size_t ima = Play("ima.wav", "ffmpeg -y -i " + tone + " -c:a adpcm_ima_wav " + Path("ima.wav"));
            _exit(ima == 0 ? 2 : Mapped("libavcodec") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace enginetest
