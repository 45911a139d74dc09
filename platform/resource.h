// Resources of a module: menus, dialog templates, the string table and icons.
//
// A program's resources are plain data tables (resources/ holds KELDAP's).
// They are handed to the stand-in once, by PlatformMain's last argument, and
// then found by name or number the usual way: RegisterClass's menu name,
// LoadMenu, DialogBox, LoadString, LoadIcon.  Names compare without regard
// to case ("KeldapMenu" finds "KELDAPMENU"); a name given as MAKEINTRESOURCE(n)
// finds the entry whose id is n.
//
// Dialog templates are in dialog units, converted with the dialog font's
// metrics when the dialog is created, as a dialog manager does.
#pragma once

#include "types.h"

// One menu entry.  A popup lists its children in `items` (count `count`);
// a plain item has id and flags (MF_GRAYED, MF_CHECKED, MF_SEPARATOR, ...).
struct MENUITEMDEF {
    const char *text;          // "&" marks the mnemonic; "\t" starts the right-aligned label
    UINT id;                   // command id; 0 for popups and separators
    UINT flags;                // MF_* flags of the initial state; MF_POPUP for a popup
    const MENUITEMDEF *items;  // children of a popup
    int count;
};

struct MENUDEF {
    const char *name;          // "KELDAPMENU"
    const MENUITEMDEF *items;  // the top-level popups of the menu bar
    int count;
};

// One control of a dialog template.  `cls` is a predefined class name
// ("BUTTON", "EDIT", "STATIC", "COMBOBOX", "SCROLLBAR", "LISTBOX") or a
// registered one; style holds WS_* and the class's own style bits.
struct DLGITEMDEF {
    const char *cls;
    const char *text;  // window text; for an icon static, the icon's name
    int id;
    DWORD style;
    short x, y, cx, cy;  // dialog units
    DWORD exStyle;
};

struct DLGTEMPLATEDEF {
    const char *name;    // "RECOPEN", "OPTION", "INFOBOX", "INFODETAIL", "ABOUT"
    DWORD style;         // WS_*, DS_* (DS_SETFONT with the font below, DS_MODALFRAME, DS_3DLOOK)
    short x, y, cx, cy;  // dialog units
    const char *caption;
    const char *fontFace;  // DS_SETFONT: face and point size; nullptr: the system font
    WORD pointSize;
    const DLGITEMDEF *items;
    int count;
    DWORD exStyle;
};

struct STRINGDEF {
    UINT id;
    const char *text;  // UTF-8
};

struct ICONDEF {
    const char *name;           // "icon0"
    const unsigned char *data;  // a PNG or SVG image
    size_t size;
};

struct RESOURCEMODULE {
    const MENUDEF *menus;
    int menuCount;
    const DLGTEMPLATEDEF *dialogs;
    int dialogCount;
    const STRINGDEF *strings;
    int stringCount;
    const ICONDEF *icons;
    int iconCount;
};

// Lookups used by the stand-in's services (nullptr or -1 when absent).
const RESOURCEMODULE *PlatformResources();
const MENUDEF *FindMenuResource(LPCSTR name);
const DLGTEMPLATEDEF *FindDialogResource(LPCSTR name);
const ICONDEF *FindIconResource(LPCSTR name);
const char *FindStringResource(UINT id);
