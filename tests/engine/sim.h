// The whole program in process for the engine's tests: offscreen windows, the
// simulated sound devices on the virtual clock, settings and files in a
// temporary folder that is also the current directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "engine/engine.h"
#include "platform/test_audio.h"
#include "platform/test_kernel.h"
#include "platform/test_ui.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "support/bytes.h"
#include "support/program.h"
#include "support/scratch.h"
#include "support/take.h"
#include "support/wave.h"

namespace enginetest {

namespace fs = std::filesystem;
using testsupport::Breaks;
using testsupport::Bytes;
using testsupport::CounterFrames;
using testsupport::ExpectWholeTake;
using testsupport::Le16;
using testsupport::Le32;
using testsupport::LeftCounters;
using testsupport::ReadAll;
using testsupport::TakeExpectations;
using testsupport::WaveFile;
using testsupport::WriteAll;

class EngineTest : public testsupport::ProgramFixture {
  protected:
    EngineTest() : ProgramFixture({"engine", true, true}) {}
    // InitInstance with English texts and the given switches.
    void Start(const char *switches = "-e");
    // The simulated input plays input.wav: 44.1 kHz 16-bit stereo counting
    // frames (CounterFrames) for `seconds`, then again from the start.
    void UseCountingInput(uint32_t seconds = 20);
    std::string Path(const char *name) const { return (dir / name).string(); }
    // WM_COMMAND to the main window, handled at once.
    static void Command(WORD id);
    static std::string Text(HWND hwnd);
    // Texts of the message boxes shown so far.
    static std::vector<std::string> Boxes();
};

// The program started in English on the counting input.
class CountingInputTest : public EngineTest {
  protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseCountingInput());
        Start();
    }
};

}  // namespace enginetest
