/*
 * Gives display tests a new window and fixed settings, and lets them act while a modal loop has
 * control. SetUp resets the harness and program state first, then creates the window and sets the
 * globals, since a later reset would undo them. The window procedure appends command ids to a
 * static list that SetUp empties, and runs the action left in PendingAction when the posted
 * message is dispatched.
 */
#include "fixture.h"

#include <filesystem>

namespace displaytest {

static std::function<void()> PendingAction;
#define WM_RUN_ACTION (WM_USER + 77)

static LRESULT CALLBACK FixtureProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND: DisplayTest::Commands().push_back(LOWORD(wParam)); return 0;
    case WM_RUN_ACTION: {
        // Empties the slot before the call, so the action can queue another one without it being
        // wiped on return.
        std::function<void()> action = std::move(PendingAction);
        PendingAction = nullptr;
        if (action) action();
        return 0;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

std::vector<WORD> &DisplayTest::Commands() {
    static std::vector<WORD> ids;
    return ids;
}

// There is one slot: a second call before dispatch replaces the first action, and the extra
// message then finds nothing to run.
void RunInsideNextLoop(std::function<void()> action) {
    PendingAction = std::move(action);
    PostMessage(MainWindow, WM_RUN_ACTION, 0, 0);
}

std::string OutPath(const char *name) {
    std::filesystem::create_directories(KELDAP_TEST_OUT);
    return (std::filesystem::path(KELDAP_TEST_OUT) / name).string();
}

// Back to the start values of the program's state, as a fresh process has them.
static void ResetProgramState() {
    ResetShellState();
    ResetEngineState();
    ResetDisplayState();
}

void DisplayTest::SetUp() {
    TestUiStart(true, &KeldapResources);
    TestAudioReset();
    TestAudioUseBackend(TEST_AUDIO_SIM);
    ResetProgramState();
    // The harness forgets window classes at every reset.
    WNDCLASS wc = {};
    wc.lpfnWndProc = FixtureProc;
    wc.hInstance = TestInstance();
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "DisplayFixture";
    RegisterClass(&wc);
    hInstance = TestInstance();
    MainWindow = CreateWindow("DisplayFixture", "KELDAP", WS_OVERLAPPEDWINDOW, 0, 0, 48 * CU, 28 * LU, nullptr, nullptr,
                              TestInstance(), nullptr);
    // A failure here leaves SetUp with dc still null; TearDown runs even so, hence its check.
    ASSERT_NE(MainWindow, nullptr);
    Commands().clear();
    CharUnit = CU;
    LineUnit = LU;
    AscentUnit = 6;
    scale = 1;
    WinVersion = 0x0A00;
    JapaneseUi = FALSE;
    DarkBackground = FALSE;
    AppMode = ModeNone;
    Running = Paused = FALSE;
    display = 1;
    smooth = 0;
    monochrome = 0;
    PeakHold = 1;
    levelwarning = 1;
    deltatime = 4096;
    HoldLevelLeft = HoldLevelRight = 0;
    MaxLevel = 0;
    OverCount = 0;
    PlayRate = 0;
    dc = GetDC(MainWindow);
    ClearMeterArea(dc);
}

void DisplayTest::TearDown() {
    if (dc) ReleaseDC(MainWindow, dc);
    dc = nullptr;
    TestUiReset();
    TestAudioReset();
    TestKernelReset();
    ResetProgramState();
}

// Samples half a line below the row's top: row 14 gives y = 14 * 12 + 6 = 174.
COLORREF DisplayTest::BarPixel(int x, int row) const { return TestGetPixel(MainWindow, x, row * LU + LU / 2); }

WAVEFORMATEX DisplayTest::Pcm(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    // Needed before the byte rate: 2 channels of 16 bits give 4, and 44100 Hz then gives 176400.
    f.nBlockAlign = (WORD)(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

}  // namespace displaytest
