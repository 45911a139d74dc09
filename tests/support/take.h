// Counting sound and the check of a take recorded from it.  The input counts
// frames of 16-bit stereo (left = n, right = ~n, mod 2^16), so any run of
// recorded frames shows where it came from, and a lost, doubled or damaged
// frame shows in the file.
#pragma once

#include "support/bytes.h"

#include <string>
#include <vector>

namespace testsupport {

// `frames` frames counting up from 0.
Bytes CounterFrames(uint32_t frames);
// Left-channel counters of 16-bit stereo data from `offset` (each frame's
// right channel must be the left one inverted).
std::vector<uint16_t> LeftCounters(const Bytes &data, size_t offset = 44);
// Positions k where counter[k] != counter[k-1] + 1.
std::vector<size_t> Breaks(const std::vector<uint16_t> &counters);

struct TakeExpectations {
    size_t minFrames = 0;        // at least so many frames
    bool fromFirstFrame = true;  // the take starts at the input's frame 0
    std::string what;            // named in every failure
};
// The counting take at `path` is a finished file (RIFF and data sizes match
// its length, 44-byte header) whose frames run unbroken; its counters go to
// `frames` when asked for.
void ExpectWholeTake(const std::filesystem::path &path, const TakeExpectations &expect = {},
                     std::vector<uint16_t> *frames = nullptr);
inline void ExpectWholeTake(const std::filesystem::path &path, size_t minFrames) {
    TakeExpectations e;
    e.minFrames = minFrames;
    ExpectWholeTake(path, e);
}

}  // namespace testsupport
