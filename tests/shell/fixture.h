// The whole program in process: offscreen windows, the simulated sound
// devices and the virtual clock, settings in a temporary folder.
#pragma once

#include "shell/internal.h"
#include "engine/engine.h"
#include "display/display.h"
#include "platform/test_audio.h"
#include "platform/test_kernel.h"
#include "platform/test_ui.h"
#include "resources/resources.h"
#include "support/bytes.h"
#include "support/program.h"
#include "support/wave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

namespace fs = std::filesystem;

// A PCM WAVE file of `ms` milliseconds of a quiet square wave.
void WriteWave(const fs::path &path, unsigned rate = 8000, unsigned channels = 1, unsigned bits = 16,
               unsigned ms = 300);
using testsupport::Le32;
using testsupport::ReadAll;

// Windows versions as GetVersion reports them.
constexpr DWORD Version310 = 0x00000A03;
constexpr DWORD Version311 = 0x00000B03;
constexpr DWORD Version395 = 0x070A5F03;  // 3.95 on DOS 7.10: read as 3.98
constexpr DWORD Version400 = 0x00000004;
constexpr DWORD Version600 = 0x00000006;
constexpr DWORD Version100 = 0x070A000A;

class ShellProgram : public testsupport::ProgramFixture {
  protected:
    ShellProgram() : ProgramFixture({"shell", false, false}) {}
    void SetUp() override;

    // TestUiReset in the middle of a test, keeping the main class registered.
    static void ResetUi();
    // InitInstance with the command line (switch character '-').
    bool Start(const char *line = "");
    static std::vector<TestMenuItem> MenuOf(HMENU menu, int popup);
    static std::optional<TestMenuItem> FindItem(const std::vector<TestMenuItem> &items, UINT id);
    static std::string Text(HWND hwnd);
    // The state the main window's menu item has: 1 enabled, 0 greyed, -1 missing.
    static int ItemEnabled(UINT id);
};

// Screenshots go to tests/out/ in the build folder.
std::string OutPath(const char *name);

}  // namespace shelltest
