// The Detail dialog's inspection of an arbitrary file: the RIFF pass and the stream pass with the
// probes, in the real dialog.
#include "engine/engine.h"
#include "fileinfo/fileinfo.h"
#include "fuzz_util.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzStartProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::string path = FuzzWriteFile("inspect.bin", data, size);
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", path.c_str());
    DataSize = (DWORD)size;
    TestOnNextDialog([](HWND dialog) { EndDialog(dialog, 1); });
    DialogBox(TestInstance(), "InfoDetail", nullptr, INFODETAIL);
    FuzzEndInput();
    return 0;
}
