// Profile (INI) files: lookups and their defaults, writing, deleting, the
// bare-name rule, atomic rewrite, and failures that must stay quiet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel.h"
#include "scratch.h"

namespace {

std::string Get(const char *section, const char *key, const char *def, const std::string &file, int size = 64,
                int *length = nullptr) {
    char buf[256];
    memset(buf, 'X', sizeof buf);
    int n = GetPrivateProfileString(section, key, def, buf, size, file.c_str());
    if (length) *length = n;
    return std::string(buf, (size_t)n);
}

const char *kFixture = "; settings\n"
                       "[Keldap]\r\n"
                       "  Language = 1  \n"
                       "rate=44100\n"
                       "Quoted=\"  spaced  \"\n"
                       "Empty=\n"
                       "NoEquals\n"
                       "\n"
                       "[ Other ]\n"
                       "rate=8000\n"
                       "[keldap]\n"
                       "rate=22050\n";

TEST(Profile, LookupsAndDefaults) {
    ScratchFolder dir;
    WriteWhole(dir / "k.ini", kFixture);
    const std::string file = dir / "k.ini";
    struct Case {
        const char *section, *key, *def, *want;
    } cases[] = {
        {"Keldap", "Language", "d", "1"},      // blanks around name and value ignored, CRLF header
        {"KELDAP", "LANGUAGE", "d", "1"},      // case of section and key ignored
        {" Keldap ", " Language ", "d", "1"},  // and blanks around the names asked for
        {"keldap", "rate", "d", "44100"},      // the first section of a name counts
        {"Other", "rate", "d", "8000"},        // blanks inside the brackets ignored
        {"Keldap", "Quoted", "d", "  spaced  "}, {"Keldap", "Empty", "d", ""},  // present but empty is not missing
        {"Keldap", "NoEquals", "d", "d"},        {"Keldap", "missing", "dflt", "dflt"},
        {"Missing", "rate", "dflt", "dflt"},     {"Keldap", "missing", nullptr, ""},
        {"Keldap", "; settings", "d", "d"},  // comments are not keys
    };
    for (const Case &c : cases) EXPECT_EQ(Get(c.section, c.key, c.def, file), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(Get("Keldap", "rate", "d", dir / "none.ini"), "d");  // missing file
}

TEST(Profile, LengthAndTruncation) {
    ScratchFolder dir;
    WriteWhole(dir / "k.ini", "[s]\nk=abcdef\n");
    int n = 0;
    EXPECT_EQ(Get("s", "k", "", dir / "k.ini", 64, &n), "abcdef");
    EXPECT_EQ(n, 6);
    char buf[4];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, sizeof buf, (dir / "k.ini").c_str()), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(GetPrivateProfileString("s", "none", "longdefault", buf, sizeof buf, (dir / "k.ini").c_str()), 3);
    EXPECT_STREQ(buf, "lon");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, 0, (dir / "k.ini").c_str()), 0);
}

TEST(Profile, KeyAndSectionLists) {
    ScratchFolder dir;
    WriteWhole(dir / "k.ini", "[a]\nx=1\ny=2\n[b]\n");
    char buf[32];
    int n = GetPrivateProfileString("a", nullptr, "", buf, sizeof buf, (dir / "k.ini").c_str());
    EXPECT_EQ(std::string(buf, (size_t)n + 1), std::string("x\0y\0\0", 5));
    n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, (dir / "k.ini").c_str());
    EXPECT_EQ(std::string(buf, (size_t)n + 1), std::string("a\0b\0\0", 5));
    n = GetPrivateProfileString("a", nullptr, "", buf, 4, (dir / "k.ini").c_str());  // cut, still two zeros
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(buf, 4), std::string("x\0\0\0", 4));
}

TEST(Profile, Integers) {
    ScratchFolder dir;
    WriteWhole(dir / "k.ini", "[s]\na=42\nb=-3\nc=12abc\nd=abc\ne=\n");
    const std::string f = dir / "k.ini";
    struct Case {
        const char *key;
        UINT want;
    } cases[] = {{"a", 42}, {"b", (UINT)-3}, {"c", 12}, {"d", 0}, {"e", 0}, {"missing", 7}};
    for (const Case &c : cases) EXPECT_EQ(GetPrivateProfileInt("s", c.key, 7, f.c_str()), c.want) << c.key;
}

