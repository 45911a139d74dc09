/*
 * Runs each test between a harness start and a full reset, inside its own scratch home.
 */
#include "support/program.h"

namespace testsupport {

void ProgramFixture::SetUp() {
    StartHarness();
    if (options_.roomyDisk) TestSetDiskSpace(4000000000ull, 100000000000ull, 4096);
    home.emplace(options_.tag, options_.configHome);
    dir = home->path;
    ResetProgramState();
    ASSERT_TRUE(RegisterMainClassOnce());
}

void ProgramFixture::TearDown() {
    // Comes first, while the scratch folder still exists.
    EndHarness();
    home.reset();
}

}  // namespace testsupport
