// The Ogg Vorbis probe on arbitrary bytes, with a report window.
#include "engine/engine.h"
#include "fileinfo/fileinfo.h"
#include "fuzz_util.h"

static HWND report;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzStartProgram();
    report = CreateWindow("EDIT", "", WS_POPUP | ES_MULTILINE | ES_READONLY, 0, 0, 200, 200, nullptr, nullptr,
                          TestInstance(), nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::string path = FuzzWriteFile("probe.ogg", data, size);
    DataSize = (DWORD)size;
    SetWindowText(report, "");
    CurrentMmio = mmioOpen(const_cast<char *>(path.c_str()), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!CurrentMmio) return 0;
    ProbeOgg(report, (short)(size & 3));
    if (CurrentMmio) mmioClose(CurrentMmio, 0);
    CurrentMmio = 0;
    FuzzEndInput();
    return 0;
}
