// The Linux entry point: --help and --version here, everything else through
// WinMain, which PlatformMain calls with the command line made from argv.
#include "platform/platform.h"
#include "resources/resources.h"
#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Lets the first locale variable that is set and not empty decide alone, in the usual order of
// precedence. Only the --help branch of main asks, to choose between the two usage texts.
static bool JapaneseLocale() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(name);
        // An empty variable counts as unset, but a non-empty one ends the search even when it is
        // not Japanese: LC_ALL=C with LANG=ja_JP.UTF-8 gives false. Two bytes are compared, so a
        // plain "ja" matches as well.
        if (v && *v) return std::strncmp(v, "ja", 2) == 0;
    }
    return false;
}

// Nothing ties this text to UsageJapanese, so a change to a switch has to be made in both. It is
// written with fputs, not as a printf format, so a percent sign would need no doubling.
static const char UsageEnglish[] = "Usage: keldap [switches] [file [file ...]]\n"
                                   "Records sound into WAVE files and plays WAVE, MP3, RMP and Ogg Vorbis files.\n"
                                   "\n"
                                   "  -e          English interface, even on a Japanese system\n"
                                   "  -p          play the file at start, then each further file, then exit\n"
                                   "  -r          record at once (into the file given, else T0.WAV, T1.WAV, ...)\n"
                                   "  -tMINUTES   recording time limit in minutes (-t1.5 is 90 s; -t0 no limit)\n"
                                   "  -s          record in stereo\n"
                                   "  -m          record in mono\n"
                                   "  -h          record with 16 bits per sample\n"
                                   "  -o          record with 8 bits per sample\n"
                                   "  -RATE       sample rate: 1000 or more in Hz (-44100), else by its first\n"
                                   "              digits: -96 96000, -9 88200, -6 64000, -5 48000, -4 44100,\n"
                                   "              -3 32000, -24 24000, -2 22050, -12 12000, -16 16000,\n"
                                   "              -1 11025, -8 8000\n"
                                   "  --          end of the switches (a file name may then begin with -)\n"
                                   "  --help      show this text and exit\n"
                                   "  --version   show the version and exit\n"
                                   "\n"
                                   "Settings are kept in $USERPROFILE/KELDAP.INI, else ~/.config/keldap/KELDAP.INI.\n";

// The bytes go to stdout as they are stored here, with no conversion to the character set of the
// locale.
static const char UsageJapanese[] =
    "使い方: keldap [スイッチ] [ファイル [ファイル ...]]\n"
    "WAVE ファイルへ録音し、WAVE・MP3・RMP・Ogg Vorbis ファイルを再生します。\n"
    "\n"
    "  -e          日本語の環境でも英語の画面にする\n"
    "  -p          起動時にファイルを再生し、続くファイルを順に再生して終了する\n"
    "  -r          すぐに録音を始める (指定したファイル、なければ T0.WAV, T1.WAV, ...)\n"
    "  -t分        録音の制限時間を分で指定 (-t1.5 で 90 秒、-t0 で制限なし)\n"
    "  -s          ステレオで録音する\n"
    "  -m          モノラルで録音する\n"
    "  -h          16 ビットで録音する\n"
    "  -o          8 ビットで録音する\n"
    "  -周波数     サンプリング周波数: 1000 以上は Hz (-44100)、それ未満は先頭の数字で\n"
    "              -96 96000, -9 88200, -6 64000, -5 48000, -4 44100,\n"
    "              -3 32000, -24 24000, -2 22050, -12 12000, -16 16000,\n"
    "              -1 11025, -8 8000\n"
    "  --          スイッチの終わり (以後は - で始まるファイル名も書ける)\n"
    "  --help      この説明を表示して終了する\n"
    "  --version   バージョンを表示して終了する\n"
    "\n"
    "設定は $USERPROFILE/KELDAP.INI、なければ ~/.config/keldap/KELDAP.INI に保存します。\n";

// The -e switch (any case, anything after its letter ignored) anywhere
// before a lone "--": the usage text is English too.
static bool EnglishSwitch(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        // Behind the "--" an argument such as -e.wav is a file name and must not change the
        // language.
        if (std::strcmp(argv[i], "--") == 0) break;
        // Reading the second character is within bounds even for a lone "-", where it is the
        // terminating zero. Only the letter right after the dash counts: -English matches, -pe
        // does not.
        if (argv[i][0] == '-' && (argv[i][1] == 'e' || argv[i][1] == 'E')) return true;
    }
    return false;
}

// Both switches are answered before PlatformMain is entered. The first one found wins, and file
// names or other switches ahead of it are passed over.
int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("keldap %s\n", KELDAP_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            // EnglishSwitch scans the arguments from the start again, so an -e placed after --help
            // still counts.
            bool japanese = JapaneseLocale() && !EnglishSwitch(argc, argv);
            std::fputs(japanese ? UsageJapanese : UsageEnglish, stdout);
            return 0;
        }
    }
    // The arguments are handed on complete, a "--" included, and the result becomes the exit
    // status.
    return PlatformMain(argc, argv, WinMain, &KeldapResources);
}
