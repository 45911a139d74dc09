// Reaches the stand-in's headers and code through keldap_platform's usage requirements alone.
#include "platform/platform.h"

#include <cstdio>

int main() {
    DWORD version = GetVersion();
    std::printf("built on keldap_platform: version %u.%u\n", (unsigned)(version & 0xFF),
                (unsigned)((version >> 8) & 0xFF));
    return 0;
}
