// A recording whose file is deleted, or whose folder is removed, while it
// records: it stops at the next buffer, and the take, still held by the open
// file, is saved beside the old name (or, with the folder gone, the disk-error
// message says it is lost).
#include "sim.h"
#include "engine/messages.h"

#include <cmath>
#include <cstdio>

namespace enginetest {
namespace {

const uint32_t Rate = 44100;

class DeletedFileTest : public CountingInputTest {
  protected:
    void Record(const std::string &path)
    {
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", path.c_str());
        ASSERT_TRUE(EnterRecordMode());
        Command(IDM_START);
        ASSERT_TRUE(Running);
        TestRunFor(1000);
    }
    // A finished take from the first frame, at least `seconds` long.
    void ExpectTake(const std::string &path, double seconds)
    {
        ExpectWholeTake(path, (size_t)std::ceil(seconds * Rate));
    }
};

TEST_F(DeletedFileTest, DeletedFileStopsTheRecordingAndTheTakeIsSavedBesideIt)
{
    // take-1.wav is taken: the next free name is used, nothing is replaced.
    WriteAll(Path("take-1.wav"), Bytes{1, 2, 3});
    Record(Path("take.wav"));
    fs::remove(Path("take.wav"));
    TestRunFor(1000);
    EXPECT_FALSE(Running);
    EXPECT_EQ(WaveIn, nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], std::string(MessageText(MSG_TAKE_SAVED_AS)) + "\n" + Path("take-2.wav"));
    EXPECT_TRUE(ReadAll(Path("take-1.wav")) == (Bytes{1, 2, 3}));
    ExpectTake(Path("take-2.wav"), 0.9);
    // The saved take is the file to play now, and the window names it.
    EXPECT_EQ(std::string(CurrentFileName), Path("take-2.wav"));
    EXPECT_EQ(Text(MainWindow).find("take-2.wav"), 0u) << Text(MainWindow);
    EXPECT_EQ(AppMode, ModePlay);
}

TEST_F(DeletedFileTest, RemovedFolderStopsTheRecordingWithTheDiskErrorMessage)
{
    fs::create_directories(dir / "sub");
    Record(Path("sub/take.wav"));
    fs::remove_all(dir / "sub");
    TestRunFor(1000);
    EXPECT_FALSE(Running);
    EXPECT_EQ(WaveIn, nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::string>{MessageText(MSG_DISK_FULL)});
}

// Deleted just before the session ends: the shutdown saves the take and says
// where on standard error (nobody may be there to answer a box).
TEST_F(DeletedFileTest, DeletedFileAtTheEndOfTheSessionIsSaved)
{
    Record(Path("take.wav"));
    fs::remove(Path("take.wav"));
    ::testing::internal::CaptureStderr();
    TestEndSession();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(Path("take-1.wav")), std::string::npos) << said;
    EXPECT_TRUE(Boxes().empty());
    ExpectTake(Path("take-1.wav"), 0.9);
}

// An on-memory take learns of the deletion only at its end.  At Exit someone
// is there: a box says where the take went.
TEST_F(DeletedFileTest, DeletedOnMemoryTakeAtExitIsSavedAndTheBoxSaysWhere)
{
    OnMem = 1;
    MemSize = 2;
    Record(Path("take.wav"));
    fs::remove(Path("take.wav"));
    ::testing::internal::CaptureStderr();
    Command(IDM_EXIT);
    TestRunUntilIdle();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{std::string(MessageText(MSG_TAKE_SAVED_AS)) + "\n" + Path("take-1.wav")})
        << said;
    ExpectTake(Path("take-1.wav"), 0.9);
}

}  // namespace
}  // namespace enginetest
