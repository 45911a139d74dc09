// The whole program in process for the engine's tests: offscreen windows, the
// simulated sound devices on the virtual clock, settings and files in a
// temporary folder that is also the current directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "engine/engine.h"
#include "platform/test_audio.h"
#include "platform/test_kernel.h"
#include "platform/test_ui.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace enginetest {

namespace fs = std::filesystem;
typedef std::vector<uint8_t> Bytes;

uint32_t Le32(const Bytes &b, size_t at);
uint16_t Le16(const Bytes &b, size_t at);
Bytes ReadAll(const fs::path &path);
void WriteAll(const fs::path &path, const Bytes &bytes);

// A PCM WAVE file (44-byte header) holding `data`.
Bytes WaveFile(unsigned rate, unsigned channels, unsigned bits, const Bytes &data);
// `frames` frames of 16-bit stereo counting up: left = n, right = ~n (mod 2^16),
// so any run of recorded frames shows where it came from.
Bytes CounterFrames(uint32_t frames);
// Left-channel counters of 16-bit stereo data.
std::vector<uint16_t> LeftCounters(const Bytes &data, size_t offset = 44);
// Positions k where counter[k] != counter[k-1] + 1.
std::vector<size_t> Breaks(const std::vector<uint16_t> &counters);
// The counting take at `path` is a finished file (RIFF and data sizes match
// its length) that runs unbroken from the first frame, at least `minFrames` long.
void ExpectWholeTake(const fs::path &path, size_t minFrames);

class EngineTest : public ::testing::Test {
  protected:
    fs::path dir;
    fs::path savedCwd;

    void SetUp() override;
    void TearDown() override;
    // InitInstance with English texts and the given switches.
    void Start(const char *switches = "-e");
    std::string Path(const char *name) const { return (dir / name).string(); }
    // WM_COMMAND to the main window, handled at once.
    static void Command(WORD id);
    static std::string Text(HWND hwnd);
    // Texts of the message boxes shown so far.
    static std::vector<std::string> Boxes();
};

}  // namespace enginetest
