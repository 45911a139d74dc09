// Message boxes on the screen: their width against their title, the
// toolkit's texts in Japanese, and the owner's look while one is open.
#include "tests/realdisplay/desktop.h"

#include <cstdlib>

using namespace desk;

namespace {

struct Boxes : ::testing::Test {
    Program p;
    unsigned long main = 0;
    std::string dir;

    void SetUp() override {
        REQUIRE_REAL_DISPLAY();
        dir = TempDir();
    }
    // Plays a quiet tone to its end: the level was too low, and a box titled
    // "Level Under" says so.
    unsigned long LevelUnderBox(const std::vector<std::string> &args, const std::vector<std::string> &env) {
        std::string quiet = dir + "/quiet.wav";
        Exec({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", quiet, "synth", "0.4", "sine", "440", "vol", "0.05"});
        std::vector<std::string> a = args;
        a.push_back(quiet);
        if (!p.Start(a, env)) return 0;
        main = p.Window("KELDAP");
        if (!main) return 0;
        p.Ask("command 108");
        if (!p.SawEvent("\"caption\":\"Level Under\"", 8000)) return 0;
        return p.Window("^Level");
    }
};

TEST_F(Boxes, LevelUnderBoxIsWideEnoughForItsWholeTitle) {
    unsigned long box = LevelUnderBox({"-e"}, {});
    ASSERT_NE(box, 0u) << "no Level Under box after a silent recording";
    Geometry g = GeometryOf(box);
    Shot(box, OutDir() + "/levelunder-en.png");
    // A bold title of 11 characters beside an icon and three buttons: at
    // least 11 x 8 + 4 x 20 pixels, however the window manager draws it.
    EXPECT_GE(g.w + g.left + g.right, 11 * 8 + 4 * 20) << "the title is elided";
    std::string reply = p.Ask("messagebox");
    EXPECT_NE(reply.find("\"buttons\":[\"OK\"]"), std::string::npos) << reply;
    p.Ask("answer 1");
    EXPECT_TRUE(p.WindowGone(box));
}

// The toolkit's own windows speak the interface's language.
TEST_F(Boxes, JapaneseBoxesAndFileDialogsSpeakJapanese) {
    ASSERT_TRUE(p.Start({}, {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"}));
    main = p.Window("KELDAP");
    ASSERT_NE(main, 0u);

    p.Ask("command 102");
    unsigned long open = p.Window("再生");
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(WaitActive(open));
    std::string texts = p.Ask("texts");
    for (const char *english : {"File &name:", "Cancel", "Look in:", "Files of type:", "Size", "Date Modified"})
        EXPECT_EQ(texts.find(std::string("\"") + english + "\""), std::string::npos) << english << " in " << texts;
    Shot(open, OutDir() + "/open-ja.png");
    Keys("Escape");
    ASSERT_TRUE(p.WindowGone(open));

    // A box.
    std::string bad = dir + "/text.wav";
    Exec({"sh", "-c", "echo not a sound > '" + bad + "'"});
    p.Ask("nextfile " + bad);
    p.Ask("command 102");
    ASSERT_TRUE(p.SawEvent("\"event\":\"messagebox\""));
    ASSERT_TRUE(p.AskUntil("messagebox", "\"buttons\""));
    for (unsigned long w : p.Windows("KELDAP"))
        if (w != main) Shot(w, OutDir() + "/notwave-ja.png");
    p.Ask("answer 1");
}

// With -e on a Japanese desktop the toolkit's own texts are English like
// the program's: the Open dialog's labels and a Yes/No box's buttons.
TEST_F(Boxes, WithTheEnglishSwitchTheToolkitSpeaksEnglishOnAJapaneseDesktop) {
    ASSERT_TRUE(p.Start({"-e"}, {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"}));
    main = p.Window("KELDAP");
    ASSERT_NE(main, 0u);

    p.Ask("command 102");
    unsigned long open = p.Window("[Oo]pen");
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(WaitActive(open));
    std::string texts = p.Ask("texts");
    for (const char *english : {"File &name:", "Cancel", "Files of type:", "Size"})
        EXPECT_NE(texts.find(std::string("\"") + english + "\""), std::string::npos) << english << " not in " << texts;
    for (const char *japanese : {"キャンセル", "ファイル名", "サイズ"})
        EXPECT_EQ(texts.find(japanese), std::string::npos) << japanese << " in " << texts;
    Shot(open, OutDir() + "/open-english-switch-ja.png");
    Keys("Escape");
    ASSERT_TRUE(p.WindowGone(open));

    // A recording cut off before its header was finished: the program asks
    // whether to repair it, Yes or No.
    std::string cut = dir + "/cut.wav";
    Exec({"sox", "-n", "-r", "8000", "-c", "1", "-b", "8", cut, "synth", "0.2", "sine", "440"});
    Exec({"sh", "-c", "printf '\\000\\000\\000\\000' | dd of='" + cut + "' bs=1 seek=4 conv=notrunc 2>/dev/null"});
    p.Ask("nextfile " + cut);
    p.Ask("command 102");
    ASSERT_TRUE(p.SawEvent("\"event\":\"messagebox\""));
    ASSERT_TRUE(p.AskUntil("messagebox", "\"buttons\""));
    std::string box = p.Ask("messagebox");
    EXPECT_NE(box.find("\"buttons\":[\"&Yes\",\"&No\"]"), std::string::npos) << box;
    p.Ask("answer 7");
}

// While a box is open its owner only refuses input: it is not greyed.
TEST_F(Boxes, TheOwnerKeepsItsLookWhileABoxIsOpen) {
    ASSERT_TRUE(p.Start({"-e"}));
    main = p.Window("KELDAP");
    ASSERT_NE(main, 0u);
    std::string bad = dir + "/text.wav";
    Exec({"sh", "-c", "echo not a sound > '" + bad + "'"});
    p.Ask("nextfile " + bad);
    p.Ask("command 102");
    ASSERT_TRUE(p.SawEvent("\"event\":\"messagebox\""));
    unsigned long box = 0;
    for (int i = 0; i < 50 && !box; ++i, Settle(100))
        for (unsigned long w : p.Windows("KELDAP"))
            if (w != main) box = w;
    ASSERT_NE(box, 0u);
    // Out of the way, so the whole main window shows.
    Exec({"xdotool", "windowmove", std::to_string(box), "700", "600"});
    Settle(600);
    std::string during = OutDir() + "/owner-during.png", after = OutDir() + "/owner-after.png";
    Shot(main, during);
    // Clicks on it do nothing while the box is open.
    Geometry m = GeometryOf(main);
    Click(m.x + 20, m.y + 10);
    Settle(300);
    EXPECT_NE(p.Ask("messagebox").find("\"caption\""), std::string::npos) << "the box went away";
    p.Ask("answer 1");
    ASSERT_TRUE(p.WindowGone(box));
    Settle(600);
    Shot(main, after);
    // Below the title bar, whose look follows the focus.
    std::string crop =
        std::to_string(m.w) + "x" + std::to_string(m.h) + "+" + std::to_string(m.left) + "+" + std::to_string(m.top);
    Output cmp =
        Exec({"sh", "-c",
              "compare -metric AE -fuzz 4% '" + during + "[" + crop + "]' '" + after + "[" + crop + "]' null: 2>&1"});
    EXPECT_LT(std::atol(cmp.text.c_str()), 200)
        << cmp.text << " pixels differ between the main window with the box open and after";
}

}  // namespace

// A fixed-size dialog whose title is wider than its template grows until the
// window manager can show the title whole: the Japanese Information dialog
// is narrower than its title "Wave Information".
TEST(FixedDialogs, JapaneseInformationDialogShowsItsWholeTitle) {
    REQUIRE_REAL_DISPLAY();
    std::string dir = TempDir();
    std::string wav = dir + "/tone.wav";
    Exec({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "440"});
    Program p;
    ASSERT_TRUE(p.Start({wav}, {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"}));
    ASSERT_NE(p.Window("KELDAP"), 0u);
    p.Ask("command 103");
    unsigned long info = p.Window("^Wave Information");
    ASSERT_NE(info, 0u);
    Geometry g = GeometryOf(info);
    Shot(info, OutDir() + "/information-title-ja.png");
    // A bold title of 16 characters beside an icon, three buttons and the
    // gaps between them: at least 16 x 8 + 5 x 20 pixels.
    EXPECT_GE(g.w + g.left + g.right, 16 * 8 + 5 * 20) << "the title is elided";
    p.Ask("key Escape");
    EXPECT_TRUE(p.WindowGone(info));
}
