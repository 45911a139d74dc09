// The Option dialog ("OPTION"), in dialog units.  OPTION sets the Japanese
// texts in the Japanese interface; the rate, pitch and capacity statics are
// filled in when the dialog opens.
#include "resources/resources.h"
#include "platform/user.h"

#define CHILD (WS_CHILD | WS_VISIBLE)
// BS_AUTOCHECKBOX flips its own mark on a click, so no code has to do it.
#define CHECK (CHILD | WS_TABSTOP | BS_AUTOCHECKBOX)
// No WS_TABSTOP here: only the first button of the group adds it, and the arrow keys move between
// the others.
#define RADIO (CHILD | BS_AUTORADIOBUTTON)
#define TEXT (CHILD | SS_LEFT)

// The order matters: it is the tab order, and the mnemonic of a static text leads to the next
// control that takes the focus, such as "&Max memory size:" to the edit field 112. The PeakHold
// radio group starts at the WS_GROUP of item 120 and ends before that of item 124, so a fourth
// choice belongs between them. The combo box's height of 46 includes its dropped-down list.
static const DLGITEMDEF OptionItems[] = {
    {"BUTTON", "", 118, CHILD | BS_GROUPBOX, 4, 0, 191, 30, 0},
    {"STATIC", "Playing &Rate:", 125, TEXT, 15, 9, 48, 9, 0},
    {"STATIC", "100.0%", 127, TEXT, 66, 9, 25, 8, 0},
    {"STATIC", "Pitch", 128, TEXT, 113, 9, 25, 8, 0},
    {"STATIC", "%+5.1f", 129, TEXT, 141, 9, 40, 8, 0},
    {"SCROLLBAR", "", 126, CHILD | WS_TABSTOP | SBS_HORZ, 15, 18, 166, 8, 0},
    {"BUTTON", "", 119, CHILD | BS_GROUPBOX, 4, 31, 191, 34, 0},
    {"STATIC", "display &Timing:", 123, TEXT, 8, 40, 104, 9, 0},
    {"COMBOBOX", "", 116, CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 112, 38, 37, 46, 0},
    {"BUTTON", "&Smth", 131, CHECK, 156, 38, 38, 12, 0},
    {"STATIC", "&PeakHold", -1, TEXT, 8, 52, 32, 11, 0},
    {"BUTTON", "Off", 120, RADIO | WS_GROUP | WS_TABSTOP, 42, 50, 24, 12, 0},
    {"BUTTON", "decay", 121, RADIO, 66, 50, 29, 12, 0},
    {"BUTTON", "const", 122, RADIO, 95, 50, 29, 12, 0},
    {"BUTTON", "&db disp", 124, CHECK | WS_GROUP, 156, 50, 38, 12, 0},
    {"BUTTON", "", 117, CHILD | BS_GROUPBOX, 4, 66, 142, 44, 0},
    {"BUTTON", "&On memory", 111, CHECK, 12, 73, 132, 10, 0},
    {"STATIC", "&Max memory size:", 113, TEXT, 15, 86, 81, 8, 0},
    {"EDIT", "", 112, CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 99, 85, 24, 11, 0},
    {"STATIC", "MB", 114, TEXT, 128, 86, 14, 8, 0},
    {"STATIC", "44kHz 16bit Stereo : 0 sec", 115, TEXT, 15, 98, 126, 10, 0},
    {"BUTTON", "mono&chrome", 130, CHECK, 152, 67, 42, 12, 0},
    {"BUTTON", "&Level Warning Message", 132, CHECK, 6, 111, 160, 11, 0},
    {"BUTTON", "OK", 1, CHILD | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 152, 80, 38, 14, 0},
    {"BUTTON", "Cancel", 2, CHILD | WS_TABSTOP | BS_PUSHBUTTON, 152, 96, 38, 14, 0},
};

// The size is fixed by hand: the lowest item ends at y 111 + 11 = 122 of 125, and the widest
// frames at x 4 + 191 = 195 of 199.
const DLGTEMPLATEDEF OptionDialog = {
    "OPTION",
    DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0, 0, 199, 125,
    "Option",
    "System", 12,
    OptionItems, (int)(sizeof OptionItems / sizeof OptionItems[0]),
    0,
};
