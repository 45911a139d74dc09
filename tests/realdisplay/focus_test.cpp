// Where the keyboard focus is must show: after Tab (or Shift+Tab) the control
// of a dialog that has it is marked; opening the dialog alone marks nothing.
#include "tests/realdisplay/desktop.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

using namespace desk;

namespace {

// How many pixels two pictures differ in (-1 when they cannot be compared).
long PixelsApart(const std::string &a, const std::string &b) {
    Output o = Exec({"sh", "-c", "compare -metric AE '" + a + "' '" + b + "' null: 2>&1"});
    if (o.text.empty() || !std::isdigit((unsigned char)o.text[0])) return -1;
    return std::strtol(o.text.c_str(), nullptr, 10);
}

struct FocusMark : ::testing::Test {
    Program p;
    unsigned long main = 0;
    std::string dir;
    void SetUp() override {
        REQUIRE_REAL_DISPLAY();
        ASSERT_TRUE(p.Start({"-e"}));
        main = p.Window("^KELDAP");
        ASSERT_NE(main, 0u);
        dir = TempDir();
    }
    // A picture of the window once it is still: two in a row that match.
    std::string StillShot(unsigned long w, const std::string &name) {
        std::string a = dir + "/" + name + "-a.png", b = dir + "/" + name + ".png";
        for (int i = 0; i < 10; ++i) {
            Settle(300);
            Shot(w, a);
            Settle(200);
            Shot(w, b);
            if (PixelsApart(a, b) == 0) return b;
        }
        ADD_FAILURE() << name << ": the window does not keep still";
        return b;
    }
    // Tab and then Shift+Tab each change the picture; opened, it stays as it was.
    void ExpectTabShows(unsigned long w, const std::string &what) {
        SCOPED_TRACE(what);
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(WaitActive(w));
        std::string opened = StillShot(w, what + "-opened");
        Keys("Tab");
        std::string tabbed = StillShot(w, what + "-tab");
        EXPECT_GT(PixelsApart(opened, tabbed), 0) << "Tab changed no pixel";
        Keys("shift+Tab");
        std::string back = StillShot(w, what + "-backtab");
        EXPECT_GT(PixelsApart(tabbed, back), 0) << "Shift+Tab changed no pixel";
        // Back on the control it opened with, now marked.
        EXPECT_GT(PixelsApart(opened, back), 0) << "the first control is not marked after Shift+Tab";
    }
};

TEST_F(FocusMark, TabMarksTheFocusedControlOfADialog) {
    p.Ask("command 107");  // Option
    unsigned long w = p.Window("^Option");
    ExpectTabShows(w, "option");
    Keys("Escape");
    ASSERT_TRUE(p.WindowGone(w));
    // The default button drawn with the focus differs from the default button
    // without it (On memory, monochrome, Level Warning, then OK).
    p.Ask("command 107");
    w = p.Window("^Option");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(WaitActive(w));
    std::string opened = StillShot(w, "option-again");
    Keys("Tab Tab Tab");
    EXPECT_GT(PixelsApart(opened, StillShot(w, "option-ok")), 0) << "the focused default button is not marked";
    Keys("Escape");
    EXPECT_TRUE(p.WindowGone(w));
}

TEST_F(FocusMark, TabMarksTheScrollBar) {
    // On memory, monochrome, Level Warning, OK, Cancel, then round to the
    // Playing Rate bar: with nothing else marked it is the bar's mark alone
    // that tells the picture from the one the dialog opened with.
    p.Ask("command 107");
    unsigned long w = p.Window("^Option");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(WaitActive(w));
    std::string opened = StillShot(w, "bar-opened");
    Keys("Tab Tab Tab Tab Tab");
    std::string bar = StillShot(w, "bar-tab");
    EXPECT_GT(PixelsApart(opened, bar), 0) << "the focused scroll bar is not marked";
    // The mark goes with the thumb.
    Keys("Right");
    EXPECT_GT(PixelsApart(bar, StillShot(w, "bar-right")), 0);
    Keys("Escape");
    EXPECT_TRUE(p.WindowGone(w));
}

TEST_F(FocusMark, TabMarksTheButtonOfAOneButtonMessageBox) {
    // A file that is no sound: the box has OK alone, so Tab keeps the focus
    // where it is and only its mark can show.
    std::string bad = dir + "/text.wav";
    std::ofstream(bad) << "not a sound\n";
    p.Ask("nextfile " + bad);
    p.Ask("command 102");
    ASSERT_TRUE(p.AskUntil("messagebox", "\"text\""));
    Settle(500);
    unsigned long box = ActiveWindow();
    ASSERT_NE(box, main);
    std::string opened = StillShot(box, "box-opened");
    Keys("Tab");
    EXPECT_GT(PixelsApart(opened, StillShot(box, "box-tab")), 0) << "Tab changed no pixel";
    Keys("Return");
    EXPECT_TRUE(p.WindowGone(box));
}

}  // namespace
