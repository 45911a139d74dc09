// The Linux entry point: --help and --version here, everything else through WinMain.
#include "platform/platform.h"
#include "resources/resources.h"

#include <cstdio>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int);

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("keldap %s\n", KELDAP_VERSION);
            return 0;
        }
    }
    return PlatformMain(argc, argv, WinMain, &KeldapResources);
}
