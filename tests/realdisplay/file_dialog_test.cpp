// The Open dialog as a person uses it: typed into, confirmed with Return,
// cancelled with Escape, opened over the main window.
#include "tests/realdisplay/desktop.h"

#include <cstdlib>
#include <fstream>

using namespace desk;

namespace {

// A short tone to open.
std::string MakeWave(const std::string &dir) {
    std::string path = dir + "/tone.wav";
    Exec({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", path, "synth", "0.3", "sine", "440"});
    return path;
}

struct OpenDialog : ::testing::Test {
    Program p;
    unsigned long main = 0;
    std::string wave;

    void SetUp() override {
        REQUIRE_REAL_DISPLAY();
        wave = MakeWave(TempDir());
        ASSERT_TRUE(std::ifstream(wave).good()) << "sox made no file";
        ASSERT_TRUE(p.Start({"-e"}));
        main = p.Window("^KELDAP");
        ASSERT_NE(main, 0u);
        // Away from the screen's corner, so that "over the main window" and
        // "at the corner" differ.
        Exec({"xdotool", "windowmove", std::to_string(main), "500", "400"});
        Settle();
        ASSERT_TRUE(Activate(main));
    }

    // File > Open... from the keyboard; the dialog's window.
    unsigned long OpenFromMenu() {
        Keys("alt+f");
        Keys("o");
        unsigned long dlg = p.Window("[Oo]pen");
        EXPECT_TRUE(!dlg || WaitActive(dlg)) << "the dialog did not take the focus";
        return dlg;
    }
};

TEST_F(OpenDialog, TypedNameAndReturnOpenTheFileOverTheMainWindow) {
    unsigned long dlg = OpenFromMenu();
    ASSERT_NE(dlg, 0u) << "File > Open... from the keyboard opened no dialog";
    Geometry m = GeometryOf(main), d = GeometryOf(dlg);
    int cx = d.x + d.w / 2, cy = d.y + d.h / 2;
    EXPECT_LT(std::abs(cx - (m.x + m.w / 2)), 40) << "dialog at " << d.x << "," << d.y << " " << d.w << "x" << d.h;
    EXPECT_LT(std::abs(cy - (m.y + m.h / 2)), 40) << "main window at " << m.x << "," << m.y;
    Shot(dlg, OutDir() + "/open-en.png");

    Type(wave);
    Keys("Return");
    EXPECT_TRUE(p.WindowGone(dlg)) << "Return did not confirm the dialog";
    EXPECT_TRUE(p.AskUntil("state", "\"file\":\"" + wave + "\"")) << p.Ask("state");
}

TEST_F(OpenDialog, EscapeCancelsAndTheProgramGoesOn) {
    unsigned long dlg = OpenFromMenu();
    ASSERT_NE(dlg, 0u);
    Type("nothing-here");
    Keys("Escape");
    EXPECT_TRUE(p.WindowGone(dlg)) << "Escape did not cancel the dialog";
    std::string st = p.Ask("state");
    EXPECT_NE(st.find("\"file\":\"\""), std::string::npos) << st;
    // The main window takes the keyboard again: the menu opens the dialog anew.
    ASSERT_TRUE(Activate(main));
    dlg = OpenFromMenu();
    ASSERT_NE(dlg, 0u);
    Keys("Escape");
    EXPECT_TRUE(p.WindowGone(dlg));
}

}  // namespace
