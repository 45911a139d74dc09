#include <gtest/gtest.h>

#include <vector>

#include "platform/system/cmdline.h"

namespace {

struct Case {
    std::vector<const char *> args;  // after the program's name
    const char *text;
    std::vector<std::string> rejected;
};

plat::CommandLine Build(const std::vector<const char *> &args) {
    std::vector<const char *> argv{"keldap"};
    argv.insert(argv.end(), args.begin(), args.end());
    return plat::BuildCommandLine((int)argv.size(), argv.data());
}

TEST(CommandLine, BuildsTheStringFromArgv) {
    const Case cases[] = {
        {{}, "", {}},
        {{"-p", "/music/a b.wav", "/music/c.mp3", "-e"}, "-p \"/music/a b.wav\" - \"/music/c.mp3\" -e", {}},
        {{"-t1.5", "-44100", "-s", "-r", "/rec/new.wav"}, "-t1.5 -44100 -s -r \"/rec/new.wav\"", {}},
        // a lone "--" ends the switches and is not passed
        {{"-p", "--", "-e", "x.wav"}, "-p \"./-e\" - \"x.wav\"", {}},
        // a name starting with "-" is the same file behind "./"; a lone "-" is a name too
        {{"-"}, "\"./-\"", {}},
        {{"--", "-odd name.wav", "b.wav"}, "\"./-odd name.wav\" - \"b.wav\"", {}},
        {{"say \"hi\".wav"}, "\"say \\\"hi\\\".wav\"", {}},
        // a name ending in a backslash cannot be quoted: left out, the list stays a list
        {{"a.wav", "bad\\", "c.wav"}, "\"a.wav\" - \"c.wav\"", {"bad\\"}},
        {{"a.wav", "-p", "b.wav"}, "\"a.wav\" -p \"b.wav\"", {}},
    };
    for (const Case &c : cases) {
        plat::CommandLine cl = Build(c.args);
        std::string joined;
        for (const char *a : c.args) joined += std::string(a) + " | ";
        EXPECT_EQ(cl.text, c.text) << "argv: " << joined;
        EXPECT_EQ(cl.rejected, c.rejected) << "argv: " << joined;
    }
}

}  // namespace
