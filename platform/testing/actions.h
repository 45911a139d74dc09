// What a user can do, done through the widgets so that the controls' own
// messages, notifications and the queue all take part.  Shared by the test
// harness (which then runs the queue until idle) and the automation channel
// (whose commands return to the loop that is running).  None of these runs
// the queue itself, though a click can open a modal dialog whose loop does.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

class QWidget;

namespace ui {

// False when the control is missing, hidden, disabled or of the wrong kind.
bool ActClick(HWND control);
bool ActTypeText(HWND edit, const char *text);
bool ActSelectCombo(HWND combo, int index);
bool ActScroll(HWND scrollbar, int code, int pos);
void ActKey(UINT virtKey, bool ctrl, bool shift, HWND target);
bool ActDrop(HWND hwnd, const std::vector<std::string> &paths);
bool ActSavePng(HWND hwnd, const char *path);

// Virtual-key code of a key name of the automation channel ("F1", "Tab",
// "Return", "Escape", "Space", a letter or digit, ...); 0 when unknown.
UINT KeyByName(const std::string &name);

// The harness's part of the test listener: runs the next action queued for a dialog.
void HarnessDialogOpened(HWND dialog);
// Sets the windowing services' test listener to the harness and the automation channel
// (automation.cpp); each calls it when it starts.
void InstallTestListener();

}  // namespace ui
