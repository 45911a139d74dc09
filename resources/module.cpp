/*
 * Gathers the menu, the dialog templates, the string table and the icon into the one record
 * KeldapResources.
 */
#include "resources/resources.h"

static const MENUDEF Menus[] = {KeldapMenu};
static const DLGTEMPLATEDEF Dialogs[] = {AboutDialog, RecOpenDialog, OptionDialog, InfoBoxDialog, InfoDetailDialog};
static const ICONDEF Icons[] = {Icon0};

// The counts of menus and icons are written by hand; only the dialog count follows its array.
const RESOURCEMODULE KeldapResources = {
    Menus, 1, Dialogs, (int)(sizeof Dialogs / sizeof Dialogs[0]), StringTable, StringTableCount, Icons, 1,
};
