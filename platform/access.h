// What a screen reader can read of a window that draws itself, an addition
// of this stand-in (Qt's accessibility, and through it the desktop's
// accessibility bus).
//
// A window of a class of the program's own (not a dialog or a control) has
// its title as accessible name and the texts last drawn in it with TextOut
// as accessible text, one line per row of text, top to bottom, the texts of
// a row left to right (what the automation channel reports as "lines").
// Its child controls keep their own names.  In dialogs, a static text is the
// label of the first edit or combo box after it in the tab order, unless
// another static text comes first.
//
// SetAccessibleMeter gives such a window a level-meter child over `area`
// (client coordinates) named `name`, whose value is `value` (a text) and
// `number` (dB); a null `value` removes it.  Changes of the text and of the
// meter are announced at most four times a second, and only while an
// assistive technology listens.  UI thread only.
#pragma once

#include "types.h"

void SetAccessibleMeter(HWND window, const RECT *area, LPCSTR name, LPCSTR value, double number);
// TRUE while an assistive technology listens (so a caller can skip
// describing what nobody reads).
BOOL AccessibleClientsListen(void);
