// The windows' frames as the window manager sees them, and the keys of a
// dialog's system menu.
#include "tests/realdisplay/desktop.h"

#include <cstdlib>
#include <fstream>

using namespace desk;

namespace {

constexpr long kDs3dLook = 0x4;

bool Allows(unsigned long window, const std::string &action) {
    return Property(window, "_NET_WM_ALLOWED_ACTIONS").find("_NET_WM_ACTION_" + action) != std::string::npos;
}

// The decoration bits the window asks the window manager for (its motif
// hints; -1 when it asks for all of them).
long Decorations(unsigned long window) {
    std::string v = Property(window, "_MOTIF_WM_HINTS");
    long flags = 0, functions = 0, decorations = 0;
    if (std::sscanf(v.c_str(), "0x%lx, 0x%lx, 0x%lx", &flags, &functions, &decorations) < 3 &&
        std::sscanf(v.c_str(), "%ld, %ld, %ld", &flags, &functions, &decorations) < 3)
        return -1;
    return (flags & 2) && !(decorations & 1) ? decorations : -1;
}
constexpr long kDecorMinimize = 32, kDecorMaximize = 64;

struct Frames : ::testing::Test {
    Program p;
    unsigned long main = 0;
    void SetUp() override {
        REQUIRE_REAL_DISPLAY();
        ASSERT_TRUE(p.Start({"-e"}));
        main = p.Window("^KELDAP");
        ASSERT_NE(main, 0u);
    }
    // A dialog or box opened by a menu command: its window.
    unsigned long Open(int command, const std::string &title) {
        p.Ask("command " + std::to_string(command));
        return p.Window(title);
    }
    bool Viewable(unsigned long w) {
        return Exec({"xwininfo", "-id", std::to_string(w)}).text.find("IsViewable") != std::string::npos;
    }
    // Asks for a title, a system menu and a close button only, and the
    // window manager offers no more (its allowed actions are the buttons it
    // draws); a minimize request all the same leaves it and the main window
    // on the screen.
    void ExpectDialogFrame(unsigned long w, const std::string &what) {
        SCOPED_TRACE(what);
        ASSERT_NE(w, 0u);
        std::string actions = Property(w, "_NET_WM_ALLOWED_ACTIONS");
        EXPECT_TRUE(Allows(w, "CLOSE")) << actions;
        EXPECT_TRUE(Allows(w, "MOVE")) << actions;
        EXPECT_FALSE(Allows(w, "MINIMIZE")) << actions;
        EXPECT_FALSE(Allows(w, "MAXIMIZE_HORZ") || Allows(w, "MAXIMIZE_VERT")) << actions;
        EXPECT_TRUE(WaitActive(w)) << "the dialog does not take the focus";
        long d = Decorations(w);
        EXPECT_TRUE(d >= 0 && !(d & (kDecorMinimize | kDecorMaximize)))
            << "motif hints " << Property(w, "_MOTIF_WM_HINTS");
        Exec({"xdotool", "windowminimize", std::to_string(w)});
        Settle(600);
        EXPECT_TRUE(Viewable(w)) << "minimized, it stays hidden";
        EXPECT_TRUE(Viewable(main)) << "the main window stays minimized";
        Activate(w);
    }
};

TEST_F(Frames, MainWindowMinimizesButNeitherMaximizesNorResizes) {
    EXPECT_TRUE(Allows(main, "MINIMIZE")) << Property(main, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_FALSE(Allows(main, "MAXIMIZE_HORZ") || Allows(main, "MAXIMIZE_VERT"));
    EXPECT_FALSE(Allows(main, "RESIZE"));
    long d = Decorations(main);
    EXPECT_TRUE(d >= 0 && (d & kDecorMinimize) && !(d & kDecorMaximize))
        << "motif hints " << Property(main, "_MOTIF_WM_HINTS");
}

TEST_F(Frames, DialogsBoxesAndTheOpenDialogAreNeitherMinimizedNorMaximized) {
    unsigned long about = Open(105, "About");
    ExpectDialogFrame(about, "About box");
    Keys("Escape");
    ASSERT_TRUE(p.WindowGone(about));

    unsigned long option = Open(107, "Option");
    ExpectDialogFrame(option, "Option dialog");
    Keys("Escape");
    ASSERT_TRUE(p.WindowGone(option));

    // A message box: a file that is no sound.
    std::string bad = TempDir() + "/text.wav";
    std::ofstream(bad) << "this is not a sound file\n";
    p.Ask("nextfile " + bad);
    p.Ask("command 102");
    ASSERT_TRUE(p.SawEvent("\"event\":\"messagebox\""));
    // The automation event comes before the window server has the box's
    // window: wait for a second window of that name (a busy machine is slow).
    unsigned long box = main;
    for (int i = 0; i < 60 && box == main; i++) {
        for (unsigned long w : p.Windows("KELDAP"))
            if (w != main) box = w;
        if (box == main) Settle(50);
    }
    ASSERT_NE(box, main) << "the box has no window of its own";
    ExpectDialogFrame(box, "message box");
    p.Ask("answer 1");
    ASSERT_TRUE(p.WindowGone(box));

    unsigned long open = Open(102, "[Oo]pen");
    ExpectDialogFrame(open, "Open dialog");
    ASSERT_TRUE(WaitActive(open));
    Keys("Escape");
    EXPECT_TRUE(p.WindowGone(open));
}

// Keys pressed while a dialog's system menu is open belong to the menu.
TEST_F(Frames, KeysInADialogsSystemMenuStayInTheMenu) {
    unsigned long dlg = Open(107, "Option");
    ASSERT_NE(dlg, 0u);
    ASSERT_TRUE(WaitActive(dlg));
    std::string before = p.Ask("dialog");
    long style = std::atol(Field(before, "style").c_str());
    Geometry g = GeometryOf(dlg);
    // The system menu opens on a right click on the dialog's background.
    auto openMenu = [&] {
        Click(g.x + 3, g.y + g.h - 3, 3);
        Settle(400);
    };
    openMenu();
    Shot(dlg, OutDir() + "/option-sysmenu-en.png");
    Keys("Escape");
    Settle();
    EXPECT_NE(p.Ask("dialog").find("\"template\":\"OPTION\""), std::string::npos)
        << "Escape in the system menu cancelled the dialog";

    openMenu();
    // Move, Close, Three dimension.
    Keys("Down Down Down Return");
    Settle();
    std::string after = p.Ask("dialog");
    ASSERT_NE(after.find("\"template\":\"OPTION\""), std::string::npos) << "Return in the system menu ended the dialog";
    long now = std::atol(Field(after, "style").c_str());
    EXPECT_NE(style & kDs3dLook, now & kDs3dLook) << "the 3-D look did not toggle";
    Keys("Escape");
    EXPECT_TRUE(p.WindowGone(dlg));
}

}  // namespace
