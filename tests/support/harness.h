// The whole program in one process on the stand-in: offscreen windows, the
// simulated sound devices and the virtual clock.  Plain steps, without the
// test framework, for the fixtures and the fuzz targets alike.
#pragma once

#include "display/display.h"
#include "engine/engine.h"
#include "platform/test_audio.h"
#include "platform/test_kernel.h"
#include "platform/test_ui.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace testsupport {

// The stand-in started offscreen, the simulated devices in use, recordings'
// helper processes spawned.
inline void StartHarness() {
    TestUiStart(true, &KeldapResources);
    TestAudioReset();
    TestAudioUseBackend(TEST_AUDIO_SIM);
    TestRecordSpawns(true);
}

// The program's state as a fresh process has it.
inline void ResetProgramState() {
    ResetShellState();
    ResetEngineState();
    ResetDisplayState();
}

// The main window's class, registered unless it is already.
inline bool RegisterMainClassOnce() {
    WNDCLASS wc;
    return GetClassInfo(TestInstance(), "KELDAP", &wc) || RegisterMainClass(TestInstance());
}

// Every window, device, file and fault of the run gone, the state fresh.
inline void EndHarness() {
    TestUiReset();
    TestAudioReset();
    TestKernelReset();
    ResetProgramState();
}

}  // namespace testsupport
