// The settings file: one section "KELDAP" of decimal values, read once at
// start-up and written once after a normal end of the message loop.
#include "shell/internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char Section[] = "KELDAP";
static const char FileName[] = "KELDAP.INI";

void SettingsPath(char *buf) {
    const char *home = std::getenv("USERPROFILE");
    if (home && *home && std::strlen(home) + 1 + sizeof FileName <= KELDAP_PATH_MAX) {
        std::snprintf(buf, KELDAP_PATH_MAX, "%s/%s", home, FileName);
        return;
    }
    std::strcpy(buf, FileName);
}

// The standard conversions' reading rules: leading blanks, one sign, digits
// up to the first other character, no digits giving 0.  The magnitude is
// kept saturated just above 32 bits, which is all the callers need.
struct Number {
    bool negative;
    unsigned long long magnitude;
};

static Number ReadNumber(const char *t) {
    Number n{false, 0};
    while (*t == ' ' || *t == '\t' || *t == '\n' || *t == '\r' || *t == '\f' || *t == '\v') t++;
    if (*t == '+' || *t == '-') n.negative = *t++ == '-';
    for (; *t >= '0' && *t <= '9'; t++) {
        n.magnitude = n.magnitude * 10 + (unsigned)(*t - '0');
        if (n.magnitude > 0x1FFFFFFFFull) n.magnitude = 0x1FFFFFFFFull;
    }
    return n;
}

// Integer in 16 bits: the 32-bit conversion wraps into the low 16 bits.
static short ToInt16(const char *t) {
    Number n = ReadNumber(t);
    DWORD v = (DWORD)n.magnitude;
    return (short)(WORD)(n.negative ? 0u - v : v);
}

// Long: 32-bit signed, saturating as the standard conversion does.
static LONG ToLong(const char *t) {
    Number n = ReadNumber(t);
    if (n.negative) return n.magnitude > 0x80000000ull ? (LONG)0x80000000u : (LONG)(0u - (DWORD)n.magnitude);
    return n.magnitude > 0x7FFFFFFFull ? 0x7FFFFFFF : (LONG)n.magnitude;
}

// Unsigned long: 32-bit, a sign negates modulo 2^32, saturating at the top.
static DWORD ToULong(const char *t) {
    Number n = ReadNumber(t);
    if (n.magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    DWORD v = (DWORD)n.magnitude;
    return n.negative ? 0u - v : v;
}

static const char *ReadKey(const char *path, const char *key, const char *def, char *buf) {
    buf[0] = '\0';
    GetPrivateProfileString(Section, key, def, buf, 32, path);
    return buf;
}

void ClampMemSize(void) {
    if (MemSize < 2) MemSize = 2;
    if (MemSize > 15) MemSize = 15;
    if (GetWinFlags() & WF_CPU286) MemSize = 0;
}

void LoadSettings(void) {
    char path[KELDAP_PATH_MAX], buf[32];
    SettingsPath(path);
    smooth = ToInt16(ReadKey(path, "smooth", "0", buf));
    monochrome = ToInt16(ReadKey(path, "monochrome", "0", buf));
    PeakHold = ToInt16(ReadKey(path, "PeakHold", "1", buf));
    // The Option dialog offers 512 to 32768; a value outside that range (0, 1 or 8 from a
    // damaged or hand-edited file) would drop input, and is taken as the nearest end
    // (of the value's low 16 bits, as before).
    deltatime = std::min<WORD>(std::max<WORD>((WORD)ToLong(ReadKey(path, "deltatime", "4096", buf)), 512), 32768);
    OnMem = ToInt16(ReadKey(path, "OnMem", "0", buf));
    MemSize = ToInt16(ReadKey(path, "MemSize", "15", buf));
    ClampMemSize();
    if (WinVersion > 862) dialog3d = ToInt16(ReadKey(path, "dialog3d", "1", buf));
    rec_bits = (short)(WORD)ToULong(ReadKey(path, "bits", "16", buf));
    rec_channel = (short)(WORD)ToULong(ReadKey(path, "channel", "2", buf));
    LONG freq = ToLong(ReadKey(path, "freq", "44100", buf));
    rec_freq = (freq == 11025 || freq == 22050 || freq == 44100) ? (DWORD)freq : 44100;
    display = ToInt16(ReadKey(path, "display", "1", buf));
    AutoExtention = ToInt16(ReadKey(path, "AutoExtention", "0", buf));
    EndTime = ToLong(ReadKey(path, "EndTime", "3600", buf));
    TimeLimit = ToLong(ReadKey(path, "seigen", "0", buf)) ? EndTime : 0;
    levelwarning = ToInt16(ReadKey(path, "levelwarning", "1", buf));
}

static void WriteKey(const char *path, const char *key, const char *text) {
    WritePrivateProfileString(Section, key, text, path);
}

void SaveSettings(void) {
    char path[KELDAP_PATH_MAX], t[32];
    SettingsPath(path);
    auto put = [&](const char *key, const char *fmt, auto value) {
        std::snprintf(t, sizeof t, fmt, value);
        WriteKey(path, key, t);
    };
    put("levelwarning", "%d", (int)levelwarning);
    put("OnMem", "%d", (int)OnMem);
    put("MemSize", "%d", (int)MemSize);
    put("smooth", "%d", (int)smooth);
    put("monochrome", "%d", (int)monochrome);
    put("PeakHold", "%d", (int)PeakHold);
    put("deltatime", "%u", (unsigned)deltatime);
    if (WinVersion > 862) put("dialog3d", "%d", (int)dialog3d);
    put("bits", "%hd", rec_bits);
    put("channel", "%hd", rec_channel);
    if (rec_freq == 11025 || rec_freq == 22050 || rec_freq == 44100) put("freq", "%lu", (unsigned long)rec_freq);
    put("display", "%d", (int)display);
    put("AutoExtention", "%d", (int)AutoExtention);
    put("EndTime", "%ld", (long)EndTime);
    put("seigen", "%d", (int)(TimeLimit != 0));
}
