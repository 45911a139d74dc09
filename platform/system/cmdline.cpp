// The command-line string handed to WinMain, made from argv.
#include "platform/system/cmdline.h"

namespace plat {

namespace {

bool IsSwitch(const std::string &a) { return a.size() >= 2 && a[0] == SWITCH_CHAR; }

std::string Quote(const std::string &name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

CommandLine BuildCommandLine(int argc, const char *const *argv) {
    CommandLine cl;
    bool switchesOver = false;
    bool lastWasName = false;
    auto add = [&cl](const std::string &piece) {
        if (!cl.text.empty()) cl.text += ' ';
        cl.text += piece;
    };
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        std::string a = argv[i];
        if (!switchesOver && a == "--") {
            switchesOver = true;
            continue;
        }
        if (!switchesOver && IsSwitch(a)) {
            add(a);
            lastWasName = false;
            continue;
        }
        // A quote can be escaped, a final backslash cannot: it would escape the closing quote.
        if (!a.empty() && a.back() == '\\') {
            cl.rejected.push_back(a);
            continue;
        }
        if (!a.empty() && a[0] == '-') a = "./" + a;
        if (lastWasName) add(std::string(1, SWITCH_CHAR));
        add(Quote(a));
        lastWasName = true;
    }
    return cl;
}

}  // namespace plat
