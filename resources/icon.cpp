// The program's icon "icon0": a microphone beside a level bar (icon0.svg,
// rendered to icon0.png, whose bytes the build embeds here).
#include "resources/resources.h"

static const unsigned char Icon0Png[] = {
#include "icon0_png.inc"
};

const ICONDEF Icon0 = {"icon0", Icon0Png, sizeof Icon0Png};
