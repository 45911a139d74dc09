// The New-file dialog ("RECOPEN"), in dialog units.  NEWFILE replaces the
// texts with the Japanese ones in the Japanese interface and fills in the
// free-space line when the dialog opens.
#include "resources/resources.h"
#include "platform/user.h"

#define CHILD (WS_CHILD | WS_VISIBLE)
// Every radio button is a tab stop here, and BS_AUTORADIOBUTTON clears the other buttons of its
// group when one is chosen.
#define RADIO (CHILD | WS_TABSTOP | BS_AUTORADIOBUTTON)

// WS_GROUP on the first button of each set (136, 140, 143 and 147) keeps the four choices
// independent; without it, choosing "Stereo" would clear the frequency. The sets of bits and time
// limit end at the WS_GROUP of OK and of the edit field 150. The group boxes only draw frames, so
// a new radio button joins a set by its place in this array, not by its position on the screen.
static const DLGITEMDEF RecOpenItems[] = {
    {"STATIC", "file &Name", 151, CHILD | SS_LEFT, 12, 5, 60, 10, 0},
    {"BUTTON", "Auto &Extention", 152, CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 90, 5, 78, 10, 0},
    {"EDIT", "", 134, CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 11, 15, 159, 12, 0},
    {"BUTTON", "&Frequency", 135, CHILD | BS_GROUPBOX, 10, 34, 64, 57, 0},
    {"BUTTON", "44kHz", 136, RADIO | WS_GROUP, 20, 46, 39, 10, 0},
    {"BUTTON", "22kHz", 137, RADIO, 20, 60, 39, 10, 0},
    {"BUTTON", "11kHz", 138, RADIO, 20, 74, 39, 10, 0},
    {"BUTTON", "&Channel", 139, CHILD | BS_GROUPBOX, 84, 34, 86, 24, 0},
    {"BUTTON", "Stereo", 140, RADIO | WS_GROUP, 90, 45, 35, 10, 0},
    {"BUTTON", "Monaural", 141, RADIO, 127, 45, 40, 10, 0},
    {"BUTTON", "b&its", 142, CHILD | BS_GROUPBOX, 84, 67, 86, 24, 0},
    {"BUTTON", "16 bit", 143, RADIO | WS_GROUP, 93, 77, 33, 10, 0},
    {"BUTTON", "8 bit", 144, RADIO, 131, 77, 31, 10, 0},
    {"BUTTON", "OK", 1, CHILD | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 178, 6, 50, 14, 0},
    {"BUTTON", "CANCEL", 2, CHILD | WS_TABSTOP | BS_PUSHBUTTON, 178, 23, 50, 14, 0},
    {"BUTTON", "&Browse...", 133, CHILD | WS_TABSTOP | BS_PUSHBUTTON, 178, 40, 50, 14, 0},
    {"BUTTON", "&TimeLimit", 146, CHILD | BS_GROUPBOX, 178, 57, 50, 34, 0},
    {"BUTTON", "yes", 147, RADIO | WS_GROUP, 182, 66, 21, 10, 0},
    {"BUTTON", "no", 148, RADIO, 205, 66, 21, 10, 0},
    {"EDIT", "", 150, CHILD | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 183, 77, 28, 12, 0},
    {"STATIC", "min", 149, CHILD | SS_LEFT, 213, 79, 12, 8, 0},
    {"STATIC", "Drive free space %.1f KB (%.1f sec)", 145, CHILD | SS_LEFT, 10, 99, 218, 10, 0},
};

// Opens 20 units right of and below its origin. The buttons end at x 178 + 50 = 228 and the
// free-space line at 10 + 218 = 228, which leaves a margin of 10.
const DLGTEMPLATEDEF RecOpenDialog = {
    "RECOPEN",
    DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    20, 20, 238, 114,
    "New file for recording",
    "System", 12,
    RecOpenItems, (int)(sizeof RecOpenItems / sizeof RecOpenItems[0]),
    0,
};
