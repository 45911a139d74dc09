// The automation channel's parser and dispatcher driving the whole program on
// the simulated devices, with ending signals interleaved.  The input is lines:
//   !term, !int, !hup   raises that signal (it reaches the main window through
//                       the session's end, from whichever loop runs then);
//   !box                ends the session from inside the next message box;
//   !run                lets the program run on for a while;
//   anything else       is a channel command (command 108, click 2, key escape, ...).
// Every "/" becomes "_", so names stay inside the scratch folder; waits are
// capped and Help or Volume start nothing.  Each input gets a fresh main window.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "platform/system/clock.h"
#include "platform/ui/start.h"
#include "tests/support/harness.h"

namespace {

bool g_endInBox = false;

// Each input ends after a bounded stretch of program time: a standby recording
// behind an open dialog never goes idle, and nothing else would end it.
struct Watchdog : plat::TimedSource {
    uint64_t due = plat::kNever;
    uint64_t NextDueUs() override { return due; }
    void Fire(uint64_t now) override {
        if (now < due) return;
        due = plat::kNever;
        PostQuitMessage(0);
    }
};
Watchdog g_watchdog;

void StartWindow() {
    testsupport::StartHarness();
    TestSimInputTone(440, 0.5);
    // Any recording ends with the disk-full box after about a second and a half of audio.
    TestDiskFullAfter(256 << 10);
    TestSetMessageBoxHandler([](const TestMessageBoxRecord &) {
        if (g_endInBox) {
            g_endInBox = false;
            TestEndSession();
        }
        return 0;
    });
    testsupport::ResetProgramState();
    levelwarning = 1;
    testsupport::RegisterMainClassOnce();
    char line[] = "-e";
    InitInstance(TestInstance(), SW_SHOWNORMAL, line);
    g_watchdog.due = plat::NowUs() + 8000000ull;
    TestRunFor(50);
}

void EndWindow() {
    g_watchdog.due = plat::kNever;
    AutomationDropLines();
    // The argument copies, which live as long as a process, go with each input's window.
    testsupport::EndHarness();
}

std::string Sanitize(std::string line) {
    for (char &c : line)
        if (c == '/' || c == '\0') c = '_';
    if (line.rfind("wait", 0) == 0 && line.size() > 9) line = "wait 2000";
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzStartProgram();
    setenv("USERPROFILE", FuzzScratch().c_str(), 1);
    setenv("XDG_CONFIG_HOME", FuzzScratch().c_str(), 1);
    // A file to play and a cut-off recording (which the open offers to repair).
    FILE *f = std::fopen((FuzzScratch() + "/tone.wav").c_str(), "wb");
    if (f) {
        const unsigned char header[44] = {
            'R', 'I',  'F',  'F', 0x24, 0x20, 0,    0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0, 0,    0, 1, 0, 1,
            0,   0x40, 0x1F, 0,   0,    0x80, 0x3E, 0, 0,   2,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0x20, 0, 0};
        std::fwrite(header, 1, sizeof header, f);
        for (int i = 0; i < 0x2000; i++) std::fputc(i * 7, f);
        std::fclose(f);
    }
    FuzzWriteFile("empty", nullptr, 0);
    AutomationStart((FuzzScratch() + "/empty").c_str(), "/dev/null");
    ui::InstallSessionEnd();
    plat::AddTimedSource(&g_watchdog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    // Names the commands give are taken in the scratch folder (only while the input runs:
    // libFuzzer's own paths may be relative).
    char saved[4096];
    if (!getcwd(saved, sizeof saved) || chdir(FuzzScratch().c_str()) != 0) return 0;
    StartWindow();
    std::string text((const char *)data, size);
    size_t at = 0;
    int lines = 0;
    // Commands in a row are queued together, so those after one that opens a
    // dialog or a box run inside its loop.
    int queued = 0;
    auto flush = [&] {
        if (queued) TestRunFor(50);
        queued = 0;
    };
    while (at < text.size() && lines++ < 64) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = Sanitize(text.substr(at, end - at));
        at = end + 1;
        if (line == "!term" || line == "!int" || line == "!hup") {
            flush();
            raise(line == "!term" ? SIGTERM : line == "!int" ? SIGINT : SIGHUP);
            TestRunFor(100);
        } else if (line == "!box") {
            g_endInBox = true;
        } else if (line == "!run") {
            flush();
            TestRunFor(1500);
        } else {
            AutomationQueueLine(line);
            queued++;
        }
    }
    flush();
    TestRunFor(500);
    g_endInBox = false;
    TestEndSession();
    EndWindow();
    if (chdir(saved) != 0) std::abort();
    return 0;
}
