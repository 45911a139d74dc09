#include "resources/resources.h"

const ICONDEF Icon0 = {"icon0", nullptr, 0};
