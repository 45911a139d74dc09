// The program as the README shows it: the main window idle, recording and
// playing on the simulated devices, and the New-file dialog, in English and
// Japanese (pictures in the build folder's tests/out/, which `make screenshots` copies into
// docs/screenshots/); and the checks that what the pictures show is whole:
// every status line inside the window, the Option dialog's timing row clear
// of its neighbours and wide enough for its texts.
#include "display/display.h"
#include "engine/engine.h"
#include "platform/test_audio.h"
#include "platform/test_kernel.h"
#include "platform/test_ui.h"
#include "resources/resources.h"
#include "shell/internal.h"
#include "support/bytes.h"
#include "support/program.h"
#include "support/wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace screenshots {
namespace {

namespace fs = std::filesystem;

std::string OutPath(const std::string &name) {
    fs::create_directories(KELDAP_TEST_OUT);
    return (fs::path(KELDAP_TEST_OUT) / name).string();
}

// A 44.1 kHz 16-bit stereo sine of `seconds`, the left channel louder than
// the right, so the meter shows two different bars.
void WriteStereoTone(const fs::path &path, double seconds, double left, double right) {
    const uint32_t frames = (uint32_t)(44100 * seconds);
    testsupport::Bytes data;
    data.reserve(frames * 4);
    for (uint32_t f = 0; f < frames; f++) {
        double s = std::sin(2 * M_PI * 440.0 * f / 44100);
        testsupport::AppendLe16(data, (uint16_t)(int16_t)std::lround(32767 * left * s));
        testsupport::AppendLe16(data, (uint16_t)(int16_t)std::lround(32767 * right * s));
    }
    testsupport::WriteAll(path, testsupport::WaveFile(44100, 2, 16, data));
}

struct Look {
    const char *lang;  // "en" or "ja"
    int charSet;       // the OEM font's character set that picks the language
    bool large;        // the desktop's caption and menu fonts large: double size
};

class ProgramOnScreen : public testsupport::ProgramFixture {
  protected:
    ProgramOnScreen() : ProgramFixture({"shots", true, true}) {}

