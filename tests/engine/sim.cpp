#include "sim.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace enginetest {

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
    home.emplace("engine", true);
    dir = home->path;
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
    home.reset();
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

void EngineTest::UseCountingInput(uint32_t seconds)
{
    WriteAll(Path("input.wav"), WaveFile(44100, 2, 16, CounterFrames(44100 * seconds)));
    ASSERT_TRUE(TestSimInputFile(Path("input.wav").c_str()));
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
