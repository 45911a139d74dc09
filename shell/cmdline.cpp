// The command line: splitting into arguments, the switches, the file name
// and the play list of the play switch.
#include "shell/internal.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

static char *StoreArgument(const char *src, int len) {
    char *copy = (char *)std::malloc((size_t)len + 1);
    if (!copy) return nullptr;
    CopyArgument(copy, src, len);
    ArgList[ArgCount++] = copy;
    return copy;
}

void FreeArguments(void) {
    for (int i = 1; i < ArgCount; i++) {
        std::free(ArgList[i]);
        ArgList[i] = nullptr;
    }
    ArgCount = 1;
    NextArg = 1;
}

void SplitCommandLine(LPCSTR line) { SplitCommandLineWith(line ? line : "", SWITCH_CHAR); }

// One pass over the line.  A quote toggles the quoted state unless a
// backslash precedes it (the platform's code page is UTF-8, where a
// backslash is never the second byte of a character).  Outside quotes an
// argument ends at the switch character, or at a space when it began with
// the switch character, so a file name may hold spaces unquoted.
void SplitCommandLineWith(const char *line, char sw) {
    ArgCount = 1;
    int s = 0, i = 0;
    bool q = false;
    auto toggle = [&](int at) {
        if (line[at] == '"' && !(at > 0 && line[at - 1] == '\\')) q = !q;
    };
    while (line[i]) {
        toggle(i);
        if (q) {
            i++;
            continue;
        }
        if (line[i] == sw || (line[i] == ' ' && line[s] == sw)) {
            if (!StoreArgument(line + s, i - s) || ArgCount - 1 >= MAX_ARGS) return;
            while (line[i] == ' ') i++;
            s = i;
            if (!line[i]) break;
            toggle(i);  // the first character is examined by the quote rule only
            i++;
            continue;
        }
        i++;
    }
    StoreArgument(line + s, i - s);
}

void CopyArgument(char *dst, const char *src, int len) {
    while (len > 0 && src[len - 1] == ' ') len--;
    int d = 0;
    for (int k = 0; k < len && src[k]; k++) {
        bool escaped = k > 0 && src[k - 1] == '\\';
        if (src[k] == '"' && !escaped) continue;
        if (src[k] == '\\' && k + 1 < len && src[k + 1] == '"') continue;
        dst[d++] = src[k];
    }
    dst[d] = '\0';
}

// Minutes as a decimal number, independent of the user's locale (the
// desktop may have set a locale whose decimal point is a comma).
static double ReadMinutes(const char *text) {
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    double v = c ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
    return std::isfinite(v) ? v : 0.0;
}

static LONG MinutesToSeconds(double minutes) {
    double s = std::trunc(minutes * 60.0 + 0.5);
    if (s > 2147483647.0) return 2147483647;
    if (s < -2147483648.0) return (LONG)-2147483647 - 1;
    return (LONG)s;
}

static void ApplyRate(const char *digits) {
    unsigned long long v = 0;
    for (const char *p = digits; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (unsigned)(*p - '0');
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    if (v >= 1000) {
        rec_freq = (DWORD)v;
        return;
    }
    char second = digits[1];
    switch (digits[0]) {
    case '9': rec_freq = second == '6' ? 96000 : 88200; break;
    case '6': rec_freq = 64000; break;
    case '5': rec_freq = 48000; break;
    case '4': rec_freq = 44100; break;
    case '3': rec_freq = 32000; break;
    case '2': rec_freq = second == '4' ? 24000 : 22050; break;
    case '1': rec_freq = second == '2' ? 12000 : second == '6' ? 16000 : 11025; break;
    case '8': rec_freq = 8000; break;
    default: break;  // 0 and 7 leave the rate alone
    }
}

void ApplySwitch(const char *arg, char sw) {
    if (!arg || arg[0] != sw) return;
    char c = arg[1];
    if (c >= '0' && c <= '9') {
        ApplyRate(arg + 1);
        return;
    }
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    switch (c) {
    case 'E': ForceEnglish = 1; break;
    case 'P': PlayAtStart = 1; break;
    case 'R': RecordAtStart = 1; break;
    case 'T': EndTime = TimeLimit = MinutesToSeconds(ReadMinutes(arg + 2)); break;
    case 'S': rec_channel = 2; break;
    case 'M': rec_channel = 1; break;
    case 'H': rec_bits = 16; break;
    case 'O': rec_bits = 8; break;
    default: break;
    }
}

void ApplySwitches(char sw) {
    for (int i = 1; i < ArgCount; i++) ApplySwitch(ArgList[i], sw);
}

static bool IsFileArgument(const char *arg, char sw) { return arg && arg[0] && arg[0] != sw; }

BOOL CopyFileName(const char *name) {
    if (std::strlen(name) >= sizeof CurrentFileName) {
        ShowTooLong();
        return FALSE;
    }
    std::strcpy(CurrentFileName, name);
    return TRUE;
}

int TakeFileName(char sw) {
    NextArg = 1;
    while (NextArg < ArgCount && !IsFileArgument(ArgList[NextArg], sw)) NextArg++;
    if (NextArg >= ArgCount) return 0;
    return CopyFileName(ArgList[NextArg++]) ? 1 : 0;
}

int NextPlayListFileWith(char sw) {
    while (NextArg < ArgCount && !IsFileArgument(ArgList[NextArg], sw)) NextArg++;
    // A name too long is refused (with its box) and the list goes on.
    while (NextArg < ArgCount) {
        const char *name = ArgList[NextArg++];
        if (IsFileArgument(name, sw) && CopyFileName(name)) return 1;
    }
    return 0;
}

void NextPlayListFile(void) {
    if (NextPlayListFileWith(SWITCH_CHAR)) {
        RedrawFileLines();
        PostMessage(MainWindow, WM_COMMAND, IDM_START, 0);
    } else {
        SendMessage(MainWindow, WM_CLOSE, 0, 0);
    }
}
