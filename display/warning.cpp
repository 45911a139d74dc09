// The end-of-run report of the highest level and the overloads.
#include "display/internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Replaces the first `from` of `text` by `to`, once.
static void ReplaceFirst(std::string &text, char from, const char *to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, 1, to);
}

int FormatLevelWarning(char *text, size_t size, const char **caption, UINT *flags) {
    if (MaxLevel == 0) return 0;
    // 0 dB is a sample of 127 (8-bit PCM) or 32767 (16-bit PCM and mixer values).
    bool eightBit = FormatTag == WAVE_FORMAT_PCM && (SampleLayout & 1) == 0;
    double scaleFactor = eightBit ? 1.0 / 127 : 1.0 / 32767;
    double l = 20 * std::log(MaxLevel * scaleFactor) / std::log(10.0);

    char line[128];
    std::string report;
    std::snprintf(line, sizeof line, JapaneseUi ? "最大ﾚﾍﾞﾙ %+.1fﾃﾞｼﾍﾞﾙ " : "Max level %+.1fdb", l);
    report = line;
    if (l >= 0) {
        std::snprintf(line, sizeof line, JapaneseUi ? "\nﾚﾍﾞﾙｵｰﾊﾞｰ回数 %ld回 " : "\nLevel over times %ld",
                      (long)OverCount);
        report += line;
    }
    if (JapaneseUi) {
        if (l >= 0) report += "\nレベルが高すぎます";
        else if (l < -6.0) report += "\nレベルが低すぎます";
        // The number in words: -12.3 becomes ﾏｲﾅｽ12点3.
        ReplaceFirst(report, '-', "ﾏｲﾅｽ");
        ReplaceFirst(report, '+', "ﾌﾟﾗｽ");
        ReplaceFirst(report, '.', "点");
    }
    std::snprintf(text, size, "%s", report.c_str());

    if (l >= 0) {
        *caption = "Level Over";
        *flags = MB_ICONEXCLAMATION;
    } else if (l < -6.0) {
        *caption = "Level Under";
        *flags = MB_ICONINFORMATION;
    } else {
        *caption = "Level";
        *flags = MB_OK;
    }
    return 1;
}

void ReportLevelWarning(HWND owner) {
    char text[256];
    const char *caption;
    UINT flags;
    if (FormatLevelWarning(text, sizeof text, &caption, &flags)) MessageBox(owner, text, caption, flags);
}
