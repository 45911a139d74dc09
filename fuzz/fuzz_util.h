// Helpers shared by the fuzz targets: a private scratch folder and writing an input to a file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline const std::string &FuzzScratch() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/keldap-fuzz-XXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

inline std::string FuzzWriteFile(const char *name, const unsigned char *data, size_t size) {
    std::string path = FuzzScratch() + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

#include "platform/platform.h"
#include "platform/test_ui.h"
#include "engine/engine.h"
#include "resources/resources.h"

// The stand-in offscreen on the virtual clock, every message box answered with its default
// button and forgotten after each input.
inline void FuzzStartProgram() {
    TestUiStart(true, &KeldapResources);
    TestSetMessageBoxHandler([](const TestMessageBoxRecord &) { return 0; });
}

inline void FuzzEndInput() {
    TestClearMessageBoxes();
    TestRunUntilIdle();
}

// Runs a stream probe on the bytes as the current file, with a report window like the Detail
// dialog's (made once).
template <typename Probe>
inline void FuzzRunProbe(const char *name, const unsigned char *data, size_t size, Probe probe) {
    static HWND report = CreateWindow("EDIT", "", WS_POPUP | ES_MULTILINE | ES_READONLY, 0, 0, 200, 200, nullptr,
                                      nullptr, TestInstance(), nullptr);
    std::string path = FuzzWriteFile(name, data, size);
    DataSize = (DWORD)size;
    SetWindowText(report, "");
    CurrentMmio = mmioOpen(const_cast<char *>(path.c_str()), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!CurrentMmio) return;
    probe(report);
    if (CurrentMmio) mmioClose(CurrentMmio, 0);
    CurrentMmio = 0;
    FuzzEndInput();
}
