/*
 * Makes sound whose frames number themselves and checks a recording by those numbers:
 * ExpectWholeTake reads the file, LeftCounters compares the two channels of each frame, and Breaks
 * finds where the numbering jumps.
 */
#include "support/take.h"

#include <gtest/gtest.h>

namespace testsupport {

Bytes CounterFrames(uint32_t frames) {
    Bytes b;
    b.reserve((size_t)frames * 4);
    for (uint32_t n = 0; n < frames; n++) {
        AppendLe16(b, (uint16_t)(n & 0xFFFF));
        AppendLe16(b, (uint16_t)(~n & 0xFFFF));
    }
    return b;
}

std::vector<uint16_t> LeftCounters(const Bytes &data, size_t offset) {
    std::vector<uint16_t> c;
    for (size_t at = offset; at + 4 <= data.size(); at += 4) {
        EXPECT_EQ((uint16_t)~Le16(data, at), Le16(data, at + 2)) << "frame at byte " << at;
        c.push_back(Le16(data, at));
    }
    return c;
}

std::vector<size_t> Breaks(const std::vector<uint16_t> &counters) {
    std::vector<size_t> breaks;
    // The cast wraps the sum to 16 bits, so 65535 followed by 0 is no break; counters 5, 6, 8 give
    // position 2.
    for (size_t k = 1; k < counters.size(); k++)
        if ((uint16_t)(counters[k - 1] + 1) != counters[k]) breaks.push_back(k);
    return breaks;
}

void ExpectWholeTake(const std::filesystem::path &path, const TakeExpectations &expect, std::vector<uint16_t> *frames) {
    SCOPED_TRACE(expect.what.empty() ? path.string() : expect.what + ": " + path.string());
    const Bytes f = ReadAll(path);
    // Ends the check on a short file, because the reads at 4 and 40 need those bytes.
    ASSERT_GT(f.size(), 44u);
    EXPECT_EQ(Le32(f, 4), f.size() - 8);
    EXPECT_EQ(Le32(f, 40), f.size() - 44);
    const std::vector<uint16_t> counters = LeftCounters(f);
    if (frames) *frames = counters;
    // A file of 45 to 47 bytes gets this far without one whole frame, and counters[0] needs one.
    ASSERT_FALSE(counters.empty());
    if (expect.fromFirstFrame) {
        EXPECT_EQ(counters[0], 0);
    }
    EXPECT_TRUE(Breaks(counters).empty());
    EXPECT_GE(counters.size(), expect.minFrames);
}

}  // namespace testsupport
