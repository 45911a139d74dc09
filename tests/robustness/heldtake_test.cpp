// An on-memory take held in plain memory (the file system could not map the
// file) meets a disk that filled while it was recorded: at the end of the
// session, or at Exit, what fits is written and finished, and the loss is told
// (on standard error when nobody may be there to answer, else in a box), in
// the language of the program's texts.
#include "sim.h"
#include "engine/messages.h"

#include <cstdio>

namespace enginetest {
namespace {

const uint32_t Rate = 44100;
const uint32_t Room = Rate * 4 / 2;  // half a second of 16-bit stereo

class HeldTakeTest : public CountingInputTest {
  protected:
    void TearDown() override
    {
        TestDiskFullAfter(-1);
        TestFailFileViews(false);
        JapaneseUi = FALSE;
        CountingInputTest::TearDown();
    }
};

struct Ending {
    const char *what;
    bool japanese;
    bool endOfSession;
};
void PrintTo(const Ending &e, std::ostream *os)
{
    *os << e.what;
}

class HeldTakeAtEnding : public HeldTakeTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(HeldTakeAtEnding, ADiskThatFilledKeepsWhatFitsAndSaysSo)
{
    const Ending &c = GetParam();
    JapaneseUi = c.japanese;
    const std::string message = MessageText(MSG_DISK_FULL);
    OnMem = 1;
    MemSize = 2;
    TestFailFileViews(true);
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", Path("take.wav").c_str());
    ASSERT_TRUE(EnterRecordMode());
    Command(IDM_START);
    ASSERT_TRUE(Running);
    ASSERT_FALSE(BigBufferIsView);
    TestRunFor(1500);
    TestDiskFullAfter(Room);  // another program takes the rest of the disk

    ::testing::internal::CaptureStderr();
    if (c.endOfSession)
        TestEndSession();
    else
        Command(IDM_EXIT);
    TestRunUntilIdle();
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(Running);
    EXPECT_EQ(CurrentMmio, nullptr);
    if (c.endOfSession) {
        EXPECT_NE(said.find("keldap: " + message), std::string::npos) << said;
        EXPECT_TRUE(Boxes().empty());
    } else {
        EXPECT_EQ(Boxes(), std::vector<std::string>{message});
    }
    // What fitted is a finished file from the first frame.
    ASSERT_EQ(fs::file_size(Path("take.wav")), 44u + Room);
    std::vector<uint16_t> frames;
    ExpectWholeTake(Path("take.wav"), {}, &frames);
    EXPECT_EQ(frames.size(), Room / 4);
}

const Ending Endings[] = {
    {"EndOfSession", false, true},
    {"EndOfSessionJapanese", true, true},
    {"Exit", false, false},
    {"ExitJapanese", true, false},
};

INSTANTIATE_TEST_SUITE_P(Endings, HeldTakeAtEnding, ::testing::ValuesIn(Endings),
                         [](const ::testing::TestParamInfo<Ending> &info) { return std::string(info.param.what); });

}  // namespace
}  // namespace enginetest
