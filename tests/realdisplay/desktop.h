// The program as a person meets it: run whole on a real X server with a
// window manager (scripts/with-x starts both), driven by real key presses
// and clicks (xdotool, through the X test extension) and watched through
// the automation channel and the window manager's own view of its windows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace desk {

// Why no real display is there ("" when there is one).
std::string MissingDisplay();

#define REQUIRE_REAL_DISPLAY()                                          \
    do {                                                                \
        std::string why_ = desk::MissingDisplay();                      \
        if (!why_.empty()) GTEST_SKIP() << "no real display: " << why_; \
    } while (0)

// A program's output and exit status.
struct Output {
    int status = -1;
    std::string text;
};
// Runs a program (searched in PATH) and collects its standard output; one
// still running after timeoutMs is killed (status -1).
Output Exec(const std::vector<std::string> &argv, int timeoutMs = 60000);

// Where the tests write their pictures (made on first use).
std::string OutDir();
// A folder of the test's own, removed at exit.
std::string TempDir();

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;                // the client area, root coordinates
    int left = 0, right = 0, top = 0, bottom = 0;  // the window manager's frame around it
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class Program {
  public:
    ~Program();
    // Starts the program with these arguments and extra environment
    // ("NAME=value"); settings and the recordings' notes go to fresh folders.  False when it did not start.
    bool Start(const std::vector<std::string> &args, const std::vector<std::string> &env = {});
    // Sends an automation command and returns its reply line.
    std::string Ask(const std::string &command);
    // Asks until the reply holds `part` (true) or the time runs out.
    bool AskUntil(const std::string &command, const std::string &part, int ms = 5000);
    // Whether an event line holding `part` came.
    bool SawEvent(const std::string &part, int ms = 5000);
    // The program's visible top-level window whose title matches the
    // regular expression (0 when none comes in time).
    unsigned long Window(const std::string &titleRegex, int ms = 8000);
    // True once the window is no longer on the screen.
    bool WindowGone(unsigned long window, int ms = 5000);
    std::vector<unsigned long> Windows(const std::string &titleRegex);
    // Ends the program (its exit command, then a signal); the exit status.
    int Stop();
    bool Running();
    pid_t Pid() const { return pid_; }
    const std::string &ConfigDir() const { return config_; }

  private:
    bool NextLine(std::string *line, std::chrono::steady_clock::time_point until);
    pid_t pid_ = -1;
    int status_ = -1;
    int fifo_ = -1;
    std::string dir_, config_, out_;
    size_t read_ = 0;
    std::string pending_;
    std::vector<std::string> events_;
};

// A private session bus for one test: a forked dbus-daemon whose address is
// read from a file.  While it runs, DBUS_SESSION_BUS_ADDRESS names it to the
// test's commands and to the programs it starts.  Stop (and the destructor)
// ends the daemon and every process it started (the accessibility bus and
// its registry, activated on demand) by their process ids.
class SessionBus {
  public:
    ~SessionBus() { Stop(); }
    bool Start();
    void Stop();
    const std::string &Address() const { return address_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

// The window manager's view.
Geometry GeometryOf(unsigned long window);
std::string Property(unsigned long window, const std::string &name);
std::string ActiveWindowTitle();
unsigned long ActiveWindow();
// Gives the window the focus as a click on it would, and waits for it.
bool Activate(unsigned long window);
// Waits until the window has the focus by itself (a new dialog takes it).
bool WaitActive(unsigned long window, int ms = 3000);
// Real input, to whatever window has the focus.
void Keys(const std::string &keys);  // xdotool key names, blank-separated: "ctrl+o Return"
void Type(const std::string &text);
void Click(int x, int y, int button = 1);
// A picture of the window with its frame as the window manager draws it.
bool Shot(unsigned long window, const std::string &path);
// The colour of one screen pixel, as 0xRRGGBB (-1 when unreadable).
long Pixel(int x, int y);
// Lets the display settle (the window manager, repaints).
void Settle(int ms = 300);

// A JSON value's text after "key": in a reply (a number or a string's contents).
std::string Field(const std::string &json, const std::string &key);

}  // namespace desk
