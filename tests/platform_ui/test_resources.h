// Resources of the stand-in's own tests: a menu, a dialog holding every
// control kind (plain and 3-D), a string table and an icon.
#pragma once

#include "platform/platform.h"

extern const RESOURCEMODULE UiTestResources;

// Control ids of the test dialog
enum {
    IDC_T_LABEL = 101,
    IDC_T_ICON = 102,
    IDC_T_EDIT = 103,
    IDC_T_MEMO = 104,
    IDC_T_COMBO = 105,
    IDC_T_SCROLL = 106,
    IDC_T_GROUP = 107,
    IDC_T_RADIO1 = 108,
    IDC_T_RADIO2 = 109,
    IDC_T_CHECK = 110,
    IDC_T_RIGHT = 111,
};

// Menu commands
enum { IDM_T_OPEN = 201, IDM_T_SAVE = 202, IDM_T_EXIT = 203, IDM_T_OPTION = 204, IDM_T_ABOUT = 205 };
