#include "sim.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace enginetest {

uint32_t Le32(const Bytes &b, size_t at)
{
    return b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

uint16_t Le16(const Bytes &b, size_t at)
{
    return (uint16_t)(b[at] | b[at + 1] << 8);
}

Bytes ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

static void Put(Bytes &b, uint32_t v, int n)
{
    for (int k = 0; k < n; k++)
        b.push_back((uint8_t)(v >> (8 * k)));
}

Bytes WaveFile(unsigned rate, unsigned channels, unsigned bits, const Bytes &data)
{
    const unsigned block = channels * bits / 8;
    Bytes b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    Put(b, 36 + (uint32_t)data.size() + (data.size() & 1), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(b, 16, 4);
    Put(b, 1, 2);
    Put(b, channels, 2);
    Put(b, rate, 4);
    Put(b, rate * block, 4);
    Put(b, block, 2);
    Put(b, bits, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put(b, (uint32_t)data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1)
        b.push_back(0);
    return b;
}

Bytes CounterFrames(uint32_t frames)
{
    Bytes b;
    b.reserve(frames * 4);
    for (uint32_t n = 0; n < frames; n++) {
        Put(b, n & 0xFFFF, 2);
        Put(b, ~n & 0xFFFF, 2);
    }
    return b;
}

std::vector<uint16_t> LeftCounters(const Bytes &data, size_t offset)
{
    std::vector<uint16_t> c;
    for (size_t at = offset; at + 4 <= data.size(); at += 4) {
        EXPECT_EQ((uint16_t)~Le16(data, at), Le16(data, at + 2)) << "frame at byte " << at;
        c.push_back(Le16(data, at));
    }
    return c;
}

std::vector<size_t> Breaks(const std::vector<uint16_t> &counters)
{
    std::vector<size_t> breaks;
    for (size_t k = 1; k < counters.size(); k++)
        if ((uint16_t)(counters[k - 1] + 1) != counters[k])
            breaks.push_back(k);
    return breaks;
}

void ExpectWholeTake(const fs::path &path, size_t minFrames)
{
    Bytes f = ReadAll(path);
    ASSERT_GT(f.size(), 44u) << path;
    EXPECT_EQ(Le32(f, 4), f.size() - 8);
    EXPECT_EQ(Le32(f, 40), f.size() - 44);
    std::vector<uint16_t> frames = LeftCounters(f);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], 0);
    EXPECT_TRUE(Breaks(frames).empty());
    EXPECT_GE(frames.size(), minFrames);
}

// Back to the start values of the program's state, as a fresh process has them.
static void ResetProgramState()
{
    ResetShellState();
    ResetEngineState();
    ResetDisplayState();
}

void EngineTest::SetUp()
{
    TestUiStart(true, &KeldapResources);
    TestAudioReset();
    TestAudioUseBackend(TEST_AUDIO_SIM);
    TestRecordSpawns(true);
    // A roomy disk by default: streaming mode.
    TestSetDiskSpace(4000000000ull, 100000000000ull, 4096);
    dir = fs::temp_directory_path() / ("keldap-engine-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    savedCwd = fs::current_path();
    fs::current_path(dir);
    setenv("USERPROFILE", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ResetProgramState();
    // TestUiReset forgets every window class: register the main one for each test.
    ASSERT_NE(RegisterMainClass(TestInstance()), 0);
}

void EngineTest::TearDown()
{
    TestUiReset();
    TestAudioReset();
    TestKernelReset();
    ResetProgramState();
    fs::current_path(savedCwd);
    fs::remove_all(dir);
}

void EngineTest::Start(const char *switches)
{
    std::vector<char> line(switches, switches + strlen(switches) + 1);
    const int started = InitInstance(TestInstance(), SW_SHOWNORMAL, line.data());
    ASSERT_NE(started, 0) << (TestMessageBoxes().empty() ? std::string("no box") : TestMessageBoxes().back().text);
    TestRunUntilIdle();
    levelwarning = 0;  // no report box at the end of each run
    TestClearMessageBoxes();
}

void EngineTest::Command(WORD id)
{
    SendMessage(MainWindow, WM_COMMAND, id, 0);
}

std::string EngineTest::Text(HWND hwnd)
{
    char t[512] = "";
    GetWindowText(hwnd, t, (int)sizeof t);
    return t;
}

std::vector<std::string> EngineTest::Boxes()
{
    std::vector<std::string> texts;
    for (const TestMessageBoxRecord &r : TestMessageBoxes())
        texts.push_back(r.text);
    return texts;
}

}  // namespace enginetest
