#include "resources/resources.h"

const DLGTEMPLATEDEF AboutDialog = {"ABOUT", 0, 0, 0, 0, 0, "", nullptr, 0, nullptr, 0, 0};
