/*
 * Defines a string table that counts no entries.
 */
#include "resources/resources.h"

// The one element is there because C++ has no arrays of size zero.
const STRINGDEF StringTable[] = {{0, ""}};
const int StringTableCount = 0;
