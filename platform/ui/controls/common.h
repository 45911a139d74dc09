// The predefined controls, each a real Qt widget: BUTTON, STATIC, EDIT,
// COMBOBOX, SCROLLBAR, LISTBOX.  Each class has a file of its own in this
// folder with two routines, listed in the table of common.cpp:
//   - create: makes the class's widget for a new window and connects the
//     widget's user actions to the notifications the parent expects;
//   - proc:   the class's window procedure, which answers the class's
//     messages from the widget's state and hands the rest to DefWindowProc.
// What every class shares (the window's handle on its widget, its border, its
// text and font) is done once, in common.cpp, after create.
//
// Notifications follow the desktop's rules: BN_CLICKED for every click (not
// for BM_SETCHECK); EN_CHANGE for typing and, for single-line edits, also
// for WM_SETTEXT; CBN_SELCHANGE only for the user's choice, not CB_SETCURSEL.
// A scroll bar never moves by itself: it reports the action in WM_HSCROLL
// (WM_VSCROLL for SBS_VERT) and shows the position the program sets.
#pragma once
#include <string>

#include "platform/ui/core.h"

namespace ui {

// One predefined class: its registered name, the widget it is made of and
// its window procedure.
struct ControlClass {
    const char *name;
    Kind kind;
    QWidget *(*create)(Wnd *w, QWidget *parent);
    WNDPROCTYPE proc;
};

// The class of a control kind; nullptr for Custom and Dialog.
const ControlClass *ControlClassOf(Kind kind);
// The class of this name, in any case; nullptr for none.
const ControlClass *ControlClassNamed(const char *name);

// ---- the classes (one file each)
QWidget *CreateButton(Wnd *w, QWidget *parent);
LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget *CreateStatic(Wnd *w, QWidget *parent);
LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget *CreateEdit(Wnd *w, QWidget *parent);
LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget *CreateCombo(Wnd *w, QWidget *parent);
LRESULT CALLBACK ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget *CreateScrollBar(Wnd *w, QWidget *parent);
LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget *CreateListBox(Wnd *w, QWidget *parent);
LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- shared by the classes
// WM_COMMAND with this notification code to the control's parent, if it is still there.
void Notify(Wnd *w, UINT code);
// A control that the user can reach: by Tab with WS_TABSTOP, otherwise by a click only.
void TakeFocusByTabStop(Wnd *w, QWidget *q);
// Whether w marks the focus: it has it, and the focus came by the keyboard.
bool ShowsKeyboardFocus(const QWidget *w);
// The style's focus frame at r (w's coordinates), over what w has painted.
void PaintFocusFrame(QWidget *w, const QRect &r);
// The program's text as a widget shows it: UTF-8, with "\r\n" line breaks made "\n".
QString ToWidgetText(const std::string &s);
// Copies the text as UTF-8 with its terminating zero to out (unless null);
// returns its length in bytes.
int CopyOut(const QString &s, LPSTR out);
// A static's text as its label shows it (static.cpp); *rich tells whether it is rich text.
QString LabelText(const std::string &text, bool noPrefix, bool *rich);

}  // namespace ui
