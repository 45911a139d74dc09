// The automation channel, end to end: a small program on the stand-in run
// as a subprocess (offscreen), driven by a command file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct DemoRun {
    int status = -1;
    std::vector<std::string> lines;
};

// `during` runs once the program is up (it may signal it); the program's replies go to `out`.
DemoRun RunDemo(const std::string &commands, const std::function<void(pid_t, const std::string &out)> &during = {}) {
    char dir[] = "/tmp/keldap-auto-XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string in = std::string(dir) + "/commands", out = std::string(dir) + "/replies";
    std::ofstream(in) << commands;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("KELDAP_AUTOMATION", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(v);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("KELDAP_AUTOMATION=" + in);
    env.push_back("KELDAP_AUTOMATION_OUT=" + out);
    std::vector<char *> envp;
    for (auto &v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    char *argv[] = {(char *)UI_DEMO_PATH, nullptr};
    pid_t pid;
    DemoRun r;
    if (posix_spawn(&pid, UI_DEMO_PATH, nullptr, nullptr, argv, envp.data()) != 0) return r;
    if (during) during(pid, out);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream f(out);
    for (std::string l; std::getline(f, l);) r.lines.push_back(l);
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    return r;
}

bool Has(const std::string &line, const std::string &part) { return line.find(part) != std::string::npos; }

// A box is at least as wide as its whole title needs beside the window
// manager's buttons, or the title is elided (a short text makes a narrow box).
TEST(Automation, ABoxIsAsWideAsItsTitle) {
    DemoRun r = RunDemo("sync\n"
                        "command 304\n"
                        "sync\n"
                        "messagebox\n"
                        "answer 1\n"
                        "command 302\n");
    std::string reply;
    for (auto &l : r.lines)
        if (Has(l, "\"messagebox\":{")) reply = l;
    ASSERT_FALSE(reply.empty());
    size_t at = reply.find("\"width\":");
    ASSERT_NE(at, std::string::npos) << reply;
    int width = std::atoi(reply.c_str() + at + 8);
    // 44 characters of a bold title: 6 pixels each at the least, and three buttons.
    EXPECT_GE(width, 44 * 6 + 3 * 16) << reply;
}

TEST(Automation, AnswersStateDialogAndMessageBoxOfTheTestWindow) {
    DemoRun r = RunDemo("sync\n"
                    "state\n"
                    "command 300\n"
                    "sync\n"
                    "messagebox\n"
                    "answer 5\n"
                    "answer 6\n"
                    "command 301\n"
                    "sync\n"
                    "dialog\n"
                    "select 105 0\n"
                    "click 2\n"
                    "sync\n"
                    "dialog\n"
                    "state\n"
                    "frobnicate\n"
                    "command 302\n");
    ASSERT_EQ(r.status, 7) << "WinMain's result is the exit status";
    std::ostringstream all;
    for (auto &l : r.lines) all << l << "\n";
    SCOPED_TRACE(all.str());
    // Replies and events in the order they happened.
    std::vector<std::vector<std::string>> expect = {
        {"{\"ok\":true}"},   // sync
        {"\"ok\":true", "\"title\":\"UI demo\"", "\"mode\":\"none\"", "\"running\":false", "\"file\":\"\"",
         "{\"id\":201,\"text\":\"&Open...\\tCtrl+O\",\"enabled\":true,\"checked\":false}",
         "{\"id\":202,\"text\":\"&Save\",\"enabled\":false", "\"checked\":true",
         "{\"id\":200,\"class\":\"BUTTON\",\"text\":\"&Play\",\"enabled\":true,\"visible\":true",
         "{\"x\":10,\"y\":10,\"text\":\"Pos: 0:00\"}"},
        {"{\"ok\":true}"},   // command 300
        {"{\"event\":\"messagebox\",\"text\":\"Save the recording?\\nIt is 5 seconds long.\",\"caption\":\"KELDAP\",\"flags\":52}"},
        {"{\"ok\":true}"},   // sync
        {"\"messagebox\":{\"text\":\"Save the recording?", "\"flags\":52,", "\"buttons\":[\"&Yes\",\"&No\"]}"},
        {"\"ok\":false", "\"error\""},   // 5 is not a button of a yes/no box
        {"{\"ok\":true}"},               // answer 6
        {"{\"ok\":true}"},               // command 301
        {"{\"event\":\"dialog\"", "\"template\":\"TESTDLG3D\""},
        {"{\"ok\":true}"},               // sync
        {"\"dialog\":{\"title\":\"Test dialog\"", "\"template\":\"TESTDLG3D\"",
         "\"items\":[\"8 bit\",\"16 bit\"],\"selected\":1", "{\"id\":109,\"class\":\"BUTTON\",\"text\":\"&Stereo\"",
         "\"checked\":true"},
        {"{\"ok\":true}"},               // select
        {"{\"ok\":true}"},               // click
        {"{\"ok\":true}"},               // sync
        {"{\"ok\":true,\"dialog\":null}"},
        {"{\"x\":10,\"y\":30,\"text\":\"Answer: 6\"}"},
        {"\"ok\":false", "unknown command"},
        {"{\"ok\":true}"},               // command 302
        {"{\"event\":\"exit\",\"code\":7}"},
    };
    ASSERT_EQ(r.lines.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i)
        for (const std::string &part : expect[i]) EXPECT_TRUE(Has(r.lines[i], part)) << "line " << i << ": " << part;
}

TEST(Automation, ShotAndErrorsForMissingControls) {
    std::string png = "/tmp/keldap-auto-shot-" + std::to_string(getpid()) + ".png";
    DemoRun r = RunDemo("sync\nclick 999\nsettext 200 x\nshot " + png + "\ncommand 302\n");
    ASSERT_EQ(r.status, 7);
    ASSERT_EQ(r.lines.size(), 6u);
    EXPECT_TRUE(Has(r.lines[1], "\"ok\":false"));
    EXPECT_TRUE(Has(r.lines[2], "\"ok\":false")) << "a button is not an edit control";
    EXPECT_EQ(r.lines[3], "{\"ok\":true}");
    std::ifstream f(png, std::ios::binary);
    char sig[4] = {};
    f.read(sig, 4);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::remove(png.c_str());
}

TEST(Automation, TypingKeysDropsFileAnswersAndWaits) {
    DemoRun r = RunDemo("sync\n"
                        "command 301\n"
                        "sync\n"
                        "settext 103 typed text\n"
                        "dialog\n"
                        "settext 999 x\n"
                        "click 1\n"
                        "sync\n"
                        "key F1\n"
                        "sync\n"
                        "state\n"
                        "drop \"/tmp/a b.wav\" /tmp/c.wav\n"
                        "sync\n"
                        "state\n"
                        "nextfile /tmp/chosen.wav\n"
                        "command 303\n"
                        "sync\n"
                        "state\n"
                        "wait 50\n"
                        "syscommand 61536\n");   // SC_CLOSE
    ASSERT_EQ(r.status, 7);
    std::ostringstream all;
    for (auto &l : r.lines) all << l << "\n";
    SCOPED_TRACE(all.str());
    std::vector<std::vector<std::string>> expect = {
        {"{\"ok\":true}"},                                   // sync
        {"{\"ok\":true}"},                                   // command 301
        {"\"event\":\"dialog\""},
        {"{\"ok\":true}"},                                   // sync
        {"{\"ok\":true}"},                                   // settext
        {"{\"id\":103,\"class\":\"EDIT\",\"text\":\"typed text\""},
        {"\"ok\":false"},                                    // no control 999
        {"{\"ok\":true}"},                                   // click OK
        {"{\"ok\":true}"},                                   // sync
        {"{\"ok\":true}"},                                   // key
        {"{\"ok\":true}"},                                   // sync
        {"\"title\":\"F1\""},
        {"{\"ok\":true}"},                                   // drop
        {"{\"ok\":true}"},                                   // sync
        {"\"title\":\"/tmp/a b.wav\""},
        {"{\"ok\":true}"},                                   // nextfile
        {"{\"ok\":true}"},                                   // command 303
        {"{\"ok\":true}"},                                   // sync
        {"\"title\":\"/tmp/chosen.wav\""},
        {"{\"ok\":true}"},                                   // wait
        {"{\"ok\":true}"},                                   // syscommand
        {"{\"event\":\"exit\",\"code\":7}"},
    };
    ASSERT_EQ(r.lines.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i)
        for (const std::string &part : expect[i]) EXPECT_TRUE(Has(r.lines[i], part)) << "line " << i << ": " << part;
}

TEST(Automation, TermSignalAsksTheMainWindowAndEndsTheLoop) {
    DemoRun r = RunDemo("sync\n", [](pid_t pid, const std::string &out) {
        // Wait for the first reply: the program is in its loop with its handlers set.
        for (int i = 0; i < 3000; ++i) {
            std::ifstream f(out);
            std::string line;
            if (std::getline(f, line) && !line.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGTERM);
    });
    EXPECT_EQ(r.status, 0) << "ended through its loop, not killed by the signal";
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "{\"event\":\"exit\",\"code\":0}");
}

}  // namespace
