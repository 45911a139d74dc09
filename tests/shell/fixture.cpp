#include "fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace shelltest {

static void Put16(std::ofstream &o, uint16_t v) { o.put((char)(v & 0xFF)).put((char)(v >> 8)); }
static void Put32(std::ofstream &o, uint32_t v) {
    Put16(o, (uint16_t)(v & 0xFFFF));
    Put16(o, (uint16_t)(v >> 16));
}

void WriteWave(const fs::path &path, unsigned rate, unsigned channels, unsigned bits, unsigned ms) {
    unsigned block = channels * bits / 8;
    uint32_t frames = rate * ms / 1000, bytes = frames * block;
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4);
    Put32(o, 36 + bytes);
    o.write("WAVEfmt ", 8);
    Put32(o, 16);
    Put16(o, 1);
    Put16(o, (uint16_t)channels);
    Put32(o, rate);
    Put32(o, rate * block);
    Put16(o, (uint16_t)block);
    Put16(o, (uint16_t)bits);
    o.write("data", 4);
    Put32(o, bytes);
    for (uint32_t f = 0; f < frames; f++)
        for (unsigned c = 0; c < channels; c++) {
            int v = (f / 20) % 2 ? 3000 : -3000;
            if (bits == 16) Put16(o, (uint16_t)(int16_t)v);
            else o.put((char)(128 + v / 256));
        }
}

uint32_t ReadLe32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

std::vector<uint8_t> ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string OutPath(const char *name) {
    fs::create_directories(KELDAP_TEST_OUT);
    return (fs::path(KELDAP_TEST_OUT) / name).string();
}

// Back to the start values of the program's state, as a fresh process has them.
static void ResetProgramState() {
    ResetShellState();
    ResetEngineState();
    ResetDisplayState();
}

void ShellProgram::SetUp() {
    TestUiStart(true, &KeldapResources);
    TestAudioReset();
    TestAudioUseBackend(TEST_AUDIO_SIM);
    TestRecordSpawns(true);
    dir = fs::temp_directory_path() /
          ("keldap-shell-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    savedCwd = fs::current_path();
    fs::current_path(dir);
    setenv("USERPROFILE", dir.c_str(), 1);
    ResetProgramState();
    ResetUi();
}

void ShellProgram::ResetUi() {
    TestUiReset();
    WNDCLASS wc;
    if (!GetClassInfo(TestInstance(), "KELDAP", &wc)) {
        ASSERT_TRUE(RegisterMainClass(TestInstance()));
    }
}

void ShellProgram::TearDown() {
    TestUiReset();
    TestAudioReset();
    TestKernelReset();
    ResetProgramState();
    fs::current_path(savedCwd);
    fs::remove_all(dir);
}

bool ShellProgram::Start(const char *line) {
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
