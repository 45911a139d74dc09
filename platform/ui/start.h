// How the stand-in's start (platform/system/main.cpp) and the test services bring up the
// windowing services.  Free of Qt, so that a fuzz target or a tool can include it.
#pragma once

#include "platform/platform.h"

namespace ui {

// Before any other thread starts: the toolkit's settings from the environment.
void PrepareToolkit();
// Creates the application object once (offscreen: on Qt's offscreen platform).
void EnsureApp(bool offscreen);
// The program's dialog templates, menus, strings and icons, for the resource lookups.
void SetPlatformResources(const RESOURCEMODULE *m);
// The desktop's session manager asks the main window before the session ends
// (WM_QUERYENDSESSION); a refusal cancels the end.
void InstallSessionEnd();

}  // namespace ui
