// A fixture with the whole program in process (support/harness.h) and a
// scratch folder that is its home and current folder for the test.
#pragma once

#include "support/harness.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace testsupport {

class ProgramFixture : public ::testing::Test {
  protected:
    struct Options {
        const char *tag;  // names the scratch folder
        bool roomyDisk;   // a disk of 100 GB with 4 GB free: recordings stream
        bool configHome;  // XDG_CONFIG_HOME is the folder too
    };
    explicit ProgramFixture(Options options) : options_(options) {}

    void SetUp() override;
    void TearDown() override;

    std::optional<ScratchHome> home;
    std::filesystem::path dir;  // the home's folder

  private:
    Options options_;
};

}  // namespace testsupport
