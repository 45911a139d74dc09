// PlatformMain: starts the stand-in, makes the command line, runs WinMain.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "platform/audio/backend.h"
#include "platform/system/cmdline.h"
#include "platform/test_ui.h"
#include "platform/ui/start.h"

int PlatformMain(int argc, char **argv, WINMAINPROC winMain, const RESOURCEMODULE *resources) {
    plat::CommandLine cl = plat::BuildCommandLine(argc, argv);
    for (const std::string &name : cl.rejected)
        std::fprintf(stderr, "keldap: %s: a file name ending in a backslash cannot be passed on; left out\n",
                     name.c_str());
    // The sound server's connection is made on the sound thread while the
    // window system starts, so the first window and the first device call
    // do not wait for each other.
    ui::PrepareToolkit();
    plat::audio::PrepareDevices();
    ui::SetPlatformResources(resources);
    ui::EnsureApp(false);
    ui::InstallSessionEnd();
    AutomationStartFromEnvironment();
    std::vector<char> line(cl.text.begin(), cl.text.end());
    line.push_back(0);
    // The instance handle is a token: the stand-in has one module.
    int code = winMain ? winMain((HINSTANCE)(uintptr_t)1, nullptr, line.data(), SW_SHOWNORMAL) : 1;
    AutomationStop(code);
    return code;
}
