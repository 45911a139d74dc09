// KELDAP's resources: the menu, the dialog templates, the string table and the icon.
// Each table lives in a file of its own; module.cpp gathers them into the one
// module handed to the stand-in at start-up.
#pragma once

#include "platform/resource.h"

extern const MENUDEF KeldapMenu;            // menu.cpp
extern const STRINGDEF StringTable[];       // strings.cpp
extern const int StringTableCount;
extern const ICONDEF Icon0;                 // icon.cpp
extern const DLGTEMPLATEDEF AboutDialog;    // about.cpp
extern const DLGTEMPLATEDEF RecOpenDialog;  // recopen.cpp
extern const DLGTEMPLATEDEF OptionDialog;   // option.cpp
extern const DLGTEMPLATEDEF InfoBoxDialog;  // info.cpp
extern const DLGTEMPLATEDEF InfoDetailDialog;

extern const RESOURCEMODULE KeldapResources;
