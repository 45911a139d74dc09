// The layout check: every dialog and the main window, in both languages and
// both looks, as the program lays them out.  Every control lies inside its
// window's client area; no two controls overlap unless their template
// places overlap (a group box and what it frames, for one); every static,
// button, check-box and radio-button text fits its control in the control's
// own font; and a check box's or radio button's text ends clear of the
// control beside it.  Each offender is reported with its window, control
// id and the overflow in pixels.
#include "display/display.h"
#include "engine/engine.h"
#include "engine/messages.h"
#include "platform/resource.h"
#include "platform/test_audio.h"
#include "platform/test_kernel.h"
#include "platform/test_ui.h"
#include "resources/resources.h"
#include "shell/internal.h"
#include "support/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace layoutcheck {
namespace {

namespace fs = std::filesystem;

struct Look {
    const char *name;
    int charSet;  // the OEM font's character set that picks the language
    WORD dialog3d;
    bool large;  // the desktop's caption and menu fonts large: the double-size layout
};

const Look kLooks[] = {
    {"English 3-D", 255, 1, false},    {"English plain", 255, 0, false}, {"Japanese 3-D", 128, 1, false},
    {"Japanese plain", 128, 0, false}, {"English double", 255, 1, true}, {"Japanese double", 128, 1, true},
};

// One control as the check sees it: its place in the client area and the
// template place it was made from (empty when it has none, as the report
// window of the Detail dialog).
struct Placed {
    HWND h;
    int id;
    std::string cls, text;
    RECT r;
    RECT tmpl;
    bool framing;  // a group box: it overlaps what it frames on purpose
};

RECT InClient(HWND parent, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(parent, &a);
    ScreenToClient(parent, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

bool Overlap(const RECT &a, const RECT &b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Empty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

std::string ClassOf(HWND h) {
    char name[64] = "";
    GetClassName(h, name, sizeof name);
    for (char *c = name; *c; ++c) *c = (char)std::tolower((unsigned char)*c);
    return name;
}

std::string TextOf(HWND h) {
    char text[512] = "";
    GetWindowText(h, text, sizeof text);
    return text;
}

// The template item a control comes from: by id, and for the many labels of
// id -1 by their text (which the program never changes).
const DLGITEMDEF *TemplateItem(const DLGTEMPLATEDEF *t, int id, const std::string &text) {
    if (!t) return nullptr;
    const DLGITEMDEF *byId = nullptr;
    int withId = 0;
    for (int i = 0; i < t->count; ++i)
        if ((WORD)t->items[i].id == (WORD)id) {
            byId = &t->items[i];
            ++withId;
            if (t->items[i].text && text == t->items[i].text) return byId;
        }
    return withId == 1 ? byId : nullptr;
}

std::vector<Placed> ControlsOf(HWND window, const DLGTEMPLATEDEF *t) {
    std::vector<Placed> out;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        Placed p{c, GetDlgCtrlID(c), ClassOf(c), TextOf(c), InClient(window, c), RECT{}, false};
        DWORD style = (DWORD)GetWindowLong(c, GWL_STYLE);
        p.framing = p.cls == "button" && (style & 0x0F) == BS_GROUPBOX;
        if (const DLGITEMDEF *it = TemplateItem(t, p.id, p.text))
            p.tmpl = RECT{it->x, it->y, it->x + it->cx, it->y + it->cy};
        out.push_back(p);
    }
    return out;
}

std::string Name(const Placed &p) {
    std::ostringstream o;
    o << "control " << p.id << " (" << p.cls;
    if (!p.text.empty()) o << " \"" << p.text << "\"";
    o << ")";
    return o.str();
}

// Checks one window; every offence is one line of the returned list.
std::vector<std::string> Offences(HWND window, const DLGTEMPLATEDEF *t) {
    std::vector<std::string> out;
    RECT client;
    GetClientRect(window, &client);
    std::vector<Placed> controls = ControlsOf(window, t);
    for (const Placed &p : controls) {
        int past[4] = {client.left - p.r.left, client.top - p.r.top, p.r.right - client.right,
                       p.r.bottom - client.bottom};
        static const char *const kSide[4] = {"left", "top", "right", "bottom"};
        for (int s = 0; s < 4; ++s)
            if (past[s] > 0)
                out.push_back(Name(p) + " lies " + std::to_string(past[s]) + " px outside the client area (" +
                              kSide[s] + ")");
        TestTextFit fit;
        if (TestControlTextFit(p.h, &fit)) {
            if (fit.needWidth > fit.roomWidth)
                out.push_back(Name(p) + ": text " + std::to_string(fit.needWidth - fit.roomWidth) +
                              " px too wide (needs " + std::to_string(fit.needWidth) + ", has " +
                              std::to_string(fit.roomWidth) + ")");
            if (fit.needHeight > fit.roomHeight)
                out.push_back(Name(p) + ": text " + std::to_string(fit.needHeight - fit.roomHeight) +
                              " px too tall (needs " + std::to_string(fit.needHeight) + ", has " +
                              std::to_string(fit.roomHeight) + ")");
        }
    }
    // A check box's or radio button's text, drawn from its left, ends at least
    // half an average character (2 dialog units) before the control that
    // follows it on its row.
    RECT unit = {0, 0, 2, 8};
    MapDialogRect(window, &unit);
    const int gap = unit.right;
    for (const Placed &a : controls) {
        TestTextFit fit;
        DWORD type = (DWORD)GetWindowLong(a.h, GWL_STYLE) & 0x0F;
        bool boxed = a.cls == "button" && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX;
        if (!boxed || !TestControlTextFit(a.h, &fit)) continue;
        int textEnd = a.r.right - fit.roomWidth + fit.needWidth;
        for (const Placed &b : controls) {
            int shared = std::min(a.r.bottom, b.r.bottom) - std::max(a.r.top, b.r.top);
            int lower = std::min(a.r.bottom - a.r.top, b.r.bottom - b.r.top);
            if (b.h == a.h || b.framing || b.r.left < a.r.right - fit.roomWidth || 2 * shared <= lower) continue;
            if (b.r.left - textEnd < gap)
                out.push_back(Name(a) + ": text ends " + std::to_string(b.r.left - textEnd) + " px from " + Name(b) +
                              " (at least " + std::to_string(gap) + ")");
        }
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Placed &a = controls[i], &b = controls[j];
            if (!Overlap(a.r, b.r) || a.framing || b.framing) continue;
            if (!Empty(a.tmpl) && !Empty(b.tmpl) && Overlap(a.tmpl, b.tmpl)) continue;
            int dx = std::min(a.r.right, b.r.right) - std::max(a.r.left, b.r.left);
            int dy = std::min(a.r.bottom, b.r.bottom) - std::max(a.r.top, b.r.top);
            out.push_back(Name(a) + " and " + Name(b) + " overlap by " + std::to_string(dx) + " x " +
                          std::to_string(dy) + " px");
        }
    return out;
}

class LayoutCheck : public testsupport::ProgramFixture {
  protected:
    COLORREF windowFace = CLR_INVALID;  // COLOR_BTNFACE of the desktop the program starts on

    LayoutCheck() : ProgramFixture({"layout", true, true}) {}
    void TearDown() override {
        TestSetNonClientMetrics(nullptr);
        ProgramFixture::TearDown();
    }
    bool Start(const Look &look, const std::string &line) {
        TestUiReset();
        testsupport::ResetProgramState();
        if (!testsupport::RegisterMainClassOnce()) return false;
        TestSetOemCharSet(look.charSet);
        if (windowFace != CLR_INVALID) TestSetSysColor(COLOR_BTNFACE, windowFace);
        NONCLIENTMETRICS ncm;
        std::memset(&ncm, 0, sizeof ncm);
        ncm.cbSize = sizeof ncm;
        SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
        ncm.lfCaptionFont.lfHeight = ncm.lfMenuFont.lfHeight = -40;
        TestSetNonClientMetrics(look.large ? &ncm : nullptr);
        std::vector<char> copy(line.begin(), line.end());
        copy.push_back('\0');
        int ok = InitInstance(TestInstance(), SW_SHOWNORMAL, copy.data());
        TestRunUntilIdle();
        dialog3d = look.dialog3d;
        levelwarning = 0;
        return ok != 0;
    }
    // Checks every dialog that the command opens, one after the other (the
    // Information dialog's Detail button opens the Detail dialog).
    void CheckDialogs(const Look &look, WORD command, std::vector<int> leaveWith) {
        std::vector<std::string> seen;
        std::function<void(HWND)> check = [&](HWND dlg) {
            std::string name = TestDialogTemplate(dlg);
            seen.push_back(name);
            for (const std::string &o : Offences(dlg, FindDialogResource(name.c_str())))
                ADD_FAILURE() << name << ", " << look.name << ": " << o;
            size_t n = seen.size() - 1;
            if (n + 1 < leaveWith.size()) TestOnNextDialog(check);
            TestClickDlgItem(n < leaveWith.size() ? leaveWith[n] : IDCANCEL);
        };
        TestOnNextDialog(check);
        SendMessage(MainWindow, WM_COMMAND, command, 0);
        TestRunUntilIdle();
        EXPECT_EQ(seen.size(), leaveWith.size()) << look.name << ", command " << command;
    }
};

void Shell(const std::string &command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

// The text area (white, or black on a dark desktop) holds every status line
// whole: no pixel of the window's own background shows between the lines'
// cells and the area, down to the bottom of the last line, in every look.
TEST_F(LayoutCheck, TheTextAreaHoldsTheLastStatusLine) {
    Shell("sox -n -r 44100 -c 2 -b 16 " + (dir / "tone.wav").string() + " synth 1 sine 440");
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        // A window background that no anti-aliased text pixel can have.
        const COLORREF face = RGB(255, 0, 255);
        windowFace = face;
        ASSERT_TRUE(Start(look, "\"" + (dir / "tone.wav").string() + "\""));
        InvalidateRect(MainWindow, nullptr, TRUE);
        TestRunUntilIdle();
        HDC dc = GetDC(MainWindow);
        STATUSFONT font = SelectStatusFont(dc);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        RestoreStatusFont(dc, font);
        ReleaseDC(MainWindow, dc);
        int bottom = 0, holes = 0;
        for (const TestTextLine &l : TestTextLines(MainWindow))
            if (l.y < 13 * LineUnit) bottom = std::max(bottom, l.y + (int)tm.tmHeight);
        for (int y = LineUnit; y < bottom; ++y)
            for (int x = CharUnit; x < 36 * CharUnit; ++x) holes += TestGetPixel(MainWindow, x, y) == face;
        EXPECT_GT(bottom, 10 * LineUnit);
        EXPECT_EQ(holes, 0) << "pixels of the window's background among the status lines, down to " << bottom;
        DestroyWindow(MainWindow);
    }
}

TEST_F(LayoutCheck, EveryControlInsideItsDialogClearOfTheOthersAndWithRoomForItsText) {
    Shell("sox -n -r 44100 -c 2 -b 16 " + (dir / "tone.wav").string() + " synth 1 sine 440");
    Shell("lame --quiet -b 128 " + (dir / "tone.wav").string() + " " + (dir / "tone.mp3").string());
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(Start(look, ""));
        ASSERT_EQ(scale, look.large ? 2 : 1);
        for (const std::string &o : Offences(MainWindow, nullptr))
            ADD_FAILURE() << "main window, " << look.name << ": " << o;
        CheckDialogs(look, IDM_ABOUT, {IDOK});
        CheckDialogs(look, IDM_OPTION, {IDCANCEL});
        CheckDialogs(look, IDM_NEW, {IDCANCEL});
        DestroyWindow(MainWindow);
        for (const char *file : {"tone.wav", "tone.mp3"}) {
            ASSERT_TRUE(Start(look, "\"" + (dir / file).string() + "\""));
            CheckDialogs(look, IDM_INFO, {300, IDOK});  // Detail, then OK
            DestroyWindow(MainWindow);
        }
    }
}

// The system's own windows that the program opens: every message box it
// shows and its Open and Save dialogs, in every look, checked as they would
// be shown (each control inside the window, none overlapping another, every
// text, choice and column title whole).
TEST_F(LayoutCheck, MessageBoxesAndFileDialogsHoldTheirTextsWhole) {
    Shell("sox -n -r 44100 -c 2 -b 16 " + (dir / "tone.wav").string() + " synth 1 sine 440");
    Shell("lame --quiet -b 128 " + (dir / "tone.wav").string() + " " + (dir / "tone.mp3").string());
    // Every box text of the engine, each of its variants.
    struct Message {
        int id, variants;
        bool numbers;
    } const messages[] = {
        {MSG_DISK_FULL, 1, false},         {MSG_FILE_DESTROYED, 1, false},    {MSG_CANT_WRITE_FMT, 1, false},
        {MSG_DATA_LOCK_FAILED, 1, true},   {MSG_HEADER_ALLOC, 1, false},      {MSG_NO_MEMORY, 2, false},
        {MSG_CANT_READ_FMT, 1, false},     {MSG_CANT_CREATE_DATA, 1, false},  {MSG_CANT_READ_DATA, 1, true},
        {MSG_HEADER_LOCK, 1, false},       {MSG_NOT_ENOUGH_MEMORY, 1, false}, {MSG_NO_SUPPORT, 2, false},
        {MSG_CANT_OPEN_WAVEOUT, 4, false}, {MSG_HEADER_FAILED, 1, false},     {MSG_CANT_GET_LEVEL, 1, false},
        {MSG_MEMORY_LOCK, 1, false},       {MSG_NO_DATA, 3, false},           {MSG_CANT_OPEN_WAVEIN, 1, false},
        {MSG_WAVEOUTWRITE, 1, false},      {MSG_CANT_OPEN_MIXER, 1, false},   {MSG_FILE_NAME, 1, false},
        {MSG_DATA_EMPTY, 1, false},        {MSG_READING_FILE, 1, false},      {MSG_ADDBUFFER, 1, false},
        {MSG_CANT_GET_MIXER, 1, false},    {MSG_CANT_OPEN_FILE, 1, false},    {MSG_CANT_CREATE_RIFF, 1, false},
        {MSG_ALLOCATING, 1, false},        {MSG_REC_FAILED, 1, false},        {MSG_CANT_GET_CONTROL, 1, false},
        {MSG_NOT_WAVE, 2, false},          {MSG_CANT_CREATE_FMT, 1, false},   {MSG_CANT_DISPLAY_LEVEL, 1, false},
        {MSG_CANT_RECOVER, 1, false},      {MSG_RECORDING, 1, false},         {MSG_FILE_IN_USE, 1, false},
        {MSG_TAKE_SAVED_AS, 1, false},
    };
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(Start(look, ""));
        TestCheckToolkitLayouts(true);
        for (const Message &m : messages)
            for (int v = 0; v < m.variants; ++v) {
                if (m.numbers) ShowMessageNumbers(m.id, 12, 65536, v);
                else ShowMessage(m.id, v);
            }
        ShowMessageEx(MainWindow, MB_YESNO, MSG_RECOVER_QUESTION);
        ShowDiagnostic("waveInAddBuffer", MainWindow);
        // The level report after a run: too high, too low, and in between.
        for (WORD level : {32767, 40, 12000}) {
            MaxLevel = level;
            ReportLevelWarning(MainWindow);
        }
        MaxLevel = 0;
        // Help and the volume control when their programs are missing.
        TestSetVolumeControl("/nonexistent/volume-control");
        TestRecordSpawns(false);
        std::string path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", "/nonexistent", 1);
        SendMessage(MainWindow, WM_COMMAND, IDM_VOLUME, 0);
        SendMessage(MainWindow, WM_COMMAND, IDM_HELP, 0);
        setenv("PATH", path.c_str(), 1);
        TestRecordSpawns(true);
        TestSetVolumeControl(nullptr);
        // The Open dialog, and the New dialog's Browse (a save dialog).
        SendMessage(MainWindow, WM_COMMAND, IDM_OPEN, 0);
        TestRunUntilIdle();
        TestOnNextDialog([](HWND) {
            TestClickDlgItem(133);
            TestClickDlgItem(IDCANCEL);
        });
        SendMessage(MainWindow, WM_COMMAND, IDM_NEW, 0);
        TestRunUntilIdle();
        EXPECT_EQ(TestFileDialogs().size(), 2u);
        EXPECT_GE(TestMessageBoxes().size(), 40u);
        for (const std::string &o : TestToolkitLayoutOffences()) ADD_FAILURE() << look.name << ", " << o;
        TestCheckToolkitLayouts(false);
        DestroyWindow(MainWindow);
    }
}

}  // namespace
}  // namespace layoutcheck
