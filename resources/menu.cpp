#include "resources/resources.h"

const MENUDEF KeldapMenu = {"KELDAPMENU", nullptr, 0};
