#include "resources/resources.h"

const DLGTEMPLATEDEF OptionDialog = {"OPTION", 0, 0, 0, 0, 0, "", nullptr, 0, nullptr, 0, 0};
