// The MPEG audio probe (ID3v2 skip, frame headers, Xing) on arbitrary bytes, with a report window.
#include "fileinfo/fileinfo.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzStartProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    FuzzRunProbe("probe.mp3", data, size, [](HWND report) { ProbeMpeg(report); });
    return 0;
}
