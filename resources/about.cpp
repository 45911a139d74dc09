// The About box, in dialog units.  ABOUTBOX fills in every text in the
// interface's language when the box opens; the texts here are the English ones.
#include "resources/resources.h"
#include "platform/user.h"

#define TEXT_STYLE (WS_CHILD | WS_VISIBLE | WS_GROUP)

static const DLGITEMDEF AboutItems[] = {
    {"BUTTON", "OK", 1, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 112, 7, 31, 14, 0},
    {"STATIC", "icon0", 200, WS_CHILD | WS_VISIBLE | SS_ICON, 5, 6, 16, 14, 0},
    {"STATIC", "KELDAP Version 0.17", 201, TEXT_STYLE | SS_LEFT, 30, 7, 81, 9, 0},
    {"STATIC", "the KELDAP developers", 205, TEXT_STYLE | SS_RIGHT, 30, 17, 78, 9, 0},
    {"STATIC", "16 bits", 203, TEXT_STYLE | SS_LEFT, 30, 27, 34, 9, 0},
    {"STATIC", "", 202, TEXT_STYLE | SS_RIGHT, 64, 27, 80, 9, 0},
    {"STATIC", "This is free software", 206, TEXT_STYLE | SS_LEFT, 30, 41, 95, 9, 0},
    {"STATIC", "", 204, TEXT_STYLE | SS_LEFT, 6, 56, 139, 9, 0},
};

const DLGTEMPLATEDEF AboutDialog = {
    "ABOUT",
    DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0, 0, 151, 69,
    "About",
    "System", 12,
    AboutItems, (int)(sizeof AboutItems / sizeof AboutItems[0]),
    0,
};
