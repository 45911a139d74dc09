#include "resources/resources.h"

const DLGTEMPLATEDEF InfoBoxDialog = {"INFOBOX", 0, 0, 0, 0, 0, "", nullptr, 0, nullptr, 0, 0};
const DLGTEMPLATEDEF InfoDetailDialog = {"INFODETAIL", 0, 0, 0, 0, 0, "", nullptr, 0, nullptr, 0, 0};
