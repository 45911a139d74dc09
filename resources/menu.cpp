// The main window's menu, with the English texts; the Japanese interface
// replaces them at window creation.
#include "resources/resources.h"
#include "platform/user.h"

// The separators carry no text and id 0. Info starts grayed and cannot be chosen until it is
// enabled.
static const MENUITEMDEF FileItems[] = {
    {"&New...", 101, MF_ENABLED, nullptr, 0},
    {"&Open...", 102, MF_ENABLED, nullptr, 0},
    {nullptr, 0, MF_SEPARATOR, nullptr, 0},
    {"&Info...", 103, MF_GRAYED, nullptr, 0},
    {nullptr, 0, MF_SEPARATOR, nullptr, 0},
    {"Exit(&X)", 104, MF_ENABLED, nullptr, 0},
};

// Start, Stop and Pause all start grayed; Volume and Option can be used from the beginning.
static const MENUITEMDEF OperationItems[] = {
    {"&Start", 108, MF_GRAYED, nullptr, 0},
    {"Stop(&T)", 109, MF_GRAYED, nullptr, 0},
    {"&Pause", 110, MF_GRAYED, nullptr, 0},
    {nullptr, 0, MF_SEPARATOR, nullptr, 0},
    {"&Volume", 995, MF_ENABLED, nullptr, 0},
    {nullptr, 0, MF_SEPARATOR, nullptr, 0},
    {"&Option...", 107, MF_ENABLED, nullptr, 0},
};

// The "F1" is only part of the text; a menu text does not bind a key.
static const MENUITEMDEF HelpItems[] = {
    {"&Help...      F1", 106, MF_ENABLED, nullptr, 0},
    {"&About...", 105, MF_ENABLED, nullptr, 0},
};

// Needs a real array: on a pointer the sizeof division would give a wrong count.
#define COUNT(a) (int)(sizeof a / sizeof a[0])

// A popup is reached through its item array, not by a command, hence the id 0.
static const MENUITEMDEF Popups[] = {
    {"&File", 0, MF_POPUP, FileItems, COUNT(FileItems)},
    {"&Operation", 0, MF_POPUP, OperationItems, COUNT(OperationItems)},
    {"&Help", 0, MF_POPUP, HelpItems, COUNT(HelpItems)},
};

const MENUDEF KeldapMenu = {"KELDAPMENU", Popups, COUNT(Popups)};
