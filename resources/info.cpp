// The Information and Detail dialogs (dialog units).
#include "resources/resources.h"

#include "platform/user.h"

namespace {

// Both templates below take this style, so a change here alters both dialogs. DS_SETFONT goes with
// the font name and size each template gives ("System", 12); since dialog units are scaled from
// the font, changing the font resizes every item too.
const DWORD DialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// No WS_TABSTOP, so the Tab key passes over the texts.
const DWORD Label = WS_CHILD | WS_VISIBLE | SS_LEFT;
// In the Information box this lines the values up on their right edge, x 55 + 45 = 100 in a box
// 105 wide.
const DWORD RightLabel = WS_CHILD | WS_VISIBLE | SS_RIGHT;
// WS_TABSTOP lets Tab reach the button.
const DWORD Button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The default button is the one Enter presses when no other button has the focus, so each dialog
// should have just one.
const DWORD DefaultButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;

// Four rows, 10 units apart from y 5 to y 35, pair a label with an odd id (301 to 307) and its
// value with the next even id (302 to 308). The labels have ids of their own, so their texts can
// be set as well. Array order is also the tab order: Detail comes before OK.
const DLGITEMDEF InfoBoxItems[] = {
    {"STATIC", "Frequency", 301, Label, 8, 5, 45, 8, 0},
    {"STATIC", "Frequency", 302, RightLabel, 55, 5, 45, 8, 0},
    {"STATIC", "Channels", 303, Label, 8, 15, 45, 8, 0},
    {"STATIC", "Channels", 304, RightLabel, 55, 15, 45, 8, 0},
    {"STATIC", "Bit Rate", 305, Label, 8, 25, 45, 8, 0},
    {"STATIC", "Bit Rate", 306, RightLabel, 55, 25, 45, 8, 0},
    {"STATIC", "Total Time", 307, Label, 8, 35, 45, 8, 0},
    {"STATIC", "Total Time", 308, RightLabel, 55, 35, 45, 8, 0},
    {"BUTTON", "&Detail", 300, Button, 5, 47, 40, 14, 0},
    {"BUTTON", "OK", 1, DefaultButton, 55, 47, 40, 14, 0},
};

// One row every 10 units: label at x 8, value at x 60, side text at x 110.
const DLGITEMDEF InfoDetailItems[] = {
    {"BUTTON", "OK", 1, DefaultButton, 110, 7, 40, 14, 0},
    {"STATIC", "File Size", -1, Label, 8, 7, 50, 8, 0},
    {"STATIC", "File Size", 176, Label, 60, 7, 50, 8, 0},
    {"STATIC", "Riff ID", -1, Label, 8, 17, 50, 8, 0},
    {"STATIC", "Riff ID", 161, Label, 60, 17, 50, 8, 0},
    {"STATIC", "Riff Size", -1, Label, 8, 27, 50, 8, 0},
    {"STATIC", "Riff Size", 162, Label, 60, 27, 40, 8, 0},
    {"STATIC", "FileSize-8", 187, RightLabel, 100, 27, 55, 8, 0},
    {"STATIC", "Riff Type", -1, Label, 8, 37, 50, 8, 0},
    {"STATIC", "Riff Type", 163, Label, 60, 37, 50, 8, 0},
    {"STATIC", " ", 188, Label, 110, 37, 50, 8, 0},
    {"STATIC", "Chunk ID", -1, Label, 8, 47, 50, 8, 0},
    {"STATIC", "Chunk ID", 164, Label, 60, 47, 50, 8, 0},
    {"STATIC", "Chunk Size", -1, Label, 8, 57, 50, 8, 0},
    {"STATIC", "Chunk Size", 165, Label, 60, 57, 50, 8, 0},
    {"STATIC", "WaveFmtType", -1, Label, 8, 67, 50, 8, 0},
    {"STATIC", "WaveFmtType", 166, Label, 60, 67, 20, 8, 0},
    {"STATIC", "PCM:1", 177, RightLabel, 80, 67, 76, 8, 0},
    {"STATIC", "Channels", -1, Label, 8, 77, 50, 8, 0},
    {"STATIC", "Channels", 167, Label, 60, 77, 50, 8, 0},
    {"STATIC", "1:mon  2:ste", 182, Label, 110, 77, 50, 8, 0},
    {"STATIC", "SamplePerSec", -1, Label, 8, 87, 50, 8, 0},
    {"STATIC", "SamplePerSec", 168, Label, 60, 87, 50, 8, 0},
    {"STATIC", "SamplePerSec", 181, Label, 110, 87, 50, 8, 0},
    {"STATIC", "BytesPerSec", -1, Label, 8, 97, 50, 8, 0},
    {"STATIC", "BytesPerSec", 169, Label, 60, 97, 50, 8, 0},
    {"STATIC", "Sample*Block", 183, Label, 110, 97, 50, 8, 0},
    {"STATIC", "BlockSize", -1, Label, 8, 107, 50, 8, 0},
    {"STATIC", "BlockSize", 170, Label, 60, 107, 50, 8, 0},
    {"STATIC", "Ch * Bits / 8", 184, Label, 110, 107, 50, 8, 0},
    {"STATIC", "SamplingBits", -1, Label, 8, 117, 50, 8, 0},
    {"STATIC", "SamplingBits", 171, Label, 60, 117, 50, 8, 0},
    {"STATIC", " ", 185, Label, 110, 117, 50, 8, 0},
    {"STATIC", "cbSize", -1, Label, 8, 127, 50, 8, 0},
    {"STATIC", "cbSize", 172, Label, 60, 127, 50, 8, 0},
    {"STATIC", "PCM:0 AD:32", 186, Label, 110, 127, 50, 8, 0},
    {"STATIC", "Chunk ID", -1, Label, 8, 137, 50, 8, 0},
    {"STATIC", "Chunk ID", 173, Label, 60, 137, 50, 8, 0},
    {"STATIC", " ", 179, Label, 110, 137, 50, 8, 0},
    {"STATIC", "Chunk Size", -1, Label, 8, 147, 50, 8, 0},
    {"STATIC", "Chunk Size", 174, Label, 60, 147, 50, 8, 0},
    {"STATIC", "RS-fCS-20", 180, Label, 110, 147, 50, 8, 0},
    {"STATIC", "Total Time", -1, Label, 8, 157, 50, 8, 0},
    {"STATIC", "Total Time", 178, Label, 60, 157, 97, 8, 0},
};

}  // namespace

// The item count comes from the array, so a new row needs no change here, but the size does not
// follow: the buttons end at y 47 + 14 = 61, which leaves 4 of the 65 units.
const DLGTEMPLATEDEF InfoBoxDialog = {
    "INFOBOX", DialogStyle, 0, 0, 105, 65, "Wave Information", "System", 12,
    InfoBoxItems, (int)(sizeof InfoBoxItems / sizeof InfoBoxItems[0]), 0};

// Most labels in this dialog share the id -1 and so cannot be told apart by id; the items with ids
// from 161 up can. The last row ends at y 157 + 8 = 165 of 170, and the side texts at x 110 + 50 =
// 160, the full width, so a longer text needs a wider dialog.
const DLGTEMPLATEDEF InfoDetailDialog = {
    "INFODETAIL", DialogStyle, 0, 0, 160, 170, "Wave Detail", "System", 12,
    InfoDetailItems, (int)(sizeof InfoDetailItems / sizeof InfoDetailItems[0]), 0};
