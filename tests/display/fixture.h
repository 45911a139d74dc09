// A plain window standing in for the main window, with fixed layout units,
// on the offscreen desktop with the virtual clock.
#pragma once

#include "display/display.h"
#include "engine/engine.h"
#include "shell/shell.h"
#include "platform/test_audio.h"
#include "platform/test_kernel.h"
#include "platform/test_ui.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace displaytest {

// Layout units of the fixture window, in pixels.
constexpr int CU = 8;
constexpr int LU = 12;

class DisplayTest : public ::testing::Test {
  public:
    // WM_COMMAND ids the window has received so far.
    static std::vector<WORD> &Commands();

  protected:
    HDC dc = nullptr;
    void SetUp() override;
    void TearDown() override;
    // The pixel at x (pixels) in the middle of the bar drawn at `row`.
    COLORREF BarPixel(int x, int row = METER_ROW_LEFT) const;
    // A 16-bit PCM format record.
    static WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits);
};

// Runs `action` inside the next modal loop (a dialog's or a box's).
void RunInsideNextLoop(std::function<void()> action);

// Screenshots go to tests/out/ in the build folder.
std::string OutPath(const char *name);

}  // namespace displaytest
