// The command-line splitting and the switch rules on arbitrary text, with both switch characters.
#include "shell/internal.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size == 0) return 0;
    char sw = (data[0] & 1) ? '/' : '-';
    std::string line(reinterpret_cast<const char *>(data + 1), size - 1);
    SplitCommandLineWith(line.c_str(), sw);
    ApplySwitches(sw);
    TakeFileName(sw);
    FreeArguments();
    return 0;
}
