// Opening an arbitrary file for playing: recognition, the format record, the probes; the repair
// question is answered No, so the input file is never changed.
#include "engine/engine.h"
#include "fuzz_util.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzStartProgram();
    TestSetMessageBoxHandler([](const TestMessageBoxRecord &box) { return (box.flags & MB_YESNO) ? IDNO : IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::string path = FuzzWriteFile("open.bin", data, size);
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", path.c_str());
    if (OpenPlayFile()) CloseCurrent();
    FuzzEndInput();
    return 0;
}
