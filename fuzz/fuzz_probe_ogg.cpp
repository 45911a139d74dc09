// The Ogg Vorbis probe on arbitrary bytes, at a start offset taken from the input's size.
#include "fileinfo/fileinfo.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzStartProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    FuzzRunProbe("probe.ogg", data, size, [size](HWND report) { ProbeOgg(report, (short)(size & 3)); });
    return 0;
}
