// Loading the settings from an arbitrary KELDAP.INI.
#include "fuzz_util.h"
#include "shell/shell.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Must name the folder FuzzWriteFile writes into; FuzzScratch makes it once, so one setting
    // serves every input.
    setenv("USERPROFILE", FuzzScratch().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    FuzzWriteFile("KELDAP.INI", data, size);
    LoadSettings();
    return 0;
}
