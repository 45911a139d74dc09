/*
 * Brings the program up inside the test process and drives it through its main window. Start runs
 * the initialisation, lets it go idle, then empties the box record, so Boxes afterwards returns
 * what came after startup.
 */
#include "sim.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace enginetest {

void EngineTest::Start(const char *switches)
{
    // InitInstance takes a writable char pointer, so the switches are copied, with the + 1 keeping
    // their terminating zero.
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
