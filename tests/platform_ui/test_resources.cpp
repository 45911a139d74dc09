/*
 * Builds the constant tables that UiTestResources hands to the UI tests: a menu, two dialogs, two
 * strings and an icon. The tables nest by pointer and count: item arrays come first, the menu bar
 * and dialogs point at them, and the module at the end points at the outer tables. It all has
 * static storage, so the pointers stay valid for the whole run. Several counts are written by hand
 * and have to change together with the arrays they describe.
 */
#include "tests/platform_ui/test_resources.h"

namespace {

// Save starts greyed because the menu test reads that state back before enabling it. The separator
// has no text and its id is 0, yet it still takes a position and counts as one of the four items.
const MENUITEMDEF kFileItems[] = {
    {"&Open...\tCtrl+O", IDM_T_OPEN, 0, nullptr, 0},
    {"&Save", IDM_T_SAVE, MF_GRAYED, nullptr, 0},
    {nullptr, 0, MF_SEPARATOR, nullptr, 0},
    {"E&xit", IDM_T_EXIT, 0, nullptr, 0},
};
// The About text is split into pieces because a hex escape takes every hex digit that follows:
// "\x1E" joined directly to "A" would be read as the single escape \x1EA. Its control bytes have
// the same shape as the double mnemonics in the MenuText cases.
const MENUITEMDEF kToolItems[] = {
    {"&Option", IDM_T_OPTION, MF_CHECKED, nullptr, 0},
    {"About(\x1E"
     "A\x1F"
     "\xef\xbd\xb1)",
     IDM_T_ABOUT, 0, nullptr, 0},
};
// The popups have id 0, so tests reach them by position, as in GetSubMenu(menu, 0). The 4 and 2
// are the lengths of the item arrays and must follow any change there.
const MENUITEMDEF kBar[] = {
    {"&File", 0, MF_POPUP, kFileItems, 4},
    {"&Tools", 0, MF_POPUP, kToolItems, 2},
};
const MENUDEF kMenus[] = {{"TESTMENU", kBar, 2}};

// One list serves both dialogs, so they can differ only in the first edit's border: false gives it
// WS_BORDER and no extended style, true gives it WS_EX_CLIENTEDGE and no WS_BORDER. Order matters:
// WS_GROUP on Mono opens the radio group, Stereo joins it by lacking the flag, and Peak hold's
// WS_GROUP ends it.
#define CONTROLS(editEdge)                                                                                            \
    {"STATIC", "&Name:", IDC_T_LABEL, SS_LEFT | WS_CHILD | WS_VISIBLE, 7, 7, 40, 8, 0},                               \
        {"STATIC", "testicon", IDC_T_ICON, SS_ICON | WS_CHILD | WS_VISIBLE, 160, 7, 20, 20, 0},                       \
        {"EDIT",                                                                                                      \
         "first",                                                                                                     \
         IDC_T_EDIT,                                                                                                  \
         ES_AUTOHSCROLL | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | (editEdge ? 0 : WS_BORDER),                 \
         50,                                                                                                          \
         6,                                                                                                           \
         100,                                                                                                         \
         12,                                                                                                          \
         (DWORD)(editEdge ? WS_EX_CLIENTEDGE : 0)},                                                                   \
        {"EDIT",     "line one\r\nline two",                                                                          \
         IDC_T_MEMO, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER,        \
         7,          22,                                                                                              \
         143,        30,                                                                                              \
         0},                                                                                                          \
        {"COMBOBOX", "", IDC_T_COMBO, CBS_DROPDOWNLIST | WS_VSCROLL | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 7, 58, 80,  \
         60,         0},                                                                                              \
        {"SCROLLBAR", "", IDC_T_SCROLL, SBS_HORZ | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 95, 58, 85, 10, 0},            \
        {"BUTTON", "Channels", IDC_T_GROUP, BS_GROUPBOX | WS_CHILD | WS_VISIBLE, 7, 74, 90, 36, 0},                   \
        {"BUTTON", "&Mono", IDC_T_RADIO1, BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP,         \
         12,       84,      60,           10,                                                                         \
         0},                                                                                                          \
        {"BUTTON", "&Stereo", IDC_T_RADIO2, BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE, 12, 96, 60, 10, 0},           \
        {"BUTTON", "&Peak hold", IDC_T_CHECK, BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP,        \
         105,      78,           70,          10,                                                                     \
         0},                                                                                                          \
        {"STATIC", "right", IDC_T_RIGHT, SS_RIGHT | WS_CHILD | WS_VISIBLE, 105, 92, 70, 8, 0},                        \
        {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP, 75, 116, 50, 14, 0}, \
    {                                                                                                                 \
        "BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 130, 116, 50, 14, 0         \
    }

const DLGITEMDEF kPlainItems[] = {CONTROLS(false)};
const DLGITEMDEF k3dItems[] = {CONTROLS(true)};

// Sizes are in dialog units and leave a margin of 7: Cancel ends at 130 + 50 = 180 of 187 across
// and at 116 + 14 = 130 of 137 down. The item counts come from sizeof, so a control added to
// CONTROLS needs no change here.
const DLGTEMPLATEDEF kDialogs[] = {
    {"TESTDLG", DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 187, 137, "Test dialog",
     "MS Sans Serif", 8, kPlainItems, (int)(sizeof kPlainItems / sizeof kPlainItems[0]), 0},
    {"TESTDLG3D", DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 187, 137,
     "Test dialog", "MS Sans Serif", 8, k3dItems, (int)(sizeof k3dItems / sizeof k3dItems[0]), 0},
};

// The second string is three characters of three bytes, 9 bytes in all, so it cannot fit the
// 8-byte buffer of the LoadString test and has to be cut.
const STRINGDEF kStrings[] = {{1, "Hello"}, {2, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"}};  // "日本語"

// A 1x1 PNG is enough for the lookups; the platform scales it.
const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                              0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
                              0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
                              0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// The length comes from sizeof because the image contains zero bytes and cannot be measured as a
// string. The dialogs' icon control refers to the same name.
const ICONDEF kIcons[] = {{"testicon", kPng, sizeof kPng}};

}  // namespace

// A const object at namespace scope is normally private to its source file; the extern declaration
// in the included header is what makes this one visible to the fixture. Each table is followed by
// its entry count.
const RESOURCEMODULE UiTestResources = {kMenus, 1, kDialogs, 2, kStrings, 2, kIcons, 1};
