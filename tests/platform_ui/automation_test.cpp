// The automation channel, end to end: a small program on the stand-in run
// as a subprocess (offscreen), driven by a command file.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

// Runs a small demo program in a subprocess, feeds it a script of commands through a file and
// checks the JSON lines it writes back. RunDemo carries out the whole exchange and returns the
// exit status with the raw replies. Objects parses those replies, and small helpers pick members
// out of them. Tests address replies by position, so a script and its expected indices must change
// together: a command yields one reply, and events such as an opened dialog or the exit add lines
// of their own in between.
extern char **environ;

// GoogleTest finds PrintTo through the argument's namespace. Qt's JSON types are global, so these
// overloads have to stay outside the anonymous namespace below, or failures would not print as
// readable JSON.
void PrintTo(const QJsonObject &o, std::ostream *os) {
    *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}
// QJsonDocument holds only an object or an array, so a bare value is wrapped in a one-element
// array first: 5 prints as [5].
void PrintTo(const QJsonValue &v, std::ostream *os) {
    *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

// A status of -1 stands for no normal exit: the program could not be started, was ended by a
// signal or ran past the deadline. The lines are kept raw so a test can show them even when they
// do not parse.
struct DemoRun {
    int status = -1;
    std::vector<std::string> lines;
};

// `during` runs once the program is up (it may signal it); the program's replies go to `out`.
DemoRun RunDemo(const std::string &commands, const std::function<void(pid_t, const std::string &out)> &during = {}) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char dir[] = "/tmp/keldap-auto-XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string in = std::string(dir) + "/commands", out = std::string(dir) + "/replies";
    // The temporary stream is closed at the end of this statement, so the commands are fully on
    // disk before the program starts.
    std::ofstream(in) << commands;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string v = *e;
        // Inherited settings are dropped before the test's own are added, since a duplicate name
        // in the environment could let the outer value win. The first prefix has no "=", so it
        // also covers KELDAP_AUTOMATION_OUT.
        if (v.rfind("KELDAP_AUTOMATION", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(v);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("KELDAP_AUTOMATION=" + in);
    env.push_back("KELDAP_AUTOMATION_OUT=" + out);
    std::vector<char *> envp;
    // These pointers lead into the strings held by env, so env must not grow or change from here
    // until the spawn.
    for (auto &v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    char *argv[] = {(char *)UI_DEMO_PATH, nullptr};
    pid_t pid;
    DemoRun r;
    if (posix_spawn(&pid, UI_DEMO_PATH, nullptr, nullptr, argv, envp.data()) != 0) return r;
    if (during) during(pid, out);
    // The limit starts after `during` returns, so time spent in that callback does not count
    // towards the 60 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int st;
        // WNOHANG returns at once while the program still runs, which lets the loop check the
        // deadline between polls.
        if (waitpid(pid, &st, WNOHANG) == pid) {
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed process so that no zombie stays behind. The status remains -1,
            // yet the replies written so far are still read below.
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream f(out);
    for (std::string l; std::getline(f, l);) r.lines.push_back(l);
    std::remove(in.c_str());
    std::remove(out.c_str());
    // rmdir removes only an empty folder, so both files have to go first.
    rmdir(dir);
    return r;
}

// Every line the program wrote, parsed; a line that is not a JSON object fails the test.
std::vector<QJsonObject> Objects(const DemoRun &r) {
    std::vector<QJsonObject> out;
    for (const std::string &l : r.lines) {
        QJsonParseError err{};
        QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(l), &err);
        EXPECT_TRUE(err.error == QJsonParseError::NoError && d.isObject()) << "not a JSON object: " << l;
        // A bad line still adds an empty object, which keeps later replies at their expected
        // indices.
        out.push_back(d.object());
    }
    return out;
}

std::string Lines(const DemoRun &r) {
    std::ostringstream all;
    for (auto &l : r.lines) all << l << "\n";
    return all.str();
}

// The member of an array of objects whose "id" is `id` (empty when none is).
QJsonObject ById(const QJsonValue &array, int id) {
    // A value that is not an array reads as an empty one, so a missing member gives an empty
    // object here and a failed comparison in the test, not a crash. An entry without an "id" reads
    // as 0, so 0 is no useful id to look for.
    for (const QJsonValue &v : array.toArray())
        if (v.toObject().value("id").toInt() == id) return v.toObject();
    return {};
}

bool AnyChecked(const QJsonValue &array) {
    for (const QJsonValue &v : array.toArray())
        if (v.toObject().value("checked").toBool()) return true;
    return false;
}

// Compared as a whole object: a reply with any further member is not equal to it.
const QJsonObject kOk{{"ok", true}};

// Needs an explicit false and an error text; an event, which has no "ok", does not count as a
// failure.
bool Failed(const QJsonObject &o) { return o.value("ok") == false && o.value("error").isString(); }

// A box is at least as wide as its whole title needs beside the window
// manager's buttons, or the title is elided (a short text makes a narrow box).
TEST(Automation, ABoxIsAsWideAsItsTitle) {
    DemoRun r = RunDemo("sync\n"
                        "command 304\n"
                        "sync\n"
                        "messagebox\n"
                        "answer 1\n"
                        "command 302\n");
    SCOPED_TRACE(Lines(r));
    QJsonObject box;
    // The event announcing the box holds "messagebox" as the value of "event", so only the reply
    // to the messagebox command, with an object under that name, matches.
    for (const QJsonObject &o : Objects(r))
        if (o.value("messagebox").isObject()) box = o.value("messagebox").toObject();
    ASSERT_TRUE(box.contains("width"));
    // 44 characters of a bold title: 6 pixels each at the least, and three buttons.
    EXPECT_GE(box.value("width").toInt(), 44 * 6 + 3 * 16);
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
    SCOPED_TRACE(Lines(r));
    // Replies and events in the order they happened.
    const std::vector<QJsonObject> j = Objects(r);
    // 17 commands give 17 replies, and the message box, the dialog and the exit add one event
    // each. Stopping on a wrong count keeps the indexing below within bounds.
    ASSERT_EQ(j.size(), 20u);
    // sync, command 300, sync, answer 6, command 301, sync, select, click, sync, command 302
    for (int i : {0, 2, 4, 7, 8, 10, 12, 13, 14, 18}) EXPECT_EQ(j[i], kOk) << "line " << i;

    EXPECT_EQ(j[1]["ok"], true);
    EXPECT_EQ(j[1]["title"], "UI demo");
    EXPECT_EQ(j[1]["mode"], "none");
    EXPECT_EQ(j[1]["running"], false);
    EXPECT_EQ(j[1]["file"], "");
    EXPECT_EQ(ById(j[1]["menu"], 201),
              (QJsonObject{{"id", 201}, {"text", "&Open...\tCtrl+O"}, {"enabled", true}, {"checked", false}}));
    EXPECT_EQ(ById(j[1]["menu"], 202)["text"], "&Save");
    EXPECT_EQ(ById(j[1]["menu"], 202)["enabled"], false);
    EXPECT_TRUE(AnyChecked(j[1]["menu"]));
    QJsonObject play = ById(j[1]["controls"], 200);
    EXPECT_EQ(play["class"], "BUTTON");
    EXPECT_EQ(play["text"], "&Play");
    EXPECT_EQ(play["enabled"], true);
    EXPECT_EQ(play["visible"], true);
    EXPECT_TRUE(j[1]["lines"].toArray().contains(QJsonObject{{"x", 10}, {"y", 10}, {"text", "Pos: 0:00"}}));

    EXPECT_EQ(j[3], (QJsonObject{{"event", "messagebox"},
                                 {"text", "Save the recording?\nIt is 5 seconds long."},
                                 {"caption", "KELDAP"},
                                 {"flags", 52}}));
    QJsonObject box = j[5]["messagebox"].toObject();
    EXPECT_TRUE(box["text"].toString().startsWith("Save the recording?"));
    EXPECT_EQ(box["flags"], 52);
    EXPECT_EQ(box["buttons"], (QJsonArray{"&Yes", "&No"}));
    // The refused answer leaves the box open, so the answer 6 that follows still finds it.
    EXPECT_TRUE(Failed(j[6])) << "5 is not a button of a yes/no box";

    EXPECT_EQ(j[9]["event"], "dialog");
    EXPECT_EQ(j[9]["template"], "TESTDLG3D");
    QJsonObject dialog = j[11]["dialog"].toObject();
    EXPECT_EQ(dialog["title"], "Test dialog");
    EXPECT_EQ(dialog["template"], "TESTDLG3D");
    QJsonObject combo = ById(dialog["controls"], 105);
    EXPECT_EQ(combo["items"], (QJsonArray{"8 bit", "16 bit"}));
    // The dialog was queried before "select 105 0" ran, so this is the initial choice.
    EXPECT_EQ(combo["selected"], 1);
    EXPECT_EQ(ById(dialog["controls"], 109)["class"], "BUTTON");
    EXPECT_EQ(ById(dialog["controls"], 109)["text"], "&Stereo");
    EXPECT_TRUE(AnyChecked(dialog["controls"]));

    EXPECT_EQ(j[15], (QJsonObject{{"ok", true}, {"dialog", QJsonValue::Null}}));
    // The chosen button's number came back to the program, which drew it in its window.
    EXPECT_TRUE(j[16]["lines"].toArray().contains(QJsonObject{{"x", 10}, {"y", 30}, {"text", "Answer: 6"}}));
    EXPECT_TRUE(Failed(j[17]));
    EXPECT_TRUE(j[17]["error"].toString().contains("unknown command"));
    EXPECT_EQ(j[19], (QJsonObject{{"event", "exit"}, {"code", 7}}));
}

TEST(Automation, ShotAndErrorsForMissingControls) {
    // Kept outside RunDemo's folder, which is gone by the time the picture is read. The process id
    // keeps simultaneous runs apart.
    std::string png = "/tmp/keldap-auto-shot-" + std::to_string(getpid()) + ".png";
    DemoRun r = RunDemo("sync\nclick 999\nsettext 200 x\nshot " + png + "\ncommand 302\n");
    ASSERT_EQ(r.status, 7);
    SCOPED_TRACE(Lines(r));
    const std::vector<QJsonObject> j = Objects(r);
    ASSERT_EQ(j.size(), 6u);
    EXPECT_TRUE(Failed(j[1]));
    EXPECT_TRUE(Failed(j[2])) << "a button is not an edit control";
    EXPECT_EQ(j[3], kOk);
    std::ifstream f(png, std::ios::binary);
    char sig[4] = {};
    f.read(sig, 4);
    // A PNG file has these letters at bytes 1 to 3. With no file, sig stays all zeros and the
    // comparison fails.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::remove(png.c_str());
}

TEST(Automation, TypingKeysDropsFileAnswersAndWaits) {
    // The quotes in the drop command keep a name with a space together, and nextfile has to come
    // before command 303, which uses the name it set.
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
                        "syscommand 61536\n");  // SC_CLOSE
    ASSERT_EQ(r.status, 7);
    SCOPED_TRACE(Lines(r));
    const std::vector<QJsonObject> j = Objects(r);
    // 20 commands plus the dialog and exit events.
    ASSERT_EQ(j.size(), 22u);
    // sync, command 301, sync, settext, click OK, sync, key, sync, drop, sync,
    // nextfile, command 303, sync, wait, syscommand
    for (int i : {0, 1, 3, 4, 7, 8, 9, 10, 12, 13, 15, 16, 17, 19, 20}) EXPECT_EQ(j[i], kOk) << "line " << i;
    EXPECT_EQ(j[2]["event"], "dialog");
    QJsonObject edit = ById(j[5]["dialog"]["controls"], 103);
    EXPECT_EQ(edit["class"], "EDIT");
    EXPECT_EQ(edit["text"], "typed text");
    EXPECT_TRUE(Failed(j[6])) << "no control 999";
    EXPECT_EQ(j[11]["title"], "F1");
    // Two files were dropped; the title shows the first, without its quotes.
    EXPECT_EQ(j[14]["title"], "/tmp/a b.wav");
    EXPECT_EQ(j[18]["title"], "/tmp/chosen.wav");
    EXPECT_EQ(j[21], (QJsonObject{{"event", "exit"}, {"code", 7}}));
}

// A dropped name that is not UTF-8, and control characters in it, still make
// every reply one valid JSON line; the bad bytes read as U+FFFD.
TEST(Automation, NamesThatAreNotUtf8StillGiveJson) {
    DemoRun r = RunDemo("sync\n"
                        "drop /tmp/take\xff\xfe\x01\t.wav\n"
                        "sync\n"
                        "state\n"
                        "command 302\n");
    ASSERT_EQ(r.status, 7);
    SCOPED_TRACE(Lines(r));
    const std::vector<QJsonObject> j = Objects(r);
    ASSERT_EQ(j.size(), 6u);
    // The expected title goes through Qt's own decoding of the same bytes, so the control
    // character and the tab must survive too.
    EXPECT_EQ(j[3]["title"], QString::fromUtf8("/tmp/take\xff\xfe\x01\t.wav"));
    EXPECT_TRUE(j[3]["title"].toString().contains(QChar(0xFFFD)));
}

TEST(Automation, TermSignalAsksTheMainWindowAndEndsTheLoop) {
    // The script has no closing command, so the signal alone must end the program. Sent before the
    // handler is set, SIGTERM would kill it and the status would be -1. The wait is at most about
    // 30 seconds (3000 times 10 ms).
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
    const std::vector<QJsonObject> j = Objects(r);
    ASSERT_FALSE(j.empty());
    // The exit event must be the last line, with code 0 where command 302 gives 7.
    EXPECT_EQ(j.back(), (QJsonObject{{"event", "exit"}, {"code", 0}}));
}

}  // namespace
