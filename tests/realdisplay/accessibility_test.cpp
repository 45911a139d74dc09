// The main window read from outside, as a screen reader reads it: the
// program on a real display with Qt's bridge to the accessibility bus on, a
// private session bus (which starts the accessibility bus itself), and
// atspi_read.py reading the tree through AT-SPI.
#include "tests/realdisplay/desktop.h"

#include <cstdlib>
#include <fstream>

using namespace desk;

namespace {

struct Reading {
    const char *language;
    std::vector<std::string> args, env;
    std::string meterName, positionLine, totalLine;
    std::vector<std::string> buttons;
};
void PrintTo(const Reading &r, std::ostream *os) { *os << r.language; }

class Accessibility : public ::testing::TestWithParam<Reading> {};

// One line per object: role|name|text (newlines as \n)|value.
Output ReadTree() {
    return Exec({"/usr/bin/python3", KELDAP_SOURCE_DIR "/tests/realdisplay/atspi_read.py", "keldap", "15"}, 40000);
}

TEST_P(Accessibility, AScreenReaderReadsTheLinesAndTheMeterOfAPlayingFile) {
    REQUIRE_REAL_DISPLAY();
    if (Exec({"sh", "-c",
              "command -v dbus-daemon && test -x /usr/libexec/at-spi-bus-launcher && "
              "/usr/bin/python3 -c 'import pyatspi'"})
            .status != 0)
        GTEST_SKIP() << "dbus-daemon, at-spi2-core or python3-pyatspi is not installed";
    const Reading &r = GetParam();
    const std::string dir = TempDir();
    ASSERT_EQ(Exec({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", dir + "/tone.wav", "synth", "30", "sine", "440",
                    "vol", "0.5"})
                  .status,
              0);
    SessionBus bus;
    ASSERT_TRUE(bus.Start());

    Program p;
    std::vector<std::string> args = r.args, env = r.env;
    args.insert(args.end(), {"-p", dir + "/tone.wav"});
    env.insert(env.end(), {"KELDAP_AUDIO=sim", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    ASSERT_TRUE(p.Start(args, env));
    ASSERT_TRUE(p.AskUntil("state", "\"running\":true"));
    // A first read asks for the window; from then on the meter is described.
    ReadTree();
    Settle(800);
    const Output tree = ReadTree();
    p.Stop();
    bus.Stop();

    ASSERT_EQ(tree.status, 0) << tree.text;
    std::ofstream(OutDir() + "/accessibility-tree-" + r.language + ".txt") << tree.text;
    // The client area: named by the title, its text the drawn lines in reading order.
    EXPECT_NE(tree.text.find("|tone.wav - KELDAP|" + dir.substr(0, 20)), std::string::npos) << tree.text;
    EXPECT_NE(tree.text.find("\\ntone.wav\\n44 kHz " + r.positionLine), std::string::npos) << tree.text;
    EXPECT_NE(tree.text.find("\\n16 bit " + r.totalLine), std::string::npos) << tree.text;
    for (const std::string &button : r.buttons)
        EXPECT_NE(tree.text.find("push button|" + button + "|"), std::string::npos) << button << "\n" << tree.text;
    // The meter: a sine at half of full scale peaks at -6 dB.
    const std::string meterEntry = "progress bar|" + r.meterName + "||";
    const size_t meter = tree.text.find(meterEntry);
    ASSERT_NE(meter, std::string::npos) << tree.text;
    const double value = std::atof(tree.text.c_str() + meter + meterEntry.size());
    EXPECT_NEAR(value, -6.0, 0.5) << tree.text;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, Accessibility,
    ::testing::Values(Reading{"en", {"-e"}, {}, "Level meter", "Pos:", "Total:", {"Play", "Stop", "Pause"}},
                      Reading{"ja",
                              {},
                              {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"},
                              "レベルメーター",
                              "Pos:",
                              "Total:",
                              {"再生", "停止", "Pause"}}),
    [](const ::testing::TestParamInfo<Reading> &r) { return std::string(r.param.language); });

}  // namespace
