#include "resources/resources.h"

const DLGTEMPLATEDEF RecOpenDialog = {"RECOPEN", 0, 0, 0, 0, 0, "", nullptr, 0, nullptr, 0, 0};