TEST(Profile, WriteCreatesUpdatesAndDeletes) {
    ScratchFolder dir;
    const std::string f = dir / "new.ini";
    ASSERT_TRUE(WritePrivateProfileString("Keldap", "Rate", "44100", f.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Keldap", "Bits", "16", f.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Other", "x", "1", f.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("KELDAP", "rate", "8000", f.c_str()));  // replaces, keeps spelling
    EXPECT_EQ(ReadWhole(f), "[Keldap]\nRate=8000\nBits=16\n\n[Other]\nx=1\n");

    ASSERT_TRUE(WritePrivateProfileString("Keldap", "Bits", nullptr, f.c_str()));
    EXPECT_EQ(Get("Keldap", "Bits", "gone", f), "gone");
    ASSERT_TRUE(WritePrivateProfileString("keldap", nullptr, nullptr, f.c_str()));
    EXPECT_EQ(ReadWhole(f), "[Other]\nx=1\n");
    // Deleting what is not there is no error and creates nothing.
    EXPECT_TRUE(WritePrivateProfileString("Nothing", nullptr, nullptr, (dir / "absent.ini").c_str()));
    EXPECT_NE(access((dir / "absent.ini").c_str(), F_OK), 0);
}

TEST(Profile, CommentsAndUnknownLinesSurviveARewrite) {
    ScratchFolder dir;
    const std::string f = dir / "k.ini";
    WriteWhole(f, "; top\n[s]\n; about a\na=1\nodd line\n\n[t]\nb=2\n");
    ASSERT_TRUE(WritePrivateProfileString("s", "c", "3", f.c_str()));
    EXPECT_EQ(ReadWhole(f), "; top\n[s]\n; about a\na=1\nodd line\nc=3\n\n[t]\nb=2\n");
}

TEST(Profile, TextThatWouldChangeTheFileIsRefused) {
    ScratchFolder dir;
    const std::string f = dir / "k.ini";
    ASSERT_TRUE(WritePrivateProfileString("s", "a", "1", f.c_str()));
    const std::string before = ReadWhole(f);
    EXPECT_FALSE(WritePrivateProfileString("s", "a", "1\n[evil]\nx=2", f.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("s", "a=b", "1", f.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("s]x", "a", "1", f.c_str()));
    EXPECT_EQ(ReadWhole(f), before);
}

TEST(Profile, BareNamesLiveInTheConfigFolder) {
    ScratchFolder dir;
    const char *oldXdg = getenv("XDG_CONFIG_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";

    setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
    EXPECT_EQ(Get("s", "k", "none", "KELDAP.INI"), "none");  // reading creates nothing
    EXPECT_NE(access((dir / "xdg").c_str(), F_OK), 0);
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", "KELDAP.INI"));
    EXPECT_EQ(ReadWhole(dir / "xdg/keldap/KELDAP.INI"), "[s]\nk=v\n");
    EXPECT_EQ(Get("s", "k", "none", "KELDAP.INI"), "v");

    // Without XDG_CONFIG_HOME (or with a relative one) the folder is ~/.config/keldap.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", (dir / "home").c_str(), 1);
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "h", "KELDAP.INI"));
    EXPECT_EQ(ReadWhole(dir / "home/.config/keldap/KELDAP.INI"), "[s]\nk=h\n");

    // A name with a slash is used as given.
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "p", (dir / "plain.ini").c_str()));
    EXPECT_EQ(ReadWhole(dir / "plain.ini"), "[s]\nk=p\n");

    if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", savedHome.c_str(), 1);
}