    void SetUp() override {
        ProgramFixture::SetUp();
        Reset();
    }
    // A clean desktop and the start values of a fresh process.
    void Reset() {
        TestUiReset();
        testsupport::ResetProgramState();
        TestSetNonClientMetrics(nullptr);
        ASSERT_TRUE(testsupport::RegisterMainClassOnce());
    }
    // Starts the program on a desktop of the look, with the command line.
    bool Start(const Look &look, const std::string &line) {
        Reset();
        TestSetOemCharSet(look.charSet);
        if (look.large) {
            NONCLIENTMETRICS ncm;
            std::memset(&ncm, 0, sizeof ncm);
            ncm.cbSize = sizeof ncm;
            SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
            ncm.lfCaptionFont.lfHeight = ncm.lfMenuFont.lfHeight = -40;
            TestSetNonClientMetrics(&ncm);
        }
        std::vector<char> copy(line.begin(), line.end());
        copy.push_back('\0');
        int ok = InitInstance(TestInstance(), SW_SHOWNORMAL, copy.data());
        TestRunUntilIdle();
        levelwarning = 0;  // no level report box when a run ends
        return ok != 0;
    }
    static void Stop() {
        SendMessage(MainWindow, WM_COMMAND, IDM_STOP, 0);
        TestRunUntilIdle();
    }
    // A meter row lit: some pixel of the bar is not black.
    static bool Lit(int row) {
        for (int x = CharUnit; x < 36 * CharUnit; x += 2)
            if (TestGetPixel(MainWindow, x, row * LineUnit + LineUnit / 2) != RGB(0, 0, 0)) return true;
        return false;
    }
    // Runs `inside` in the next dialog that opens on the command, then cancels it.
    static void InDialog(WORD command, std::function<void(HWND)> inside) {
        bool ran = false;
        TestOnNextDialog([&](HWND dlg) {
            ran = true;
            inside(dlg);
            if (TestActiveDialog() == dlg) TestClickDlgItem(IDCANCEL);
        });
        SendMessage(MainWindow, WM_COMMAND, command, 0);
        TestRunUntilIdle();
        EXPECT_TRUE(ran) << command;
    }
};

const Look English = {"en", 255, false}, Japanese = {"ja", 128, false};

RECT ChildRect(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dlg, &a);
    ScreenToClient(dlg, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

bool Overlap(const RECT &a, const RECT &b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Every status and file-name line ends inside the client area (a line of n
// characters is n cells of the status font), in both languages and both
// layouts, idle and while a file plays.
TEST_F(ProgramOnScreen, StatusLinesEndInsideTheWindow) {
    const Look looks[] = {English, Japanese, {"en", 255, true}, {"ja", 128, true}};
    WriteStereoTone(dir / "tone.wav", 3, 0.9, 0.5);
    for (const Look &look : looks) {
        std::string what = std::string(look.lang) + (look.large ? " double" : " normal");
        ASSERT_TRUE(Start(look, "\"" + (dir / "tone.wav").string() + "\"")) << what;
        EXPECT_EQ(scale, look.large ? 2 : 1) << what;
        for (bool playing : {false, true}) {
            if (playing) {
                SendMessage(MainWindow, WM_COMMAND, IDM_START, 0);
                TestRunFor(1000);
                ASSERT_TRUE(Running) << what;
            }
            InvalidateRect(MainWindow, nullptr, TRUE);
            TestRunUntilIdle();
            HDC dc = GetDC(MainWindow);
            STATUSFONT font = SelectStatusFont(dc);
            TEXTMETRIC tm;
            GetTextMetrics(dc, &tm);
            RestoreStatusFont(dc, font);
            ReleaseDC(MainWindow, dc);
            RECT client;
            GetClientRect(MainWindow, &client);
            int lines = 0;
            for (const TestTextLine &l : TestTextLines(MainWindow)) {
                if (l.y >= 13 * LineUnit) continue;  // the meter's scale, not a status line
                lines++;
                EXPECT_LE(l.x + (int)l.text.size() * tm.tmAveCharWidth, client.right)
                    << what << (playing ? " playing" : " idle") << ": [" << l.text << "] at " << l.x;
            }
            EXPECT_GE(lines, 6) << what;
        }
        Stop();
        DestroyWindow(MainWindow);
    }
}

// The timing row of the Option dialog: the combo box shows each entry
// beside the drop button, and check box 131 keeps clear of the rate scroll
// bar and the combo box, inside the second group box; in both languages,
// both layouts and both looks.
TEST_F(ProgramOnScreen, OptionTimingRowIsClearAndWideEnough) {
    const Look looks[] = {English, Japanese, {"en", 255, true}, {"ja", 128, true}};
    for (const Look &look : looks)
        for (int look3d : {1, 0}) {
            std::string what =
                std::string(look.lang) + (look.large ? " double" : " normal") + (look3d ? " 3-D" : " plain");
            ASSERT_TRUE(Start(look, ""));
            ASSERT_EQ(scale, look.large ? 2 : 1) << what;
            levelwarning = 0;  // the short Japanese entries (the worded 1/11 and 1/22 need more)
            dialog3d = (WORD)look3d;
            InDialog(IDM_OPTION, [&](HWND dlg) {
                EXPECT_EQ(TestDialogTemplate(dlg), "OPTION");
                RECT combo = ChildRect(dlg, 116), smooth = ChildRect(dlg, 131), bar = ChildRect(dlg, 126),
                     group = ChildRect(dlg, 119);
                EXPECT_FALSE(Overlap(smooth, bar)) << what;
                EXPECT_FALSE(Overlap(smooth, combo)) << what;
                EXPECT_GE(smooth.top, group.top) << what;
                EXPECT_LE(smooth.bottom, group.bottom) << what;
                EXPECT_LE(smooth.right, group.right) << what;

                HWND box = GetDlgItem(dlg, 116);
                HDC dc = GetDC(box);
                HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessage(box, WM_GETFONT, 0, 0));
                int widest = 0;
                LRESULT count = SendMessage(box, CB_GETCOUNT, 0, 0);
                for (int i = 0; i < count; i++) {
                    char text[64] = "";
                    SendMessage(box, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
                    SIZE s;
                    GetTextExtentPoint32(dc, text, (int)std::strlen(text), &s);
                    widest = std::max<int>(widest, s.cx);
                }
                SelectObject(dc, old);
                ReleaseDC(box, dc);
                EXPECT_EQ(count, 7) << what;
                EXPECT_GE(combo.right - combo.left, widest + GetSystemMetrics(SM_CXVSCROLL) + 8) << what;
            });
            DestroyWindow(MainWindow);
        }
}

// The README's pictures of the main window and the New-file dialog.
// The files are in a folder of a fixed name, so the pictures do not change
// from run to run.
TEST_F(ProgramOnScreen, MainWindowIdleRecordingAndPlaying) {
    fs::path music = fs::temp_directory_path() / "keldap-readme" / "Music";
    fs::remove_all(music);
    fs::create_directories(music);
    fs::current_path(music);  // -r records into T0.WAV here
    WriteStereoTone(music / "concert.wav", 20, 0.95, 0.6);
    for (const Look &look : {English, Japanese}) {
        std::string lang = look.lang;
        fs::remove(music / "T0.WAV");
        ASSERT_TRUE(Start(look, "\"" + (music / "concert.wav").string() + "\""));
        InvalidateRect(MainWindow, nullptr, TRUE);
        TestRunUntilIdle();
        EXPECT_TRUE(TestSaveWindowPng(MainWindow, OutPath("main-" + lang + "-idle.png").c_str()));

        SendMessage(MainWindow, WM_COMMAND, IDM_START, 0);
        TestRunFor(2500);
        ASSERT_TRUE(Running) << lang;
        EXPECT_TRUE(Lit(METER_ROW_LEFT)) << lang;
        EXPECT_TRUE(Lit(METER_ROW_RIGHT)) << lang;
        EXPECT_TRUE(TestSaveWindowPng(MainWindow, OutPath("main-" + lang + "-playing.png").c_str()));
        Stop();

        InDialog(IDM_NEW, [&](HWND dlg) {
            EXPECT_EQ(TestDialogTemplate(dlg), "RECOPEN");
            EXPECT_TRUE(TestSaveWindowPng(dlg, OutPath("newfile-" + lang + ".png").c_str()));
        });
        DestroyWindow(MainWindow);

        // Recording at once into T0.WAV from a loud tone.
        TestSimInputTone(1000, 0.8);
        ASSERT_TRUE(Start(look, "-r"));
        TestRunFor(3000);
        ASSERT_TRUE(Running) << lang;
        EXPECT_EQ(AppMode, ModeRecord) << lang;
        EXPECT_TRUE(Lit(METER_ROW_LEFT)) << lang;
        EXPECT_TRUE(Lit(METER_ROW_RIGHT)) << lang;
        EXPECT_TRUE(TestSaveWindowPng(MainWindow, OutPath("main-" + lang + "-recording.png").c_str()));
        Stop();
        DestroyWindow(MainWindow);
    }
    fs::current_path(dir);
    fs::remove_all(music.parent_path());
}

}  // namespace
}  // namespace screenshots
