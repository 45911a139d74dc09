/*
 * Builds the surroundings the shell tests run in and starts the program inside the test process.
 * SetUp prepares the base fixture and then a fresh user interface; a test calls Start when its
 * files, colours and version are in place, because InitInstance works from them. The remaining
 * helpers read menus and window texts back.
 */
#include "fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace shelltest {

void WriteWave(const fs::path &path, unsigned rate, unsigned channels, unsigned bits, unsigned ms) {
    // Multiplied before dividing, so 8000 * 300 / 1000 gives 2400 frames.
    const uint32_t frames = rate * ms / 1000;
    testsupport::Bytes data;
    for (uint32_t f = 0; f < frames; f++)
        for (unsigned c = 0; c < channels; c++) {
            // The sign changes every 20 frames, which at 8000 Hz is a 200 Hz tone. In 8 bits, 3000
            // / 256 = 11 gives the bytes 139 and 117.
            int v = (f / 20) % 2 ? 3000 : -3000;
            if (bits == 16) testsupport::AppendLe16(data, (uint16_t)(int16_t)v);
            else data.push_back((uint8_t)(128 + v / 256));
        }
    testsupport::WriteAll(path, testsupport::WaveFile(rate, channels, bits, data));
}

std::string OutPath(const char *name) {
    fs::create_directories(KELDAP_TEST_OUT);
    return (fs::path(KELDAP_TEST_OUT) / name).string();
}

void ShellProgram::SetUp() {
    ProgramFixture::SetUp();
    ResetUi();
}

void ShellProgram::ResetUi() {
    TestUiReset();
    ASSERT_TRUE(testsupport::RegisterMainClassOnce());
}

bool ShellProgram::Start(const char *line) {
    // InitInstance takes a writable line, so it gets a copy, terminator included.
    std::vector<char> copy(line, line + std::strlen(line) + 1);
    int ok = InitInstance(TestInstance(), SW_SHOWNORMAL, copy.data());
    TestRunUntilIdle();
    return ok != 0;
}

std::vector<TestMenuItem> ShellProgram::MenuOf(HMENU menu, int popup) { return TestMenuItems(GetSubMenu(menu, popup)); }

std::optional<TestMenuItem> ShellProgram::FindItem(const std::vector<TestMenuItem> &items, UINT id) {
    for (const TestMenuItem &i : items)
        if (!i.popup && !i.separator && i.id == id) return i;
    return std::nullopt;
}

std::string ShellProgram::Text(HWND hwnd) {
    char t[512] = "";
    GetWindowText(hwnd, t, (int)sizeof t);
    return t;
}

int ShellProgram::ItemEnabled(UINT id) {
    for (int p = 0; p < 3; p++)
        if (auto i = FindItem(MenuOf(MainMenu, p), id)) return i->enabled ? 1 : 0;
    return -1;
}

}  // namespace shelltest
