// Every test starts the stand-in offscreen on the virtual clock and leaves
// no window, timer, answer or override behind.
#pragma once

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/platform_ui/test_resources.h"

struct UiTest : ::testing::Test {
    void SetUp() override { TestUiStart(true, &UiTestResources); }
    void TearDown() override { TestUiReset(); }
};
