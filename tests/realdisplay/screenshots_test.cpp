// Pictures of every window and dialog, framed by the window manager, in
// English and Japanese, into the build folder's test outputs (desktop/).
// Each must open over the main window, take the focus and close on Escape.
#include "tests/realdisplay/desktop.h"

using namespace desk;

namespace {

struct Screenshots : ::testing::TestWithParam<const char *> {};

// The window that took the focus from the main window (0 when none did).
unsigned long NewActive(unsigned long main) {
    for (int i = 0; i < 100; ++i, Settle(50)) {
        unsigned long a = ActiveWindow();
        if (a && a != main && !Property(a, "_NET_FRAME_EXTENTS").empty()) return a;
    }
    return 0;
}

TEST_P(Screenshots, EveryDialog) {
    REQUIRE_REAL_DISPLAY();
    std::string lang = GetParam();
    std::string dir = TempDir();
    std::string wav = dir + "/tone.wav", mp3 = dir + "/tone.mp3";
    Exec({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440", "vol", "0.5"});
    Exec({"lame", "--quiet", "-V", "2", wav, mp3});
    Program p;
    std::vector<std::string> args, env;
    if (lang == "en") args.push_back("-e");
    else env = {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"};
    args.push_back(mp3);
    ASSERT_TRUE(p.Start(args, env));
    unsigned long main = p.Window("KELDAP");
    ASSERT_NE(main, 0u);
    Settle(500);
    std::string out = OutDir() + "/";
    EXPECT_TRUE(Shot(main, out + "main-" + lang + ".png"));

    struct Step {
        const char *name;
        int command;  // a menu command, or
        int click;    // a button of the open dialog
    } const steps[] = {
        {"about", 105, 0}, {"option", 107, 0}, {"newfile", 101, 0}, {"open", 102, 0}, {"info", 103, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(Activate(main));
        p.Ask("command " + std::to_string(s.command));
        unsigned long w = NewActive(main);
        ASSERT_NE(w, 0u) << "nothing opened";
        Settle(300);
        EXPECT_TRUE(Shot(w, out + s.name + "-" + lang + ".png"));
        if (std::string(s.name) == "info") {
            // Detail: the Information dialog closes and the report opens.
            p.Ask("click 300");
            ASSERT_TRUE(p.WindowGone(w));
            unsigned long d = NewActive(main);
            ASSERT_NE(d, 0u) << "no Detail dialog";
            Settle(300);
            EXPECT_TRUE(Shot(d, out + "detail-" + lang + ".png"));
            w = d;
        }
        Keys("Escape");
        EXPECT_TRUE(p.WindowGone(w)) << "Escape did not close it";
    }

    // A message box: a file that is no sound.
    std::string bad = dir + "/text.wav";
    Exec({"sh", "-c", "echo not a sound > '" + bad + "'"});
    ASSERT_TRUE(Activate(main));
    p.Ask("nextfile " + bad);
    p.Ask("command 102");
    unsigned long box = NewActive(main);
    ASSERT_NE(box, 0u);
    Settle(300);
    EXPECT_TRUE(Shot(box, out + "messagebox-" + lang + ".png"));
    Keys("Return");
    EXPECT_TRUE(p.WindowGone(box));
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots, ::testing::Values("en", "ja"));

}  // namespace