TEST(Profile, RewriteReplacesTheFileWholeAndLeavesNoTemporary) {
    ScratchFolder dir;
    const std::string f = dir / "k.ini";
    mode_t mask = umask(022);
    ASSERT_TRUE(WritePrivateProfileString("s", "a", "1", f.c_str()));
    umask(mask);
    struct stat created;
    stat(f.c_str(), &created);
    EXPECT_EQ(created.st_mode & 0777, 0644u);  // a new file as any other under the umask
    chmod(f.c_str(), 0640);
    struct stat before, after;
    stat(f.c_str(), &before);
    ASSERT_TRUE(WritePrivateProfileString("s", "b", "2", f.c_str()));
    stat(f.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
    EXPECT_EQ(after.st_mode & 0777, 0640u);  // with the old one's permissions
    // The value it already has: the file is left as it is (no rewrite, no sync).
    ASSERT_TRUE(WritePrivateProfileString("s", "b", "2", f.c_str()));
    struct stat same;
    stat(f.c_str(), &same);
    EXPECT_EQ(after.st_ino, same.st_ino);
    // Only the same line counts: the value spelt otherwise is written again.
    ASSERT_TRUE(WritePrivateProfileString("s", "b", "2 ", f.c_str()));
    stat(f.c_str(), &same);
    EXPECT_NE(after.st_ino, same.st_ino);
    EXPECT_EQ(Get("s", "b", "", f), "2");
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// Two programs saving their settings into one file at the same moment: every
// key either of them wrote is there afterwards (neither rewrite drops the
// other's key).
TEST(Profile, TwoWritersAtOnceLoseNoKey) {
    ScratchFolder dir;
    const std::string f = dir / "k.ini";
    const int keys = 80;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        if (writers[w] == 0) {
            char key[16];
            bool ok = true;
            for (int i = 0; i < keys; ++i) {
                snprintf(key, sizeof key, "%c%d", 'a' + w, i);
                ok = WritePrivateProfileString("s", key, "1", f.c_str()) && ok;
            }
            _exit(ok ? 0 : 1);
        }
        ASSERT_GT(writers[w], 0);
    }
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int missing = 0;
    char key[16];
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < keys; ++i) {
            snprintf(key, sizeof key, "%c%d", 'a' + w, i);
            missing += GetPrivateProfileInt("s", key, 0, f.c_str()) != 1;
        }
    EXPECT_EQ(missing, 0);
}

// A rewrite that fails half-way (here at the file-size limit, as on a full
// disk) leaves the old file whole and no temporary beside it.
TEST(Profile, AFailedRewriteLeavesTheOldFile) {
    ScratchFolder dir;
    const std::string f = dir / "k.ini";
    ASSERT_TRUE(WritePrivateProfileString("s", "a", "1", f.c_str()));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        _exit(WritePrivateProfileString("s", "b", std::string(500, 'v').c_str(), f.c_str()) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadWhole(f), "[s]\na=1\n");
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// Runs body as an ordinary user: as root it runs in a child process that
// has given up root, since root may write anywhere.
template <typename Body>
void AsOrdinaryUser(Body body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up root here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(Profile, UnwritableFailsQuietlyAndKeepsTheFile) {
    ScratchFolder dir;
    const std::string f = dir / "k.ini";
    ASSERT_TRUE(WritePrivateProfileString("s", "a", "1", f.c_str()));
    chmod(f.c_str(), 0644);
    chmod(dir.path.c_str(), 0555);  // a read-only folder
    AsOrdinaryUser([&] {
        EXPECT_FALSE(WritePrivateProfileString("s", "a", "2", f.c_str()));
        EXPECT_FALSE(WritePrivateProfileString("s", "new", "2", (dir / "other.ini").c_str()));
        EXPECT_EQ(Get("s", "a", "", f), "1");
    });

    // A file we cannot read is not replaced by one holding only the new key.
    chmod(dir.path.c_str(), 0777);
    chmod(f.c_str(), 0200);
    AsOrdinaryUser([&] {
        EXPECT_FALSE(WritePrivateProfileString("s", "b", "2", f.c_str()));
        EXPECT_TRUE(WritePrivateProfileString("s", "b", "2", (dir / "fresh.ini").c_str()));  // the folder is writable
    });
    chmod(f.c_str(), 0644);
    EXPECT_EQ(ReadWhole(f), "[s]\na=1\n");
}

}  // namespace
