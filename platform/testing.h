// The test interface of the stand-in: windows and the automation channel,
// the sound devices, the kernel services.
#pragma once

#include "test_ui.h"
#include "test_audio.h"
#include "test_kernel.h"
