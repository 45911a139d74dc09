// A header whose byte rate would make one play take gigabytes: the buffers
// stay within the data the file holds.
#include "sim.h"

#include <cstdio>

namespace enginetest {
namespace {

class HeaderTest : public EngineTest {
  protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Start();
    }
};

TEST_F(HeaderTest, AHugeByteRateTakesNoMoreThanTheData)
{
    const uint32_t frames = 88200;  // 352 KB of data
    Bytes f = WaveFile(44100, 2, 16, CounterFrames(frames));
    for (int k = 0; k < 4; k++)
        f[28 + k] = (uint8_t)(0xFFFFFFF0u >> (8 * k));
    WriteAll(Path("rate.wav"), f);
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("rate.wav").c_str());
    ASSERT_TRUE(EnterPlayMode());
    Command(IDM_START);
    ASSERT_TRUE(Running) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_LE(BufferSize, frames * 4u);
    EXPECT_TRUE(TestRunUntil([] { return !Running; }, 20000));
    EXPECT_EQ(TestSimHeardPcm().size(), frames * 4u);
}

}  // namespace
}  // namespace enginetest
